// Combining surfaces onto the destination.

#include "compositor/primitives/combine.h"

#include <algorithm>

#include "compositor/context/context.h"
#include "helvin/LVTransform3DFunctions.h"
#include "toolkit/transform3d.h"
#include "platform/libsystem/log.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Draws up to three surfaces over the rectangles of a clip shape with one texture function, and
// builds a two-pass dissolve and a blurred shadow on top of that. emit_combine binds the surfaces,
// has combined_region cut the clip down to the area the function draws, queues one rectangle per
// piece, then unbinds and puts the function back to 0. Colour and blending are not parameters:
// emit_combine takes them from the pending state, which emulate_dissolve and emit_shadow set
// before each call.
constexpr uint8_t kBlendPlus = 11;

// Owns one reference to a shape made here (or borrows the caller's).
struct OwnedShape {
  // Null after a failed shape call, which the destructor skips. The struct must not be copied,
  // since both copies would give up the same reference.
  LV::Shape *s = nullptr;
  ~OwnedShape() {
    if (s) s->unref();
  }
};

// The result is a reference the caller must release, or null when a shape could not be made. With
// bounds 0 at x 0 to 10 and bounds 1 at x 5 to 15, function 3 keeps x 5 to 10 and function 5 keeps
// x 0 to 15.
LV::Shape *combined_region(unsigned f, LV::Shape const *clip, LV::Bounds const b[3]) {
  LV::Shape *r = nullptr;
  switch (f) {
    case 0:
      return clip->ref();
    case 3: {
      LV::Bounds both = b[0];
      // Empty rather than null, so that emit_combine still goes on to fill the whole clip with
      // transparent pixels when the blending needs them.
      if (!both.intersect(b[1])) return LV::Shape::empty();
      return clip->intersect(both);
    }
    case 5:
    case 6: {
      LV::Shape zero(b[0]);
      OwnedShape u{zero.Union(b[1])};
      if (!u.s) return nullptr;
      if (f == 6) {
        OwnedShape v{u.s->intersect(b[2])};
        if (!v.s) return nullptr;
        return clip->intersect(v.s);
      }
      return clip->intersect(u.s);
    }
    default:
      r = clip->intersect(b[0]);
      return r;
  }
}

void unbind_all(Context &c, Surface *const s[3]) {
  for (int i = 2; i >= 0; i--)
    if (s[i]) c.unbind_surface(s[i], unsigned(i));
}

}  // namespace

void emit_combine(Context &c, unsigned f, Surface *s0, Surface *s1, Surface *s2,
                  LV::Shape const *clip, float arg) {
  if (!clip) return;
  // The emulation uses functions 3, 4 and 1 only, so its calls back into emit_combine never come
  // through here again.
  if (f == 6 && c.get(kPropertyTextureUnits) < 3) {
    emulate_dissolve(c, s0, s1, s2, clip);
    return;
  }
  ContextState &st = c.pending_state();
  st.function = uint8_t(f);
  st.function_arg = arg;
  Surface *const s[3] = {s0, s1, s2};
  LV::Bounds b[3];
  for (int i = 0; i < 3; i++) {
    if (!s[i]) continue;
    c.bind_surface(s[i], unsigned(i), kFilterNearest, kFilterNearest);
    b[i] = s[i]->bounds;
  }
  // The binding and the function are undone first, because the emulation binds the slots itself.
  // Other unsupported functions draw nothing.
  if (!c.function_supported(f)) {
    unbind_all(c, s);
    st.function = 0;
    if (f == 6) {
      emulate_dissolve(c, s0, s1, s2, clip);
      return;
    }
    x_log_warn("Lumavis: unhandled combiner function: %d\n", int(f));
    return;
  }
  OwnedShape region{combined_region(f, clip, b)};
  if (region.s) {
    // The region already lies within the clip, so the scissor is not needed. It must stay off
    // until the queued rectangles are flushed.
    bool const scissor = c.pending_scissor_enabled_;
    c.pending_scissor_enabled_ = false;
    c.array_empty();
    LV::ShapeIterator it{region.s};
    LV::Bounds r;
    while (it.iterate(r)) {
      c.array_check(1);
      double const x = r.x, y = r.y, w = r.width, h = r.height;
      c.array_rect(x, y, x + w, y + h);
      c.array_color(st.color);
      for (unsigned i = 0; i < 3; i++) {
        if (!s[i]) continue;
        // Texture coordinates are surface pixels. For bounds at (10, 20), a 4 x 3 rectangle at
        // (12, 25) samples (2, 5) to (6, 8).
        double const sx = x - b[i].x, sy = y - b[i].y;
        c.array_tex_rect(i, sx, sy, sx + w, sy + h);
      }
    }
    c.array_flush();
    c.array_empty();
    // The part of the clip outside the region is overwritten with colour 0 here. The textured
    // rectangles were flushed before this, as they need the old function, and these are flushed
    // before the state is popped.
    if (c.need_transparent_source()) {
      OwnedShape rest{clip->subtract(region.s)};
      if (rest.s && !rest.s->is_empty()) {
        ContextState saved;
        c.push_context_state(&saved);
        c.pending_state().function = 0;
        c.pending_state().color = 0;
        LV::ShapeIterator it2{rest.s};
        while (it2.iterate(r)) {
          c.array_check(1);
          c.array_rect(r.x, r.y, double(r.x) + r.width, double(r.y) + r.height);
          c.array_color(0);
        }
        c.array_flush();
        c.array_empty();
        c.pop_context_state(&saved);
      }
    }
    c.pending_scissor_enabled_ = scissor;
  }
  unbind_all(c, s);
  st.function = 0;
}

void emulate_dissolve(Context &c, Surface *s0, Surface *s1, Surface *mask,
                      LV::Shape const *clip) {
  LV::Bounds box;
  clip->get_bounds(box);
  Surface *t = c.create_surface(&box);
  if (!t) return;
  // Cleared: a pooled surface holds older pixels where the two passes do
  // not write, and the last pass draws all of it within the clip.
  c.push_surface(t, true);
  ContextState saved;
  c.push_context_state(&saved);
  ContextState &st = c.pending_state();
  st.color = 0xffffffff;
  // The first pass replaces and the second adds. With a mask alpha of 0.25, s0 = 0.8 and s1 = 0.4
  // give 0.2 + 0.3 = 0.5.
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
  emit_combine(c, 3, s0, mask, nullptr, clip, 0);
  st.blend = uint8_t(kBlendPlus | ContextState::kBlendEnabled);
  emit_combine(c, 4, s1, mask, nullptr, clip, 0);
  // Both pops come before the last draw, which must use the caller's blending and destination.
  c.pop_context_state(&saved);
  c.pop_surface();
  emit_combine(c, 1, t, nullptr, nullptr, clip, 0);
  c.release_surface(t);
}

void emit_shadow(Context &c, double radius, DXSize const &offset, unsigned color, float opacity, Surface *s,
                 LVTransform3D const *m) {
  if (!s) return;
  float const o = opacity > 0 ? std::min(opacity, 1.0f) : 0.0f;  // not a number gives 0
  double sx = 1, sy = 1;
  DXAffineTransform a{1, 0, 0, 1, 0, 0};
  if (m) {
    LVTransform3DGetScale(m, &sx, &sy);
    LVTransform3DGetAffineTransform_(&a, m);
  }
  DXSize const blur{radius * sx, radius * sy};
  // Only the linear part of the transform applies, since an offset is a distance. A quarter turn
  // (a 0, b 1, c -1, d 0) takes (3, 5) to (-5, 3).
  DXSize const moved{offset.width * a.a + offset.height * a.c, offset.width * a.b + offset.height * a.d};

  // The shadow colour in memory order (red first), scaled by the opacity.
  uint32_t shadow = 0;
  // Every channel is scaled alike, so the colour stays premultiplied. At opacity 0.5, 0x80402080
  // becomes 0x40102040, red now in the lowest byte.
  for (int i = 0; i < 4; i++) {
    float const b = float((color >> (24 - 8 * i)) & 0xff);
    shadow |= uint32_t(b * 255.0f * (o / 255.0f) + 0.5f) << (8 * i);
  }
  ContextState &st = c.pending_state();
  // Only the colour is given back to the caller; the function ends at 0 and blending ends
  // disabled, whatever they were before.
  uint32_t const saved_color = st.color;
  st.color = shadow;
  st.function = 7;
  // Written without blending: the node draws into a surface of its own.
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
  c.blur_surface(s, &blur, &moved);
  ContextState &after = c.pending_state();
  after.function = 0;
  after.color = saved_color;
  // The content goes over the shadow just written, so this draw has to blend.
  after.blend |= ContextState::kBlendEnabled;
  LV::Shape const bounds(s->bounds);
  emit_combine(c, 1, s, nullptr, nullptr, &bounds, 0);
  c.pending_state().blend &= uint8_t(~ContextState::kBlendEnabled);
}

}  // namespace LV::OGL
