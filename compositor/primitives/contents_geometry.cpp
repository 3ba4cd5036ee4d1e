// Contents geometry: the placement of a texture on a layer.

#include "compositor/primitives/contents_geometry.h"

#include <cmath>

#include "compositor/context/context.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/primitives/rect_transforms.h"
#include "render/images/image_texture.h"
#include "render/layers/layer.h"
#include "render/objects/vector.h"

namespace LV::OGL {

namespace {

// Computes where a texture lands on the destination and which part of it is shown, then hands that
// to the rectangle fills. The order of steps in the layer constructor matters: the clean
// rectangle, pixel aspect and contents rectangle settle the size, the contents transform needs
// that size, slicing needs the stretch the transform reports, and the device rectangle needs the
// finished transform. Without a texture the geometry is empty and invisible.
constexpr uint32_t kFeatureContentsFlipped = 0x2;

void null_geometry(ContentsGeometry &g) {
  g.visible = false;
  g.translation_only = true;
  g.rect = g.device_rect = DXRect{{0, 0}, {0, 0}};
}

}  // namespace

ContentsGeometry::ContentsGeometry(int w, int h, DXRect const &r, Gstate const &g,
                                   LV::Render::Texture *texture, Context *context)
    : width(w), height(h) {
  if (!texture) {
    null_geometry(*this);
    return;
  }
  transform = gstate_transform(g);
  translation_only = g.translation_only;
  rect = device_rect = r;
  rect_apply_transform(device_rect, transform, translation_only);
  // Without a context visible stays false, which then says nothing about the clip.
  if (context) visible = rect_intersects_clip_p(g, device_rect);
}

ContentsGeometry::ContentsGeometry(LV::Render::Layer const &layer, uint32_t edges, bool flipped,
                                   Gstate const &g, LV::Render::Texture *texture,
                                   Context *context) {
  edge_mask = edges;
  if (!texture) {
    null_geometry(*this);
    return;
  }
  width = int32_t(texture->width());
  height = int32_t(texture->height());
  double const w = width, h = height;
  rect = DXRect{{0, 0}, {w, h}};
  // Insets run left, top, right, bottom. A width of 100 with insets 10 and 20 leaves 70 pixels and
  // texture coordinates 0.1 to 0.8. The size tests keep the divisions from dividing by zero.
  if ((texture->flags() & LV::Render::Texture::kFlagCleanRect) && w > 0 && h > 0) {
    uint8_t const *in = texture->clean_insets();
    double const cw = w - in[0] - in[2], ch = h - in[1] - in[3];
    tex[0] = float(in[0] / w), tex[1] = float(in[1] / h);
    tex[2] = float((in[0] + cw) / w), tex[3] = float((in[1] + ch) / h);
    flags |= kGeometryTextureRect;
    rect.size = {cw, ch};
  }
  if (texture->flags() & LV::Render::Texture::kFlagPixelAspect)
    rect.size.width *= texture->pixel_aspect();
  if (LV::Render::Vector const *cr = layer.contents_rect(); cr && cr->count() >= 4) {
    double const *v = cr->values();
    double const x0 = v[0], y0 = v[1], x1 = v[0] + v[2], y1 = v[1] + v[3];
    // The contents rectangle is a fraction of what is already shown, so it is applied inside the
    // clean rectangle. In the example above, x 0.5 and width 0.5 give 0.45 to 0.8 and a width of
    // 35. All four values are computed before tex is overwritten, because each needs the old
    // corner.
    if (flags & kGeometryTextureRect) {
      float const s = tex[2] - tex[0], t = tex[3] - tex[1];
      float const n[4] = {tex[0] + s * float(x0), tex[1] + t * float(y0), tex[0] + s * float(x1),
                          tex[1] + t * float(y1)};
      for (int i = 0; i < 4; i++) tex[i] = n[i];
    } else {
      tex[0] = float(x0), tex[1] = float(y0), tex[2] = float(x1), tex[3] = float(y1);
      flags |= kGeometryTextureRect;
    }
    rect.size.width *= x1 - x0;
    rect.size.height *= y1 - y0;
  }
  transform = gstate_transform(g);
  DXSize s{1, 1};
  translation_only =
      layer.append_contents_transform(&transform, g.translation_only, rect.size, &s);
  // Unstretched contents need no slicing, as the insets would fall just where the centre's edges
  // already are.
  if ((s.width != 1 || s.height != 1) && layer.contents_center() &&
      layer.contents_center()->count() >= 4) {
    double const *v = layer.contents_center()->values();
    double const W = rect.size.width, H = rect.size.height;
    double cx0 = v[0], cy0 = v[1], cx1 = v[0] + v[2], cy1 = v[1] + v[3];
    // An empty centre is widened by half a pixel on each side, so there is a strip to stretch. For
    // W = 40, a centre at 0.5 becomes 0.4875 to 0.5125.
    if (cx0 >= cx1 && W > 0) cx0 -= 0.5 / W, cx1 += 0.5 / W;
    if (cy0 >= cy1 && H > 0) cy0 -= 0.5 / H, cy1 += 0.5 / H;
    sliced = true;
    centre[0] = float(cx0), centre[1] = float(cy0), centre[2] = float(cx1),
    centre[3] = float(cy1);
    // Borders are divided by the stretch, so the transform brings them back to their own size.
    // With W = 40, a stretch of 2 and a centre from 0.25 to 0.75, the insets are 5 and 35; each
    // border is 5 wide here and 10 once stretched.
    insets[0] = cx0 * W / s.width;
    insets[1] = cy0 * H / s.height;
    insets[2] = W - (1 - cx1) * W / s.width;
    insets[3] = H - (1 - cy1) * H / s.height;
  }
  device_rect = rect;
  rect_apply_transform(device_rect, transform, translation_only);
  // The filter and flip flags matter only for drawing, so a geometry made for bounds goes without
  // them.
  if (!context) return;
  visible = rect_intersects_clip_p(g, device_rect);
  if (!visible) return;
  flags |= rect_transform_filter_bits(rect, transform, translation_only);
  // The two toggles cancel: the flip changes only when exactly one of the back end and the layer
  // is flipped.
  if (context->feature_flags() & kFeatureContentsFlipped) flags ^= kGeometryFlip;
  if (flipped) flags ^= kGeometryFlip;
}

float ContentsGeometry::scale() const {
  if (translation_only) return 1;
  // A negative value means not yet computed. The cached value holds only while rect and transform
  // stay unchanged.
  if (cached_scale >= 0) return cached_scale;
  DXPoint p[4] = {rect.origin,
                  {rect.origin.x + rect.size.width, rect.origin.y},
                  {rect.origin.x + rect.size.width, rect.origin.y + rect.size.height},
                  {rect.origin.x, rect.origin.y + rect.size.height}};
  for (auto &q : p) point_apply_transform(q, transform, false);
  double twice = 0;
  // The shoelace sum gives twice the area of the transformed rectangle, negative when mirrored. A
  // whole 100 x 50 texture doubled in both axes covers 20000, and the root of 20000 / 5000 is 2.
  for (int i = 0; i < 4; i++) {
    DXPoint const &a = p[i], &b = p[(i + 1) % 4];
    twice += a.x * b.y - b.x * a.y;
  }
  double const s = std::sqrt(std::fabs(twice) / 2 / (double(width) * double(height)));
  // A texture of zero size divides by zero, and the scale then falls back to 1.
  cached_scale = std::isfinite(s) ? float(s) : 1.f;
  return cached_scale;
}

// The state points into this object, so it must not outlive it.
RectState ContentsGeometry::rect_state() const {
  RectState rs;
  rs.rect = &rect;
  rs.transform = &transform;
  rs.translation_only = translation_only;
  rs.flags = flags;
  rs.edge_mask = edge_mask;
  return rs;
}

void ContentsGeometry::fill(Context &c) const {
  RectState const rs = rect_state();
  if (sliced)
    fill_rect_tex(c, rs, tex, insets, centre);
  else
    fill_rect_tex(c, rs, tex);
}

void ContentsGeometry::fill_color(Context &c, uint32_t rgba) const {
  fill_color_rect(c, rect_state(), rgba);
}

}  // namespace LV::OGL
