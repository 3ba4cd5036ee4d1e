// The Gaussian blur cascade of a surface (layer shadows and the blur
// filter), drawn through the Context interface alone: the OpenGL back end
// runs it with its blur programs, the recording back end records each
// pass. Large radii are not blurred at full resolution: while the
// variance left in an axis exceeds 12.25 (a deviation of 3.5 pixels), a
// downsampling pass applies a fixed Gaussian of variance 10.24 and halves
// the resolution in that axis; the rest is applied by narrow passes of at
// most 15 taps; the final draw scales the result back up bilinearly. Every
// fetch lies between two texel centres, so that one bilinear sample serves
// two taps. Two intermediate surfaces serve the whole cascade.

#include "compositor/primitives/blur.h"

#include <cmath>
#include <cstdint>

#include "compositor/context/context.h"
#include "compositor/context/resources.h"
#include "render/layers/shadow_reach.h"
#include "helvin/LVTransform3DFunctions.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The state's functions and blend function the cascade draws with.
constexpr uint8_t kFunctionColor = 0;         // the colour
constexpr uint8_t kFunctionTextureColor = 2;  // colour x slot 0
constexpr uint8_t kFunctionBlur7 = 8;         // downsampling: centre and three pairs
constexpr uint8_t kFunctionBlur4 = 9;         // narrow passes of 7, 11 and 15 taps
constexpr uint8_t kFunctionBlur6 = 10;
constexpr uint8_t kFunctionBlur8 = 11;
constexpr uint8_t kBlendFunctionPlus = 11;
constexpr double kLevelVariance = 10.24;  // 3.2 x 3.2
constexpr double kMaxNarrowVariance = 12.25;

void put_offset(float out[2], float d, bool horizontal) {
  out[0] = horizontal ? d : 0.0f;
  out[1] = horizontal ? 0.0f : d;
}

// A grey level for every component, rounded half up.
uint32_t grey(float weight) {
  uint32_t const g = uint32_t(std::floor(255.0f * weight + 0.5f)) & 0xFF;
  return g | g << 8 | g << 16 | g << 24;
}

struct BlurState {
  Context &context;
  Surface *source;
  LV::Bounds source_bounds;
  uint32_t px = 0, py = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int current = -1;
  Surface *intermediates[2] = {nullptr, nullptr};

  // Binds the latest result and gives where its texel origin lies, in
  // pixels of the level relative to the source's origin.
  void bind_source(unsigned unit, int out[2]) {
    Surface *s = source;
    if (current < 0) {
      out[0] = source->bounds.x - source_bounds.x;
      out[1] = source->bounds.y - source_bounds.y;
    } else {
      s = intermediates[current & 1];
      out[0] = -int(px);
      out[1] = -int(py);
    }
    context.bind_surface(s, unit, kFilterLinear, kFilterLinear);
  }
  Surface *bound() const { return current < 0 ? source : intermediates[current & 1]; }

  // The rect into the other intermediate, reading the texture rectangle
  // with the function; without shader support, the weighted taps summed
  // by additive blending.
  void pass(unsigned function, double const tex[4], float const off[4][2], float const weights[4],
            unsigned first_uniform, unsigned pairs_from, unsigned pairs_to, float centre) {
    ContextState &st = context.pending_state();
    st.function = uint8_t(function);
    Surface *target = intermediates[(current + 1) & 1];
    context.push_surface(target, true);
    int origin[2];
    bind_source(0, origin);
    double const s0 = tex[0] - origin[0], t0 = tex[1] - origin[1], s1 = tex[2] - origin[0],
                 t1 = tex[3] - origin[1];
    auto draw = [&](double ds, double dt, uint32_t color) {
      context.array_empty();
      context.array_check(1);
      context.array_rect(x0, y0, x1, y1);
      context.array_tex_rect(0, s0 + ds, t0 + dt, s1 + ds, t1 + dt);
      context.array_color(color);
      context.array_flush();
      context.array_empty();
    };
    if (context.function_supported(function)) {
      for (unsigned i = first_uniform; i < 4; i++) context.function_uniform(i, 2, off[i]);
      context.function_uniform(4, 4, weights);
      draw(0, 0, st.color);
    } else {
      // Texture function 2 (colour x texture) in grey levels of the
      // weights, the pairs added on either side.
      st.function = kFunctionTextureColor;
      if (centre > 0) draw(0, 0, grey(centre));
      st.blend = uint8_t(kBlendFunctionPlus | ContextState::kBlendEnabled);
      for (unsigned k = pairs_from; k <= pairs_to; k++) {
        if (!(weights[k] > 0)) continue;
        draw(-off[k][0], -off[k][1], grey(weights[k]));
        draw(off[k][0], off[k][1], grey(weights[k]));
      }
      st.blend &= uint8_t(~ContextState::kBlendEnabled);
    }
    context.unbind_surface(bound(), 0);
    context.pop_surface();
    st.function = kFunctionColor;
    current++;
  }

  void downsample_blur(float const off1[2], float const off2[2], float const off3[2], float const weights[4],
                       float const scale[2]) {
    double const tex[4] = {scale[0] * x0, scale[1] * y0, scale[0] * x1, scale[1] * y1};
    float const off[4][2] = {{0, 0}, {off1[0], off1[1]}, {off2[0], off2[1]}, {off3[0], off3[1]}};
    // Supported: uniforms 1 to 3 and the weights. Fallback: the centre
    // alone, then pairs 1 to 3.
    float const pair_weights[4] = {weights[0], weights[1], weights[2], weights[3]};
    pass(kFunctionBlur7, tex, off, pair_weights, 1, 1, 3, weights[0]);
  }

  void narrow_blur(int taps, float const off0[2], float const off1[2], float const off2[2], float const off3[2],
                   float const weights[4]) {
    unsigned const function = taps > 14 ? kFunctionBlur8 : taps >= 11 ? kFunctionBlur6 : kFunctionBlur4;
    double const tex[4] = {x0, y0, x1, y1};
    float const off[4][2] = {{off0[0], off0[1]}, {off1[0], off1[1]}, {off2[0], off2[1]}, {off3[0], off3[1]}};
    // Fallback: pair 0 when taps > 2, 1 when > 6, 2 when > 10, 3 when > 14.
    unsigned const last = taps > 14 ? 3 : taps > 10 ? 2 : taps > 6 ? 1 : 0;
    pass(function, tex, off, weights, 0, taps > 2 ? 0 : 1, last, 0);
  }
};

}  // namespace

void downsampleBlurParameters(double variance, bool horizontal, float off1[2], float off2[2], float off3[2],
                              float weights[4]) {
  double const norm = std::sqrt(kTwoPi * variance);
  auto weight = [&](double d) { return std::exp(-(d * d) / (2 * variance)) / norm; };
  // One side's seven weights at 6.5 down to 0.5, scaled to sum to 0.5.
  double w[7];
  double sum = 0;
  for (int i = 0; i < 7; i++) sum += w[i] = weight(6.5 - i);
  for (double &v : w) v *= 0.5 / sum;
  // w[6] is at 0.5, w[5] at 1.5, ..., w[0] at 6.5.
  double const centre = 2 * w[6];
  double const p1 = w[4] + w[5], p2 = w[2] + w[3], p3 = w[0] + w[1];
  put_offset(off1, float(1.5 + w[4] / p1), horizontal);
  put_offset(off2, float(3.5 + w[2] / p2), horizontal);
  put_offset(off3, float(5.5 + w[0] / p3), horizontal);
  weights[0] = float(centre);
  weights[1] = float(p1);
  weights[2] = float(p2);
  weights[3] = float(p3);
}

void narrowBlurParameters(float variance, bool horizontal, float off0[2], float off1[2], float off2[2],
                          float off3[2], float weights[4]) {
  double const v = variance;
  double w[8];
  double sum = 0;
  for (int i = 0; i <= 7; i++) {
    w[i] = std::exp(-double(i * i) / (2 * v)) / std::sqrt(kTwoPi * v);
    sum += i ? 2 * w[i] : w[i];
  }
  for (double &x : w) x /= sum;
  double const c = 0.5 * w[0];
  float *const offs[4] = {off0, off1, off2, off3};
  double pw[4], po[4];
  pw[0] = c + w[1];
  po[0] = w[1] / pw[0];
  for (int k = 1; k < 4; k++) {
    pw[k] = w[2 * k] + w[2 * k + 1];
    po[k] = pw[k] > 0 ? 2 * k + w[2 * k + 1] / pw[k] : 0;
  }
  for (int k = 0; k < 4; k++) {
    if (pw[k] < 0.00001) pw[k] = 0, po[k] = 0;
    put_offset(offs[k], float(po[k]), horizontal);
    weights[k] = float(pw[k]);
  }
}

void blur_surface_cascade(Context &c, Surface *source, DXSize const *radius, DXSize const *offset) {
  if (!source || !radius) return;
  // A radius that is not a finite number has no blur to draw.
  if (!std::isfinite(radius->width) || !std::isfinite(radius->height)) return;
  double const rx = radius->width > 0 ? radius->width : 0;
  double const ry = radius->height > 0 ? radius->height : 0;
  BlurState b{c, source, source->bounds};
  double const pad_x = std::ceil(LV::Render::kShadowReach * rx), pad_y = std::ceil(LV::Render::kShadowReach * ry);
  // A spread beyond any surface the GL can hold draws nothing.
  if (!(pad_x < 1e6) || !(pad_y < 1e6)) return;
  b.px = uint32_t(pad_x);
  b.py = uint32_t(pad_y);
  int32_t const w = source->bounds.width, h = source->bounds.height;
  // Nor does a source whose padded size leaves 32 bits (the infinite
  // bounds among them).
  int64_t const padded_w = int64_t(w) + 2 * int64_t(b.px), padded_h = int64_t(h) + 2 * int64_t(b.py);
  if (w < 0 || h < 0 || padded_w > INT32_MAX / 2 || padded_h > INT32_MAX / 2) return;
  b.x1 = float(w);
  b.y1 = float(h);
  LV::Bounds const padded(-int32_t(b.px), -int32_t(b.py), int32_t(padded_w), int32_t(padded_h));
  double vx = rx * rx, vy = ry * ry;
  bool const passes = vx > 0.000001 || vy > 0.000001;
  if (passes) {
    b.intermediates[0] = c.create_surface(&padded);
    if (!b.intermediates[0]) return;
    b.intermediates[1] = c.create_surface(&padded);
    if (!b.intermediates[1]) {
      c.release_surface(b.intermediates[0]);
      return;
    }
  }

  // The passes work in the source's own pixels, with no transform and
  // clipped to the padded area.
  LV::Shape const clip(padded);
  Gstate working;
  copy_gstate(working, c.gstate() ? *c.gstate() : Gstate{});
  LVTransform3D const identity = LVTransform3DIdentity;
  working.transform = &identity;
  working.translation_only = true;
  working.clip = &clip;
  working.clip_planes = nullptr;
  ContextState saved;
  Gstate const *previous = c.gstate();
  bool const scissor = c.pending_scissor_enabled_;
  float sx = 1, sy = 1;
  if (passes) {
    c.set_gstate(&working);
    c.push_context_state(&saved);
    c.pending_scissor_enabled_ = false;
    c.pending_state().blend &= uint8_t(~ContextState::kBlendEnabled);
    c.pending_state().function = kFunctionColor;

    float off0[2], off1[2], off2[2], off3[2], weights[4];
    while (vx > kMaxNarrowVariance || vy > kMaxNarrowVariance) {
      if (vx > kMaxNarrowVariance) {
        downsampleBlurParameters(kLevelVariance, true, off1, off2, off3, weights);
        b.x0 = std::floor(b.x0 * 0.5f) - 2;
        b.x1 = std::ceil(b.x1 * 0.5f) + 2;
        float const scale[2] = {2, 1};
        b.downsample_blur(off1, off2, off3, weights, scale);
        vx = (vx - kLevelVariance) * 0.25;
        sx *= 2;
      }
      if (vy > kMaxNarrowVariance) {
        downsampleBlurParameters(kLevelVariance, false, off1, off2, off3, weights);
        b.y0 = std::floor(b.y0 * 0.5f) - 2;
        b.y1 = std::ceil(b.y1 * 0.5f) + 2;
        float const scale[2] = {1, 2};
        b.downsample_blur(off1, off2, off3, weights, scale);
        vy = (vy - kLevelVariance) * 0.25;
        sy *= 2;
      }
    }
    for (int axis = 0; axis < 2; axis++) {
      double const v = axis == 0 ? vx : vy;
      if (!(v > 0.000001)) continue;
      int const n = int(std::ceil(v * 0.08163265306122448));
      narrowBlurParameters(float(v / n), axis == 0, off0, off1, off2, off3, weights);
      int const taps = weights[3] != 0 ? 15 : weights[2] != 0 ? 11 : 7;
      float const growth = taps == 15 ? 7 : taps == 11 ? 5 : 3;
      for (int i = 0; i < n; i++) {
        if (axis == 0) {
          b.x0 -= growth;
          b.x1 += growth;
        } else {
          b.y0 -= growth;
          b.y1 += growth;
        }
        b.narrow_blur(taps, off0, off1, off2, off3, weights);
      }
    }
    c.pop_context_state(&saved);
    c.set_gstate(previous);
    c.pending_scissor_enabled_ = scissor;
  }

  // The result scaled back up into the current destination, with the
  // caller's function, colour and blending, within the caller's clip.
  int origin[2];
  b.bind_source(0, origin);
  double const tx0 = b.x0 - origin[0], ty0 = b.y0 - origin[1], tx1 = b.x1 - origin[0], ty1 = b.y1 - origin[1];
  double dx = source->bounds.x, dy = source->bounds.y;
  if (offset) dx += offset->width, dy += offset->height;
  uint32_t const color = c.pending_state().color;
  {
    Context::ClippedArray loop(c, false, true);
    LV::Bounds r;
    while (loop.next_rect(r)) {
      c.array_check(1);
      c.array_rect(b.x0 * sx + dx, b.y0 * sy + dy, b.x1 * sx + dx, b.y1 * sy + dy);
      c.array_tex_rect(0, tx0, ty0, tx1, ty1);
      c.array_color(color);
    }
  }
  c.array_empty();
  c.unbind_surface(b.bound(), 0);
  for (Surface *s : b.intermediates)
    if (s) c.release_surface(s);
}

}  // namespace LV::OGL
