// Texture reads along a line of samples: the wrap mode is handled for the
// whole line, and the stretch of each piece that needs no wrapping is read
// by loops without per-sample tests.

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/sampler/sample_kernels.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/span.h"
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
// saturate.
int32_t to_fixed(double v) {
  double f = std::round(v * 65536.0);
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}

// The line after quantisation: sample k lies at (S + k DS, T + k DT) in
// fixed point and at (s + k ds, t + k dt) as a number, the same points.
struct Line {
  int32_t S, T, DS, DT;
  double s, t, ds, dt;

  int32_t x(uint32_t k) const { return static_cast<int32_t>(static_cast<uint32_t>(S) + k * static_cast<uint32_t>(DS)); }
  int32_t y(uint32_t k) const { return static_cast<int32_t>(static_cast<uint32_t>(T) + k * static_cast<uint32_t>(DT)); }
};

// Samples k0 to k1 - 1 through the sampler chooser.
void sample_general(const fe_fragment_texture_unit *unit, uint32_t filter, uint32_t wrap,
                    const Line &l, uint32_t k0, uint32_t k1, float *out) {
  static const float one[4] = {1, 1, 1, 1};
  Fixed fixed[kBatch];
  alignas(16) float coords[kBatch][4];
  float cs = static_cast<float>(l.s + k0 * l.ds), ct = static_cast<float>(l.t + k0 * l.dt);
  const float fds = static_cast<float>(l.ds), fdt = static_cast<float>(l.dt);
  for (uint32_t k = k0; k < k1;) {
    uint32_t n = std::min(kBatch, k1 - k);
    for (uint32_t i = 0; i < n; i++) {
      fixed[i] = {{l.x(k + i), l.y(k + i), 0, 0}};
      coords[i][0] = cs, coords[i][1] = ct, coords[i][2] = 0, coords[i][3] = 1;
      cs += fds, ct += fdt;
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

inline __m128 fraction(__m128 v) { return _mm_sub_ps(v, _mm_cvtepi32_ps(_mm_cvtps_epi32(v))); }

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

// The stretch k0 to k0 + n - 1, every footprint inside the texture.
template <class F>
void sample_inside(const Texels &texels, RowReader reader, uint32_t mode, uint32_t filter, const Line &line,
                   uint32_t k0, uint32_t n, float *out) {
  // Local copies: the stores to out could otherwise alias the records,
  // which would then be read again for every sample.
  const Texels tex = texels;
  const Line l = line;
  out += 4 * k0;
  const bool unit_step = l.DS == 65536 && l.DT == 0;
  if (filter != FE_FILTER_LINEAR) {
    if (unit_step) {
      reader(mode, out, tex.at(l.x(k0) >> 16, l.y(k0) >> 16, 0, F::bytes), n);
      return;
    }
    for (uint32_t k = 0; k < n; k++)
      _mm_storeu_ps(out + 4 * k, F::load(tex.at(l.x(k0 + k) >> 16, l.y(k0 + k) >> 16, 0, F::bytes)));
    return;
  }
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  const double s0 = l.s + k0 * l.ds, t0 = l.t + k0 * l.dt;
  if (unit_step) {
    const int32_t c = lower_index_of(l.x(k0)), r = lower_index_of(l.y(k0));
    __m128 f = fraction(_mm_setr_ps(static_cast<float>(s0 - 0.5), static_cast<float>(t0 - 0.5), 0, 0));
    const __m128 fx = broadcast<0>(f), fy = broadcast<1>(f);
    const bool centred_x = (l.x(k0) & 0xFFFF) == 0x8000, centred_y = (l.y(k0) & 0xFFFF) == 0x8000;
    const uint8_t *row0 = tex.at(c, r, 0, F::bytes);
    const uint8_t *row1 = tex.at(c, r + 1, 0, F::bytes);
    if (centred_x) {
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
  __m128 phi = fraction(_mm_setr_ps(static_cast<float>(s0 - 0.5), static_cast<float>(t0 - 0.5), 0, 0));
  const __m128 step = fraction(_mm_setr_ps(static_cast<float>(l.ds), static_cast<float>(l.dt), 0, 0));
  for (uint32_t k = 0; k < n; k++) {
    const int32_t i = lower_index_of(l.x(k0 + k)), j = lower_index_of(l.y(k0 + k));
    __m128 f = fraction(phi);
    phi = _mm_add_ps(phi, step);
    __m128 a, b, d, e;
    load_pair<F>(tex.at(i, j, 0, F::bytes), &a, &b);
    load_pair<F>(tex.at(i, j + 1, 0, F::bytes), &d, &e);
    _mm_storeu_ps(out + 4 * k, lerp(lerp(a, d, broadcast<1>(f)), lerp(b, e, broadcast<1>(f)), broadcast<0>(f)));
  }
}

using InsideLoop = void (*)(const Texels &, RowReader, uint32_t, uint32_t, const Line &, uint32_t,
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

// Whether sample k's footprint lies inside the texture: its texel for
// nearest reads, both neighbours on each axis for linear ones.
bool footprint_inside(const Line &l, uint32_t k, bool linear, int32_t w, int32_t h) {
  if (linear) {
    int32_t i = lower_index_of(l.x(k)), j = lower_index_of(l.y(k));
    return i >= 0 && i + 1 < w && j >= 0 && j + 1 < h;
  }
  int32_t i = l.x(k) >> 16, j = l.y(k) >> 16;
  return i >= 0 && i < w && j >= 0 && j < h;
}

void fill_border(const fe_fragment_texture_unit *unit, float *out, uint32_t k0, uint32_t k1) {
  __m128 c = _mm_loadu_ps(unit->border);
  for (uint32_t k = k0; k < k1; k++) _mm_storeu_ps(out + 4 * k, c);
}

}  // namespace

void fe_fragment_texture_vector(const fe_fragment_texture_unit *unit, uint32_t wrap, float *out,
                                uint32_t count, double s, double t, double ds, double dt) {
  unit = fe_fragment_unit_or_null(unit);
  if (count == 0) return;
  Line l;
  l.S = to_fixed(s), l.T = to_fixed(t), l.DS = to_fixed(ds), l.DT = to_fixed(dt);
  l.s = l.S / 65536.0, l.t = l.T / 65536.0, l.ds = l.DS / 65536.0, l.dt = l.DT / 65536.0;
  uint32_t filter = unit->filter;
  auto centred = [](int32_t v) { return ((static_cast<uint32_t>(v) >> 8) & 0xFF) == 0x80; };
  if (filter == FE_FILTER_LINEAR && centred(l.S) && centred(l.T) && (l.DS & 0xFFFF) == 0 &&
      (l.DT & 0xFFFF) == 0)
    filter = FE_FILTER_NEAREST;
  if (wrap == FE_WRAP_UNDEFINED) wrap = FE_WRAP_BLACK;
  // The stretch whose footprint needs no wrapping: the line clipped against
  // [1, W - 1.001] x [1, H - 1.001], checked once more at its two ends in
  // fixed point (positions change monotonically along the line).
  uint32_t first = count, n = 0;
  const fe_bitmap_struct *b = unit->bitmap;
  FormatLoops loops = b ? loops_of(b->format & 0x3F) : FormatLoops{nullptr, nullptr};
  const Texels tex = b ? Texels(b) : Texels(fe_fragment_null_texture_unit()->bitmap);
  const float iw = static_cast<float>(tex.width) - 2.001f, ih = static_cast<float>(tex.height) - 2.001f;
  if (loops.inside && tex.data && iw >= 0 && ih >= 0) {
    double p[2] = {l.s, l.t};
    const double d[2] = {l.ds, l.dt}, rect[4] = {1, 1, iw, ih};
    if (fe_clip_vector_rect(p, d, count, rect, &first, &n)) {
      const bool linear = filter == FE_FILTER_LINEAR;
      while (n && !footprint_inside(l, first, linear, tex.width, tex.height)) first++, n--;
      while (n && !footprint_inside(l, first + n - 1, linear, tex.width, tex.height)) n--;
    }
    if (n == 0) first = count;
  }
  sample_general(unit, filter, wrap, l, 0, first, out);
  if (n) loops.inside(tex, loops.reader, unit->mode, filter, l, first, n, out);
  sample_general(unit, filter, wrap, l, first + n, count, out);
}

void fe_fragment_vector_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                         float *out, double s, double t, double ds, double dt) {
  unit = fe_fragment_unit_or_null(unit);
  const uint8_t wrap = unit->wrap;
  const double w = unit->width, h = unit->height;
  const bool finite = std::isfinite(s) && std::isfinite(t) && std::isfinite(ds) && std::isfinite(dt);
  if (wrap == FE_WRAP_CLAMP || !finite || !(w > 0) || !(h > 0)) {
    fe_fragment_texture_vector(unit, wrap, out, count, s, t, ds, dt);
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
    fe_fragment_texture_vector(unit, FE_WRAP_BLACK, out + 4 * first, n, p[0], p[1], ds, dt);
    fill_border(unit, out, first + n, count);
    return;
  }
  // Periodic: pieces that cross no edge of the texture.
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
    fe_fragment_texture_vector(unit, FE_WRAP_PERIODIC, out, n, s, t, ds, dt);
    s += n * ds, t += n * dt;
    out += 4 * n;
    left -= n;
  }
}
