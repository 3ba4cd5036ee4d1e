// The properties the C-object reader sets on layers, animations and
// filters: each key's declared type and the layer C API setter it goes to.
#include <memory>
#include <string>
#include <vector>

#include "helvin/LVBQ.h"
#include "markup/bq_reader.h"
#include "platform/boquel/bridge.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/number.h"

namespace LVML {

namespace {

template <class T>
T ref_as(BQTypeRef value) {
  return static_cast<T>(const_cast<void*>(value));
}

bool is_kind(BQTypeRef value, BQTypeID id) { return value && BQGetTypeID(value) == id; }

LVBQVectorRef vector_of(BQTypeRef value) {
  return is_kind(value, LVBQVectorGetTypeID()) ? ref_as<LVBQVectorRef>(value) : nullptr;
}

DXPoint point_of(BQTypeRef value) {
  double v[2];
  LVBQVectorCopyValues(vector_of(value), 2, v);
  return {v[0], v[1]};
}

LVTransform3D transform_of(BQTypeRef value) {
  double v[16];
  LVBQVectorCopyValues(vector_of(value), 16, v);
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]};
}

struct Property {
  const char* key;
  LVBQTypeId type;  // kLVBQTypeCount: none declared
  // Null: the key is read but has no setter (a warning says so).
  void (*set)(BQTypeRef object, BQTypeRef value);
};

constexpr LVBQTypeId kNone = kLVBQTypeCount;

LVBQLayerRef layer(BQTypeRef object) { return ref_as<LVBQLayerRef>(object); }
LVBQAnimationRef animation(BQTypeRef object) { return ref_as<LVBQAnimationRef>(object); }

#define LAYER_SET(Setter, expression) \
  [](BQTypeRef object, BQTypeRef value) { LVBQLayer##Setter(layer(object), expression); }

const Property kLayerProperties[] = {
    {"anchorPoint", kTypePoint, LAYER_SET(SetAnchorPoint, point_of(value))},
    {"anchorPointZ", kTypeReal, nullptr},
    {"animations", kTypeDictionary,
     [](BQTypeRef object, BQTypeRef value) {
       if (!is_kind(value, BQDictionaryGetTypeID())) return;
       auto* dictionary = ref_as<BQDictionaryRef>(value);
       const BQIndex n = BQDictionaryGetCount(dictionary);
       std::unique_ptr<const void*[]> keys(new const void*[size_t(n)]), values(new const void*[size_t(n)]);
       BQDictionaryGetKeysAndValues(dictionary, keys.get(), values.get());
       for (BQIndex i = 0; i < n; ++i) {
         if (!is_kind(values[size_t(i)], LVBQAnimationGetTypeID()) || !is_kind(keys[size_t(i)], BQStringGetTypeID()))
           continue;
         LVBQLayerAddAnimation(layer(object), ref_as<BQStringRef>(keys[size_t(i)]),
                               ref_as<LVBQAnimationRef>(values[size_t(i)]));
       }
     }},
    {"autoreverses", kTypeBool, LAYER_SET(SetAutoreverses, int_value(value) != 0)},
    {"backgroundColor", kTypeColor, LAYER_SET(SetBackgroundColor, bq::as<DXColor>(value))},
    {"backgroundFilters", kTypeArray, LAYER_SET(SetBackgroundFilters, ref_as<BQArrayRef>(value))},
    {"beginTime", kTypeReal, LAYER_SET(SetBeginTime, double_value(value))},
    {"borderColor", kTypeColor, LAYER_SET(SetBorderColor, bq::as<DXColor>(value))},
    {"borderWidth", kTypeReal, LAYER_SET(SetBorderWidth, double_value(value))},
    {"bounds", kTypeRect, LAYER_SET(SetBounds, LVBQVectorGetRect(vector_of(value)))},
    {"compositingFilter", kTypeFilter,
     [](BQTypeRef object, BQTypeRef value) {
       if (is_kind(value, LVBQFilterGetTypeID())) LVBQLayerSetCompositingFilter(layer(object), ref_as<LVBQFilterRef>(value));
     }},
    {"contents", kNone, LAYER_SET(SetContents, value)},
    {"contentsCenter", kTypeRect, LAYER_SET(SetContentsCenter, LVBQVectorGetRect(vector_of(value)))},
    {"contentsGravity", kTypeString, LAYER_SET(SetContentsGravity, ref_as<BQStringRef>(value))},
    {"contentsRect", kTypeRect, LAYER_SET(SetContentsRect, LVBQVectorGetRect(vector_of(value)))},
    {"contentsTransform", kNone,
     [](BQTypeRef object, BQTypeRef value) {
       double v[6];
       LVBQVectorCopyValues(vector_of(value), 6, v);
       LVBQLayerSetContentsTransform(layer(object), DXAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]});
     }},
    {"cornerRadius", kTypeReal, LAYER_SET(SetCornerRadius, double_value(value))},
    {"doubleSided", kTypeBool, LAYER_SET(SetDoubleSided, int_value(value) != 0)},
    {"duration", kTypeReal, LAYER_SET(SetDuration, double_value(value))},
    {"edgeAntialiasingMask", kTypeInteger, LAYER_SET(SetEdgeAntialiasingMask, uint32_t(int_value(value)))},
    {"fillMode", kTypeString, LAYER_SET(SetFillMode, ref_as<BQStringRef>(value))},
    {"filters", kTypeArray, LAYER_SET(SetFilters, ref_as<BQArrayRef>(value))},
    {"hidden", kTypeBool, LAYER_SET(SetHidden, int_value(value) != 0)},
    {"magnificationFilter", kTypeString, LAYER_SET(SetMagnificationFilter, ref_as<BQStringRef>(value))},
    {"mask", kTypeLayer, LAYER_SET(SetMask, ref_as<LVBQLayerRef>(value))},
    {"masksToBounds", kTypeBool, LAYER_SET(SetMasksToBounds, int_value(value) != 0)},
    {"minificationFilter", kTypeString, LAYER_SET(SetMinificationFilter, ref_as<BQStringRef>(value))},
    {"minificationFilterBias", kTypeReal, LAYER_SET(SetMinificationFilterBias, float_value(value))},
    {"name", kTypeString, LAYER_SET(SetName, ref_as<BQStringRef>(value))},
    {"opacity", kTypeReal, LAYER_SET(SetOpacity, float_value(value))},
    {"position", kTypePoint, LAYER_SET(SetPosition, point_of(value))},
    {"repeatCount", kTypeReal, LAYER_SET(SetRepeatCount, float_value(value))},
    {"repeatDuration", kTypeReal, LAYER_SET(SetRepeatDuration, double_value(value))},
    {"shadowColor", kTypeColor, LAYER_SET(SetShadowColor, bq::as<DXColor>(value))},
    {"shadowOffset", kTypeSize,
     [](BQTypeRef object, BQTypeRef value) {
       const DXPoint p = point_of(value);
       LVBQLayerSetShadowOffset(layer(object), DXSize{p.x, p.y});
     }},
    {"shadowOpacity", kTypeReal, LAYER_SET(SetShadowOpacity, float_value(value))},
    {"shadowRadius", kTypeReal, LAYER_SET(SetShadowRadius, double_value(value))},
    {"sortsSublayers", kTypeBool, LAYER_SET(SetSortsSublayers, int_value(value) != 0)},
    {"speed", kTypeReal, LAYER_SET(SetSpeed, float_value(value))},
    {"sublayerTransform", kTypeTransform3D, LAYER_SET(SetSublayerTransform, transform_of(value))},
    {"sublayers", kTypeArray, LAYER_SET(SetSublayers, ref_as<BQArrayRef>(value))},
    {"timeOffset", kTypeReal, LAYER_SET(SetTimeOffset, double_value(value))},
    {"transform", kTypeTransform3D, LAYER_SET(SetTransform, transform_of(value))},
    {"zPosition", kTypeReal, LAYER_SET(SetZPosition, double_value(value))},
};
#undef LAYER_SET

#define ANIMATION_SET(Setter, expression) \
  [](BQTypeRef object, BQTypeRef value) { LVBQAnimation##Setter(animation(object), expression); }

const Property kAnimationProperties[] = {
    {"additive", kTypeBool, ANIMATION_SET(SetAdditive, int_value(value) != 0)},
    {"animations", kTypeArray, ANIMATION_SET(SetAnimations, ref_as<BQArrayRef>(value))},
    {"autoreverses", kTypeBool, ANIMATION_SET(SetAutoreverses, int_value(value) != 0)},
    {"beginTime", kTypeReal, ANIMATION_SET(SetBeginTime, double_value(value))},
    {"byValue", kNone, ANIMATION_SET(SetByValue, value)},
    {"calculationMode", kTypeString, ANIMATION_SET(SetCalculationMode, ref_as<BQStringRef>(value))},
    {"cumulative", kTypeBool, ANIMATION_SET(SetCumulative, int_value(value) != 0)},
    {"duration", kTypeReal, ANIMATION_SET(SetDuration, double_value(value))},
    {"endAngle", kTypeReal, ANIMATION_SET(SetEndAngle, double_value(value))},
    {"endProgress", kTypeReal, ANIMATION_SET(SetEndProgress, float_value(value))},
    {"fillMode", kTypeString, ANIMATION_SET(SetFillMode, ref_as<BQStringRef>(value))},
    {"filter", kTypeFilter, ANIMATION_SET(SetFilter, ref_as<LVBQFilterRef>(value))},
    {"frameInterval", kTypeReal, ANIMATION_SET(SetFrameInterval, double(float_value(value)))},
    {"fromValue", kNone, ANIMATION_SET(SetFromValue, value)},
    {"keyPath", kTypeString, ANIMATION_SET(SetKeyPath, ref_as<BQStringRef>(value))},
    {"keyTimes", kTypeArray, ANIMATION_SET(SetKeyTimes, ref_as<BQArrayRef>(value))},
    {"path", kTypePath, ANIMATION_SET(SetPath, bq::as<DXPath>(value))},
    {"removedOnCompletion", kTypeBool, ANIMATION_SET(SetRemovedOnCompletion, int_value(value) != 0)},
    {"repeatCount", kTypeReal, ANIMATION_SET(SetRepeatCount, float_value(value))},
    {"repeatDuration", kTypeReal, ANIMATION_SET(SetRepeatDuration, double_value(value))},
    {"rotationMode", kTypeString, ANIMATION_SET(SetRotationMode, ref_as<BQStringRef>(value))},
    {"roundsToInteger", kTypeBool, ANIMATION_SET(SetRoundsToInteger, int_value(value) != 0)},
    {"speed", kTypeReal, ANIMATION_SET(SetSpeed, float_value(value))},
    {"startAngle", kTypeReal, ANIMATION_SET(SetStartAngle, double_value(value))},
    {"startProgress", kTypeReal, ANIMATION_SET(SetStartProgress, float_value(value))},
    {"subtype", kTypeString, ANIMATION_SET(SetSubtype, ref_as<BQStringRef>(value))},
    {"timeOffset", kTypeReal, ANIMATION_SET(SetTimeOffset, double_value(value))},
    {"timingFunction", kTypeTimingFunction, ANIMATION_SET(SetTimingFunction, ref_as<LVBQTimingFunctionRef>(value))},
    {"timingFunctions", kTypeArray, ANIMATION_SET(SetTimingFunctions, ref_as<BQArrayRef>(value))},
    {"toValue", kNone, ANIMATION_SET(SetToValue, value)},
    {"type", kTypeString, ANIMATION_SET(SetType, ref_as<BQStringRef>(value))},
    {"valueFunction", kTypeValueFunction, ANIMATION_SET(SetValueFunction, ref_as<LVBQValueFunctionRef>(value))},
    {"values", kTypeArray, ANIMATION_SET(SetValues, ref_as<BQArrayRef>(value))},
};
#undef ANIMATION_SET

const Property kFilterProperties[] = {
    {"inputBias", kTypeReal, nullptr},    {"inputDensity", kTypeReal, nullptr}, {"inputPosition", kTypeReal, nullptr},
    {"inputRadius", kTypeReal, nullptr},  {"inputScale", kTypeReal, nullptr},   {"inputClip", kTypeBool, nullptr},
    {"inputColor", kTypeColor, nullptr},  {"inputColor0", kTypeColor, nullptr}, {"inputColor1", kTypeColor, nullptr},
    {"inputPoint0", kTypePoint, nullptr}, {"inputPoint1", kTypePoint, nullptr},
};

// Properties by atom: a table indexed by the atom (the keys' atoms are
// small numbers, most of them built in).
using PropertyMap = std::vector<const Property*>;

template <size_t N>
PropertyMap make_map(const Property (&table)[N]) {
  PropertyMap map;
  for (const Property& p : table) {
    const LVAtom atom = LVInternAtomWithCString(p.key, true);
    if (atom >= map.size()) map.resize(size_t(atom) + 1, nullptr);
    map[atom] = &p;
  }
  return map;
}

const Property* find(const PropertyMap& map, LVAtom key) { return key < map.size() ? map[key] : nullptr; }

const PropertyMap& layer_map() {
  static const PropertyMap map = make_map(kLayerProperties);
  return map;
}
const PropertyMap& animation_map() {
  static const PropertyMap map = make_map(kAnimationProperties);
  return map;
}
const PropertyMap& filter_map() {
  static const PropertyMap map = make_map(kFilterProperties);
  return map;
}

Type* declared(const Property* p) { return p ? LVBQContext::builtin_type(p->type) : nullptr; }

}  // namespace

Type* layer_property_type(LVAtom key) { return declared(find(layer_map(), key)); }

void layer_set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) {
  const Property* p = find(layer_map(), key);
  if (!p || !p->set) {
    context->warning("Unknown layer property: %d", int(key));
    return;
  }
  p->set(object, value);
}

Type* animation_property_type(LVAtom key) { return declared(find(animation_map(), key)); }

void animation_set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) {
  const Property* p = find(animation_map(), key);
  if (!p || !p->set) {
    context->warning("Unknown animation property: %d", int(key));
    return;
  }
  p->set(object, value);
}

Type* filter_property_type(LVAtom key) { return declared(find(filter_map(), key)); }

// Numbers and booleans are both number objects: one cast tells them apart.
int int_value(BQTypeRef value) {
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->intValue();
}

double double_value(BQTypeRef value) {
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->doubleValue();
}

float float_value(BQTypeRef value) {
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->floatValue();
}

}  // namespace LVML
