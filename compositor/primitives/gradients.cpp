// The Gstate's colour ramp applied to emitted vertices, and gradient
// layers drawn from their ramp image.

#include "compositor/primitives/gradients.h"

#include <cmath>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVAtom.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/layer.h"

namespace LV::OGL {

namespace {

// Computes linear colour ramps on vertices and draws gradient layers from a ramp image.
// array_gradient runs once a quad is in the vertex array, takes its corners back to the ramp's
// space and asks gradient_color for each colour. render_gradient binds the ramp image, then either
// installs map_ to project vertices on the axis or computes a texture rectangle for radial ramps.
// It fills a rounded rectangle and afterwards resets the texture coordinate mode and blending.
LVAtom atom_of(char const *name) { return LVInternAtomWithCString(name, true); }

// Red, green and blue scaled by (b + 1) / 256; alpha kept.
uint32_t dim(uint32_t c, unsigned brightness) {
  if (brightness >= 255) return c;
  // Brightness 127 gives 128/256, so 0xff becomes 127; brightness 0 gives 1/256, which takes every
  // channel down to 0.
  uint32_t const f = brightness + 1;
  uint32_t out = c & 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) out |= ((((c >> shift) & 0xff) * f) >> 8) << shift;
  return out;
}

// The ramp parameter clamped to 0..256: outside it the packed two-channel
// interpolation would borrow across bytes.
uint32_t ramp_parameter(double p) {
  // The negated test catches NaN together with negative values. The upper bound must also be
  // checked before the cast, since converting an out-of-range double is undefined.
  if (!(p >= 0)) return std::isnan(p) ? 256 : 0;
  if (p >= 256) return 256;
  return uint32_t(p);
}

}  // namespace

uint32_t gradient_color(Gradient const *g, double x, double y, unsigned brightness) {
  // Adding 0.5 rounds to the nearest step. With x0 = 0, dx = 100, dy = 0 and scale 0.0256, x = 50
  // gives 128.5 and so step 128, halfway.
  double const p = ((y - g->y0) * g->dy + (x - g->x0) * g->dx) * g->scale + 0.5;
  uint32_t const i = ramp_parameter(p);
  uint32_t const a = g->color0, b = g->color1;
  // Two channels are interpolated in one word, with a spare byte above each for the product.
  // Differences may wrap below zero; adding a back and masking removes the wrap. Channels 0x10 and
  // 0x20 at i = 128 give 0x18.
  uint32_t const even =
      ((((b & 0x00ff00ffu) - (a & 0x00ff00ffu)) * i >> 8) + (a & 0x00ff00ffu)) & 0x00ff00ffu;
  uint32_t const ao = (a >> 8) & 0x00ff00ffu, bo = (b >> 8) & 0x00ff00ffu;
  uint32_t const odd = ((((bo - ao) * i >> 8) + ao) & 0x00ff00ffu) << 8;
  return dim(even | odd, brightness);
}

void array_gradient(Context &c, double x0, double y0, double x1, double y1,
                    LVTransform3D const &m) {
  Gstate const *gs = c.gstate();
  Gradient const *g = gs ? gstate_gradient(*gs) : nullptr;
  if (!g || c.vertex_count_ < 4) return;
  LVTransform3D G;
  // m takes the corners to device space and the gradient's matrix takes them on into the space of
  // its ramp points.
  LVTransform3DConcat_(&G, &m, &g->matrix);
  DXPoint p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  Vertex *v = c.vertices_ + c.vertex_count_ - 4;
  for (int i = 0; i < 4; i++) {
    LV_DXPointApplyTransform_(&p[i], &G);
    v[i].color = gradient_color(g, p[i].x, p[i].y, gs->brightness);
  }
}

void GradientRectState::map_(RectState const &rs, Vertex *v, unsigned count) {
  // The cast holds because render_gradient installs this hook on a GradientRectState.
  auto const &gs = static_cast<GradientRectState const &>(rs);
  if (!gs.gradient || !gs.ramp) return;
  DXPoint const start = gs.gradient->start_point(), end = gs.gradient->end_point();
  float const sx = float(start.x), sy = float(start.y);
  float const dx = float(end.x) - sx, dy = float(end.y) - sy;
  float const s0 = gs.ramp[0], s1 = gs.ramp[2], tm = gs.ramp[1];
  float const len2 = dx * dx + dy * dy;
  // Start (0.25, 0) and end (0.75, 0) on a 0 to 1 ramp give k = 4, so a vertex at 0.5 maps to 0.25
  // * 0.5 * 4 = 0.5.
  float const k = (s1 - s0) / len2;
  for (unsigned i = 0; i < count; i++) {
    // Coinciding points give no axis: the ramp's end colour everywhere.
    v[i].s0 = std::isfinite(k) ? ((v[i].t0 - sy) * dy + (v[i].s0 - sx) * dx) * k + s0 : s1;
    // Set after s0, whose projection still needs the old t0.
    v[i].t0 = tm;
  }
}

void prepare_gradient(Context &, Layer *layer, LV::Render::GradientLayer *) {
  layer->flags |= kLayerGradient;
}

void render_gradient(Context &c, Layer const *layer, LV::Render::GradientLayer *gradient) {
  Gstate const *gp = c.gstate();
  if (!gp || !layer->layer || !gradient) return;
  Gstate const &g = *gp;
  LV::Render::Layer const *R = layer->layer;
  DXRect rect = R->bounds();
  DXRect device = rect;
  LVTransform3D const &m = gstate_transform(g);
  rect_apply_transform(device, m, g.translation_only);
  if (!rect_intersects_clip_p(g, device)) return;
  uint32_t const bits = rect_transform_filter_bits(rect, m, g.translation_only);

  float ramp[4] = {0, 0, 1, 1};
  LV::Render::Image *image = gradient->image();
  Image *bound = image ? c.bind_image(0, image, 0x47, kFilterLinear, kFilterLinear, 0, nullptr, ramp)
                       : nullptr;
  if (!bound) return;
  float const tm = (ramp[1] + ramp[3]) * 0.5f;
  ramp[1] = ramp[3] = tm;

  uint32_t const col = layer_part_color(0xffffffff, true, g);
  bool opaque = (col >> 24) == 0xff && gradient->opaque();
  // Decided before opaque is cleared for soft edges or round corners, so the centre can still skip
  // blending when the rim cannot.
  uint32_t const centre = opaque && !c.need_blending(true) ? 0x1000u : 0u;
  double const radius = R->corner_radius();
  if ((bits & 0x9) || (layer->flags & kLayerRoundedCorners)) opaque = false;
  if (c.need_blending(opaque)) set_blending(c, true);
  ContextState &st = c.pending_state();
  st.color = col;

  float tex[4] = {0, 0, 1, 1};
  bool hook = false;
  LVAtom const type = gradient->gradient_type();
  if (type == atom_of("axial")) {
    hook = true;
  } else if (type == atom_of("radial")) {
    double const w = rect.size.width, h = rect.size.height;
    DXPoint const s = gradient->start_point(), e = gradient->end_point();
    float const a = float((e.x - s.x) * w), b = float((e.y - s.y) * h);
    if (a != 0 && b != 0 && std::isfinite(a) && std::isfinite(b)) {
      // The start point maps to 0 and the end point's distance on each axis to magnitude 1: start
      // (0.5, 0.5) and end (1, 1) give the rectangle 1, 1, -1, -1.
      tex[0] = float(w * s.x) / a, tex[1] = float(h * s.y) / b;
      tex[2] = float((s.x - 1) * w) / a, tex[3] = float((s.y - 1) * h) / b;
      st.texcoord_mode[0] = 1;
    } else {
      // No extent: the ramp's end colour everywhere.
      tex[0] = tex[2] = ramp[2];
      tex[1] = tex[3] = tm;
    }
  }
  GradientRectState rs;
  rs.rect = &rect;
  rs.transform = &m;
  rs.translation_only = g.translation_only;
  rs.flags = bits | centre;
  rs.edge_mask = layer->edge_mask();
  if (hook) rs.map = &GradientRectState::map_;
  rs.gradient = gradient;
  rs.ramp = ramp;
  fill_round_rect_tex(c, rs, radius, tex);
  st.texcoord_mode[0] = 0;
  set_blending(c, false);
  c.unbind_image(bound, 0);
  fill_color_rect(c, rect, bits, false, !opaque);
}

}  // namespace LV::OGL
