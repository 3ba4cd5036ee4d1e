// Preparing a layer's filter array: image-API filters gathered into chain
// items, built-in filters with callbacks as items of their own, and the
// colour multiplies and depth cues folded into the layer's drawing state.

#include <atomic>
#include <cmath>
#include <cstring>

#include "compositor/context/context.h"
#include "compositor/nodes/imaging_node.h"
#include "compositor/prepare/filter_items.h"
#include "compositor/prepare/layer_image.h"
#include "compositor/prepare/multiply_gradient.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace LV::OGL {

namespace {

// Turns a layer's filter array into drawable items and drawing state. Consecutive image filters
// share one chain item, and filters with a render callback get an item each. Foreground color
// multiplies and gradients are folded into the head node's Gstate, and lighting and fog become
// records on the layer. Items, links and records are allocated from the frame's heap and not freed
// one by one; when an allocation fails, that filter is left out. Items and chain links are both
// built by prepending and reversed once when complete.
LVAtom atom(char const *key) { return LVInternAtomWithCString(key, true); }

float float_input(LV::Render::Filter const *f, char const *key, float fallback) {
  return float(f->get_float_input(atom(key), fallback));
}

template <class T>
T *frame_record(Context &c) {
  void *p = c.heap_ ? x_heap_malloc(c.heap_, sizeof(T)) : nullptr;
  return p ? new (p) T{} : nullptr;
}

// Zero marks a filter without an id, so it is skipped when the counter wraps. The counter is
// atomic, so concurrent callers get different ids.
uint32_t next_cache_id() {
  static std::atomic<uint32_t> last{0};
  uint32_t id = ++last;
  while (id == 0) id = ++last;
  return id;
}

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5, which is 128.
uint32_t component_byte(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return uint32_t(v * 255 + 0.5);
}

// A singly linked list through `next`, reversed.
template <class T>
T *reversed(T *in) {
  T *out = nullptr;
  while (in) {
    T *next = in->next;
    in->next = out;
    out = in;
    in = next;
  }
  return out;
}

// The open item's chain was built by prepending.
void close_chain(Filter *item) {
  if (item && item->chain) item->chain = reversed(chain_of(*item));
}

// For image filters A and B, a built-in C and an image filter D, the items come out as [A, B], C,
// [D]. Only the newest item can have an open chain; make() closes it before adding another and
// finish() closes the last. Closing reverses the links, so it must happen once per chain.
struct ItemList {
  Context &c;
  Filter *list = nullptr;  // newest first
  Filter *make() {
    close_chain(list);
    Filter *f = frame_record<Filter>(c);
    if (!f) return nullptr;
    f->next = list;
    list = f;
    return f;
  }
  void add_image_filter(LV::Render::Filter *filter) {
    // A built-in item has no chain, so an image filter that follows one starts a new item.
    Filter *open = list && list->chain ? list : make();
    if (!open) return;
    auto *link = frame_record<FilterChainLink>(c);
    if (!link) return;
    link->filter = filter;
    link->next = chain_of(*open);
    open->chain = link;
  }
  void add_builtin(LV::Render::Filter *filter) {
    if (Filter *f = make()) f->filter = filter;
  }
  Filter *finish() {
    close_chain(list);
    return reversed(list);
  }
};

void multiply_color(Layer &l, Gstate &g, LV::Render::Filter const *f) {
  uint32_t color = 0;
  get_filter_color(f, "inputColor", &color);
  // Once a gradient exists the Gstate color is white and the real colors sit in the gradient's two
  // ends, so the tint must go there.
  if (g.color_gradient) {
    // The gradient is this frame's record (made by a multiplyGradient
    // before this filter); its colours take the tint.
    auto *grad = const_cast<MultiplyGradient *>(static_cast<MultiplyGradient const *>(g.color_gradient));
    grad->color0 = multiply_components(grad->color0, color);
    grad->color1 = multiply_components(grad->color1, color);
  } else {
    g.color = multiply_components(g.color, color);
  }
  // A tint with alpha below 255 lets what lies behind show through, even if the layer's content is
  // opaque.
  if ((color >> 24) != 255) l.flags |= kLayerTranslucent;
}

void multiply_gradient(Context &c, Layer &l, Gstate &g, LV::Render::Filter const *f) {
  auto *grad = frame_record<MultiplyGradient>(c);
  if (!grad) return;
  LVTransform3D const &m = g.transform ? *g.transform : l.transform;
  // The inverse leads from transformed space back to the layer. A matrix that cannot be inverted
  // is replaced by the identity.
  if (!LVTransform3DInvert_(&grad->inverse, &m)) grad->inverse = LVTransform3D{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  DXRect const b = l.layer ? l.layer->bounds() : DXRect{};
  DXPoint u0{}, u1{};
  f->get_point_input(atom("inputPoint0"), &u0);
  f->get_point_input(atom("inputPoint1"), &u1);
  // The input points are fractions of the layer's bounds: with origin (10, 20) and size 200x100,
  // the point (0.5, 1) becomes (110, 120).
  DXPoint const p0{b.origin.x + b.size.width * u0.x, b.origin.y + b.size.height * u0.y};
  DXPoint const p1{b.origin.x + b.size.width * u1.x, b.origin.y + b.size.height * u1.y};
  grad->point0 = p0;
  grad->delta = DXPoint{p1.x - p0.x, p1.y - p0.y};
  uint32_t c0 = 0, c1 = 0;
  get_filter_color(f, "inputColor0", &c0);
  get_filter_color(f, "inputColor1", &c1);
  // The tint gathered so far moves into both end colors, and the Gstate color is set to white
  // below so that it is not applied twice.
  c0 = multiply_components(c0, g.color);
  c1 = multiply_components(c1, g.color);
  double const len2 = grad->delta.x * grad->delta.x + grad->delta.y * grad->delta.y;
  // The scale makes the dot product of an offset from point0 with delta run from 0 to 256 along
  // the ramp. For delta (200, 0) it is 256 / 40000 = 0.0064, and the midpoint gives 100 * 200 *
  // 0.0064 = 128. The finite test catches points so close that the division overflows.
  if (len2 > 0 && std::isfinite(256 / len2)) {
    grad->scale = 256 / len2;
    grad->color0 = c0;
    grad->color1 = c1;
  } else {
    // Coincident points: a ramp of no length shows its end.
    grad->scale = 0;
    grad->color0 = grad->color1 = c1;
  }
  g.color = 0xffffffff;
  g.color_gradient = grad;
  l.gradient = grad;
}

}  // namespace

uint32_t multiply_components(uint32_t color, uint32_t factor) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Adding 1 makes 255 an exact identity: x * 256 >> 8 is x. A factor of 0 gives 0, and 200 with
    // factor 128 gives 25800 >> 8 = 100.
    uint32_t const x = (color >> shift) & 0xff, f = (factor >> shift) & 0xff;
    out |= ((x * (f + 1)) >> 8) << shift;
  }
  return out;
}

void get_filter_color(LV::Render::Filter const *filter, char const *key, uint32_t *color) {
  *color = 0xffffffff;
  LVAtom const a = LVInternAtomWithCString(key, false);
  auto const *v = a ? static_cast<LV::Render::Vector const *>(filter->get_input(a)) : nullptr;
  // Returning here keeps the opaque white set above, which leaves a multiply unchanged. The vector
  // holds alpha last and its first value goes in the lowest byte: (1, 0.5, 0, 1) packs to
  // 0xff0080ff.
  if (!v || v->type() != LV::Render::kTypeVector || v->count() < 4) return;
  double const *c = v->values();
  *color = component_byte(c[3]) << 24 | component_byte(c[2]) << 16 | component_byte(c[1]) << 8 |
           component_byte(c[0]);
}

Filter *prepare_filters(Context &c, Layer &l, bool background) {
  LV::Render::Layer const *R = l.layer;
  if (!R) return nullptr;
  LV::Render::Array const *filters = background ? R->background_filters() : R->filters();
  if (!filters || filters->holds_values()) return nullptr;
  // Without a head node there is no Gstate to fold into, and foreground multiplies are dropped.
  Gstate *g = l.head ? &l.head->gstate : nullptr;
  ItemList items{c};
  for (uint32_t i = 0; i < filters->count(); i++) {
    auto *f = const_cast<LV::Render::Filter *>(LV::Render::TypedArray<LV::Render::Filter>::at(filters, i));
    if (!f || f->type() != LV::Render::kTypeFilter) continue;
    if (!(f->flags() & LV::Render::Filter::kFlagEnabled)) continue;
    // The id is stored on the filter itself, so it is assigned once and kept when the filter is
    // prepared again.
    if ((f->flags() & LV::Render::Filter::kFlagCompositorCache) && f->cache_id() == 0)
      f->set_cache_id(next_cache_id());
    if (f->is_image_filter()) {
      items.add_image_filter(f);
      continue;
    }
    LV::Render::FilterCallbacks const *cb = f->callbacks();
    if (cb && cb->render) {
      // An identity filter adds no item and so does not close an open chain: image filters on
      // either side of a blur with radius 0 still share one item.
      if (!(cb->identity && cb->identity(f, R))) items.add_builtin(f);
      continue;
    }
    char const *type = LVAtomGetCString(f->filter_type());
    if (!type) continue;
    if (std::strcmp(type, "lighting") == 0) {
      if (background) continue;
      // A later lighting filter replaces the record of an earlier one; the same holds for fog.
      if (auto *p = frame_record<LightingParams>(c)) {
        p->scale = float_input(f, "inputScale", 1.0f);
        p->bias = float_input(f, "inputBias", 0.35f);
        l.lighting = p;
      }
    } else if (std::strcmp(type, "fog") == 0) {
      if (background) continue;
      if (auto *p = frame_record<FogParams>(c)) {
        p->density = float_input(f, "inputDensity", 0.0f);
        get_filter_color(f, "inputColor", &p->color);
        l.fog = p;
      }
    } else if (std::strcmp(type, "multiplyColor") == 0) {
      // A background multiply must tint what lies behind the layer, so it becomes an item and the
      // layer's own color is left alone.
      if (background) items.add_builtin(f);
      else if (g) multiply_color(l, *g, f);
    } else if (std::strcmp(type, "multiplyGradient") == 0) {
      if (background) items.add_builtin(f);
      else if (g) multiply_gradient(c, l, *g, f);
    }
  }
  return items.finish();
}

}  // namespace LV::OGL
