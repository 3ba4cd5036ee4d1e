// Layers of the layer C API: the record, its type, and every property
// accessor. Setters store the value and mark the change group; only the
// flush copies anything.

#include <atomic>
#include <cmath>
#include <mutex>

#include "layer/c_api/bq_layer_internal.h"
#include "layer/c_api/bq_records.h"
#include "layer/c_api/bq_values.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "render/animation/timing.h"
#include "render/layers/layer.h"

using LV::BQ::get_attr;
using LV::BQ::set_attr;

namespace {

// The runtime hands over raw instance storage, so the record is constructed in place here. The
// matching destructor call is written out in layerFinalize.
void layerInit(BQTypeRef object) { new (BQRuntimeGetInstanceData(object)) LVBQLayerRecord(); }

// Runs once the last reference is gone. What the record owns through plain pointers (attribute
// list, cached timing, pending animations) is given back by hand. The explicit destructor comes
// last, because it ends the fields that the steps above still read.
void layerFinalize(BQTypeRef object) {
  auto* r = static_cast<LVBQLayerRecord*>(BQRuntimeGetInstanceData(object));
  // Children and the mask point back at this layer through their superlayer field, so they are
  // detached while the record is still whole.
  LVBQLayerFinalizeTree(r);
  LVAttrListFree(r->attributes);
  if (r->timing) r->timing->unref();
  if (r->pending) BQRelease(r->pending);
  r->~LVBQLayerRecord();
}

const BQRuntimeClass kLayerClass = {0, "LVBQLayer", layerInit, layerFinalize, nullptr, nullptr, nullptr};

// Gives null for null and for objects of other types, so one null test in each accessor covers
// both cases.
LVBQLayerRecord* rec(LVBQLayerRef layer) { return LVBQLayerGetRecord(layer); }

void mark(LVBQLayerRef layer, uint32_t bits) { LVBQLayerSetNeedsCommit(layer, bits); }

// Null is not a colour here. Setters that accept null to clear a value test for it before calling
// this.
bool is_color(BQTypeRef value) { return value && LVBQObject(value)->isKindOfClass(DXColor::classRecord()); }

// Every element must be non-null and have exactly the given type id. One stranger makes the whole
// array fail, while an empty array passes.
bool is_array_of(BQTypeRef value, BQTypeID type) {
  if (!LV::BQ::is_array(value)) return false;
  const BQIndex n = BQArrayGetCount(static_cast<BQArrayRef>(value));
  for (BQIndex i = 0; i < n; ++i) {
    BQTypeRef e = BQArrayGetValueAtIndex(static_cast<BQArrayRef>(value), i);
    if (!e || BQGetTypeID(e) != type) return false;
  }
  return true;
}

// Built on first use and deliberately never released, so the getters that fall back to it can hand
// out a plain pointer that stays valid for the life of the process.
DXColor* black_color() {
  static DXColor* black = [] {
    const double components[4] = {0, 0, 0, 1};
    return DXColorCreate(LV::BQ::display_space(), components).leak();
  }();
  return black;
}

}  // namespace

// The id is kept in a static atomic, so repeated calls reuse one registration of kLayerClass
// instead of making a new type each time.
BQTypeID LVBQLayerGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kLayerClass, &id);
}

bool LVBQIsLayer(BQTypeRef object) { return object && BQGetTypeID(object) == LVBQLayerGetTypeID(); }

// The type is checked before the instance data is touched. Casting the data of another object to a
// layer record would read unrelated memory.
LVBQLayerRecord* LVBQLayerGetRecord(LVBQLayerRef layer) {
  if (!LVBQIsLayer(layer)) return nullptr;
  return static_cast<LVBQLayerRecord*>(BQRuntimeGetInstanceData(layer));
}

// The kind is only compared with the transform-layer constant and is not stored. Any kind that
// does not match gives a plain layer. The caller owns the returned reference.
LVBQLayerRef LVBQLayerCreate(BQStringRef kind) {
  BQTypeRef object = BQRuntimeCreateInstance(LVBQLayerGetTypeID(), sizeof(LVBQLayerRecord));
  if (!object) return nullptr;
  auto* r = static_cast<LVBQLayerRecord*>(BQRuntimeGetInstanceData(object));
  r->transform_layer = LV::BQ::equals_constant(kind, kLVBQConstantTransformLayer);
  return static_cast<LVBQLayerRef>(const_cast<void*>(object));
}

// The name is rebuilt from the transform_layer flag, so it is one of two constants whatever string
// was passed to LVBQLayerCreate.
BQStringRef LVBQLayerGetClass(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return nullptr;
  return LVBQGetConstant(r->transform_layer ? kLVBQConstantTransformLayer : kLVBQConstantLayer);
}

// Turned on at the end of LVBQLayerCommit and off when LVBQLayerSetContext attaches the layer to a
// context. Detaching leaves it as it was.
bool LVBQLayerHasBeenCommitted(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r && r->committed;
}

LVBQContextRef LVBQLayerGetContext(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->context : nullptr;
}

void* LVBQLayerGetUserData(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->user_data : nullptr;
}

// The pointer is stored as it is: layerFinalize does not free what it points to, so its lifetime
// is the caller's business. No change group is marked, since the flush does not send it.
void LVBQLayerSetUserData(LVBQLayerRef layer, void* data) {
  if (LVBQLayerRecord* r = rec(layer)) r->user_data = data;
}

// Storing a callback does not ask for a redraw. It is first used when LVBQLayerDisplay updates the
// backing store, so a layer that should draw must also be marked with LVBQLayerSetNeedsDisplay.
void LVBQLayerSetDisplayCallback(LVBQLayerRef layer, LVBQLayerDisplayCallback callback) {
  if (LVBQLayerRecord* r = rec(layer)) r->display = callback;
}

// The callback runs from LVBQLayerLayoutSublayers. Setting it does not mark the layer as needing
// layout.
void LVBQLayerSetLayoutCallback(LVBQLayerRef layer, LVBQLayerLayoutCallback callback) {
  if (LVBQLayerRecord* r = rec(layer)) r->layout = callback;
}

// ---- Record-field properties -------------------------------------------------

DXRect LVBQLayerGetBounds(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->bounds : DXRect{{0, 0}, {0, 0}};
}

void LVBQLayerSetBounds(LVBQLayerRef layer, DXRect bounds) {
  LVBQLayerRecord* r = rec(layer);
  // An unchanged rectangle returns before the mark, so setting the same bounds again causes no
  // commit.
  if (!r || DXRectEqualToRect(r->bounds, bounds)) return;
  r->bounds = bounds;
  // Only the commit mark is set. A resize neither redraws the contents nor runs layout; a caller
  // that wants these marks the layer for display or layout as well.
  mark(layer, kLVBQChangeBounds);
}

DXPoint LVBQLayerGetPosition(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->position : DXPoint{0, 0};
}

void LVBQLayerSetPosition(LVBQLayerRef layer, DXPoint position) {
  LVBQLayerRecord* r = rec(layer);
  // The comparison is exact on both coordinates, so even the smallest move is stored and
  // committed.
  if (!r || (r->position.x == position.x && r->position.y == position.y)) return;
  r->position = position;
  mark(layer, kLVBQChangePosition);
}

// Generates a getter and setter for a value held directly in the record. An object that is not a
// layer reads as the fallback. Setting an equal value does nothing, and a Bit of 0 stores the
// value without asking for a commit.
#define FIELD(Get, Set, Type, Field, Fallback, Bit)          \
  Type LVBQLayer##Get(LVBQLayerRef layer) {                 \
    LVBQLayerRecord* r = rec(layer);                        \
    return r ? Type(r->Field) : Type(Fallback);             \
  }                                                         \
  void LVBQLayer##Set(LVBQLayerRef layer, Type value) {     \
    LVBQLayerRecord* r = rec(layer);                        \
    if (!r || r->Field == value) return;                    \
    r->Field = value;                                       \
    if (uint32_t(Bit) != 0) mark(layer, Bit);               \
  }
// The change group follows how LVBQLayerCopyRenderValue writes the values, not what they mean.
// Opacity and hidden travel with the position, so setting opacity to 0.5 also resends the
// position. Opaque and clears-context carry no bit because they only choose the drawing flags of
// the next LVBQLayerDisplay.
FIELD(GetZPosition, SetZPosition, double, z_position, 0.0, kLVBQChangePosition)
FIELD(GetOpacity, SetOpacity, float, opacity, 1.0f, kLVBQChangePosition)
FIELD(IsHidden, SetHidden, bool, hidden, false, kLVBQChangePosition)
FIELD(IsGeometryFlipped, SetGeometryFlipped, bool, geometry_flipped, false, kLVBQChangeBounds)
FIELD(GetSortsSublayers, SetSortsSublayers, bool, sorts_sublayers, true, kLVBQChangeBounds)
FIELD(GetMasksToBounds, SetMasksToBounds, bool, masks_to_bounds, false, kLVBQChangeBounds)
FIELD(IsDoubleSided, SetDoubleSided, bool, double_sided, true, kLVBQChangeAppearance)
FIELD(IsOpaque, SetOpaque, bool, opaque, false, 0)
FIELD(GetClearsContext, SetClearsContext, bool, clears_context, true, 0)
#undef FIELD

uint32_t LVBQLayerGetEdgeAntialiasingMask(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->edges : 15;
}

void LVBQLayerSetEdgeAntialiasingMask(LVBQLayerRef layer, uint32_t value) {
  LVBQLayerRecord* r = rec(layer);
  // The value is cut to its four low bits before the comparison. Passing 31 gives 15, which equals
  // a stored 15, so nothing is marked.
  if (!r || r->edges == (value & 15)) return;
  r->edges = uint8_t(value & 15);
  mark(layer, kLVBQChangeAppearance);
}

BQStringRef LVBQLayerGetContentsGravity(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return LV::Render::Layer::string_from_gravity(r ? r->gravity : 9);
}

void LVBQLayerSetContentsGravity(LVBQLayerRef layer, BQStringRef gravity) {
  LVBQLayerRecord* r = rec(layer);
  // Null is let through to the conversion below, while a non-null object that is not a string is
  // refused.
  if (!r || (gravity && !LV::BQ::is_string(gravity))) return;
  const uint8_t code = LV::Render::Layer::gravity_from_string(gravity);
  // The record keeps a small code rather than the string, so two strings that convert to the same
  // code count as no change.
  if (r->gravity == code) return;
  r->gravity = code;
  mark(layer, kLVBQChangeAppearance);
}

DXColorRef LVBQLayerGetBackgroundColor(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? static_cast<DXColor*>(r->background_color.get()) : nullptr;
}

void LVBQLayerSetBackgroundColor(LVBQLayerRef layer, DXColorRef color) {
  LVBQLayerRecord* r = rec(layer);
  // Equality is by pointer: a different colour object with the same components is still stored and
  // marked.
  if (!r || (color && !is_color(color)) || r->background_color.get() == color) return;
  r->background_color = Ref<MRObject>(color);
  mark(layer, kLVBQChangeAppearance);
}

BQTypeRef LVBQLayerGetContents(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r ? r->contents.get() : nullptr;
}

// Accepts any kind of object; LVBQLayerCopyRenderValue decides later how to convert it.
void LVBQLayerSetContents(LVBQLayerRef layer, BQTypeRef contents) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // Cleared before the equality test, so giving a layer contents cancels a waiting display even
  // when the object is the one already there. LVBQLayerDisplay relies on this when it installs a
  // new store or drops the contents.
  r->needs_display = false;
  // Only the pointer is compared, so changes made inside the same object are not noticed here. A
  // caller that redraws in place must mark the contents group itself, as LVBQLayerDisplay does.
  if (r->contents.get() == contents) return;
  r->contents = Ref<MRObject>(LVBQObject(contents));
  mark(layer, kLVBQChangeContents);
}

// ---- Attribute properties ------------------------------------------------------

#define ATTR_SCALAR(Name, Type, Atom, Code, Default, Bit, Extra)                      \
  Type LVBQLayerGet##Name(LVBQLayerRef layer) {                                     \
    LVBQLayerRecord* r = rec(layer);                                                \
    return r ? get_attr<Type>(r->attributes, Atom, Code, Default) : Type(Default);  \
  }                                                                                 \
  void LVBQLayerSet##Name(LVBQLayerRef layer, Type value) {                         \
    LVBQLayerRecord* r = rec(layer);                                                \
    if (!r) return;                                                                 \
    set_attr<Type>(r->attributes, Atom, Code, value);                               \
    Extra;                                                                          \
    mark(layer, Bit);                                                               \
  }
// Passed as the extra step of each timing setter, so the cached render timing is dropped after the
// new attribute is stored and before the layer is marked.
#define TIMING LVBQLayerInvalidateTiming(layer)
// These setters do not compare with the old value, so each call marks its group. The has_ flags
// are switched on by a setter and not switched off again: after setting an identity transform,
// has_transform is still true and the matrix path is taken. Setting only the z anchor also turns
// on has_anchor_point, and x and y then read their default of 0.5. The shadow defaults must agree
// with the values that LVBQLayerCopyRenderValue leaves out.
ATTR_SCALAR(ShadowOffset, DXSize, "shadowOffset", kLVValueSize, (DXSize{0, -3}), kLVBQChangeShadow, )
ATTR_SCALAR(ShadowOpacity, float, "shadowOpacity", kLVValueFloat, 0.0f, kLVBQChangeShadow, )
ATTR_SCALAR(ShadowRadius, double, "shadowRadius", kLVValueDouble, 3.0, kLVBQChangeShadow, )
ATTR_SCALAR(BorderWidth, double, "borderWidth", kLVValueDouble, 0.0, kLVBQChangeAppearance, )
ATTR_SCALAR(CornerRadius, double, "cornerRadius", kLVValueDouble, 0.0, kLVBQChangeAppearance, )
ATTR_SCALAR(MinificationFilterBias, float, "minificationFilterBias", kLVValueFloat, 0.0f, kLVBQChangeAppearance, )
ATTR_SCALAR(Transform, LVTransform3D, "transform", kLVValueTransform, LVTransform3DIdentity, kLVBQChangeTransform,
            r->has_transform = true)
ATTR_SCALAR(SublayerTransform, LVTransform3D, "sublayerTransform", kLVValueTransform, LVTransform3DIdentity,
            kLVBQChangeSublayerTransform, r->has_sublayer_transform = true)
ATTR_SCALAR(ContentsTransform, DXAffineTransform, "contentsTransform", kLVValueAffineTransform,
            (DXAffineTransform{1, 0, 0, 1, 0, 0}), kLVBQChangeContentsTransform, r->has_contents_transform = true)
ATTR_SCALAR(ContentsRect, DXRect, "contentsRect", kLVValueRect, (DXRect{{0, 0}, {1, 1}}), kLVBQChangeContentsRect,
            r->has_contents_rect = true)
ATTR_SCALAR(ContentsCenter, DXRect, "contentsCenter", kLVValueRect, (DXRect{{0, 0}, {1, 1}}),
            kLVBQChangeContentsCenter, r->has_contents_center = true)
ATTR_SCALAR(AnchorPoint, DXPoint, "anchorPoint", kLVValuePoint, (DXPoint{0.5, 0.5}), kLVBQChangeBounds,
            r->has_anchor_point = true)
ATTR_SCALAR(AnchorPointZ, double, "anchorPointZ", kLVValueDouble, 0.0, kLVBQChangeBounds, r->has_anchor_point = true)
ATTR_SCALAR(BeginTime, double, "beginTime", kLVValueDouble, 0.0, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(Duration, double, "duration", kLVValueDouble, INFINITY, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(Speed, float, "speed", kLVValueFloat, 1.0f, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(TimeOffset, double, "timeOffset", kLVValueDouble, 0.0, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(RepeatCount, float, "repeatCount", kLVValueFloat, 0.0f, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(RepeatDuration, double, "repeatDuration", kLVValueDouble, 0.0, kLVBQChangeTiming, TIMING)
ATTR_SCALAR(Autoreverses, bool, "autoreverses", kLVValueBool, false, kLVBQChangeTiming, TIMING)
#undef ATTR_SCALAR

// Object attributes: a value of the wrong kind is refused (nothing stored,
// nothing marked); null clears.
#define ATTR_OBJECT(Name, Type, Atom, Code, Fallback, Bit, Check, Extra)                          \
  Type LVBQLayerGet##Name(LVBQLayerRef layer) {                                                  \
    LVBQLayerRecord* r = rec(layer);                                                             \
    MRObject* fallback = (Fallback);                                                             \
    return r ? (Type)(get_attr<MRObject*>(r->attributes, Atom, kLVValueRetainedPointer, fallback)) \
             : (Type)fallback;                                                                   \
  }                                                                                              \
  void LVBQLayerSet##Name(LVBQLayerRef layer, Type value) {                                      \
    LVBQLayerRecord* r = rec(layer);                                                             \
    if (!r || (value && !(Check))) return;                                                       \
    set_attr<MRObject*>(r->attributes, Atom, Code, LVBQObject(value));                           \
    Extra;                                                                                       \
    mark(layer, Bit);                                                                            \
  }
#define STRING LV::BQ::is_string(value)
ATTR_OBJECT(Name, BQStringRef, "name", kLVValueCopiedPointer, nullptr, kLVBQChangeAppearance, STRING, )
ATTR_OBJECT(ShadowColor, DXColorRef, "shadowColor", kLVValueRetainedPointer, black_color(), kLVBQChangeShadow,
            is_color(value), )
ATTR_OBJECT(BorderColor, DXColorRef, "borderColor", kLVValueRetainedPointer, black_color(), kLVBQChangeAppearance,
            is_color(value), )
ATTR_OBJECT(MagnificationFilter, BQStringRef, "magnificationFilter", kLVValueCopiedPointer,
            LVBQObject(kLVBQFilterLinear), kLVBQChangeAppearance, STRING, )
ATTR_OBJECT(MinificationFilter, BQStringRef, "minificationFilter", kLVValueCopiedPointer,
            LVBQObject(kLVBQFilterLinear), kLVBQChangeAppearance, STRING, )
ATTR_OBJECT(Filters, BQArrayRef, "filters", kLVValueCopiedPointer, nullptr, kLVBQChangeFilters,
            is_array_of(value, LVBQFilterGetTypeID()), )
ATTR_OBJECT(BackgroundFilters, BQArrayRef, "backgroundFilters", kLVValueCopiedPointer, nullptr,
            kLVBQChangeBackgroundFilters, is_array_of(value, LVBQFilterGetTypeID()), )
ATTR_OBJECT(CompositingFilter, LVBQFilterRef, "compositingFilter", kLVValueRetainedPointer, nullptr,
            kLVBQChangeCompositingFilter, BQGetTypeID(value) == LVBQFilterGetTypeID(), )
ATTR_OBJECT(FillMode, BQStringRef, "fillMode", kLVValueCopiedPointer, nullptr, kLVBQChangeTiming, STRING, TIMING)
#undef ATTR_OBJECT
#undef STRING
#undef TIMING

void LVBQLayerInvalidateTiming(LVBQLayerRef layer) {
  // The cached timing is a snapshot of the attributes, so any change to a timing attribute must
  // come through here or later time conversions would use the old values.
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  if (r->timing) r->timing->unref();
  r->timing = nullptr;
  // Stays on from the first timing setter. Layers without it are skipped by LVBQLayerConvertTime
  // and send no timing when copied.
  r->has_timing = true;
}

LV::Render::Timing* LVBQLayerGetRenderTiming(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return nullptr;
  // The reference is leaked into the record, which now owns it until LVBQLayerInvalidateTiming or
  // layerFinalize drops it. Callers borrow the pointer and must not keep it past the next timing
  // change: after a new speed is set, the next call here builds another object.
  if (!r->timing) r->timing = LVBQTimingCopyRenderValue(r->attributes).leak();
  return r->timing;
}

bool LVBQLayerMinificationFilterNeedsMipmaps(LVBQLayerRef layer) {
  // An unset filter reads as the linear fallback. The answer steers both the flags of a backing
  // store in LVBQLayerDisplay and the conversion of an image in LVBQLayerCopyRenderValue, so the
  // two agree.
  const uint8_t code = LV::Render::Layer::image_filter_from_string(LVBQLayerGetMinificationFilter(layer));
  return code == LV::Render::kImageFilterTrilinear || code == LV::Render::kImageFilterLanczos;
}
