// The samplers that are not texel fetches: the choice between a unit's
// minification and magnification sampler, the interpolated vertex colour,
// opaque white, and the analytic coverage of the unit square and disc.

#include <cmath>

#include "compositor/software/sw_math.h"
#include "compositor/software/sw_texture.h"

namespace LV::OGL {

// The returned function is fit to call without a check, and a null dy counts as no change from row
// to row.
SWSampler sw_span_sampler(SWTexture const *texture, int image, unsigned mask, ogl_poly_vert const *values,
                          ogl_poly_vert const *dx, ogl_poly_vert const *dy) {
  SWSampler sampler = texture->mag;
  if (texture->min != texture->mag) {
    // The footprint of one pixel step in normalized coordinates, chosen
    // once per span.
    unsigned const si = kPolyS0 + 2 * unsigned(image), ti = si + 1;
    // With bit 3 set, s and t are linear only before the divide, so their changes are scaled by
    // 1/q at the first pixel of the span.
    float const k = (mask & kPolyMaskQ) ? sw_recip(values->f[kPolyQ]) : 1.0f;
    float const dsdy = dy ? dy->f[si] : 0.0f, dtdy = dy ? dy->f[ti] : 0.0f;
    // Half the summed changes of s and t, across and down: an upright image with 1 and 1 gives f =
    // 1 and takes min, one with 0.5 and 0.5 gives 0.5 and takes mag.
    float const f = 0.5f * ((std::fabs(dx->f[si] * k) + std::fabs(dsdy * k)) +
                            (std::fabs(dx->f[ti] * k) + std::fabs(dtdy * k)));
    // Written as a negation so that a NaN footprint also takes min.
    if (!(f < 0.99f)) sampler = texture->min;
  }
  return sampler ? sampler : sw_sample_incomplete;
}

// The choice rests on the values passed in, so a caller that walks a span in pieces has it made
// anew for each piece.
void sw_sample_texture(SWTexture const *texture, int image, unsigned mask, ogl_poly_vert const *values,
                       ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy,
                       unsigned char lookup_mode, unsigned n, uint32_t *out) {
  sw_span_sampler(texture, image, mask, values, dx, dy)(texture, image, mask, values, dx, dy, dxy, lookup_mode, n,
                                                        out);
}

namespace {

// A colour attribute as 16.16 fixed point of 0 to 255, held inside that
// range.
inline int32_t color_fix(float v) {
  constexpr float kScale = 16711680.0f;  // 255 * 65536
  float const x = v * kScale;
  // The negated test sends NaN to 0 too, which keeps the conversion to an integer defined.
  if (!(x > 0.0f)) return 0;
  return int32_t(x < kScale ? x : kScale);
}

// Each channel must lie in 0 to 0x00FFFFFF. Red's whole part already sits in bits 16 to 23, so
// masking its fraction is enough; a larger red would spill into alpha.
inline uint32_t pack(int32_t r, int32_t g, int32_t b, int32_t a) {
  return uint32_t(a >> 16) << 24 | (uint32_t(r) & 0xFFFF0000u) | uint32_t(g >> 16) << 8 | uint32_t(b >> 16);
}

inline int32_t clamp_fix(int64_t v) {
  // 255 with a full fraction, the largest value whose whole part still fits a byte.
  constexpr int64_t kMax = (int64_t(255) << 16) | 0xFFFF;
  return int32_t(v < 0 ? 0 : (v > kMax ? kMax : v));
}

}  // namespace

void sw_sample_color(unsigned mask, ogl_poly_vert const *values, ogl_poly_vert const *dx, unsigned n,
                     uint32_t *out) {
  if (!(mask & kPolyMaskQ)) {
    int64_t c[4], d[4];
    for (unsigned k = 0; k < 4; k++) {
      c[k] = color_fix(values->f[kPolyR + k]);
      // The change may be negative, so it must not go through color_fix, which would make it 0.
      d[k] = sw_fix(dx->f[kPolyR + k] * 16711680.0f);
    }
    for (unsigned i = 0; i < n; i++) {
      out[i] = pack(clamp_fix(c[0]), clamp_fix(c[1]), clamp_fix(c[2]), clamp_fix(c[3]));
      // The running sums stay unclamped, in 64 bits; only the packed copies are clamped, so a
      // channel that leaves the range and returns does so at the right pixel.
      for (unsigned k = 0; k < 4; k++) c[k] += d[k];
    }
    return;
  }
  // Colours were divided by w at the vertices; 1/q multiplies them back.
  float c[4], d[4];
  for (unsigned k = 0; k < 4; k++) {
    c[k] = values->f[kPolyR + k] * 16711680.0f;
    d[k] = dx->f[kPolyR + k] * 16711680.0f;
  }
  float q = values->f[kPolyQ];
  float const dq = dx->f[kPolyQ];
  for (unsigned i = 0; i < n; i++) {
    // Colour and q are each linear across the row but their quotient is not, so the reciprocal is
    // taken per pixel: a colour of 1 at w = 2 arrives as 0.5 with q = 0.5, and 0.5 * 2 restores
    // it.
    float const w = sw_recip(q);
    int32_t ch[4];
    for (unsigned k = 0; k < 4; k++) ch[k] = clamp_fix(sw_fix(c[k] * w));
    out[i] = pack(ch[0], ch[1], ch[2], ch[3]);
    for (unsigned k = 0; k < 4; k++) c[k] += d[k];
    q += dq;
  }
}

void sw_sample_incomplete(SWTexture const *, int, unsigned, ogl_poly_vert const *, ogl_poly_vert const *,
                          ogl_poly_vert const *, ogl_poly_vert const *, unsigned char, unsigned n, uint32_t *out) {
  for (unsigned i = 0; i < n; i++) out[i] = 0xFFFFFFFFu;
}

namespace {

// The per-pixel coordinates and derivatives of a coverage shape.
struct ShapeWalk {
  unsigned si, ti;
  bool projective;
  float s, t, dsdx, dtdx, dsdy, dtdy, ddsdy, ddtdy, q, dq;

  ShapeWalk(int image, unsigned mask, ogl_poly_vert const *values, ogl_poly_vert const *dx, ogl_poly_vert const *dy,
            ogl_poly_vert const *dxy)
      : si(kPolyS0 + 2 * unsigned(image)), ti(si + 1), projective((mask & kPolyMaskQ) != 0) {
    s = values->f[si], t = values->f[ti];
    dsdx = dx->f[si], dtdx = dx->f[ti];
    // Without dy or dxy the filter width comes from the changes across the row alone.
    dsdy = dy ? dy->f[si] : 0.0f, dtdy = dy ? dy->f[ti] : 0.0f;
    ddsdy = dxy ? dxy->f[si] : 0.0f, ddtdy = dxy ? dxy->f[ti] : 0.0f;
    q = values->f[kPolyQ], dq = dx->f[kPolyQ];
  }
  // The values at the current pixel: s, t and the four derivatives.
  void current(float *v) const {
    // The derivatives are scaled like s and t; the change of q within the pixel is left out of
    // them.
    float const w = projective ? sw_recip(q) : 1.0f;
    v[0] = s * w, v[1] = t * w, v[2] = dsdx * w, v[3] = dtdx * w, v[4] = dsdy * w, v[5] = dtdy * w;
  }
  void step() {
    s += dsdx, t += dtdx;
    dsdy += ddsdy, dtdy += ddtdy;
    q += dq;
  }
};

// Coverage of |x| <= 1 with filter width f.
inline int32_t edge_coverage(float x, float f) {
  float const a = std::fabs(x), h = f * 0.5f;
  if (a < 1.0f - h) return 255;
  if (a > 1.0f + h) return 0;
  // A ramp f wide centred on the edge: with f = 0.5, a = 1 gives 0.25 * 255 * 2 + 0.5 = 128. The
  // clamp below catches the rounding at its ends.
  int32_t const c = sw_int((1.0f + h - a) * 255.0f * sw_recip(f) + 0.5f);
  return c < 0 ? 0 : (c > 255 ? 255 : c);
}

}  // namespace

void sw_sample_square(SWTexture const *, int image, unsigned mask, ogl_poly_vert const *values,
                      ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy, unsigned char,
                      unsigned n, uint32_t *out) {
  ShapeWalk walk(image, mask, values, dx, dy, dxy);
  for (unsigned i = 0; i < n; i++, walk.step()) {
    float v[6];
    walk.current(v);
    int32_t const cs = edge_coverage(v[0], std::fabs(v[4]) + std::fabs(v[2]));
    int32_t const ct = edge_coverage(v[1], std::fabs(v[5]) + std::fabs(v[3]));
    // Adding 1 to ct lets full coverage keep cs unchanged: 256 * cs >> 8 is cs, while 128 and 128
    // give 64.
    uint32_t const c = uint32_t(((ct + 1) * cs) >> 8);
    out[i] = c * 0x01010101u;
  }
}

void sw_sample_circle(SWTexture const *, int image, unsigned mask, ogl_poly_vert const *values,
                      ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy, unsigned char,
                      unsigned n, uint32_t *out) {
  ShapeWalk walk(image, mask, values, dx, dy, dxy);
  for (unsigned i = 0; i < n; i++, walk.step()) {
    float v[6];
    walk.current(v);
    float const d = v[0] * v[0] + v[1] * v[1];
    float const fw = std::fmax(std::fabs(v[4]) + std::fabs(v[2]), std::fabs(v[5]) + std::fabs(v[3]));
    int32_t c;
    // d is a squared distance, and 1 - fw and 1 + fw stand in for the squares of 1 - fw / 2 and 1
    // + fw / 2, so only pixels near the rim need a root.
    if (d < 1.0f - fw) {
      c = 255;
    } else if (d > 1.0f + fw) {
      c = 0;
    } else {
      // d times its reciprocal root is the distance. The centre, d = 0, gets here once fw reaches
      // 1 and has no finite reciprocal root.
      float const root = d > 0.0f ? d * sw_rsqrt(d) : 0.0f;
      c = sw_int(sw_recip(fw) * 255.0f * ((fw * 0.5f + 1.0f) - root) + 0.5f);
      c = c < 0 ? 0 : (c > 255 ? 255 : c);
    }
    out[i] = uint32_t(c) * 0x01010101u;
  }
}

}  // namespace LV::OGL
