// The attribute buffers of one chunk: interpolated values and texture
// references along the row, one buffer of four floats per pixel each.
//
// Texture references of one rectangle texture whose lines along the row
// coincide up to a whole number of steps (the taps of a convolution) share
// one longer fetch; each reference's pointer then lies inside it.
#include <cmath>
#include <cstring>

#include "image/cpu/attrib.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/span_texture_avx2.h"
#include "image/cpu/texture_ref.h"

namespace {

constexpr double kTolerance = 0.001;

// A texture reference's line along the current row, in texels.
struct Line {
  uint32_t attribute;  // position in the attribute list
  double s, t, ds, dt;
};

Line line_of(uint32_t attribute, uint32_t set, const fe_span *span, int32_t x) {
  Line l{attribute, 0, 0, 0, 0};
  if (set >= FE_VERTEX_ATTRIBUTES || static_cast<int32_t>(set) >= span->count) return l;
  const double w = static_cast<double>(span->right_x) - span->left_x;
  const double o = x + 0.5 - span->left_x;
  const double sl = span->left[set][0], tl = span->left[set][1];
  l.ds = (span->right[set][0] - sl) / w;
  l.dt = (span->right[set][1] - tl) / w;
  l.s = sl + o * l.ds;
  l.t = tl + o * l.dt;
  return l;
}

// 0 for the s axis, 1 for t, -1 for a line that does not move.
int major_axis(const Line &l) {
  if (std::fabs(l.dt) < std::fabs(l.ds)) return 0;
  if (std::fabs(l.dt) > 0) return 1;
  return -1;
}

double along(const Line &l, int axis) { return axis == 0 ? l.s : l.t; }
double step(const Line &l, int axis) { return axis == 0 ? l.ds : l.dt; }

// Whether line j lies on leader i's line at a whole number of steps from it.
bool joins(const Line &i, const Line &j, int axis, uint32_t n) {
  if (std::fabs(j.ds - i.ds) + std::fabs(j.dt - i.dt) > kTolerance) return false;
  if (std::fabs(n * (i.dt * (i.s - j.s) - i.ds * (i.t - j.t))) > kTolerance) return false;
  const double u = (along(j, axis) - along(i, axis)) / step(i, axis);
  if (i.ds * i.dt == 0) {
    const double other = axis == 0 ? std::fabs(j.t - i.t) : std::fabs(j.s - i.s);
    return u - std::floor(u) + other <= kTolerance;
  }
  // A slanted line: the offset along the major axis is a whole number of
  // steps within the tolerance.
  return std::fabs(u - std::nearbyint(u)) <= kTolerance;
}

class Fetcher {
 public:
  Fetcher(const fe_fragment_texture_unit *unit, float **pointers, float *&buffer, uint32_t n)
      : unit_(unit), pointers_(pointers), buffer_(buffer), n_(n) {}

  void alone(const Line &l) {
    fe_fragment_vector_texture_ref__sse(unit_, n_, buffer_, l.s, l.t, l.ds, l.dt);
    pointers_[l.attribute] = buffer_;
    buffer_ += 4 * size_t{n_};
  }

  // A group sorted along its major axis, cut into runs that each take one
  // fetch.
  void group(const Line *members, size_t count, int axis) {
    size_t first = 0;
    while (first < count) {
      const Line &head = members[first];
      const double unit_step = step(head, axis);
      auto position = [&](const Line &m) { return (along(m, axis) - along(head, axis)) / unit_step; };
      double lo = 0, hi = n_;
      double length = n_;
      size_t last = first + 1;
      for (; last < count; last++) {
        const double p = position(members[last]);
        const double overlap = std::fmin(hi, p + n_) - std::fmax(lo, p);
        const double joined = std::ceil(std::fmax(hi, p + n_) - std::fmin(lo, p));
        if (!(overlap > 0) || !(joined < length + n_)) break;
        lo = std::fmin(lo, p);
        hi = std::fmax(hi, p + n_);
        length = joined;
      }
      const auto values = static_cast<uint32_t>(length);
      fe_fragment_vector_texture_ref__sse(unit_, values, buffer_, head.s + lo * head.ds, head.t + lo * head.dt,
                                          head.ds, head.dt);
      for (size_t m = first; m < last; m++) {
        auto offset = static_cast<size_t>(std::nearbyint(position(members[m]) - lo));
        pointers_[members[m].attribute] = buffer_ + 4 * offset;
      }
      buffer_ += 4 * size_t{values};
      first = last;
    }
  }

 private:
  const fe_fragment_texture_unit *unit_;
  float **pointers_;
  float *&buffer_;
  uint32_t n_;
};

// The references of one rectangle texture, two or more of them.
void fetch_shared(const fe_fragment_texture_unit *unit, Line *lines, size_t count, float **pointers, float *&buffer,
                  uint32_t n) {
  Fetcher fetch(unit, pointers, buffer, n);
  bool done[FE_JIT_MAX_ATTRIBS] = {};
  Line group[FE_JIT_MAX_ATTRIBS];
  for (size_t i = 0; i < count; i++) {
    if (done[i]) continue;
    done[i] = true;
    const int axis = major_axis(lines[i]);
    size_t members = 0;
    group[members++] = lines[i];
    if (axis >= 0) {
      for (size_t j = i + 1; j < count; j++) {
        if (done[j] || !joins(lines[i], lines[j], axis, n)) continue;
        done[j] = true;
        group[members++] = lines[j];
      }
    }
    if (members == 1) {
      fetch.alone(lines[i]);
      continue;
    }
    // Stable insertion sort along the major axis.
    for (size_t k = 1; k < members; k++) {
      Line l = group[k];
      size_t m = k;
      for (; m > 0 && along(group[m - 1], axis) > along(l, axis); m--) group[m] = group[m - 1];
      group[m] = l;
    }
    fetch.group(group, members, axis);
  }
}

}  // namespace

void fe_jit_compute_attribs(const fe_jit_program *program, const fe_fragment_state *state, const fe_span *span,
                            uint32_t count, int32_t x, uint8_t *scratch) {
  const uint32_t ppv = program->group_pixels;
  const uint32_t n = (count + ppv - 1) / ppv * ppv;
  const auto *descs = reinterpret_cast<const fe_jit_attrib_desc *>(
      program->constants + FE_JIT_CONST_OFFSET + 16 * size_t{program->const_count});
  auto **pointers = reinterpret_cast<float **>(scratch + program->params_offset);
  auto *buffer = reinterpret_cast<float *>(scratch + program->buffers_offset);
  {
    // Interpolated under the interpreter's control word for its attribute
    // reads, so that both step the values alike.
    fe_pixel::ScopedControl floor(fe_pixel::kControlFloor);
    for (uint32_t a = 0; a < program->attrib_count; a++) {
      if (descs[a].unit >= 0) continue;
      // Attributes the interpolation does not know read as zeros; it fills
      // every pixel of the others (colours and coordinate sets).
      const uint32_t number = descs[a].number;
      const bool filled = number == 17 || number == 18 || (number >= 21 && number <= 38);
      if (!filled) std::memset(buffer, 0, 16 * size_t{n});
      fe_fragment_attrib_n__sse(state, n, span, x, buffer, descs[a].number);
      pointers[a] = buffer;
      buffer += 4 * size_t{n};
    }
  }
  // Texture references, unit by unit, under the caller's control word as
  // the interpreter's texture reads run. No texture changes while a
  // chunk's references are fetched, so lines on the same rows share their
  // blended columns.
  fe_span_column_cache_scope columns;
  Line lines[FE_JIT_MAX_ATTRIBS];
  for (int32_t unit = 0; unit < FE_FRAGMENT_TEXTURE_UNITS; unit++) {
    const fe_fragment_texture_unit *record = fe_fragment_unit_or_null(state->units[unit]);
    size_t refs = 0;
    for (uint32_t a = 0; a < program->attrib_count; a++)
      if (descs[a].unit == unit) lines[refs++] = line_of(a, descs[a].number, span, x);
    if (refs == 0) continue;
    if (refs == 1 || record->target != FE_TARGET_RECT) {
      for (size_t r = 0; r < refs; r++) {
        uint32_t a = lines[r].attribute;
        fe_fragment_uniform_texture_ref__sse(record, n, span, x, buffer, descs[a].number);
        pointers[a] = buffer;
        buffer += 4 * size_t{n};
      }
      continue;
    }
    fetch_shared(record, lines, refs, pointers, buffer, n);
  }
}
