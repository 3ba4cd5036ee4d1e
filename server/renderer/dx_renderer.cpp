// The 2D-graphics renderer: a plain recursive painter over a prepared
// frame update's nodes, back to front. For each node it applies the
// node's frame transform, clips to the bounds of a layer that masks to
// them, groups the layer at its opacity, and draws the background colour,
// the image contents (with the layer's nearest or interpolating filter),
// the sublayers and the border. Masks, filters, shadows, other contents,
// the 3D order and the dirty area are not used.
// The recursion follows the node tree, whose depth the update caps.

#include <algorithm>
#include <cmath>
#include <new>

#include "helvin/LVRenderDX.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "render/context/handle.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "render/objects/color_pack.h"
#include "render/animation/interpolator.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"
#include "toolkit/round_rect_path.h"

namespace LV::RenderDX {

using Render::Layer;
using Render::LayerNode;

struct Context {
  uint32_t feature_flags = 0;
  DXContextRef context = nullptr;

  void set_context(DXContextRef c) { context = c; }
  void render_layer(const LayerNode *node);
  void render_layer_background(const LayerNode *node);
  void render_layer_contents(const LayerNode *node);
  void render_layer_border(const LayerNode *node);
};

namespace {

// A packed colour as un-premultiplied components; false for no colour.
bool copy_dxcolor(uint32_t packed, double out[4]) {
  if (packed == 0) return false;
  float c[4];
  Render::float_color(packed, c, true);
  for (int i = 0; i < 4; ++i) out[i] = c[i];
  return true;
}

// The contents object drawn: an interpolator stands for its target.
Render::Object *drawn_contents(Render::Object *contents) {
  for (int guard = 0; contents && contents->type() == Render::kTypeInterpolator && guard < 64; ++guard)
    contents = static_cast<Render::Interpolator *>(contents)->to();
  return contents;
}

// Transforms from another process can scale a layer beyond any display:
// such a layer (and everything below it) is not drawn, and corners whose
// radius on the display is far beyond any pixel size are drawn square, as
// the drawing library would otherwise cut the arc into endless segments.
constexpr double kMaxDeviceScale = 1e6;
constexpr double kMaxDeviceRadius = 1e5;

double device_scale(DXContextRef c) {
  const DXAffineTransform m = DXContextGetCTM(c);
  const double sx = std::fabs(m.a) + std::fabs(m.b), sy = std::fabs(m.c) + std::fabs(m.d);
  return std::isfinite(sx) && std::isfinite(sy) && std::isfinite(m.tx) && std::isfinite(m.ty) ? std::max(sx, sy)
                                                                                              : INFINITY;
}

void add_round_rect(DXContextRef c, double radius, DXRect rect) {
  if (radius > 0 && radius * device_scale(c) > kMaxDeviceRadius) radius = 0;
  LV_DXContextAddRoundRect(c, radius, rect);
}

}  // namespace

void Context::render_layer(const LayerNode *node) {
  const Layer *layer = node->layer;
  if (!layer || layer->hidden() || !(node->opacity > 0)) return;
  if (const Render::Handle *h = layer->handle(); h && (h->bounds().width == 0 || h->bounds().height == 0)) return;
  DXContextSaveGState(context);
  if (node->frame_transform) {
    DXAffineTransform a;
    LVTransform3DGetAffineTransform_(&a, node->frame_transform);
    DXContextConcatCTM(context, a);
  } else {
    DXContextTranslateCTM(context, node->frame_offset[0], node->frame_offset[1]);
  }
  if (!(device_scale(context) <= kMaxDeviceScale)) {
    DXContextRestoreGState(context);
    return;
  }
  // Bounds of no size, a negative one or one that is not a number give
  // the layer nothing of its own to draw, and a clip to them leaves
  // nothing of its sublayers either; the drawing library would otherwise
  // standardise such a rectangle and fill it.
  const DXRect b = layer->bounds();
  const bool sized = b.size.width > 0 && b.size.height > 0;
  if (layer->masks_to_bounds() && !sized) {
    DXContextRestoreGState(context);
    return;
  }
  if (layer->masks_to_bounds()) {
    const double r = layer->corner_radius();
    if (r > 0) {
      DXContextBeginPath(context);
      add_round_rect(context, r, layer->bounds());
      DXContextClip(context);
    } else {
      DXContextClipToRect(context, layer->bounds());
    }
  }
  const bool group = node->opacity != 1;
  if (group) {
    DXContextSetAlpha(context, node->opacity);
    DXContextBeginTransparencyLayer(context, nullptr);
  }
  if (sized) {
    render_layer_background(node);
    render_layer_contents(node);
  }
  for (const x_link *l = node->sublayers.prev; l != &node->sublayers; l = l->prev)
    render_layer(LayerNode::from_link(const_cast<x_link *>(l)));
  if (sized) render_layer_border(node);
  if (group) DXContextEndTransparencyLayer(context);
  DXContextRestoreGState(context);
}

void Context::render_layer_background(const LayerNode *node) {
  double c[4];
  if (!copy_dxcolor(node->layer->background_color(), c)) return;
  DXContextSetRGBFillColor(context, c[0], c[1], c[2], c[3]);
  DXContextBeginPath(context);
  add_round_rect(context, node->layer->corner_radius(), node->layer->bounds());
  DXContextFillPath(context);
}

void Context::render_layer_contents(const LayerNode *node) {
  const Layer *layer = node->layer;
  Render::Object *contents = drawn_contents(layer->contents());
  if (!contents || contents->type() != Render::kTypeImage) return;
  Ref<DXImage> image = static_cast<Render::Image *>(contents)->copy_dximage();
  if (!image) return;
  const double w = double(image->width()), h = double(image->height());
  DXContextSaveGState(context);
  DXRect clip = DXRectMake(0, 0, w, h), at = clip;
  const bool flipped = node->flags & LayerNode::kFlipped;
  if (const Render::Vector *cr = layer->contents_rect(); cr && cr->count() >= 4) {
    const double *v = cr->values();
    const double x = v[0], cw = v[2], ch = v[3];
    const double y = flipped ? 1 - v[1] - ch : v[1];
    clip = DXRectMake(0, 0, cw * w, ch * h);
    at = DXRectMake(-x * w, -y * h, w, h);
  }
  DXAffineTransform placement;
  layer->layer_contents_transform(clip.size, &placement);
  DXContextConcatCTM(context, placement);
  if (flipped) DXContextConcatCTM(context, DXAffineTransformMake(1, 0, 0, -1, 0, clip.size.height));
  DXContextClipToRect(context, clip);
  // The layer's filter for the image's scale on the target (magnified
  // when one image pixel covers more than about a pixel, as the compositor
  // decides): a nearest filter draws without interpolation.
  const DXAffineTransform m = DXContextGetCTM(context);
  const double sx = std::hypot(m.a, m.b) * at.size.width / w, sy = std::hypot(m.c, m.d) * at.size.height / h;
  const bool magnified = sx > 0 && sy > 0 && 0.5 * (1 / sx + 1 / sy) < 0.99;
  const uint8_t filter = magnified ? layer->magnification_filter() : layer->minification_filter();
  if (filter == Render::kImageFilterNearest) DXContextSetInterpolationQuality(context, kDXInterpolationNone);
  DXContextDrawImage(context, at, image.get());
  DXContextRestoreGState(context);
}

void Context::render_layer_border(const LayerNode *node) {
  const Layer *layer = node->layer;
  const double b = layer->border_width();
  double c[4];
  if (!layer->ext() || !(b > 0) || !copy_dxcolor(layer->border_color(), c)) return;
  DXContextSetRGBStrokeColor(context, c[0], c[1], c[2], c[3]);
  DXContextSetLineWidth(context, b);
  DXContextBeginPath(context);
  add_round_rect(context, layer->corner_radius() - b / 2, DXRectInset(layer->bounds(), b / 2, b / 2));
  DXContextStrokePath(context);
}

}  // namespace LV::RenderDX

using LV::RenderDX::Context;

extern "C" {

LVRenderDXRef LVRenderDXNew(uint32_t feature_flags) {
  auto *r = new (std::nothrow) Context;
  if (r) r->feature_flags = feature_flags;
  return reinterpret_cast<LVRenderDXRef>(r);
}

void LVRenderDXRender(LVRenderDXRef renderer, LVRenderUpdateRef update, LVRenderDXTarget context) {
  if (!renderer || !update || !context) return;
  auto *r = reinterpret_cast<Context *>(renderer);
  auto *u = reinterpret_cast<LV::Render::Update *>(update);
  if (LVGetDebugFlags() & kLVDebugPrintTree) u->print_trees();
  r->set_context(context);
  for (const x_link *l = u->nodes.prev; l != &u->nodes; l = l->prev)
    r->render_layer(LV::Render::LayerNode::from_link(const_cast<x_link *>(l)));
  r->set_context(nullptr);
}

void LVRenderDXDestroy(LVRenderDXRef renderer) { delete reinterpret_cast<Context *>(renderer); }

uint32_t LVRenderDXGetFeatureFlags(LVRenderDXRef renderer) {
  return renderer ? reinterpret_cast<Context *>(renderer)->feature_flags : 0;
}

void LVRenderDXSetFeatureFlags(LVRenderDXRef renderer, uint32_t flags) {
  if (renderer) reinterpret_cast<Context *>(renderer)->feature_flags = flags;
}

void LVRenderDXPurge(LVRenderDXRef) {}
void LVRenderDXCollect(LVRenderDXRef) {}

}  // extern "C"
