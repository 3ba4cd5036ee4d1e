/*
 * Turns a client layer's state into a partial render layer, one block for each group bit of the
 * change mask. LVLayerCopyRenderLayer reads the mask once and passes the larger groups to the copy
 * helpers, which leave many defaults and failed conversions unset. Boolean flags are gathered in a
 * local word and applied last. The mask is not cleared here: LVLayerCommitIfNeeded zeroes it after
 * its callback has run. The runtime method wraps the same function, and the shared-copy path
 * compares that method's implementation to learn whether a layer's class still uses it.
 */
#include "layer/commit/layer_render_copy.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_state.h"
#include "layer/model/media_timing.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "render/objects/array.h"
#include "render/objects/color_pack.h"
#include "render/images/image_from_dximage.h"
#include "render/objects/vector.h"

using LV::Render::Layer;
using LV::Render::Object;
using LV::Render::Vector;

namespace {

// Whether a value differs from its default; a NaN counts as the default.
template <class T>
bool differs(T value, T fallback) {
  // Without the first test a NaN would count as changed, because it compares unequal to
  // everything.
  return !std::isnan(value) && value != fallback;
}

// Local flags, shifted into the render layer's object flags at the end.
enum : uint16_t {
  // These are the render layer's own bits, so they can be or-ed into the change_flags argument as
  // they stand.
  kLocalMasksToBounds = Layer::kFlagMasksToBounds,
  kLocalHidden = Layer::kFlagHidden,
  kLocalPreservesDepth = Layer::kFlagPreservesDepth,
  kLocalGeometryFlipped = Layer::kFlagGeometryFlipped,
};

// A null sublayer array sets nothing, but an empty one still puts an array of no ids on the copy.
void copy_sublayer_ids(LVLayer* layer, Layer* copy) {
  LVLayerArray* sublayers = layer->sublayers();
  if (!sublayers) return;
  const size_t count = sublayers->count();
  // Each id is the client layer's address.
  std::vector<const void*> ids(count);
  for (size_t i = 0; i < count; ++i) ids[i] = sublayers->layerAtIndex(i);
  Ref<LV::Render::Array> array =
      LV::Render::Array::new_array(uint32_t(count), ids.data(), false, LV::Render::Array::kFlagValues);
  if (array) copy->set_sublayers(array.get());
}

void copy_contents(LVLayer* layer, _LVLayerState* s, Layer* copy, DXColorSpace* space) {
  MRObject* contents = s->contents;
  if (!contents) return;
  Ref<Object> value;
  if (contents->isKindOfClass(DXImage::classRecord())) {
    const bool mipmaps = LVLayerMinificationFilterNeedsMipmaps(layer->minificationFilter());
    // Whether to prepare mipmaps is decided by the minification filter alone; the magnification
    // filter plays no part.
    value = LV::Render::copy_image(static_cast<DXImage*>(contents), space, mipmaps);
    // Remembered so that a later change to a mipmapping filter knows the
    // image must be prepared again.
    lv_state::set(s, lv_state::kMipmapped, mipmaps);
  } else {
    value = LV_copyRenderValue(contents);
  }
  // Contents that could not be converted leave the copy without contents rather than failing the
  // whole copy.
  if (value) copy->set_contents(value.get());
}

void copy_transform(const LVTransform3D& m, void (Layer::*setter)(Vector*), Layer* copy) {
  double values[16];
  // The memcpy reads the matrix as sixteen doubles in declaration order. A field added to the
  // struct would stop the build here instead of sending shifted values.
  static_assert(sizeof(values) == sizeof(LVTransform3D), "sixteen doubles");
  std::memcpy(values, &m, sizeof(values));
  Ref<Vector> vector = Vector::new_vector(16, values);
  if (vector) (copy->*setter)(vector.get());
}

void copy_rect(DXRect rect, void (Layer::*setter)(Vector*), Layer* copy) {
  Ref<Vector> vector = Vector::new_rect(rect);
  if (vector) (copy->*setter)(vector.get());
}

// A filter array as a render array of the elements that are render
// filters (none for null or a value that is not an array).
void copy_filters(MRObject* filters, void (Layer::*setter)(LV::Render::Array*), Layer* copy) {
  if (!filters || !filters->isKindOfClass(MRArray::classRecord())) return;
  Ref<LV::Render::Array> array = LVCopyRenderArray(static_cast<MRArray*>(filters), LV::Render::kTypeFilter);
  if (array) (copy->*setter)(array.get());
}

// The code of an image filter named by the value (the default for a value
// that is not a string: set by key, it can be any object).
uint8_t image_filter_code(const MRObject* filter) {
  const bool is_string = filter && filter->isKindOfClass(MRString::classRecord());
  // The cast is valid only after the class check; null and non-string values both go in as
  // nullptr.
  return Layer::image_filter_from_string(is_string ? static_cast<BQStringRef>(filter) : nullptr);
}

void copy_appearance(LVLayer* layer, _LVLayerState* s, Layer* copy, DXColorSpace* space) {
  copy->set_contents_gravity(uint8_t(lv_state::gravity(s)));
  copy->set_magnification_filter(image_filter_code(layer->magnificationFilter()));
  copy->set_minification_filter(image_filter_code(layer->minificationFilter()));
  const float bias = layer->minificationFilterBias();
  if (differs(bias, 0.0f)) copy->set_lod_bias(bias);
  if (MRObject* name = layer->name()) {
    if (name->isKindOfClass(MRString::classRecord())) copy->set_name(static_cast<BQStringRef>(name));
  }

  // Starting from 0 and null means that a conversion which writes nothing sets neither a colour
  // nor a pattern.
  uint32_t packed = 0;
  Ref<Object> pattern;
  LV::Render::convert_dxcolor(layer->backgroundColor(), space, &packed, &pattern);
  if (pattern) {
    copy->set_background_pattern(pattern.get());
  } else if (packed != 0) {
    copy->set_background_color(packed);
  }

  const uint32_t edges = lv_state::edgeAntialiasingMask(s);
  // A mask of 15, the low four bits all set, is not sent; 7, for example, is.
  if (edges != 15) copy->set_edge_antialiasing_mask(uint8_t(edges));
  const double corner = layer->cornerRadius();
  if (differs(corner, 0.0)) copy->set_corner_radius(corner);
  const double border = layer->borderWidth();
  // A NaN or negative width fails this comparison too, so differs is not needed.
  if (border > 0) copy->set_border_width(border);

  // Both variables are reused, and a pattern left from the background could otherwise be taken for
  // the border's.
  packed = 0;
  pattern = nullptr;
  LV::Render::convert_dxcolor(layer->borderColor(), space, &packed, &pattern);
  if (pattern) {
    copy->set_border_pattern(pattern.get());
  } else if (packed != 255) {
    // The value skipped here is 255, not 0 as for the background, so a packed border colour of 0
    // is sent.
    copy->set_border_color(packed);
  }
  if (!layer->isDoubleSided()) copy->set_double_sided(false);
}

void copy_shadow(LVLayer* layer, Layer* copy, DXColorSpace* space) {
  const float opacity = layer->shadowOpacity();
  if (differs(opacity, 0.0f)) copy->set_shadow_opacity(opacity);
  uint32_t packed = 0;
  // No pattern is asked for: a shadow carries only the packed colour.
  LV::Render::convert_dxcolor(layer->shadowColor(), space, &packed, nullptr);
  if (packed != 255) copy->set_shadow_color(packed);
  const DXSize offset = layer->shadowOffset();
  // One differing component sends the whole offset: {0, -3} sends nothing, while {2, -3} sends
  // both numbers.
  if (differs(offset.width, 0.0) || differs(offset.height, -3.0)) copy->set_shadow_offset(offset);
  const double radius = layer->shadowRadius();
  if (differs(radius, 3.0)) copy->set_shadow_radius(radius);
}

}  // namespace

bool LVLayerMinificationFilterNeedsMipmaps(const MRObject* filter) {
  const uint8_t code = image_filter_code(filter);
  return code == LV::Render::kImageFilterTrilinear || code == LV::Render::kImageFilterLanczos;
}

Ref<Layer> LVLayerCopyRenderLayer(LVLayer* layer, LV::Transaction* t, uint32_t* flags) {
  // Cleared first, so that the caller reads 0 if the allocation below fails.
  if (flags) *flags = 0;
  Ref<Layer> copy = Layer::new_layer();
  if (!copy) return nullptr;
  // The mask and the sublayers travel as client layer ids, which the
  // render context resolves.
  copy->change_flags(Layer::kFlagById, 0);

  // The caller holds the lock already; this only nests it, so that the
  // state read here cannot change underneath.
  LV::TransactionLock lock(t);
  _LVLayerState* s = LVLayerGetState(layer);
  const uint32_t m = s->change_mask;
  uint16_t local = 0;

  if (m & kLVChangeSublayers) copy_sublayer_ids(layer, copy.get());
  if (m & kLVChangeMask) {
    // When the mask was removed no id is set; the group bit in the out flags still reports the
    // change.
    if (LVLayer* mask = layer->mask()) copy->set_mask_id(reinterpret_cast<uint64_t>(mask));
  }

  DXColorSpace* space = LV::render_value_colorspace();
  if (m & kLVChangeContents) copy_contents(layer, s, copy.get(), space);

  // Hidden, opacity and z position travel in this group, so a change to one of them reaches the
  // copy only when the position bit is set.
  if (m & kLVChangePosition) {
    if (lv_state::get(s, lv_state::kHidden)) local |= kLocalHidden;
    copy->set_position(s->position);
    if (lv_state::get(s, lv_state::kNotDefaultOpacity)) copy->set_opacity(layer->opacity());
    if (lv_state::get(s, lv_state::kNotDefaultZPosition)) {
      const double z = layer->zPosition();
      // The state bit may stay set after the value has returned to 0, so the value itself is
      // tested as well.
      if (differs(z, 0.0)) copy->set_z_position(z);
    }
  }

  // Clipping, flipping, the anchor point and sublayer sorting share the bounds bit in the same
  // way.
  if (m & kLVChangeBounds) {
    if (lv_state::get(s, lv_state::kMasksToBounds)) local |= kLocalMasksToBounds;
    if (lv_state::get(s, lv_state::kGeometryFlipped)) local |= kLocalGeometryFlipped;
    if (lv_state::get(s, lv_state::kBoundsOriginNotZero)) {
      copy->set_bounds(s->bounds);
    } else {
      // With the origin bit clear the stored origin is ignored: a 100 by 50 layer sends {{0, 0},
      // {100, 50}}.
      copy->set_bounds({{0, 0}, s->bounds.size});
    }
    if (lv_state::get(s, lv_state::kNotDefaultAnchorPoint)) copy->set_anchor_point(layer->anchorPoint());
    if (lv_state::get(s, lv_state::kNotDefaultAnchorPointZ)) copy->set_anchor_point_z(layer->anchorPointZ());
    if (!lv_state::get(s, lv_state::kSortsSublayers)) copy->set_sorts_sublayers(false);
  }

  // A group whose bit is set while its value never left the default keeps
  // the render layer's default.
  if ((m & kLVChangeTransform) && lv_state::get(s, lv_state::kNotDefaultTransform))
    copy_transform(layer->transform(), &Layer::set_transform, copy.get());
  if ((m & kLVChangeSublayerTransform) && lv_state::get(s, lv_state::kNotDefaultSublayerTransform))
    copy_transform(layer->sublayerTransform(), &Layer::set_sublayer_transform, copy.get());
  if ((m & kLVChangeContentsTransform) && lv_state::get(s, lv_state::kNotDefaultContentsTransform)) {
    const DXAffineTransform a = layer->contentsTransform();
    // The order of the six numbers is the vector's layout, so whatever reads it has to use the
    // same order.
    const double values[6] = {a.a, a.b, a.c, a.d, a.tx, a.ty};
    if (Ref<Vector> vector = Vector::new_vector(6, values)) copy->set_contents_transform(vector.get());
  }
  if ((m & kLVChangeContentsRect) && lv_state::get(s, lv_state::kNotDefaultContentsRect))
    copy_rect(layer->contentsRect(), &Layer::set_contents_rect, copy.get());
  if ((m & kLVChangeContentsCenter) && lv_state::get(s, lv_state::kNotDefaultContentsCenter))
    copy_rect(layer->contentsCenter(), &Layer::set_contents_center, copy.get());

  if (m & kLVChangeTiming) copy->set_timing(LVLayerGetRenderTiming(layer, t, false).get());

  if (m & kLVChangeFilters) copy_filters(layer->filters(), &Layer::set_filters, copy.get());
  if (m & kLVChangeBackgroundFilters) copy_filters(layer->backgroundFilters(), &Layer::set_background_filters, copy.get());
  if (m & kLVChangeCompositingFilter) {
    Ref<Object> value = LV_copyRenderValue(layer->compositingFilter());
    // The conversion may yield any kind of render object; the type test is what makes the cast
    // below valid, and other kinds are dropped.
    if (value && value->type() == LV::Render::kTypeFilter)
      copy->set_compositing_filter(static_cast<LV::Render::Filter*>(value.get()));
  }

  if (m & kLVChangeAppearance) copy_appearance(layer, s, copy.get(), space);
  if (m & kLVChangeShadow) copy_shadow(layer, copy.get(), space);

  // Layer kinds add their own record for the kind group; the plain layer
  // has none.

  if (LVLayerGetFlags(layer) & kLVLayerFlagTransformOnly) local |= kLocalPreservesDepth;
  // The transform-only flag is read whatever the change mask holds, so this can run with an empty
  // mask. That is why the shared unchanged copy needs two forms.
  if (local) copy->change_flags(Layer::kFlagById | local, 0);

  if (flags) {
    *flags = m & kLVChangeAll;
    // A visible layer with only its position changed gives kLVChangePosition |
    // kLVRenderCopyVisible.
    if (lv_state::get(s, lv_state::kVisible)) *flags |= kLVRenderCopyVisible;
  }
  return copy;
}

namespace {

Layer* copyRenderLayerImp(MRObject* self, MRSelector, LV::Transaction* t, uint32_t* flags) {
  // The runtime method returns a plain pointer, so leak passes the one reference on to the caller,
  // who must release it.
  return LVLayerCopyRenderLayer(static_cast<LVLayer*>(self), t, flags).leak();
}

// The copy of a layer without changes: LVLayerCopyRenderLayer's with an
// empty change mask, made once (and kept for the life of the process).
Layer* makeUnchangedCopy(uint16_t local) {
  Ref<Layer> copy = Layer::new_layer();
  if (!copy) return nullptr;
  // These flags must match what LVLayerCopyRenderLayer sets for an empty mask, or the shared
  // record would differ from a fresh copy.
  copy->change_flags(Layer::kFlagById | local, 0);
  return copy.leak();
}

}  // namespace

// The returned layer is borrowed, unlike the result of LVLayerCopyRenderLayer: the caller must
// neither release nor change it. Here flags must not be null.
Layer* LVLayerSharedUnchangedRenderCopy(LVLayer* layer, uint32_t* flags) {
  _LVLayerState* s = LVLayerGetState(layer);
  if (s->change_mask != 0) return nullptr;
  const MRMethodDescription* method = layer->isa()->lookupMethod(MR_SELECTOR("_copyRenderLayer:flags:"));
  // The lookup starts at the layer's own class, so an override gives another address and the
  // caller has to make a real copy.
  if (!method || method->imp != reinterpret_cast<MRIMP>(&copyRenderLayerImp)) return nullptr;
  // Each static is initialised once, even with several threads. If that one allocation fails, the
  // null stays and later calls for this form return null.
  static Layer* const plain = makeUnchangedCopy(0);
  static Layer* const depth = makeUnchangedCopy(kLocalPreservesDepth);
  Layer* copy = (LVLayerGetFlags(layer) & kLVLayerFlagTransformOnly) ? depth : plain;
  if (!copy) return nullptr;
  *flags = lv_state::get(s, lv_state::kVisible) ? kLVRenderCopyVisible : 0;
  return copy;
}

void LVLayerAddRenderCopyMethods(MRClass* cls) {
  // This must register the very function whose address LVLayerSharedUnchangedRenderCopy compares;
  // a wrapper around it would make that function return null for plain layers.
  cls->addMethod(MR_SELECTOR("_copyRenderLayer:flags:"), &copyRenderLayerImp);
}
