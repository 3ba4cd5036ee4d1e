// Texture reads along a line of samples: the wrap mode is handled for the
// whole line, and the stretch of each piece that needs no wrapping is read
// by loops without per-sample tests.

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/sampler/sample_kernels.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/span.h"
#include "image/cpu/span_bilinear.h"
#include "image/cpu/span_texture_avx2.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

using namespace fe_sampler;

namespace {

// The ends of a run go to the sampler chooser in chunks of this many
// samples, so that a span of any length keeps 16 KiB of coordinate scratch
// on the worker's stack (one fixed-point and one float record per sample).
constexpr uint32_t kBatch = 512;

struct alignas(16) Fixed {
  int32_t v[4];
};

// 16.16 fixed point, halves away from zero; values beyond the 32-bit range
// saturate. The records handed to the sampler chooser take it.
int32_t to_fixed_16(double v) {
  double f = std::round(v * 65536.0);
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}

// The line's own fixed point: 32.32, one unit 2^-32 texel, halves away from
// zero, saturating at ±2^62. The texel a sample reads and the weight of its
// neighbour are both cut from the one 64-bit value, so they agree, and a
// texture of any width is addressed.
constexpr double kUnit = 4294967296.0;
constexpr int64_t kHalf = int64_t{1} << 31;
int64_t to_fixed(double v) {
  double f = std::round(v * kUnit);
  if (!(f > -4611686018427387904.0)) return -(int64_t{1} << 62);
  if (f > 4611686018427387904.0) return int64_t{1} << 62;
  return static_cast<int64_t>(f);
}

inline int64_t step(int64_t x, uint32_t k, int64_t dx) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) + uint64_t{k} * static_cast<uint64_t>(dx));
}
// The texel of a nearest sample.
inline int32_t nearest_of(int64_t x) { return static_cast<int32_t>(x >> 32); }
// The lower neighbour of a linear sample: one half texel back, and the
// weight of the upper one, exact to 2^-24.
inline int32_t lower_of(int64_t x) { return static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(x) - kHalf) >> 32); }
inline float weight_of(int64_t x) {
  const auto bits = static_cast<uint32_t>(static_cast<uint64_t>(x) - kHalf);
  return static_cast<float>(bits >> 8) * 0x1p-24f;
}

// weight_of(x) and weight_of(y) in lanes 0 and 1 (the same exact
// conversion of a 24-bit integer and the same exact product).
inline __m128 weights_of(int64_t x, int64_t y) {
  const uint64_t bx = static_cast<uint32_t>(static_cast<uint64_t>(x) - kHalf) >> 8;
  const uint64_t by = static_cast<uint32_t>(static_cast<uint64_t>(y) - kHalf) >> 8;
  const __m128i v = _mm_cvtsi64_si128(static_cast<int64_t>(bx | (by << 32)));
  return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(0x1p-24f));
}

// The line after quantisation: sample k lies at (s + k ds, t + k dt), the
// step (DS, DT) also in 32.32 fixed point. Positions of single samples are
// taken from the numbers; a stretch read by the loops starts from its first
// sample's position and steps by integer additions.
struct Line {
  int64_t DS, DT;
  double s, t, ds, dt;

  int64_t x(uint32_t k) const { return to_fixed(s + k * ds); }
  int64_t y(uint32_t k) const { return to_fixed(t + k * dt); }
};

// Samples k0 to k1 - 1 through the sampler chooser, each from its own
// position: 16.16 records for nearest members, float coordinates, from
// which linear members take both their neighbours and their weights.
void sample_general(const fe_fragment_texture_unit *unit, uint32_t filter, uint32_t wrap,
                    const Line &l, uint32_t k0, uint32_t k1, float *out) {
  static const float one[4] = {1, 1, 1, 1};
  Fixed fixed[kBatch];
  alignas(16) float coords[kBatch][4];
  for (uint32_t k = k0; k < k1;) {
    uint32_t n = std::min(kBatch, k1 - k);
    for (uint32_t i = 0; i < n; i++) {
      const double s = l.s + (k + i) * l.ds, t = l.t + (k + i) * l.dt;
      fixed[i] = {{to_fixed_16(s), to_fixed_16(t), 0, 0}};
      coords[i][0] = static_cast<float>(s), coords[i][1] = static_cast<float>(t), coords[i][2] = 0, coords[i][3] = 1;
    }
    fe_fragment_texture_sample(unit->bitmap, filter, wrap, fixed[0].v, coords[0], out + 4 * k,
                               static_cast<int32_t>(n), one, unit->border, false);
    k += n;
  }
}

using RowReader = void (*)(uint32_t, float *, const void *, uint32_t);

void read_RGBA_F(uint32_t, float *colours, const void *pixels, uint32_t count) {
  std::memcpy(colours, pixels, static_cast<size_t>(count) * 16);
}

// Two neighbouring texels of a row, as F::load reads each; RGBA_8 takes
// both with one 8-byte read.
template <class F>
inline void load_pair(const uint8_t *p, __m128 *first, __m128 *second) {
  if constexpr (std::is_same_v<F, RGBA_8>) {
    const __m128i z = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), z);
    *first = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, z)), scale_8());
    *second = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, z)), scale_8());
  } else {
    *first = F::load(p);
    *second = F::load(p + F::bytes);
  }
}

template <class F>
void bilinear_slanted(const Texels &tex, int64_t x0, int64_t y0, int64_t DS, int64_t DT, uint32_t n, float *out);

// A bilinear stretch along one row pair (no vertical step), as
// bilinear_slanted reads it: the rows and their blend weight are taken once.
template <class F>
void bilinear_along_row(const Texels &tex, int64_t x0, int64_t y0, int64_t DS, uint32_t n, float *out) {
  const int32_t r = lower_of(y0);
  const __m128 fy = _mm_set1_ps(weight_of(y0));
  const uint8_t *row0 = tex.at(0, r, 0, F::bytes), *row1 = tex.at(0, r + 1, 0, F::bytes);
  for (uint32_t k = 0; k < n; k++) {
    const int64_t x = step(x0, k, DS);
    const int64_t c = lower_of(x);
    const __m128 fx = _mm_set1_ps(weight_of(x));
    const __m128 a = F::load(row0 + c * F::bytes), b = F::load(row0 + (c + 1) * F::bytes);
    const __m128 d = F::load(row1 + c * F::bytes), e = F::load(row1 + (c + 1) * F::bytes);
    _mm_storeu_ps(out + 4 * k, lerp(lerp(a, d, fy), lerp(b, e, fy), fx));
  }
}

// The stretch of n samples from (x0, y0) in 32.32 fixed point, every
// footprint inside the texture.
template <class F>
void sample_inside(const Texels &texels, RowReader reader, uint32_t mode, uint32_t filter, const Line &line,
                   int64_t x0, int64_t y0, uint32_t n, float *out) {
  // Local copies: the stores to out could otherwise alias the records,
  // which would then be read again for every sample.
  const Texels tex = texels;
  const int64_t DS = line.DS, DT = line.DT;
  const bool unit_step = DS == (int64_t{1} << 32) && DT == 0;
  if (filter != FE_FILTER_LINEAR) {
    if (unit_step) {
      reader(mode, out, tex.at(nearest_of(x0), nearest_of(y0), 0, F::bytes), n);
      return;
    }
    for (uint32_t k = 0; k < n; k++)
      _mm_storeu_ps(out + 4 * k, F::load(tex.at(nearest_of(step(x0, k, DS)), nearest_of(step(y0, k, DT)), 0, F::bytes)));
    return;
  }
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  if (unit_step) {
    const int32_t c = lower_of(x0), r = lower_of(y0);
    const __m128 fx = _mm_set1_ps(weight_of(x0)), fy = _mm_set1_ps(weight_of(y0));
    const bool centred_x = static_cast<uint32_t>(x0) == static_cast<uint32_t>(kHalf);
    const bool centred_y = static_cast<uint32_t>(y0) == static_cast<uint32_t>(kHalf);
    const uint8_t *row0 = tex.at(c, r, 0, F::bytes);
    const uint8_t *row1 = tex.at(c, r + 1, 0, F::bytes);
    if constexpr (std::is_same_v<F, RGBA_F>) {
      if (fe_span_wide_enabled()) {
        const auto *f0 = reinterpret_cast<const float *>(row0), *f1 = reinterpret_cast<const float *>(row1);
        if (centred_x)
          fe_span_column_blend_rgbaf_avx2(f0, f1, weight_of(y0), n, out);
        else if (centred_y)
          fe_span_row_blend_rgbaf_avx2(f0, weight_of(x0), n, out);
        else
          fe_span_unit_bilinear_rgbaf_avx2(f0, f1, weight_of(x0), weight_of(y0), n, out);
        return;
      }
    }
    if (centred_x) {
      if constexpr (std::is_same_v<F, RGBA_8>) {
        if (fe_span_wide_enabled()) {
          fe_span_column_blend_rgba8_avx2(row0, row1, weight_of(y0), n, out);
          return;
        }
      }
      for (uint32_t k = 0; k < n; k++)
        _mm_storeu_ps(out + 4 * k, lerp(F::load(row0 + k * F::bytes), F::load(row1 + k * F::bytes), fy));
      return;
    }
    // Sample k blends columns c + k and c + k + 1, and sample k + 1 the
    // latter again: each column is read (and blended down) once.
    if (centred_y) {
      __m128 left = F::load(row0);
      for (uint32_t k = 0; k < n; k++) {
        const __m128 right = F::load(row0 + (k + 1) * F::bytes);
        _mm_storeu_ps(out + 4 * k, lerp(left, right, fx));
        left = right;
      }
      return;
    }
    __m128 left = lerp(F::load(row0), F::load(row1), fy);
    for (uint32_t k = 0; k < n; k++) {
      const __m128 right = lerp(F::load(row0 + (k + 1) * F::bytes), F::load(row1 + (k + 1) * F::bytes), fy);
      _mm_storeu_ps(out + 4 * k, lerp(left, right, fx));
      left = right;
    }
    return;
  }
  if constexpr (std::is_same_v<F, RGBA_8>) {
    // Along a row (a horizontal pass whose step is a few 2^-32 texel off
    // one): both rows and their blend weight are the same for every sample.
    if (DT == 0 && fe_span_wide_enabled()) {
      const int32_t r = lower_of(y0);
      fe_span_row_linear_rgba8_avx2(tex.at(0, r, 0, F::bytes), tex.at(0, r + 1, 0, F::bytes), tex.width, x0, DS,
                                    weight_of(y0), n, out);
      return;
    }
    if (fe_span_wide_enabled()) {
      fe_span_bilinear_RGBA_8_avx2(tex.at(0, 0, 0, F::bytes), tex.rowbytes, x0, y0, DS, DT, n, out);
      return;
    }
  }
  if constexpr (std::is_same_v<F, RGBA_F> || std::is_same_v<F, INTENSITY_F>) {
    if (DT == 0) {
      bilinear_along_row<F>(tex, x0, y0, DS, n, out);
      return;
    }
  }
  bilinear_slanted<F>(tex, x0, y0, DS, DT, n, out);
}

// The generic loop of a slanted bilinear stretch (see sample_inside).
template <class F>
void bilinear_slanted(const Texels &tex, int64_t x0, int64_t y0, int64_t DS, int64_t DT, uint32_t n, float *out) {
  for (uint32_t k = 0; k < n; k++) {
    const int64_t x = step(x0, k, DS), y = step(y0, k, DT);
    // weight_of of both axes in one vector conversion, which unlike the
    // scalar one does not wait for the register's previous value.
    const __m128 f = weights_of(x, y);
    const __m128 fx = _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 0, 0, 0)), fy = _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 a, b, d, e;
    load_pair<F>(tex.at(lower_of(x), lower_of(y), 0, F::bytes), &a, &b);
    load_pair<F>(tex.at(lower_of(x), lower_of(y) + 1, 0, F::bytes), &d, &e);
    _mm_storeu_ps(out + 4 * k, lerp(lerp(a, d, fy), lerp(b, e, fy), fx));
  }
}

using InsideLoop = void (*)(const Texels &, RowReader, uint32_t, uint32_t, const Line &, int64_t, int64_t,
                            uint32_t, float *);

struct FormatLoops {
  InsideLoop inside;
  RowReader reader;
};

FormatLoops loops_of(uint32_t format) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return {sample_inside<INTENSITY_8>, fe_fragment_read_pixels_INTENSITY_8__sse};
    case FE_FORMAT_INTEN_16: return {sample_inside<INTENSITY_16>, fe_fragment_read_pixels_INTENSITY_16__sse};
    case FE_FORMAT_INTEN_F: return {sample_inside<INTENSITY_F>, fe_fragment_read_pixels_INTENSITY_F__sse};
    case FE_FORMAT_RGB_8: return {sample_inside<RGB_8>, fe_fragment_read_pixels_RGB_8__sse};
    case FE_FORMAT_BGRX_8:
    case FE_FORMAT_BGRA_8: return {sample_inside<BGRA_8>, fe_fragment_read_pixels_BGRA_8__sse};
    case FE_FORMAT_XRGB_8:
    case FE_FORMAT_ARGB_8: return {sample_inside<ARGB_8>, fe_fragment_read_pixels_ARGB_8__sse};
    case FE_FORMAT_RGBA_8: return {sample_inside<RGBA_8>, fe_fragment_read_pixels_RGBA_8__sse};
    case FE_FORMAT_RGB_16: return {sample_inside<RGB_16>, fe_fragment_read_pixels_RGB_16__sse};
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_14v0:
    case FE_FORMAT_RGBA_14: return {sample_inside<RGBA_16>, fe_fragment_read_pixels_RGBA_16__sse};
    case FE_FORMAT_RGB_F: return {sample_inside<RGB_F>, fe_fragment_read_pixels_RGB_F__sse};
    case FE_FORMAT_RGBA_F: return {sample_inside<RGBA_F>, read_RGBA_F};
    default: return {nullptr, nullptr};
  }
}

// Whether the footprint of the sample at (x, y) lies inside the texture:
// its texel for nearest reads, both neighbours on each axis for linear ones.
bool footprint_inside(int64_t x, int64_t y, bool linear, int32_t w, int32_t h) {
  if (linear) {
    int32_t i = lower_of(x), j = lower_of(y);
    return i >= 0 && i < w - 1 && j >= 0 && j < h - 1;
  }
  int32_t i = nearest_of(x), j = nearest_of(y);
  return i >= 0 && i < w && j >= 0 && j < h;
}

void fill_border(const fe_fragment_texture_unit *unit, float *out, uint32_t k0, uint32_t k1) {
  __m128 c = _mm_loadu_ps(unit->border);
  for (uint32_t k = k0; k < k1; k++) _mm_storeu_ps(out + 4 * k, c);
}

}  // namespace

namespace {

// fe_fragment_texture_vector; with a stretch record, a linear stretch along
// a row of RGBA_8 texels whose lower neighbours lie one or two texels apart
// (texture_ref.h) is reported there instead of read (its first sample
// counted from `offset` samples before out).
void texture_vector(const fe_fragment_texture_unit *unit, uint32_t wrap, float *out, uint32_t count, double s,
                    double t, double ds, double dt, fe_texture_stretch *stretch, uint32_t offset) {
  unit = fe_fragment_unit_or_null(unit);
  if (count == 0) return;
  Line l;
  l.DS = to_fixed(ds), l.DT = to_fixed(dt);
  l.s = s, l.t = t, l.ds = l.DS / kUnit, l.dt = l.DT / kUnit;
  const int64_t S = l.x(0), T = l.y(0);
  uint32_t filter = unit->filter;
  // A start less than 1/256 texel right of a texel centre (or on it) and
  // whole steps.
  auto centred = [](int64_t v) { return ((static_cast<uint64_t>(v) >> 24) & 0xFF) == 0x80; };
  auto whole = [](int64_t v) { return (static_cast<uint64_t>(v) & 0xFFFFFFFFu) == 0; };
  if (filter == FE_FILTER_LINEAR && centred(S) && centred(T) && whole(l.DS) && whole(l.DT)) filter = FE_FILTER_NEAREST;
  if (wrap == FE_WRAP_UNDEFINED) wrap = FE_WRAP_BLACK;
  // The stretch whose footprint needs no wrapping: the line clipped against
  // [1, W - 1.001] x [1, H - 1.001], then checked once more in fixed point
  // at its first sample and at its last as the loops step to it (positions
  // change monotonically along the line).
  uint32_t first = count, n = 0;
  int64_t x0 = 0, y0 = 0;
  const fe_bitmap_struct *b = unit->bitmap;
  FormatLoops loops = b ? loops_of(b->format & 0x3F) : FormatLoops{nullptr, nullptr};
  const Texels tex = b ? Texels(b) : Texels(fe_fragment_null_texture_unit()->bitmap);
  const float iw = static_cast<float>(tex.width) - 2.001f, ih = static_cast<float>(tex.height) - 2.001f;
  if (loops.inside && tex.data && iw >= 0 && ih >= 0) {
    double p[2] = {l.s, l.t};
    const double d[2] = {l.ds, l.dt}, rect[4] = {1, 1, iw, ih};
    if (fe_clip_vector_rect(p, d, count, rect, &first, &n)) {
      const bool linear = filter == FE_FILTER_LINEAR;
      while (n && !footprint_inside(l.x(first), l.y(first), linear, tex.width, tex.height)) first++, n--;
      x0 = l.x(first), y0 = l.y(first);
      // A stretch spans less than the texture, so its fixed-point steps
      // stay far inside the 64-bit range.
      const double span = static_cast<double>(n) * std::max(std::fabs(l.ds), std::fabs(l.dt));
      if (!(span < 4294967296.0)) n = 0;
      while (n && !footprint_inside(step(x0, n - 1, l.DS), step(y0, n - 1, l.DT), linear, tex.width, tex.height)) n--;
    }
    if (n == 0) first = count;
  }
  sample_general(unit, filter, wrap, l, 0, first, out);
  if (n && stretch && filter == FE_FILTER_LINEAR && (b->format & 0x3F) == FE_FORMAT_RGBA_8 && l.DT == 0 &&
      l.DS > 0 && l.DS < (int64_t{3} << 32) &&
      static_cast<int64_t>(lower_of(step(x0, n - 1, l.DS))) - lower_of(x0) ==
          (l.DS < (int64_t{3} << 31) ? 1 : 2) * (static_cast<int64_t>(n) - 1)) {
    stretch->first = offset + first;
    stretch->n = n;
    stretch->x0 = x0;
    stretch->y0 = y0;
    stretch->dx = l.DS;
    stretch->row0 = tex.at(lower_of(x0), lower_of(y0), 0, RGBA_8::bytes);
    stretch->row1 = tex.at(lower_of(x0), lower_of(y0) + 1, 0, RGBA_8::bytes);
    stretch->bitmap = b;
    stretch->mode = unit->mode;
  } else if (n) {
    loops.inside(tex, loops.reader, unit->mode, filter, l, x0, y0, n, out + 4 * first);
  }
  sample_general(unit, filter, wrap, l, first + n, count, out);
}

// The line sampled under the unit's wrap mode (see texture_ref.h).
void vector_texture_ref(const fe_fragment_texture_unit *unit, uint32_t count, float *out, double s, double t,
                        double ds, double dt, fe_texture_stretch *stretch) {
  unit = fe_fragment_unit_or_null(unit);
  const uint8_t wrap = unit->wrap;
  const double w = unit->width, h = unit->height;
  const bool finite = std::isfinite(s) && std::isfinite(t) && std::isfinite(ds) && std::isfinite(dt);
  if (wrap == FE_WRAP_CLAMP || !finite || !(w > 0) || !(h > 0)) {
    texture_vector(unit, wrap, out, count, s, t, ds, dt, stretch, 0);
    return;
  }
  if (wrap == FE_WRAP_BLACK || wrap == FE_WRAP_UNDEFINED) {
    // Samples more than 1.5 texels outside (and one step more along the
    // line's direction) touch no texel.
    const double rect[4] = {-1.5 + std::min(ds, 0.0), -1.5 + std::min(dt, 0.0), w + 3 + std::fabs(ds),
                            h + 3 + std::fabs(dt)};
    double p[2] = {s, t};
    const double d[2] = {ds, dt};
    uint32_t first = 0, n = 0;
    if (!fe_clip_vector_rect(p, d, count, rect, &first, &n)) return fill_border(unit, out, 0, count);
    fill_border(unit, out, 0, first);
    texture_vector(unit, FE_WRAP_BLACK, out + 4 * first, n, p[0], p[1], ds, dt, stretch, first);
    fill_border(unit, out, first + n, count);
    return;
  }
  // Periodic: pieces that cross no edge of the texture, every one read.
  for (uint32_t left = count; left > 0;) {
    double limit = INFINITY;
    auto axis = [&limit](double &v, double size, double step) {
      if (step > 0) {
        v = std::fmod(v, size);
        if (v < 0) v += size;
        limit = std::min(limit, (size - v) * (1 / step));
      } else if (step < 0) {
        v = std::fmod(v, size);
        if (v <= 0) v += size;
        limit = std::min(limit, -v * (1 / step));
      }
    };
    axis(s, w, ds);
    axis(t, h, dt);
    double c = std::ceil(limit);
    uint32_t n = c >= 1 ? (c < left ? static_cast<uint32_t>(c) : left) : 1;
    texture_vector(unit, FE_WRAP_PERIODIC, out, n, s, t, ds, dt, nullptr, 0);
    s += n * ds, t += n * dt;
    out += 4 * n;
    left -= n;
  }
}

}  // namespace

void fe_fragment_texture_vector(const fe_fragment_texture_unit *unit, uint32_t wrap, float *out,
                                uint32_t count, double s, double t, double ds, double dt) {
  texture_vector(unit, wrap, out, count, s, t, ds, dt, nullptr, 0);
}

void fe_fragment_vector_texture_ref_around(const fe_fragment_texture_unit *unit, uint32_t count, float *out,
                                           double s, double t, double ds, double dt, fe_texture_stretch *stretch) {
  *stretch = fe_texture_stretch{};
  vector_texture_ref(unit, count, out, s, t, ds, dt, stretch);
}

void fe_fragment_texture_stretch_read(const fe_texture_stretch &stretch, uint32_t k0, uint32_t k1, float *out) {
  if (k1 <= k0 || k0 < stretch.first || !stretch.bitmap) return;
  Line l;
  l.DS = stretch.dx, l.DT = 0;
  l.s = l.t = l.ds = l.dt = 0;
  sample_inside<RGBA_8>(Texels(stretch.bitmap), fe_fragment_read_pixels_RGBA_8__sse, stretch.mode, FE_FILTER_LINEAR, l,
                        step(stretch.x0, k0 - stretch.first, stretch.dx), stretch.y0, k1 - k0, out + 4 * k0);
}

void fe_fragment_vector_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                         float *out, double s, double t, double ds, double dt) {
  vector_texture_ref(unit, count, out, s, t, ds, dt, nullptr);
}

void fe_span_bilinear_RGBA_8(const uint8_t *data, int64_t rowbytes, int64_t x0, int64_t y0, int64_t dx, int64_t dy,
                             uint32_t n, float *out) {
  fe_bitmap_struct b{};
  b.data = const_cast<uint8_t *>(data);
  b.rowbytes = rowbytes;
  b.format = FE_FORMAT_RGBA_8;
  bilinear_slanted<RGBA_8>(Texels(&b), x0, y0, dx, dy, n, out);
}

