// Dashed paths: the pieces of a path that a dash pattern leaves on, as a
// new path of open subpaths. Curves are flattened into short lines first.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"

namespace {

// More dashes than this would come from a pattern far finer than the
// path (a length of 1e-12 on a long path): the path is then left undashed
// rather than made into millions of pieces.
constexpr double kMaxDashes = 1e6;

DXPoint map(const DXAffineTransform *m, DXPoint p) { return m ? DXPointApplyAffineTransform(p, *m) : p; }

struct Dasher {
  Dasher(DXPath *out, const double *lengths, size_t count, double phase) : out(out), lengths(lengths), count(count) {
    double total = 0;
    for (size_t i = 0; i < count; ++i) total += lengths[i];
    start_phase = std::fmod(phase, total);
    if (start_phase < 0) start_phase += total;
  }

  // A new subpath: the pattern starts over at the phase.
  void begin(DXPoint p) {
    index = 0;
    left = lengths[0];
    double skip = start_phase;
    while (skip > 0) {
      if (skip < left) {
        left -= skip;
        break;
      }
      skip -= left;
      index = (index + 1) % count;
      left = lengths[index];
    }
    current = p;
    drawing = false;
  }

  bool on() const { return index % 2 == 0; }

  void line_to(DXPoint p) {
    double dx = p.x - current.x, dy = p.y - current.y;
    double length = std::hypot(dx, dy);
    while (length > 0) {
      const double step = std::min(left, length);
      const DXPoint next = step == length ? p : DXPoint{current.x + dx * step / length, current.y + dy * step / length};
      if (on()) {
        if (!drawing) DXPathMoveToPoint(out, nullptr, current.x, current.y);
        DXPathAddLineToPoint(out, nullptr, next.x, next.y);
        drawing = true;
      }
      current = next;
      length -= step;
      dx = p.x - current.x, dy = p.y - current.y;
      left -= step;
      if (left <= 0) {
        index = (index + 1) % count;
        left = lengths[index];
        drawing = false;
      }
    }
    current = p;
  }

  DXPath *out;
  const double *lengths;
  size_t count;
  double start_phase = 0;
  size_t index = 0;
  double left = 0;
  DXPoint current{0, 0};
  bool drawing = false;
};

// Lines approximating a curve from p0 through the control points.
template <class F>
void flatten(const DXPoint *control, size_t n, DXPoint p0, F line_to) {
  double polygon = 0;
  DXPoint prev = p0;
  for (size_t i = 0; i < n; ++i) {
    polygon += std::hypot(control[i].x - prev.x, control[i].y - prev.y);
    prev = control[i];
  }
  const int pieces = std::clamp(int(std::ceil(std::sqrt(polygon) * 2)), 1, 256);
  for (int k = 1; k <= pieces; ++k) {
    const double t = double(k) / pieces, s = 1 - t;
    DXPoint p;
    if (n == 2) {
      p = {s * s * p0.x + 2 * s * t * control[0].x + t * t * control[1].x,
           s * s * p0.y + 2 * s * t * control[0].y + t * t * control[1].y};
    } else {
      p = {s * s * s * p0.x + 3 * s * s * t * control[0].x + 3 * s * t * t * control[1].x + t * t * t * control[2].x,
           s * s * s * p0.y + 3 * s * s * t * control[0].y + 3 * s * t * t * control[1].y + t * t * t * control[2].y};
    }
    line_to(p);
  }
}

}  // namespace

Ref<DXPath> DXPathCreateDashedPath(DXPathRef path, const DXAffineTransform *transform, double phase,
                                   const double *lengths, size_t count) {
  if (!path) return nullptr;
  double total = 0;
  bool sound = lengths && count > 0 && std::isfinite(phase);
  for (size_t i = 0; sound && i < count; ++i) {
    sound = std::isfinite(lengths[i]) && lengths[i] >= 0;
    total += sound ? lengths[i] : 0;
  }
  const DXRect box = DXPathGetBoundingBox(path);
  const double extent = DXRectIsNull(box) ? 0 : box.size.width + box.size.height;
  // Each element's pieces are at most a few times the box across.
  const double reach = extent * 4 * double(std::max<size_t>(path->elements().size(), 1));
  if (!sound || !(total > 0) || !(reach / total < kMaxDashes)) return DXPathCreateCopyByTransformingPath(path, transform);

  Ref<DXPath> out = DXPathCreateMutable();
  Dasher dasher(out.get(), lengths, count, phase);
  DXPoint start{0, 0}, current{0, 0};
  bool open = false;
  for (const DXPath::Element &e : path->elements()) {
    switch (e.type) {
      case kDXPathElementMoveToPoint:
        start = current = map(transform, e.points[0]);
        dasher.begin(current);
        open = true;
        break;
      case kDXPathElementAddLineToPoint:
        current = map(transform, e.points[0]);
        dasher.line_to(current);
        break;
      case kDXPathElementAddQuadCurveToPoint:
      case kDXPathElementAddCurveToPoint: {
        const size_t n = e.type == kDXPathElementAddQuadCurveToPoint ? 2 : 3;
        DXPoint control[3];
        for (size_t i = 0; i < n; ++i) control[i] = map(transform, e.points[i]);
        flatten(control, n, current, [&](DXPoint p) { dasher.line_to(p); });
        current = control[n - 1];
        break;
      }
      case kDXPathElementCloseSubpath:
        if (open) dasher.line_to(start);
        current = start;
        open = false;
        break;
    }
  }
  out->mutable_ = false;
  return out;
}
