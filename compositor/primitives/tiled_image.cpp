// Drawing tiled textures: the plan of one draw (level, visible region,
// tiles), the tiles as textured quads, and the whole visible image bound
// to one unit (one tile directly, else the tiles rendered into a surface).

#include "compositor/primitives/tiled_image.h"

#include <algorithm>
#include <cmath>

#include "compositor/context/context.h"
#include "compositor/context/image.h"
#include "compositor/primitives/contents_geometry.h"
#include "compositor/primitives/n_part.h"
#include "compositor/primitives/rect_fills.h"
#include "helvin/LVDebug.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/frame.h"
#include "render/images/tiled_texture.h"
#include "server/update/passes.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"
#include "toolkit/shape.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Feature flag: a tile at any weight counts as the whole tile when binding
// one tile directly.
constexpr uint32_t kFeatureTileWeightOne = 0x40;
// Visible areas larger than this (device pixels, both sides) come from a
// coarser level.
constexpr double kMaxVisibleSide = 4096;

// Without g the context's Gstate must be set and have a transform, as neither pointer is tested.
// The result refers to the caller's storage and is not a copy.
LVTransform3D const &image_transform(Context const &c, ContentsGeometry const *g, bool *translation_only) {
  if (g) {
    *translation_only = g->translation_only;
    return g->transform;
  }
  *translation_only = c.gstate()->translation_only;
  return *c.gstate()->transform;
}

}  // namespace

LV::Render::FrameInfo context_frame(Context &c) {
  if (c.update_) return LV::Render::frame_of(c.update_);
  return LV::Render::FrameInfo{};
}

// Without a geometry, image pixels are the layer space already. Otherwise the texture rectangle is
// stretched over g.rect: with W = 200, s from 0.5 to 1 and a rect 50 wide at 0, pixel 150 lands at
// (150 - 100) / 100 * 50 = 25. A mirrored axis makes ds or dt negative and swaps the edges, hence
// min and fabs. The texture rectangle needs some extent on both axes, since ds and dt are
// divisors.
DXRect TiledImageGeometry::layer_rect_of_image_rect(DXRect const &r) const {
  if (!geometry) return r;
  ContentsGeometry const &g = *geometry;
  double const W = texture->width(), H = texture->height();
  // Level rows count up with t: tile row 0 lies at t = 0.
  double const s0 = g.tex[0], t0 = g.tex[1], s1 = g.tex[2], t1 = g.tex[3];
  double const ds = (s1 - s0) * W, dt = (t1 - t0) * H;
  auto x = [&](double u) { return g.rect.origin.x + (u - s0 * W) / ds * g.rect.size.width; };
  auto y = [&](double v) { return g.rect.origin.y + (v - t0 * H) / dt * g.rect.size.height; };
  double const xa = x(r.origin.x), xb = x(r.origin.x + r.size.width);
  double const ya = y(r.origin.y), yb = y(r.origin.y + r.size.height);
  return DXRect{{std::min(xa, xb), std::min(ya, yb)}, {std::fabs(xb - xa), std::fabs(yb - ya)}};
}

// Works out the whole plan up front. The flag empty starts true and is cleared on the last line,
// so each early return leaves a plan that draw_tiles and bind_image ignore.
TiledImageGeometry::TiledImageGeometry(LV::Render::TiledTexture *t, Context *c, uint32_t f, TextureFilter min,
                                       TextureFilter mag, float b, ContentsGeometry const *g)
    : texture(t), context(c), flags(f), min_filter(min), mag_filter(mag), bias(b), geometry(g) {
  Gstate const *gs = c->gstate();
  if (!t || !gs || !gs->clip || t->level_count() <= 0 || t->tile_width() == 0 || t->tile_height() == 0) return;
  if (g)
    scale = double(g->scale());
  else if (gs->translation_only)
    scale = 1;
  else
    scale = LVTransform3DGetScale(gs->transform, nullptr, nullptr);
  // At scale 0 nothing is visible, and no level fits a scale that is not a
  // number.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // Blending of levels is wanted only when the image is drawn smaller than its level 0.
  if (scale < t->lod_scale(0).width) {
    trilinear = min == kFilterLinearMipmapLinear;
    lanczos = min == kFilterBest;
  }
  int32_t const base = t->base_level(), levels = t->level_count();
  // Counts the halvings from full size: scale 0.25 with bias 0 gives d = 2, which is level 2 for a
  // base of 0 and level 3 for a base of 1. With 4 levels and base 0, a scale of 1/64 gives d = 6,
  // clamped to 4, and the level is held at 3.
  double d = double(bias) - std::log2(scale);
  if (!std::isfinite(d)) return;
  d = std::clamp(d, double(-base), double(levels - base));
  level = std::clamp(int32_t(std::floor(double(base) + d)), 0, levels - 1);

  bool translation_only = false;
  LVTransform3D const &m = image_transform(*c, g, &translation_only);
  // Levels are chosen and blended by this code, so the tiles themselves are bound with plain
  // linear filtering; trilinear and lanczos keep what was asked for.
  if (min_filter == kFilterLinearMipmapLinear || min_filter == kFilterBest) min_filter = kFilterLinear;
  LV::Bounds clip_bounds;
  gs->clip->get_bounds(clip_bounds);
  DXRect visible;
  clip_bounds.get_rect(visible);
  LVTransform3D inverse_m;
  // A clip of the largest integer size stands for no limit; it is not mapped back, and the whole
  // level is taken as visible.
  bool const infinite = clip_bounds.width >= 2147483647 || clip_bounds.height >= 2147483647;
  if (!infinite) {
    if (translation_only) {
      visible.origin.x -= m.m41;
      visible.origin.y -= m.m42;
    } else if (LVTransform3DInvert_(&inverse_m, &m)) {
      LV_DXRectApplyTransform_(&visible, &inverse_m);
    } else {
      // A transform that cannot be inverted leaves the plan empty.
      return;
    }
    if (g) {
      // Layer space to image pixels.
      double const W = t->width(), H = t->height();
      double const s0 = g->tex[0], t0 = g->tex[1], s1 = g->tex[2], t1 = g->tex[3];
      // Image pixels per layer unit: a full 400 pixel image on a rect 100 wide gives ku = 4, so a
      // point 10 right of the rect's origin is pixel 40. For a mirrored axis the factor is
      // negative and the ends are put in order afterwards.
      double const ku = (s1 - s0) * W / g->rect.size.width, kv = (t1 - t0) * H / g->rect.size.height;
      double const ua = s0 * W + (visible.origin.x - g->rect.origin.x) * ku;
      double const ub = ua + visible.size.width * ku;
      double const va = t0 * H + (visible.origin.y - g->rect.origin.y) * kv;
      double const vb = va + visible.size.height * kv;
      visible = DXRect{{std::min(ua, ub), std::min(va, vb)}, {std::fabs(ub - ua), std::fabs(vb - va)}};
    }
  }
  // Scale, region and sizes all depend on the level, so they are worked out anew whenever it
  // changes.
  for (;;) {
    level_scale = t->lod_scale(level).width;
    if (!(level_scale > 0)) return;
    inverse = 1 / level_scale;
    effective_scale = scale;
    // An image enlarged beyond its finest level is prepared at that level's own size: scale 3 on a
    // level scale of 1 gives ratio 1, and bind_image's surface does not grow with the enlargement.
    if (level == 0 && scale > level_scale - 0.001) {
      effective_scale = level_scale;
      trilinear = false;
    }
    // Device pixels per level pixel: scale 0.3 on a level of scale 0.5 gives 2 * 0.3 = 0.6.
    ratio = inverse * effective_scale;
    // The chosen level's share in the blend: d = 2.25 gives 3 - 2.25 = 0.75, leaving 0.25 to the
    // next coarser level.
    fraction = trilinear ? float(std::floor(d) + 1 - d) : 1.0f;
    if (translation_only || LVTransform3DIsRectilinear(&m)) {
      // The part of the translation below one pixel, so that tiles drawn in device space keep the
      // image's alignment. Because of floor it is never negative: 10.25 gives 0.25 and -0.25 gives
      // 0.75.
      phase[0] = m.m41 - std::floor(m.m41);
      phase[1] = m.m42 - std::floor(m.m42);
    } else {
      phase[0] = phase[1] = 0;
    }
    DXRect r = visible;
    if (infinite) {
      r = DXRect{{0, 0}, {double(t->lod_width(level)), double(t->lod_height(level))}};
    } else if (level_scale != 1) {
      // From image pixels to pixels of the chosen level.
      r.origin.x *= level_scale;
      r.origin.y *= level_scale;
      r.size.width *= level_scale;
      r.size.height *= level_scale;
    }
    region = LV::Bounds(r);
    level_width = t->lod_width(level);
    level_height = t->lod_height(level);
    LV::Bounds const whole{0, 0, int32_t(std::min<uint32_t>(level_width, INT32_MAX)),
                           int32_t(std::min<uint32_t>(level_height, INT32_MAX))};
    if (!region.intersect(whole)) region = LV::Bounds{0, 0, 0, 0};
    if (level >= levels - 1 || region.width * ratio <= kMaxVisibleSide || region.height * ratio <= kMaxVisibleSide)
      break;
    level++;
  }
  if (region.width < 1 || region.height < 1) return;
  uint32_t const tw = t->tile_width(), th = t->tile_height();
  // After the intersection the region starts at 0 or above, so the unsigned casts are sound. The
  // end is rounded up: x = 250 and width 20 with tiles of 256 give (270 + 255) / 256 = 2, hence
  // columns 0 and 1.
  tiles[0] = uint32_t(region.x) / tw;
  tiles[1] = uint32_t(region.y) / th;
  tiles[2] = (uint32_t(region.x) + uint32_t(region.width) + tw - 1) / tw;
  tiles[3] = (uint32_t(region.y) + uint32_t(region.height) + th - 1) / th;
  empty = false;
}

// Draws each planned tile as one quad, from the chosen level and, if that does not give full
// weight, from a coarser one as well. In device space the quads are placed by ratio and phase
// under the identity, as bind_image needs for its surface; otherwise they go through layer space
// and the layer's transform.
void TiledImageGeometry::draw_tiles(bool device_space, bool single_level) {
  if (empty) return;
  Context &c = *context;
  ContextState &st = c.pending_state();
  LV::Render::FrameInfo frame = context_frame(c);
  uint32_t const tw = texture->tile_width(), th = texture->tile_height();
  uint32_t const geometry_bits = flags & (kBindFlip | kBindShapeVariant);
  bool translation_only = false;
  LVTransform3D const &layer_m = image_transform(c, geometry, &translation_only);
  LVTransform3D const identity = LVTransform3DIdentity;
  for (uint32_t row = tiles[1]; row < tiles[3]; row++) {
    for (uint32_t col = tiles[0]; col < tiles[2]; col++) {
      double const x0 = double(col) * tw, y0 = double(row) * th;
      // Tiles in the last column and row end with the level: at a level width of 600, column 2 of
      // 256 pixel tiles covers 512 to 600.
      double const x1 = std::min(x0 + tw, double(level_width)), y1 = std::min(y0 + th, double(level_height));
      if (x1 <= x0 || y1 <= y0) continue;
      // Both modes compare drawn size with level size, either as the ratio against 1 or as the two
      // scales themselves.
      double const dd = device_space ? ratio : scale, ss = device_space ? 1 : level_scale;
      uint32_t bind_flags = 0;
      if (dd < ss - 0.001)
        bind_flags = 0x12;
      else if (dd > ss + 0.001)
        bind_flags = 0x24;
      bind_flags |= geometry_bits | kBindNotOpaque;

      Image *bound[2] = {nullptr, nullptr};
      Ref<LV::Render::Texture> held[2];
      float rects[2][4];
      float weights[2] = {0, 0};
      bool chosen[2] = {false, false};
      uint32_t first_id = 0;
      unsigned n = 0;
      double accumulated = 0;
      int32_t lvl = level;
      uint32_t tc = col, tr = row;
      double span = 1;
      unsigned const most = single_level ? 1 : 2;
      // Goes from the chosen level towards coarser ones until the weights add up to 1 or the slots
      // are full. Each step halves column and row and doubles the span, whether or not a tile was
      // found: column 5 lies within column 2 of the next level and column 1 of the one after.
      while (accumulated < 1 && lvl < texture->level_count() && n < most) {
        bool const exact = lvl == level || (trilinear && lvl == level + 1);
        double weight = 0;
        uint32_t id = 0;
        Ref<LV::Render::Texture> tile =
            texture->copy_subtexture(&frame, lvl, int32_t(tc), int32_t(tr), exact ? 0 : 1, &weight, &id);
        if (!tile) {
          if (exact && c.update_) c.update_->flags |= LV::Render::Update::kFlagContentMissing;
        } else if (!(n == 1 && id != first_id)) {
          uint32_t const f = lvl == level ? bind_flags : (0x64 | geometry_bits);
          TextureFilter const fmin = min_filter, fmag = lvl == 0 ? mag_filter : min_filter;
          float r[4] = {0, 0, 1, 1};
          if (Image *img = c.bind_image(n, tile.get(), f | kBindNoTiling, fmin, fmag, 0, nullptr, r)) {
            // The tile rectangle within the bound texture: chosen-level
            // pixels measured at this level's span.
            double const ox = double(tc) * tw, oy = double(tr) * th;
            double const sw = tile->width(), sh = tile->height();
            // Turns a pixel of the chosen level into a coordinate of this tile. For column 5 of
            // 256 pixel tiles, one level up, span is 2 and ox is 512: 1280 gives (640 - 512) / 256
            // = 0.5 and 1536 gives 1, the right half of the coarser tile.
            auto s_of = [&](double e) { return float((e / span - ox) / sw * (r[2] - r[0]) + r[0]); };
            auto t_of = [&](double e) { return float((e / span - oy) / sh * (r[3] - r[1]) + r[1]); };
            rects[n][0] = s_of(x0);
            rects[n][1] = t_of(y0);
            rects[n][2] = s_of(x1);
            rects[n][3] = t_of(y1);
            weights[n] = float(std::clamp(weight, 0.0, 1.0));
            chosen[n] = lvl == level;
            if (n == 0) first_id = id;
            // The reference keeps the tile alive until its quad is drawn and the unit is unbound.
            held[n] = tile;
            bound[n] = img;
            // With trilinear filtering a full tile of the chosen level adds just its fraction, say
            // 0.75, so the loop goes on to the next level.
            accumulated += weights[n] * (lvl == level ? fraction : 1.0f);
            n++;
          }
        }
        lvl++;
        tc /= 2;
        tr /= 2;
        span *= 2;
      }
      bool tile_opaque = false;
      if (n == 2) {
        st.function = 5;
        st.function_arg = chosen[0] ? weights[0] * fraction : weights[0];
        st.color = 0xFFFFFFFF;
        tile_opaque = (held[0]->flags() & 1) && (held[1]->flags() & 1);
      } else if (n == 1) {
        if (single_level) {
          c.texture_function_image();
          tile_opaque = held[0]->flags() & 1;
        } else if (weights[0] >= 1) {
          st.function = 1;
          tile_opaque = held[0]->flags() & 1;
        } else {
          st.function = 2;
          // A lone tile that is still fading in is scaled through the colour. All four bytes get
          // the weight, so alpha and colour fade together: 0.5 gives 128, or 0x80808080.
          uint32_t const g = uint32_t(std::lround(255 * weights[0]));
          st.color = g | (g << 8) | (g << 16) | (g << 24);
        }
      } else {
        // With no tile the quad is still emitted, but without texture coordinates; its colour is 0
        // unless single_level is set, which leaves the colour as it was.
        st.function = 0;
        if (!single_level) st.color = 0;
      }
      // Only ever cleared: one tile that is not opaque decides for the whole image, and bind_image
      // reads the result afterwards.
      if (!tile_opaque) opaque = false;
      float const *tex0 = n > 0 ? rects[0] : nullptr, *tex1 = n > 1 ? rects[1] : nullptr;
      if (device_space) {
        double const rect[4] = {x0 * ratio + phase[0], y0 * ratio + phase[1], x1 * ratio + phase[0],
                                y1 * ratio + phase[1]};
        Context::ClippedArray loop(c, true, true);
        LV::Bounds clip;
        while (loop.next_rect(clip)) emit_quad_simple(c, rect, clip, identity, tex0, tex1);
      } else {
        // Level pixels become image pixels through inverse, then layer units.
        DXRect const image_rect{{x0 * inverse, y0 * inverse}, {(x1 - x0) * inverse, (y1 - y0) * inverse}};
        DXRect const lr = layer_rect_of_image_rect(image_rect);
        double const rect[4] = {lr.origin.x, lr.origin.y, lr.origin.x + lr.size.width, lr.origin.y + lr.size.height};
        // Texture rectangles follow the layer rectangle's corners: swap
        // when the mapping mirrored an axis.
        float t0[4], t1[4];
        auto orient = [&](float const *in, float *out) {
          std::copy(in, in + 4, out);
          if (geometry && geometry->tex[2] < geometry->tex[0]) std::swap(out[0], out[2]);
          if (geometry && geometry->tex[3] < geometry->tex[1]) std::swap(out[1], out[3]);
        };
        if (tex0) orient(tex0, t0);
        if (tex1) orient(tex1, t1);
        Context::ClippedArray loop(c, translation_only, true);
        LV::Bounds clip;
        while (loop.next_rect(clip)) {
          if (translation_only)
            emit_quad_simple(c, rect, clip, layer_m, tex0 ? t0 : nullptr, tex1 ? t1 : nullptr);
          else
            emit_quad(c, rect, clip, layer_m, tex0 ? t0 : nullptr, tex1 ? t1 : nullptr);
        }
      }
      // The loop's last step has drawn the tile's batch: flushing it again
      // would draw the tile twice, blending translucent texels twice.
      if (bound[1]) c.unbind_image(bound[1], 1);
      if (bound[0]) c.unbind_image(bound[0], 0);
    }
  }
  st.function = 0;
}

// Binds the visible image to one unit and, if asked, reports in rect where the whole level would
// lie in texture coordinates. Null means that nothing is visible or that the clip or surface could
// not be made; rect is then left unwritten.
Image *TiledImageGeometry::bind_image(unsigned unit, float *rect) {
  if (empty) return nullptr;
  Context &c = *context;
  uint32_t const tw = texture->tile_width(), th = texture->tile_height();
  // One tile can be bound as it is only if no second level has to be mixed in.
  if (!trilinear && tiles[2] - tiles[0] == 1 && tiles[3] - tiles[1] == 1) {
    LV::Render::FrameInfo frame = context_frame(c);
    double weight = 0;
    uint32_t id = 0;
    Ref<LV::Render::Texture> tile =
        texture->copy_subtexture(&frame, level, int32_t(tiles[0]), int32_t(tiles[1]), 0, &weight, &id);
    if (!tile && c.update_) c.update_->flags |= LV::Render::Update::kFlagContentMissing;
    if (tile && (c.feature_flags() & kFeatureTileWeightOne)) weight = 1;
    // A tile still fading in needs the surface path, as a direct binding has no place for its
    // weight.
    if (tile && weight >= 1) {
      TextureFilter const f = scale <= 1.001 ? min_filter : mag_filter;
      float r[4] = {0, 0, 1, 1};
      if (Image *img = c.bind_image(unit, tile.get(), flags | kBindNoTiling, f, f, 0, nullptr, r)) {
        if (rect) {
          // From the tile to the whole level.
          double const ds = (r[2] - r[0]) / double(tile->width()), dt = (r[3] - r[1]) / double(tile->height());
          double const x0 = double(tiles[0]) * tw, y0 = double(tiles[1]) * th;
          double const x1 = x0 + tile->width(), y1 = y0 + tile->height();
          // Extends the tile's coordinates to the full level, so they may lie outside the tile.
          // For column 1 of 256 pixel tiles in a level 1024 wide, with r from 0 to 1, rect runs
          // from 0 - 256 / 256 = -1 to 1 + 512 / 256 = 3.
          rect[0] = float(r[0] - x0 * ds);
          rect[1] = float(r[1] - y0 * dt);
          rect[2] = float(r[2] + (double(level_width) - x1) * ds);
          rect[3] = float(r[3] + (double(level_height) - y1) * dt);
        }
        return img;
      }
    }
  }
  // The visible tiles rendered into a surface of device pixels.
  LV::Bounds const bounds{int32_t(std::floor(region.x * ratio)), int32_t(std::floor(region.y * ratio)), 0, 0};
  LV::Bounds b = bounds;
  // Start rounded down and end rounded up, so partly covered pixels are included: x = 11, width 5
  // and ratio 0.6 span 6.6 to 9.6, giving a start of 6 and a width of 4.
  b.width = int32_t(std::ceil((region.x + region.width) * ratio)) - b.x;
  b.height = int32_t(std::ceil((region.y + region.height) * ratio)) - b.y;
  if (b.width < 1 || b.height < 1) return nullptr;
  Gstate const *outer = c.gstate();
  Gstate g;
  init_gstate(g, outer);
  LVTransform3D m;
  LVTransform3DMakeScale_(&m, effective_scale, effective_scale, 1);
  g.transform = &m;
  g.translation_only = effective_scale == 1;
  g.clip_planes = nullptr;
  LV::Shape *clip = LV::Shape::new_shape(b);
  if (!clip) return nullptr;
  g.clip = clip;
  // The context now points at g, which lives on this stack frame along with its matrix, so each
  // way out below must put outer back.
  c.set_gstate(&g);
  ContextState saved;
  c.push_context_state(&saved);
  c.pending_state().function = 0;
  // Without blending the tiles replace the surface's pixels, and their translucency is kept for
  // the later draw of the surface.
  c.pending_state().blend &= uint8_t(~ContextState::kBlendEnabled);
  Surface *surface = c.create_surface(&b);
  if (!surface) {
    c.pop_context_state(&saved);
    c.set_gstate(outer);
    clip->unref();
    return nullptr;
  }
  c.push_surface(surface, true);
  draw_tiles(true, false);
  if (LVGetDebugFlags() & kDebugColorOffscreen) {
    DXRect r;
    b.get_rect(r);
    RectState rs;
    rs.rect = &r;
    rs.transform = &LVTransform3DIdentity;
    rs.translation_only = true;
    fill_color_rect(c, rs, 0x80800080);
  }
  c.pop_surface();
  c.pop_context_state(&saved);
  c.set_gstate(outer);
  clip->unref();
  Image *record = c.new_image();
  record->surface = surface;
  TextureFilter fmin = kFilterNearest, fmag = kFilterNearest;
  // If none of these bits is set, the surface is sampled with nearest filtering.
  if (flags & 0x3F) {
    fmin = min_filter;
    fmag = mag_filter;
  }
  c.bind_surface(surface, unit, fmin, fmag);
  // Read after bind_surface, so that it is the kind of the surface now on this unit.
  record->kind = c.pending_state().image_kind[unit];
  record->min_filter = uint16_t(fmin);
  record->mag_filter = uint16_t(fmag);
  if (opaque) record->flags |= Image::kOpaque;
  if (rect) {
    // The level's origin in pixels of the surface. With b.x = 100, phase 0.25, level width 600 and
    // ratio 0.5, rect runs from -99.75 to 200.25.
    rect[0] = float(-b.x + phase[0]);
    rect[1] = float(-b.y + phase[1]);
    rect[2] = float(rect[0] + level_width * ratio);
    rect[3] = float(rect[1] + level_height * ratio);
  }
  return record;
}

// The plan lasts for this one draw and takes its flags from the geometry, whereas bind_tiled_image
// is given them separately.
void draw_tiled_image(Context &c, LV::Render::TiledTexture *texture, TextureFilter min, TextureFilter mag, float bias,
                      ContentsGeometry const &geometry, bool single_level) {
  TiledImageGeometry plan(texture, &c, geometry.flags, min, mag, bias, &geometry);
  plan.draw_tiles(false, single_level);
}

Image *bind_tiled_image(Context &c, unsigned unit, LV::Render::TiledTexture *texture, unsigned flags,
                        TextureFilter min, TextureFilter mag, float bias, ContentsGeometry const *geometry,
                        float *rect) {
  TiledImageGeometry plan(texture, &c, flags, min, mag, bias, geometry);
  return plan.bind_image(unit, rect);
}

}  // namespace LV::OGL
