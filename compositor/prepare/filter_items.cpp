// Drawing prepared filter items and answering the imaging graph's region
// questions about them; compositing through an image filter.

#include "compositor/prepare/filter_items.h"

#include <cstring>

#include "compositor/context/context.h"
#include "compositor/jx/jx_bridge.h"
#include "compositor/nodes/node_geometry.h"
#include "compositor/primitives/combine.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/objects/filter.h"

namespace LV::OGL {

namespace {

// Draws filter items and works out which regions they read and cover. An item with a chain goes
// through the image bridge, where its filters are applied in order to an image; an item without
// one goes through its filter's callbacks. Measuring a chain runs it on a null placeholder image
// to learn what input a requested region needs, while drawing runs it on the real surface. Regions
// come in and go out in device space and are converted to layer space around the callbacks that
// work there. Compositing filters follow the same scheme with two inputs, the layer image and the
// backdrop.
DXAffineTransform affine_of(Gstate const &g) {
  DXAffineTransform a = DXAffineTransformIdentity;
  if (g.transform) LVTransform3DGetAffineTransform_(&a, g.transform);
  return a;
}

bool is_type(LV::Render::Filter const *f, char const *name) {
  char const *type = LVAtomGetCString(f->filter_type());
  return type && std::strcmp(type, name) == 0;
}

// The chain applied in order to image (consumed); null when a step yields
// nothing.
void const *apply_chain(Filter const &item, void const *image) {
  // A failed step ends the loop with null, so callers must check the result before they draw or
  // measure.
  for (FilterChainLink const *k = chain_of(item); k && image; k = k->next)
    image = apply_jxfilter(k->filter, image, true);
  return image;
}

// A device region through a built-in filter's callback in layer space.
void map_builtin(Filter const &item, Layer const &l, Gstate const &g, LV::Bounds &b, bool dod) {
  // The callback edits the rectangle in place, and dod selects the output extent or the needed
  // input. Without a callback the region stays as it is, as do empty and infinite regions, which
  // have no useful conversion to layer space.
  LV::Render::FilterCallbacks const *cb = item.filter ? item.filter->callbacks() : nullptr;
  auto fn = cb ? (dod ? cb->dod : cb->roi) : nullptr;
  if (!fn || b.is_empty() || b == LV::Bounds::infinity_) return;
  DXRect r = bounds_to_layer(b, g);
  fn(item.filter, l.layer, &r);
  if (DXRectIsInfinite(r)) {
    b = LV::Bounds::infinity_;
    return;
  }
  b = bounds_to_device(r, g);
}

}  // namespace

void finalize_filter(Filter *item) {
  // Items and their chains live in the frame's arena.
  if (item) item->chain = nullptr;
}

// Tries the chain first, then the filter's own render callback, then a plain combine. A chain that
// yields no image draws nothing and does not fall back to the other two.
void emit_filter(Context &c, Filter const &item, Layer const &l, Surface *input, Gstate const &g,
                 LV::Bounds const *roi) {
  if (!input) return;
  if (item.chain) {
    DXAffineTransform const a = affine_of(g);
    void const *image = apply_chain(item, c.create_jximage(input, &a));
    if (image) c.render_jximage(c.jxcontext(), image, &a, roi, true);
    return;
  }
  LV::Render::Filter const *f = item.filter;
  if (!f) return;
  if (LV::Render::FilterCallbacks const *cb = f->callbacks(); cb && cb->render) {
    cb->render(f, &c, l.layer, input);
    return;
  }
  ContextState &st = c.pending_state();
  // The tint is written into the shared pending state, so the old color is put back after the
  // draw; otherwise later draws would be tinted as well.
  uint32_t const saved = st.color;
  unsigned function = 1;
  if (is_type(f, "multiplyColor")) {
    get_filter_color(f, "inputColor", &st.color);
    function = 2;
  }
  emit_combine(c, function, input, nullptr, nullptr, g.clip, 0);
  st.function = 0;
  st.color = saved;
}

void measure_filter(Context &c, Filter const &item, Layer const &l, Gstate const &g, LV::Bounds *roi) {
  if (!roi) return;
  if (!item.chain) {
    map_builtin(item, l, g, *roi, false);
    return;
  }
  if (roi->is_empty()) return;
  DXAffineTransform const a = affine_of(g);
  void const *placeholder = nullptr;
  void const *image = apply_chain(item, create_null_jximage(&a, &placeholder));
  // No image came out, so nothing is left to measure: the placeholder is deleted here and the
  // requested region stays unchanged.
  if (!image) {
    delete_jximage(placeholder);
    return;
  }
  LV::Bounds region;
  measure_jximage(c.jxcontext(), image, &a, roi, 1, &placeholder, &region, true);
  *roi = region;
}

void apply_filter_dod(Filter const &item, Layer const &l, Gstate const &g, LV::Bounds &dod) {
  if (!item.chain) {
    map_builtin(item, l, g, dod, true);
    return;
  }
  if (dod.is_empty()) return;
  // Unlike the built-in path, an infinite region still runs through the chain, since a filter in
  // it may cut the region down to a finite one.
  DXRect r = dod == LV::Bounds::infinity_ ? DXRectInfinite : bounds_to_layer(dod, g);
  for (FilterChainLink const *k = chain_of(item); k; k = k->next) k->filter->apply_dod(l.layer, &r);
  if (DXRectIsInfinite(r)) {
    dod = LV::Bounds::infinity_;
    return;
  }
  // A null rectangle means no output and becomes the null bounds without being transformed.
  dod = DXRectIsNull(r) ? LV::Bounds::null_ : bounds_to_device(r, g);
}

// On entry roi is the requested region; on return it is what the backdrop must supply, and
// image_roi, if given, what the layer image must supply. A direct filter needs the requested
// region itself from both.
void measure_compositing_filter(Context &c, LV::Render::Filter const *filter, Gstate const &g,
                                LV::Bounds *image_roi, LV::Bounds *roi) {
  if (!filter || !roi) return;
  if (filter->compositing_is_direct()) {
    if (image_roi) *image_roi = *roi;
    return;
  }
  DXAffineTransform const a = affine_of(g);
  // The slots fix the order of the results: index 0 is the layer image and index 1 the backdrop,
  // in p and regions alike.
  void const *p[2] = {};
  void const *image = create_null_jximage(&a, &p[0]);
  void const *backdrop = create_null_jximage(&a, &p[1]);
  void const *out = apply_jxcomposite(filter, image, backdrop, true);
  LV::Bounds regions[2];
  if (out) {
    measure_jximage(c.jxcontext(), out, &a, roi, 2, p, regions, true);
  } else {
    // With no composite to measure, both placeholders are deleted here.
    delete_jximage(p[0]);
    delete_jximage(p[1]);
  }
  if (image_roi) *image_roi = regions[0];
  *roi = regions[1];
}

void emit_compositing_filter(Context &c, LV::Render::Filter const *filter, Surface *image, Surface *backdrop,
                             LVTransform3D const *m, LV::Bounds const *roi) {
  if (!filter || !filter->is_image_filter()) return;
  bool const direct = filter->compositing_is_direct();
  DXAffineTransform a = DXAffineTransformIdentity;
  if (m) LVTransform3DGetAffineTransform_(&a, m);
  // A direct filter works on the surfaces without a transform, so null is passed both when the
  // images are made and when the result is drawn.
  DXAffineTransform const *pa = direct ? nullptr : &a;
  void const *i = c.create_jximage(image, pa);
  void const *b = c.create_jximage(backdrop, pa);
  void const *out = apply_jxcomposite(filter, i, b, true);
  if (out) c.render_jximage(c.jxcontext(), out, pa, roi, true);
}

}  // namespace LV::OGL
