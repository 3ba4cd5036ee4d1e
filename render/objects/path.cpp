// Render paths: making them from platform paths and arrays, the cache of
// paths by platform path, bounds, the platform path on demand, the wire
// record and the printout. Lengths and points along a path are in
// render/objects/path_length.cpp, morphing in render/objects/path_morph.cpp.

#include "render/objects/path.h"

#include "render/images/tiled_shape_image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/path.h"
#include "platform/libsystem/spin_lock.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "toolkit/allocator.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Platform element types to codes.
constexpr uint8_t dxpath_types[5] = {Path::kCodeMove, Path::kCodeLine, Path::kCodeQuad, Path::kCodeCubic,
                                     Path::kCodeClose};
// Indexed by the platform's element type, not by Path::Code, so close is the last entry here. Both
// passes over a platform path use it.
constexpr uint8_t dxpath_counts[5] = {1, 1, 2, 3, 0};

// Paths by platform path; values hold no reference.
sys::SpinLock path_lock;
// Created on the first insertion. Lookups, insertions and the removal in finalize all hold
// path_lock, so a pointer found under the lock still refers to memory that has not been freed.
std::unordered_map<const DXPath *, Path *> *path_cache = nullptr;

struct Counts {
  uint32_t elements = 0;
  uint32_t points = 0;
  uint32_t segments = 0;
};

// First of two passes over a platform path: it yields the sizes that allocate needs. Move, line,
// cubic, close gives 4 elements, 5 points and 3 segments, since a move draws nothing.
void count_elements(void *info, const DXPathElement *element) {
  auto *c = static_cast<Counts *>(info);
  const int type = element->type;
  if (type < 0 || type > 4) return;
  ++c->elements;
  c->points += dxpath_counts[type];
  if (type != kDXPathElementMoveToPoint) ++c->segments;
}

struct Copy {
  uint8_t *codes;
  DXPoint *points;
};

void copy_elements(void *info, const DXPathElement *element) {
  auto *c = static_cast<Copy *>(info);
  const int type = element->type;
  // This must skip exactly the types that count_elements skips. An element copied but not counted
  // would write past the record.
  if (type < 0 || type > 4) return;
  *c->codes++ = dxpath_types[type];
  for (uint32_t i = 0; i < dxpath_counts[type]; ++i) *c->points++ = element->points[i];
}

}  // namespace

// One block holds the fields, the points and the codes with their end code. The constructor only
// sets the counts, so the caller must fill both arrays and write kCodeEnd before anyone walks the
// path.
Path *Path::allocate(uint32_t elements, uint32_t points, uint32_t segments) {
  void *block = x_mem_alloc_size(record_size(elements, points));
  if (!block) return nullptr;
  return new (block) Path(elements, points, segments);
}

// Looks in the cache, then converts outside the lock, then publishes. Two threads may therefore
// convert the same platform path at once; the later one takes over the cache entry and both
// results remain usable.
Ref<Path> Path::new_path(DXPath *dx) {
  if (!dx) return nullptr;
  const bool cacheable = !dx->isMutable();
  if (cacheable) {
    std::lock_guard<sys::SpinLock> guard(path_lock);
    if (path_cache) {
      auto it = path_cache->find(dx);
      // A path already being finalised is not revived.
      if (it != path_cache->end() && it->second->ref()) return Ref<Path>::adopt(it->second);
    }
  }
  Counts counts;
  // The path must not change between this pass and the copying one, because the second fills
  // arrays sized by the first.
  DXPathApply(dx, &counts, &count_elements);
  Path *path = allocate(counts.elements, counts.points, counts.segments);
  if (!path) return nullptr;
  Copy copy{path->mutable_codes(), path->mutable_points()};
  DXPathApply(dx, &copy, &copy_elements);
  *copy.codes = kCodeEnd;
  // This reference also keeps the cache key valid: while the entry exists, the platform path's
  // address cannot be reused for another path.
  dx->retain();
  path->dx_path_.store(dx, std::memory_order_release);
  if (cacheable) {
    std::lock_guard<sys::SpinLock> guard(path_lock);
    // Failing to create the map is not an error: the path is returned uncached, and cached_ stays
    // false so finalize skips the lookup.
    if (!path_cache) path_cache = new (std::nothrow) std::unordered_map<const DXPath *, Path *>;
    if (path_cache) {
      (*path_cache)[dx] = path;
      // Set under the lock together with the entry. It tells finalize that there may be something
      // to remove.
      path->cached_ = true;
    }
  }
  return Ref<Path>::adopt(path);
}

Ref<Path> Path::new_path(uint32_t element_count, const uint8_t *codes, uint32_t point_count, const DXPoint *points,
                         uint32_t segment_count) {
  Path *path = allocate(element_count, point_count, segment_count);
  if (!path) return nullptr;
  // The tests let a caller pass null arrays with zero counts, since memcpy must not be given a
  // null pointer even for zero bytes.
  if (point_count) std::memcpy(path->mutable_points(), points, size_t(point_count) * sizeof(DXPoint));
  if (element_count) std::memcpy(path->mutable_codes(), codes, element_count);
  path->mutable_codes()[element_count] = kCodeEnd;
  return Ref<Path>::adopt(path);
}

Path::~Path() {
  if (TiledShapeImage *tiles = image_.load(std::memory_order_acquire)) {
    // The compositor may hold the tiled image longer: it keeps the tiles
    // it made and makes no more.
    tiles->invalidate_path();
    tiles->unref();
  }
  // The lengths come from calloc in keyframe_lengths, hence free; it accepts null when they were
  // never computed.
  free(lengths_.load(std::memory_order_acquire));
  if (DXPath *dx = dx_path_.load(std::memory_order_acquire)) dx->release();
}

// The cache entry goes first, while dx_path_ still holds its reference and the key is valid. Only
// then is the object destroyed and its block returned.
void Path::finalize() {
  if (cached_) {
    std::lock_guard<sys::SpinLock> guard(path_lock);
    DXPath *dx = dx_path_.load(std::memory_order_acquire);
    if (path_cache) {
      // A newer path may have replaced this one's entry.
      auto it = path_cache->find(dx);
      if (it != path_cache->end() && it->second == this) path_cache->erase(it);
    }
  }
  // The size must be worked out before the destructor runs, as it depends on the counts and has to
  // match the one allocate asked for.
  const size_t bytes = record_size(element_count_, point_count_);
  this->~Path();
  x_mem_dealloc_size(bytes, this);
}

// Threads racing on the first call may each make an image, but only one is stored. A failure is
// not remembered, so the next call tries again.
TiledShapeImage *Path::image() {
  if (TiledShapeImage *tiles = image_.load(std::memory_order_acquire)) return tiles;
  Ref<TiledShapeImage> made = TiledShapeImage::new_image(this);
  if (!made) return nullptr;
  TiledShapeImage *expected = nullptr;
  // On success, leak hands the reference to image_, and the destructor drops it. On failure,
  // expected holds the winner's image and made releases the spare one.
  if (image_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.leak();
  return expected;
}

void Path::operator delete(void *) noexcept {
  // Only finalize frees a path; reaching here is a fault of the caller.
  std::abort();
}

// Rebuilds the platform path by replaying the codes, for paths that came from arrays or the
// stream. The result is kept for the life of this path, so callers must not release it.
DXPath *Path::dx_path() {
  if (DXPath *dx = dx_path_.load(std::memory_order_acquire)) return dx;
  Ref<DXPath> made = DXPathCreateMutable();
  if (!made) return nullptr;
  const uint8_t *c = codes();
  const DXPoint *p = points();
  for (; *c != kCodeEnd; ++c) {
    switch (*c) {
      case kCodeClose:
        DXPathCloseSubpath(made.get());
        break;
      case kCodeMove:
        DXPathMoveToPoint(made.get(), nullptr, p[0].x, p[0].y);
        break;
      case kCodeLine:
        DXPathAddLineToPoint(made.get(), nullptr, p[0].x, p[0].y);
        break;
      case kCodeQuad:
        DXPathAddQuadCurveToPoint(made.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case kCodeCubic:
        DXPathAddCurveToPoint(made.get(), nullptr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
    }
    // Advances past the points this element used. A close uses none, so p stays where it is.
    p += points_of(*c);
  }
  DXPath *expected = nullptr;
  DXPath *mine = made.leak();
  // The path is published only once complete. A thread that loses the race releases its own copy
  // and returns the stored one, so all callers see the same pointer.
  if (dx_path_.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) return mine;
  mine->release();
  return expected;
}

bool Path::contains(DXPoint point, int rule) {
  DXPath *dx = dx_path();
  // When no platform path can be built, the answer is false, the same as for a point outside.
  return dx && DXPathContainsPoint(dx, nullptr, point, rule == 1);
}

// Control points count too, so the box may be larger than the curve, but it encloses it without
// solving for extremes.
DXRect Path::bounding_rect() {
  if (flags() & kFlagBoundsCached) return bounds_;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const DXPoint *p = points();
  for (uint32_t i = 0; i < point_count_; ++i) {
    x0 = std::fmin(x0, p[i].x);
    y0 = std::fmin(y0, p[i].y);
    x1 = std::fmax(x1, p[i].x);
    y1 = std::fmax(y1, p[i].y);
  }
  DXRect r = DXRectNull;
  // With no points the limits stay infinite and the test fails. It also fails for a horizontal or
  // vertical line, whose box has no width or no height, leaving the null rectangle.
  if (x0 < x1 && y0 < y1) {
    const double x = std::floor(x0) - 1;
    const double y = std::floor(y0) - 1;
    // Points from (0.5, 0.5) to (3.2, 2) give origin (-1, -1), width 4 + 1 + 1 = 6 and height 2 +
    // 1 + 1 = 4.
    r = DXRect{{x, y}, {std::ceil(x1) + 1 - x, std::ceil(y1) + 1 - y}};
  }
  // Racing first calls store the same rectangle.
  bounds_ = r;
  // The flag is set after the rectangle is stored, since a reader that sees the flag returns
  // bounds_ without computing it.
  change_flags(kFlagBoundsCached, 0);
  return r;
}

Ref<Path> Path::stroke(double line_width, double miter_limit, int32_t cap, int32_t join, double dash_phase,
                       size_t dash_count, const double *dash_lengths, double) {
  DXPath *dx = dx_path();
  if (!dx) return nullptr;
  Ref<DXPath> dashed;
  if (dash_count > 0) {
    dashed = DXPathCreateDashedPath(dx, nullptr, dash_phase, dash_lengths, dash_count);
    if (!dashed) return nullptr;
    // dx is only borrowed here; dashed owns the path and must live until the stroking call below
    // is done.
    dx = dashed.get();
  }
  Ref<DXPath> outline = DXPathCreateCopyByStrokingPath(dx, nullptr, line_width, cap, join, miter_limit);
  return outline ? new_path(outline.get()) : nullptr;
}

Ref<Object> Path::mix(Object *other, float fraction) {
  if (!other || other->type() != kTypePath) return nullptr;
  // The Ref built from the raw pointer takes its own reference before the temporary result of
  // morph_paths drops its one.
  return Ref<Object>(morph_paths(this, static_cast<Path *>(other), fraction).get());
}

// The field order must match decode. The end code is not sent, because decode rebuilds the path
// through new_path, which appends it.
void Path::encode(Encoder &e) {
  e.encode_int32(element_count_);
  e.encode_int32(point_count_);
  e.encode_int32(segment_count_);
  e.encode_bytes(codes(), element_count_);
  const DXPoint *p = points();
  for (uint32_t i = 0; i < point_count_; ++i) e.encode_point(p[i]);
}

Ref<Path> Path::decode(Decoder &d) {
  const uint32_t n = d.decode_int32();
  const uint32_t p = d.decode_int32();
  const uint32_t s = d.decode_int32();
  if (d.error()) return nullptr;
  // Both arrays must fit in what is left of the stream before anything is
  // allocated for them.
  if (!d.check_count(n, 1) || !d.check_count(p, 2 * sizeof(double)) ||
      uint64_t(n) + uint64_t(p) * 2 * sizeof(double) > d.remaining()) {
    d.set_error();
    return nullptr;
  }
  // Small paths are read into stack buffers and larger ones into the heap, each array on its own.
  // The comparisons at the end of the function decide which ones to free.
  constexpr size_t kStackBytes = 4096;
  uint8_t code_stack[kStackBytes];
  DXPoint point_stack[kStackBytes / sizeof(DXPoint)];
  uint8_t *codes = n <= sizeof code_stack ? code_stack : static_cast<uint8_t *>(malloc(n));
  DXPoint *points = p <= kStackBytes / sizeof(DXPoint) ? point_stack
                                                      : static_cast<DXPoint *>(malloc(size_t(p) * sizeof(DXPoint)));
  Ref<Path> path;
  if (codes && points) {
    d.decode_bytes(codes, n);
    for (uint32_t i = 0; i < p; ++i) points[i] = d.decode_point();
    if (!d.error()) {
      // Every reader walks the codes to the end code and takes the points
      // each code asks for, so the codes must be known and their counts
      // must be those sent.
      uint64_t wanted_points = 0;
      uint32_t segments = 0;
      bool known = true;
      for (uint32_t i = 0; i < n; ++i) {
        // This also rejects kCodeEnd inside the array, which would stop every walk early and hide
        // the elements after it.
        if (codes[i] > kCodeCubic) {
          known = false;
          break;
        }
        // Move, line, close asks for 1 + 1 + 0 = 2 points and gives 2 segments; any other sent
        // counts drop the path. The 64-bit sum cannot wrap for a 32-bit element count.
        wanted_points += points_of(codes[i]);
        if (codes[i] != kCodeMove) ++segments;
      }
      bool finite = true;
      for (uint32_t i = 0; i < p && finite; ++i) finite = std::isfinite(points[i].x) && std::isfinite(points[i].y);
      if (!known) {
        d.drop("path element code is unknown");
      } else if (wanted_points != p) {
        d.drop("path element codes do not match the point count");
      } else if (segments != s) {
        d.drop("path segment count does not match the element codes");
      } else if (!finite) {
        d.drop("path point is infinite or NaN");
      } else {
        // new_path copies both arrays, so the buffers can be freed below whether or not it
        // succeeds.
        path = new_path(n, codes, p, points, segments);
        if (!path) d.set_error();
      }
    }
  } else {
    d.set_error();
  }
  if (codes != code_stack) free(codes);
  if (points != point_stack) free(points);
  return path;
}

// Operands come before a letter for the element, so a line to (3, 4) prints as "3 4 l". The
// segment count and cached data are not shown.
void Path::show(int indent, uint32_t) const {
  x_log("(path");
  const uint8_t *c = codes();
  const DXPoint *p = points();
  for (; *c != kCodeEnd; ++c) {
    show_newline(indent + 1);
    switch (*c) {
      case kCodeClose:
        x_log("h");
        break;
      case kCodeMove:
        x_log("%g %g m", p[0].x, p[0].y);
        break;
      case kCodeLine:
        x_log("%g %g l", p[0].x, p[0].y);
        break;
      case kCodeQuad:
        x_log("%g %g %g %g q", p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case kCodeCubic:
        x_log("%g %g %g %g %g %g c", p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
    }
    p += points_of(*c);
  }
  x_log(")");
}

}  // namespace LV::Render
