// A layer's contents and background, and the bounds its contents cover.

#include "compositor/primitives/tiled_image.h"
#include "render/images/tiled_texture.h"
#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/contents_geometry.h"
#include "compositor/primitives/interpolator.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/rect_fills.h"
#include "render/animation/interpolator.h"
#include "render/images/image_texture.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"

namespace LV::OGL {

namespace {

// Draws a layer's background and contents into the current destination, and computes the device
// bounds the contents cover. Both jobs place the texture through ContentsGeometry, with a context
// for drawing and without one for bounds. Drawing takes one of three paths: a cross-fade for an
// interpolator, tile by tile for a tiled texture, or a single bound image. The last two set
// colour, function and blending in the pending state, and leave function 0 and blending off behind
// them.
constexpr uint32_t kTextureNotOpaque = 0x40;

// Every code but nearest becomes linear, Lanczos included.
TextureFilter filter_of(uint8_t code) {
  return code == LV::Render::kImageFilterNearest ? kFilterNearest : kFilterLinear;
}

bool flipped(Layer const *layer) {
  return layer->node && (layer->node->flags & LV::Render::LayerNode::kFlipped);
}

}  // namespace

// An interpolator covers the union of its two ends, found by recursion, so nested interpolators
// work too. A missing end, or one without a texture, counts as null bounds.
void compute_contents_dod(LV::Bounds &out, Layer const *layer, Gstate const &g,
                          LV::Render::Object *contents) {
  out = LV::Bounds::null_;
  if (!contents || !layer->layer) return;
  if (contents->type() == LV::Render::kTypeInterpolator) {
    auto *in = static_cast<LV::Render::Interpolator *>(contents);
    LV::Bounds a, b;
    compute_contents_dod(a, layer, g, in->from());
    compute_contents_dod(b, layer, g, in->to());
    if (!a.Union(b)) a = LV::Bounds::null_;
    out = a;
    return;
  }
  LV::Render::Texture *texture = contents->texture_cast();
  if (!texture) return;
  // Without a context the geometry skips the clip test, so these bounds are not cut to the clip.
  ContentsGeometry geometry(*layer->layer, layer->edge_mask(), flipped(layer), g, texture,
                            nullptr);
  out = LV::Bounds(geometry.device_rect);
}

// The background, then the texture of the contents bound to slot 0 by the
// back end and drawn over the contents rectangle (sliced by the contents
// centre when it has one), in the Gstate's colour. The background is drawn
// whole under the contents; interpolated contents are cross-faded, tiled
// textures drawn with tiled drawing.
void render_contents_background(Context &c, Layer const *layer) {
  LV::Render::Layer const *R = layer->layer;
  Gstate const *g = c.gstate();
  if (!R || !g || !g->clip || g->clip->is_empty()) return;
  // This comes before the contents checks, so a layer with a background and no contents is still
  // painted.
  if (layer->flags & (kLayerBackground | kLayerGradient)) render_background(c, layer);
  if (!(layer->flags & kLayerContents) || !R->contents()) return;
  if (R->contents()->type() == LV::Render::kTypeInterpolator) {
    render_interpolator(c, layer, static_cast<LV::Render::Interpolator *>(R->contents()));
    return;
  }
  LV::Render::Texture *texture = R->contents()->texture_cast();
  if (!texture) return;
  ContentsGeometry geometry(*R, layer->edge_mask(), flipped(layer), *g, texture, &c);
  if (!geometry.visible) return;
  LV::Render::TiledTexture *tiled = texture->tiled_texture_cast();
  // If no tiled form comes back, the texture is drawn as a single image below.
  if (!tiled && c.should_tile_image(texture)) tiled = texture->tiled_texture(flipped(layer));
  if (tiled) {
    // Drawn tile by tile, blended over what lies below.
    ContextState &st = c.pending_state();
    st.color = layer_part_color(0xffffffff, true, *g);
    st.blend |= ContextState::kBlendEnabled;
    draw_tiled_image(c, tiled, filter_of(R->minification_filter()), filter_of(R->magnification_filter()),
                     R->lod_bias(), geometry, false);
    st.function = 0;
    st.blend &= uint8_t(~ContextState::kBlendEnabled);
    return;
  }
  // The geometry stays the one computed from the original texture, while the opaque test below
  // reads the flags of the texture returned here.
  if (R->minification_filter() == LV::Render::kImageFilterLanczos)
    texture = c.tile_cache_load(geometry, texture);
  uint32_t const color = layer_part_color(0xffffffff, true, *g);
  bool const opaque =
      (color >> 24) == 0xff && (texture->flags() & LV::Render::Texture::kFlagOpaque) != 0;
  // An opaque texture in a colour of alpha 0xff still does not count as covering when there is an
  // edge mask and one of the 0x9 flags is set.
  bool const covers = opaque && !(geometry.edge_mask && (geometry.flags & 0x9));
  if (!covers) geometry.flags |= kTextureNotOpaque;
  ContextState &st = c.pending_state();
  if (c.need_blending(covers)) {
    st.blend |= ContextState::kBlendEnabled;
    // Reached with an opaque image only when its edges are the sole reason to blend: had it
    // covered, need_blending(true) would already have answered yes.
    if (opaque && !c.need_blending(true)) geometry.flags |= 0x1000;
  }
  st.color = color;
  c.texture_function_image();
  // The flags must be complete by now, as they are passed to the binding. If nothing is bound,
  // nothing is drawn, but the state is still reset below. The image returned is the one to unbind.
  if (Image *bound = c.bind_image_impl(0, texture, geometry.flags, filter_of(R->minification_filter()),
                        filter_of(R->magnification_filter()), R->lod_bias(), geometry.tex)) {
    geometry.fill(c);
    c.unbind_image(bound, 0);
  }
  st.function = 0;
  st.blend &= uint8_t(~ContextState::kBlendEnabled);
}

}  // namespace LV::OGL
