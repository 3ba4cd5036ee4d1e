// The texture samplers of every render format the software rasteriser
// reads, nearest and bilinear, over the affine and the projective paths.

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

#include "compositor/software/bilinear_row.h"
#include "compositor/software/pixel_ops.h"
#include "compositor/software/row_copy.h"
#include "compositor/software/sw_math.h"
#include "compositor/software/sw_texture.h"
#include "compositor/software/texel_formats.h"

namespace LV::OGL {

void SWTexture::set_size(int32_t w, int32_t h) {
  width = w;
  height = h;
  max_s = int64_t(w) * 65536 - 1;
  max_t = int64_t(h) * 65536 - 1;
  rcp_width = sw_recip(float(w));
  rcp_height = sw_recip(float(h));
}

namespace {

inline int64_t clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

template <class F>
struct Nearest {
  using Format = F;
  static constexpr bool kBilinear = false;
  uint32_t fy = 0;
  uint8_t const *row;
  Nearest(SWTexture const *tx, int64_t t) : row(tx->data + (clamp(t, tx->max_t) >> 16) * tx->rowbytes) {}
  uint32_t at(SWTexture const *tx, int64_t s) const { return F::load(row, clamp(s, tx->max_s) >> 16); }
};

template <class F>
struct Bilinear {
  using Format = F;
  static constexpr bool kBilinear = true;
  uint8_t const *row0, *row1;
  uint32_t fy;
  Bilinear(SWTexture const *tx, int64_t t) {
    int64_t const c = t - 32768, ct = clamp(c, tx->max_t);
    row0 = tx->data + (ct >> 16) * tx->rowbytes;
    row1 = tx->data + (clamp(c + 65536, tx->max_t) >> 16) * tx->rowbytes;
    fy = uint32_t(ct >> 8) & 255;
  }
  uint32_t at(SWTexture const *tx, int64_t s) const {
    int64_t const c = s - 32768, cs = clamp(c, tx->max_s);
    int64_t const x0 = cs >> 16, x1 = clamp(c + 65536, tx->max_s) >> 16;
    uint32_t const fx = uint32_t(cs >> 8) & 255;
    uint32_t const a = pixel::mix(F::load(row1, x0), F::load(row0, x0), fy);
    uint32_t const b = pixel::mix(F::load(row1, x1), F::load(row0, x1), fy);
    return pixel::mix(b, a, fx);
  }
};

// The last bilinear row span each thread sampled: its texture's texels
// and row coordinate.
struct LastRow {
  uint8_t const *data = nullptr;
  int64_t t = 0;
};
thread_local LastRow g_last_row;

// Spans of a draw come one pixel row after another, the next one's row
// coordinate as far on as this one's from the last. The texel rows that
// the span kRowsAhead rows on will read, over this span's columns, are
// asked for while this one is sampled. A tile's rows are a window of a
// wider image, each row some of a page, and the processor does not fetch
// ahead across them by itself; the time of five spans covers the wait for
// memory and for the pages' look-up.
constexpr int64_t kRowsAhead = 5;
// Row steps larger than this many texel rows (16.16) are not a draw's
// next row.
constexpr int64_t kLargestRowStep = int64_t(16) << 16;

// The row pair of the span kRowsAhead rows on, or nulls where the last
// span sampled does not tell the step.
std::pair<uint8_t const *, uint8_t const *> rows_ahead(SWTexture const *tx, int64_t t) {
  LastRow &last = g_last_row;
  int64_t const step = t - last.t;
  bool const follows = last.data == tx->data && step != 0 && step <= kLargestRowStep && step >= -kLargestRowStep;
  last = LastRow{tx->data, t};
  if (!follows) return {nullptr, nullptr};
  Bilinear<texel::BGRA8> const ahead(tx, t + kRowsAhead * step);
  return {ahead.row0, ahead.row1};
}

// A span's texel coordinates in 16.16 at its first pixel and their steps
// from one pixel to the next.
struct SpanCoords {
  int64_t s, t, ds, dt;
  SpanCoords(SWTexture const *tx, int image, ogl_poly_vert const *values, ogl_poly_vert const *dx) {
    unsigned const si = kPolyS0 + 2 * unsigned(image), ti = si + 1;
    float const fw = float(tx->width) * 65536.0f, fh = float(tx->height) * 65536.0f;
    s = sw_fix(fw * values->f[si]), t = sw_fix(fh * values->f[ti]);
    ds = sw_fix(fw * dx->f[si]), dt = sw_fix(fh * dx->f[ti]);
  }
};

// Whether the n samples of an affine span are the texels of n consecutive
// columns of one row, none clamped, each taken whole: one texel per pixel,
// and for the bilinear filter also on the texel centres of the row and the
// columns, where every weight is 0. The row is then the nearest filter's
// and the first column s >> 16.
template <class Filter>
bool consecutive(SWTexture const *tx, SpanCoords const &c, unsigned n) {
  if (n == 0 || c.dt != 0 || c.ds != 65536 || c.s < 0 || c.s + int64_t(n - 1) * 65536 > tx->max_s) return false;
  if constexpr (Filter::kBilinear) {
    if (((c.s - 32768) & 0xFFFF) != 0 || Filter(tx, c.t).fy != 0) return false;
  }
  return true;
}

template <class Filter>
void sample_image(SWTexture const *tx, int image, unsigned mask, ogl_poly_vert const *values, ogl_poly_vert const *dx,
                  ogl_poly_vert const *, ogl_poly_vert const *, unsigned char lookup_mode, unsigned n, uint32_t *out) {
  using Format = typename Filter::Format;
  SpanCoords const c(tx, image, values, dx);
  int64_t s = c.s, t = c.t;
  int64_t const ds = c.ds, dt = c.dt;
  if (!(mask & kPolyMaskQ) && lookup_mode == 0) {
    if (consecutive<Filter>(tx, c, n)) {
      uint8_t const *const row = Nearest<Format>(tx, t).row;
      int64_t const first = s >> 16;
      if constexpr (std::is_same_v<Format, texel::BGRA8> && std::endian::native == std::endian::little) {
        sw_copy_row(out, row + first * 4, size_t(n) * 4, false);  // the texels are the pixels
      } else {
        for (unsigned i = 0; i < n; i++) out[i] = Format::load(row, first + int64_t(i));
      }
      return;
    }
    if (dt == 0) {
      Filter const row(tx, t);
      if (Filter::kBilinear && ds == 65536 && ((s - 32768) & 0xFFFF) == 0 && row.fy == 0) {
        // One texel per pixel on texel centres, some columns clamped at
        // the edges: every weight is 0 and the clamped columns repeat
        // their edge texel, so the nearest texel is the bilinear result.
        Nearest<Format> const plain(tx, t);
        for (unsigned i = 0; i < n; i++, s += ds) out[i] = plain.at(tx, s);
        return;
      }
      unsigned i = 0;
      if constexpr (Filter::kBilinear && std::is_same_v<Format, texel::BGRA8> &&
                    std::endian::native == std::endian::little) {
        // The texels are the pixels' words: eight at a step where the
        // processor can.
        auto const [ahead0, ahead1] = rows_ahead(tx, t);
        i = sw_bilinear_row_bgra8_avx2(row.row0, row.row1, row.fy, s, ds, tx->max_s, n, out, ahead0, ahead1);
        s += int64_t(i) * ds;
      }
      for (; i < n; i++, s += ds) out[i] = row.at(tx, s);
    } else {
      if constexpr (Filter::kBilinear && std::is_same_v<Format, texel::BGRA8> &&
                    std::endian::native == std::endian::little) {
        // Turned or sheared spans: each pixel's own row pair, eight at a
        // step where the processor can.
        if (sw_bilinear_span_bgra8_avx2(tx, s, t, ds, dt, n, out) == n) return;
      }
      for (unsigned i = 0; i < n; i++, s += ds, t += dt) out[i] = Filter(tx, t).at(tx, s);
    }
    return;
  }
  float q = values->f[kPolyQ];
  float const dq = dx->f[kPolyQ];
  for (unsigned i = 0; i < n; i++, s += ds, t += dt, q += dq) {
    float const w = sw_recip(q);
    int64_t sp = sw_fix(float(s) * w), tp = sw_fix(w * float(t));
    if (lookup_mode == 1) {
      // Radial lookup: the distance of (s, t) from the origin, in texels of
      // the first row.
      float const a = float(tp) * tx->rcp_height, b = float(sp) * tx->rcp_width;
      float const d = a * a + b * b;
      sp = sw_fix(float(tx->width) * d * sw_rsqrt_estimate(std::max(d, 0.00001f)));
      tp = int64_t(float(tx->height) * 0.5f);
    }
    out[i] = Filter(tx, tp).at(tx, sp);
  }
}

template <class F>
constexpr SWSampler nearest = sample_image<Nearest<F>>;
template <class F>
constexpr SWSampler linear = sample_image<Bilinear<F>>;

}  // namespace

SWSampler const sw_nearest_samplers[kSWSamplerFormats] = {
    nearest<texel::ARGB8>,   nearest<texel::BGRA8>,   nearest<texel::XRGB8>, nearest<texel::BGRX8>,
    nearest<texel::RGB5>,    nearest<texel::BGR5>,    nearest<texel::CbYCrY8>, nearest<texel::YCbYCr8>,
    nearest<texel::S8>,      nearest<texel::A8>,      sw_sample_incomplete,  sw_sample_incomplete,
    sw_sample_incomplete,    sw_sample_incomplete,
};

SWSampler const sw_linear_samplers[kSWSamplerFormats] = {
    linear<texel::ARGB8>,    linear<texel::BGRA8>,    linear<texel::XRGB8>, linear<texel::BGRX8>,
    linear<texel::RGB5>,     linear<texel::BGR5>,     linear<texel::CbYCrY8>, linear<texel::YCbYCr8>,
    linear<texel::S8>,       linear<texel::A8>,       sw_sample_incomplete, sw_sample_incomplete,
    sw_sample_incomplete,    sw_sample_incomplete,
};

uint32_t const *sw_span_texels(SWTexture const *tx, SWSampler sampler, int image, unsigned mask,
                               ogl_poly_vert const *values, ogl_poly_vert const *dx, unsigned char lookup_mode,
                               unsigned n) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  if ((mask & kPolyMaskQ) || lookup_mode != 0) return nullptr;
  bool const is_nearest = sampler == nearest<texel::BGRA8>, is_linear = sampler == linear<texel::BGRA8>;
  if (!is_nearest && !is_linear) return nullptr;
  SpanCoords const c(tx, image, values, dx);
  if (is_nearest ? !consecutive<Nearest<texel::BGRA8>>(tx, c, n) : !consecutive<Bilinear<texel::BGRA8>>(tx, c, n))
    return nullptr;
  uint8_t const *const first = Nearest<texel::BGRA8>(tx, c.t).row + (c.s >> 16) * 4;
  if (reinterpret_cast<uintptr_t>(first) % alignof(uint32_t) != 0) return nullptr;
  return reinterpret_cast<uint32_t const *>(first);
}

void sw_run_texels(SWTexture const *tx, SWSampler sampler, int image, unsigned mask, ogl_poly_vert *values,
                   ogl_poly_vert const *dx, ogl_poly_vert const *step, unsigned moving, unsigned char lookup_mode,
                   unsigned n, int count, uint32_t const **texels) {
  unsigned const si = kPolyS0 + 2 * unsigned(image), ti = si + 1;
  bool const is_nearest = sampler == nearest<texel::BGRA8>, is_linear = sampler == linear<texel::BGRA8>;
  // Only t moving from row to row: the columns are the same on every row,
  // and each row's test is its row's.
  if (std::endian::native == std::endian::little && !(mask & kPolyMaskQ) && lookup_mode == 0 &&
      (is_nearest || is_linear) && !(moving & ~(1u << ti) & kPolyMaskImage0 << (2 * unsigned(image)))) {
    SpanCoords c(tx, image, values, dx);
    // The columns' half of the test; the bilinear filter's row weight is
    // each row's.
    bool const columns =
        consecutive<Nearest<texel::BGRA8>>(tx, c, n) && (is_nearest || ((c.s - 32768) & 0xFFFF) == 0);
    float const fh = float(tx->height) * 65536.0f;
    uint8_t const *const first_column = tx->data + (c.s >> 16) * 4;
    // t is stepped in a local, row by row, and the other moving
    // attributes after the loop: each ends with the sums of the row-by-row
    // steps, and no row waits on a store and reload of the record.
    bool const t_moves = (moving >> ti) & 1;
    float const dt = step->f[ti];
    float tv = values->f[ti];
    for (int k = 0; k < count; k++) {
      if (k && t_moves) tv += dt;
      int64_t const t = sw_fix(fh * tv);
      uint32_t const *p = nullptr;
      if (columns && !(is_linear && Bilinear<texel::BGRA8>(tx, t).fy != 0)) {
        uint8_t const *const at = first_column + (clamp(t, tx->max_t) >> 16) * tx->rowbytes;
        if (reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) == 0) p = reinterpret_cast<uint32_t const *>(at);
      }
      texels[k] = p;
    }
    values->f[ti] = tv;
    if (count > 1) ogl_poly_scan_step_rows(values->f, step->f, moving & ~(1u << ti), count - 1);
    return;
  }
  for (int k = 0; k < count; k++) {
    if (k) ogl_poly_scan_increment_n(values->f, step->f, moving, 1);
    texels[k] = sw_span_texels(tx, sampler, image, mask, values, dx, lookup_mode, n);
  }
}

SWSampler sw_sampler_function(unsigned filter, unsigned format) {
  if (format >= kSWSamplerFormats) return sw_sample_incomplete;
  if (filter == kGLNearest) return sw_nearest_samplers[format];
  if (filter == kGLLinear || filter == kGLLinearMipmapLinear) return sw_linear_samplers[format];
  return sw_sample_incomplete;
}

}  // namespace LV::OGL
