// The properties the C-object reader sets on layers, animations and
// filters: each key's declared type and the layer C API setter it goes to.
#include <memory>
#include <string>
#include <vector>

#include "helvin/LVBQ.h"
#include "markup/bq_reader.h"
#include "markup/value_syntax.h"
#include "platform/boquel/bridge.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/number.h"
#include "platform/razador/number_conversion.h"

namespace LVML {

namespace {

// Changes only the static type of the pointer. Nothing is tested at run time, so code that depends
// on the object's kind asks is_kind first. The const_cast is needed because static_cast cannot
// drop const.
template <class T>
T ref_as(BQTypeRef value) {
  return static_cast<T>(const_cast<void*>(value));
}

// Null is answered before BQGetTypeID is reached, so a null value is of no kind.
bool is_kind(BQTypeRef value, BQTypeID id) { return value && BQGetTypeID(value) == id; }

// Anything that is not a vector, null included, comes out as null, so the readers below never
// treat another kind of object as a vector.
LVBQVectorRef vector_of(BQTypeRef value) {
  return is_kind(value, LVBQVectorGetTypeID()) ? ref_as<LVBQVectorRef>(value) : nullptr;
}

// The first number becomes x and the second y; shadowOffset reuses this and takes them as width
// and height.
DXPoint point_of(BQTypeRef value) {
  double v[2];
  LVBQVectorCopyValues(vector_of(value), 2, v);
  return {v[0], v[1]};
}

// The braces fill LVTransform3D member by member, so the order of the vector's sixteen numbers has
// to be the order in which the struct declares its members.
LVTransform3D transform_of(BQTypeRef value) {
  double v[16];
  LVBQVectorCopyValues(vector_of(value), 16, v);
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]};
}

// One row of a property table. A row that stops after set leaves set_numbers null through its
// default, which sends the key's text down the value object route. A null set still leaves the
// declared type usable: anchorPointZ reports a real, but setting it only warns.
struct Property {
  const char* key;
  LVBQTypeId type;  // kLVBQTypeCount: none declared
  // Null: the key is read but has no setter (a warning says so).
  void (*set)(BQTypeRef object, BQTypeRef value);
  // For a real, point, size or rect: the same setter taking the numbers
  // of the value (1, 2, 2 or 4), so that an attribute's text needs no
  // value object; else null.
  void (*set_numbers)(BQTypeRef object, const double* numbers) = nullptr;
};

// These follow the same number order as the value route, so both setters of a row agree: 10, 20,
// 300, 40 is a rect with its origin at (10, 20) and a size of 300 by 40.
DXPoint point_at(const double* v) { return {v[0], v[1]}; }
DXRect rect_at(const double* v) { return {{v[0], v[1]}, {v[2], v[3]}}; }

// A double as a number object's floatValue gives it.
float float_of(double v) {
  // The library's conversion stands in for a plain cast, whose result C++ leaves undefined when
  // the double lies outside float's range.
  float f;
  mr::convertDoubleToFloat(v, &f);
  return f;
}

// Used for keys such as contents, fromValue and contentsTransform, whose rows name no single type
// for the value.
constexpr LVBQTypeId kNone = kLVBQTypeCount;

LVBQLayerRef layer(BQTypeRef object) { return ref_as<LVBQLayerRef>(object); }
LVBQAnimationRef animation(BQTypeRef object) { return ref_as<LVBQAnimationRef>(object); }

// The expression is pasted into the lambda's body, so the word value in a table row means the
// lambda's parameter. LAYER_SET(SetHidden, int_value(value) != 0) becomes a call of
// LVBQLayerSetHidden(layer(object), int_value(value) != 0). The lambdas capture nothing, which is
// what lets them convert to the plain function pointers of Property.
#define LAYER_SET(Setter, expression) \
  [](BQTypeRef object, BQTypeRef value) { LVBQLayer##Setter(layer(object), expression); }
// The setter of a value and that of the same numbers read from text.
#define LAYER_NUMBERS(Setter, from_value, from_numbers)                \
  LAYER_SET(Setter, from_value), [](BQTypeRef object, const double* v) { \
    LVBQLayer##Setter(layer(object), from_numbers);                       \
  }

// Row order has no effect on lookup, because make_map files each row under the atom of its key. A
// key listed twice would keep only its later row.
const Property kLayerProperties[] = {
    {"anchorPoint", kTypePoint, LAYER_NUMBERS(SetAnchorPoint, point_of(value), point_at(v))},
    {"anchorPointZ", kTypeReal, nullptr},
    {"animations", kTypeDictionary,
     [](BQTypeRef object, BQTypeRef value) {
       // A value that is not a dictionary adds nothing and gives no warning.
       if (!is_kind(value, BQDictionaryGetTypeID())) return;
       auto* dictionary = ref_as<BQDictionaryRef>(value);
       const BQIndex n = BQDictionaryGetCount(dictionary);
       // The two arrays run in parallel: keys[i] belongs to values[i]. The unique_ptrs free the
       // arrays alone, not the objects they point to, and with a count of 0 the loop below does
       // not run.
       std::unique_ptr<const void*[]> keys(new const void*[size_t(n)]), values(new const void*[size_t(n)]);
       BQDictionaryGetKeysAndValues(dictionary, keys.get(), values.get());
       for (BQIndex i = 0; i < n; ++i) {
         // An unsuitable entry is skipped by itself. With three entries, one of which holds a
         // string where an animation belongs, the other two are still added.
         if (!is_kind(values[size_t(i)], LVBQAnimationGetTypeID()) || !is_kind(keys[size_t(i)], BQStringGetTypeID()))
           continue;
         LVBQLayerAddAnimation(layer(object), ref_as<BQStringRef>(keys[size_t(i)]),
                               ref_as<LVBQAnimationRef>(values[size_t(i)]));
       }
     }},
    {"autoreverses", kTypeBool, LAYER_SET(SetAutoreverses, int_value(value) != 0)},
    {"backgroundColor", kTypeColor, LAYER_SET(SetBackgroundColor, bq::as<DXColor>(value))},
    {"backgroundFilters", kTypeArray, LAYER_SET(SetBackgroundFilters, ref_as<BQArrayRef>(value))},
    {"beginTime", kTypeReal, LAYER_NUMBERS(SetBeginTime, double_value(value), v[0])},
    {"borderColor", kTypeColor, LAYER_SET(SetBorderColor, bq::as<DXColor>(value))},
    {"borderWidth", kTypeReal, LAYER_NUMBERS(SetBorderWidth, double_value(value), v[0])},
    {"bounds", kTypeRect, LAYER_NUMBERS(SetBounds, LVBQVectorGetRect(vector_of(value)), rect_at(v))},
    {"compositingFilter", kTypeFilter,
     [](BQTypeRef object, BQTypeRef value) {
       // A value of any other kind, null included, leaves the layer's present filter in place, so
       // this row cannot clear it.
       if (is_kind(value, LVBQFilterGetTypeID())) LVBQLayerSetCompositingFilter(layer(object), ref_as<LVBQFilterRef>(value));
     }},
    {"contents", kNone, LAYER_SET(SetContents, value)},
    {"contentsCenter", kTypeRect, LAYER_NUMBERS(SetContentsCenter, LVBQVectorGetRect(vector_of(value)), rect_at(v))},
    {"contentsGravity", kTypeString, LAYER_SET(SetContentsGravity, ref_as<BQStringRef>(value))},
    {"contentsRect", kTypeRect, LAYER_NUMBERS(SetContentsRect, LVBQVectorGetRect(vector_of(value)), rect_at(v))},
    {"contentsTransform", kNone,
     [](BQTypeRef object, BQTypeRef value) {
       // The key declares no type, so vector_of checks here that the value is a vector. Its six
       // numbers fill DXAffineTransform in the order of that struct's members.
       double v[6];
       LVBQVectorCopyValues(vector_of(value), 6, v);
       LVBQLayerSetContentsTransform(layer(object), DXAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]});
     }},
    {"cornerRadius", kTypeReal, LAYER_NUMBERS(SetCornerRadius, double_value(value), v[0])},
    {"doubleSided", kTypeBool, LAYER_SET(SetDoubleSided, int_value(value) != 0)},
    {"duration", kTypeReal, LAYER_NUMBERS(SetDuration, double_value(value), v[0])},
    {"edgeAntialiasingMask", kTypeInteger, LAYER_SET(SetEdgeAntialiasingMask, uint32_t(int_value(value)))},
    {"fillMode", kTypeString, LAYER_SET(SetFillMode, ref_as<BQStringRef>(value))},
    {"filters", kTypeArray, LAYER_SET(SetFilters, ref_as<BQArrayRef>(value))},
    {"hidden", kTypeBool, LAYER_SET(SetHidden, int_value(value) != 0)},
    {"magnificationFilter", kTypeString, LAYER_SET(SetMagnificationFilter, ref_as<BQStringRef>(value))},
    {"mask", kTypeLayer, LAYER_SET(SetMask, ref_as<LVBQLayerRef>(value))},
    {"masksToBounds", kTypeBool, LAYER_SET(SetMasksToBounds, int_value(value) != 0)},
    {"minificationFilter", kTypeString, LAYER_SET(SetMinificationFilter, ref_as<BQStringRef>(value))},
    {"minificationFilterBias", kTypeReal, LAYER_NUMBERS(SetMinificationFilterBias, float_value(value), float_of(v[0]))},
    {"name", kTypeString, LAYER_SET(SetName, ref_as<BQStringRef>(value))},
    {"opacity", kTypeReal, LAYER_NUMBERS(SetOpacity, float_value(value), float_of(v[0]))},
    {"position", kTypePoint, LAYER_NUMBERS(SetPosition, point_of(value), point_at(v))},
    {"repeatCount", kTypeReal, LAYER_NUMBERS(SetRepeatCount, float_value(value), float_of(v[0]))},
    {"repeatDuration", kTypeReal, LAYER_NUMBERS(SetRepeatDuration, double_value(value), v[0])},
    {"shadowColor", kTypeColor, LAYER_SET(SetShadowColor, bq::as<DXColor>(value))},
    {"shadowOffset", kTypeSize,
     [](BQTypeRef object, BQTypeRef value) {
       // Written out instead of using LAYER_NUMBERS, since the preprocessor would read the comma
       // inside DXSize{...} as one between macro arguments: braces do not protect it as
       // parentheses do.
       const DXPoint p = point_of(value);
       LVBQLayerSetShadowOffset(layer(object), DXSize{p.x, p.y});
     },
     [](BQTypeRef object, const double* v) { LVBQLayerSetShadowOffset(layer(object), DXSize{v[0], v[1]}); }},
    {"shadowOpacity", kTypeReal, LAYER_NUMBERS(SetShadowOpacity, float_value(value), float_of(v[0]))},
    {"shadowRadius", kTypeReal, LAYER_NUMBERS(SetShadowRadius, double_value(value), v[0])},
    {"sortsSublayers", kTypeBool, LAYER_SET(SetSortsSublayers, int_value(value) != 0)},
    {"speed", kTypeReal, LAYER_NUMBERS(SetSpeed, float_value(value), float_of(v[0]))},
    {"sublayerTransform", kTypeTransform3D, LAYER_SET(SetSublayerTransform, transform_of(value))},
    {"sublayers", kTypeArray, LAYER_SET(SetSublayers, ref_as<BQArrayRef>(value))},
    {"timeOffset", kTypeReal, LAYER_NUMBERS(SetTimeOffset, double_value(value), v[0])},
    {"transform", kTypeTransform3D, LAYER_SET(SetTransform, transform_of(value))},
    {"zPosition", kTypeReal, LAYER_NUMBERS(SetZPosition, double_value(value), v[0])},
};
#undef LAYER_NUMBERS
#undef LAYER_SET

// The same scheme as LAYER_SET, with the object cast to an animation and the LVBQAnimation prefix
// pasted before the setter's name.
#define ANIMATION_SET(Setter, expression) \
  [](BQTypeRef object, BQTypeRef value) { LVBQAnimation##Setter(animation(object), expression); }
// Expands to two initialisers with a comma between them, so a single use in a row fills both set
// and set_numbers.
#define ANIMATION_NUMBERS(Setter, from_value, from_numbers)                    \
  ANIMATION_SET(Setter, from_value), [](BQTypeRef object, const double* v) { \
    LVBQAnimation##Setter(animation(object), from_numbers);                   \
  }

// Setters are called without asking what sort of animation the object is. The frameInterval row
// narrows to float and widens again on both routes, so 0.1 reaches the setter as about
// 0.1000000015 whether it came from a number object or from text.
const Property kAnimationProperties[] = {
    {"additive", kTypeBool, ANIMATION_SET(SetAdditive, int_value(value) != 0)},
    {"animations", kTypeArray, ANIMATION_SET(SetAnimations, ref_as<BQArrayRef>(value))},
    {"autoreverses", kTypeBool, ANIMATION_SET(SetAutoreverses, int_value(value) != 0)},
    {"beginTime", kTypeReal, ANIMATION_NUMBERS(SetBeginTime, double_value(value), v[0])},
    {"byValue", kNone, ANIMATION_SET(SetByValue, value)},
    {"calculationMode", kTypeString, ANIMATION_SET(SetCalculationMode, ref_as<BQStringRef>(value))},
    {"cumulative", kTypeBool, ANIMATION_SET(SetCumulative, int_value(value) != 0)},
    {"duration", kTypeReal, ANIMATION_NUMBERS(SetDuration, double_value(value), v[0])},
    {"endAngle", kTypeReal, ANIMATION_NUMBERS(SetEndAngle, double_value(value), v[0])},
    {"endProgress", kTypeReal, ANIMATION_NUMBERS(SetEndProgress, float_value(value), float_of(v[0]))},
    {"fillMode", kTypeString, ANIMATION_SET(SetFillMode, ref_as<BQStringRef>(value))},
    {"filter", kTypeFilter, ANIMATION_SET(SetFilter, ref_as<LVBQFilterRef>(value))},
    {"frameInterval", kTypeReal,
     ANIMATION_NUMBERS(SetFrameInterval, double(float_value(value)), double(float_of(v[0])))},
    {"fromValue", kNone, ANIMATION_SET(SetFromValue, value)},
    {"keyPath", kTypeString, ANIMATION_SET(SetKeyPath, ref_as<BQStringRef>(value))},
    {"keyTimes", kTypeArray, ANIMATION_SET(SetKeyTimes, ref_as<BQArrayRef>(value))},
    {"path", kTypePath, ANIMATION_SET(SetPath, bq::as<DXPath>(value))},
    {"removedOnCompletion", kTypeBool, ANIMATION_SET(SetRemovedOnCompletion, int_value(value) != 0)},
    {"repeatCount", kTypeReal, ANIMATION_NUMBERS(SetRepeatCount, float_value(value), float_of(v[0]))},
    {"repeatDuration", kTypeReal, ANIMATION_NUMBERS(SetRepeatDuration, double_value(value), v[0])},
    {"rotationMode", kTypeString, ANIMATION_SET(SetRotationMode, ref_as<BQStringRef>(value))},
    {"roundsToInteger", kTypeBool, ANIMATION_SET(SetRoundsToInteger, int_value(value) != 0)},
    {"speed", kTypeReal, ANIMATION_NUMBERS(SetSpeed, float_value(value), float_of(v[0]))},
    {"startAngle", kTypeReal, ANIMATION_NUMBERS(SetStartAngle, double_value(value), v[0])},
    {"startProgress", kTypeReal, ANIMATION_NUMBERS(SetStartProgress, float_value(value), float_of(v[0]))},
    {"subtype", kTypeString, ANIMATION_SET(SetSubtype, ref_as<BQStringRef>(value))},
    {"timeOffset", kTypeReal, ANIMATION_NUMBERS(SetTimeOffset, double_value(value), v[0])},
    {"timingFunction", kTypeTimingFunction, ANIMATION_SET(SetTimingFunction, ref_as<LVBQTimingFunctionRef>(value))},
    {"timingFunctions", kTypeArray, ANIMATION_SET(SetTimingFunctions, ref_as<BQArrayRef>(value))},
    {"toValue", kNone, ANIMATION_SET(SetToValue, value)},
    {"type", kTypeString, ANIMATION_SET(SetType, ref_as<BQStringRef>(value))},
    {"valueFunction", kTypeValueFunction, ANIMATION_SET(SetValueFunction, ref_as<LVBQValueFunctionRef>(value))},
    {"values", kTypeArray, ANIMATION_SET(SetValues, ref_as<BQArrayRef>(value))},
};
#undef ANIMATION_NUMBERS
#undef ANIMATION_SET

// Only the types matter in this table: no row has a setter, and filter_property_type is the
// function that reads it.
const Property kFilterProperties[] = {
    {"inputBias", kTypeReal, nullptr},    {"inputDensity", kTypeReal, nullptr}, {"inputPosition", kTypeReal, nullptr},
    {"inputRadius", kTypeReal, nullptr},  {"inputScale", kTypeReal, nullptr},   {"inputClip", kTypeBool, nullptr},
    {"inputColor", kTypeColor, nullptr},  {"inputColor0", kTypeColor, nullptr}, {"inputColor1", kTypeColor, nullptr},
    {"inputPoint0", kTypePoint, nullptr}, {"inputPoint1", kTypePoint, nullptr},
};

// Properties by atom: a table indexed by the atom (the keys' atoms are
// small numbers, most of them built in).
using PropertyMap = std::vector<const Property*>;

// The table is taken by reference to keep its length N, which the range loop needs; as a pointer
// it would lose it.
template <size_t N>
PropertyMap make_map(const Property (&table)[N]) {
  PropertyMap map;
  for (const Property& p : table) {
    const LVAtom atom = LVInternAtomWithCString(p.key, true);
    // Grows just far enough for the atom to be a valid index. With 10 slots and atom 40 the map
    // becomes 41 long and slots 10 to 40 start as null. The sum is done in size_t, so adding 1
    // cannot wrap in a narrower atom type.
    if (atom >= map.size()) map.resize(size_t(atom) + 1, nullptr);
    // The map stores addresses of rows, which stay valid because the tables have static storage
    // duration.
    map[atom] = &p;
  }
  return map;
}

// Gives null both for an atom past the end and for a gap between known atoms, so callers need one
// test for an unknown key.
const Property* find(const PropertyMap& map, LVAtom key) { return key < map.size() ? map[key] : nullptr; }

// A function-local static is built on the first call, and C++ makes that happen once even with
// several threads. No atom is interned during program start-up on account of these maps.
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

// An unknown key gives null. A key declared kNone is still looked up, with kLVBQTypeCount as the
// type id.
Type* declared(const Property* p) { return p ? LVBQContext::builtin_type(p->type) : nullptr; }

// The numbers of the property's value from text, with the messages of the
// end of its value element; false when the key takes no numbers.
bool set_numbers_from_text(const PropertyMap& map, Context* context, BQTypeRef object, LVAtom key, const char* text) {
  const Property* p = find(map, key);
  // Returning here leaves text unparsed and the context without a message, so the caller can still
  // go through a value object.
  if (!p || !p->set_numbers) return false;
  // Four is the most any row takes, for a rect.
  double v[4];
  const char* end = nullptr;
  if (p->type == kTypeReal) {
    v[0] = parse_real(text, &end);
  } else {
    // Points and sizes are two lengths, rects four, as parse_point,
    // parse_size and parse_rect read them.
    const int count = p->type == kTypeRect ? 4 : p->type == kTypePoint || p->type == kTypeSize ? 2 : 0;
    // Keeps a row that has set_numbers but a type outside the four number types from reaching its
    // setter with v unfilled.
    if (count == 0) return false;
    end = text;
    // Each call starts where the one before stopped, since end is both the start and the place for
    // the new stop. For a point, the first pass stores x and leaves end behind it, and the second
    // reads y from there.
    for (int i = 0; i < count; ++i) v[i] = parse_length(end, &end);
  }
  // Receives whatever follows the last number. Its outcome is not consulted: the property is set
  // in either case.
  check_trailer(context, end);
  p->set_numbers(object, v);
  return true;
}

}  // namespace

Type* layer_property_type(LVAtom key) { return declared(find(layer_map(), key)); }

// A key in the table without a setter gets the same warning as one that is not there at all. The
// message carries the atom's number, not the key's text.
void layer_set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) {
  const Property* p = find(layer_map(), key);
  if (!p || !p->set) {
    context->warning("Unknown layer property: %d", int(key));
    return;
  }
  p->set(object, value);
}

Type* animation_property_type(LVAtom key) { return declared(find(animation_map(), key)); }

// Every row of the animation table has a setter, so here the warning is left for keys outside the
// table.
void animation_set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) {
  const Property* p = find(animation_map(), key);
  if (!p || !p->set) {
    context->warning("Unknown animation property: %d", int(key));
    return;
  }
  p->set(object, value);
}

// True means the property has been set. False means the object was not touched and the value still
// has to be set by another route, as for hidden or backgroundColor.
bool layer_set_property_from_text(Context* context, BQTypeRef object, LVAtom key, const char* text) {
  return set_numbers_from_text(layer_map(), context, object, key, text);
}

bool animation_set_property_from_text(Context* context, BQTypeRef object, LVAtom key, const char* text) {
  return set_numbers_from_text(animation_map(), context, object, key, text);
}

// Null for a key that is not among the listed inputs.
Type* filter_property_type(LVAtom key) { return declared(find(filter_map(), key)); }

// Numbers and booleans are both number objects: one cast tells them apart.
int int_value(BQTypeRef value) {
  // Null from the cast reads as 0, so a boolean row such as hidden is set to false by a value that
  // is no number. Booleans are taken first and give exactly 1 or 0.
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->intValue();
}

double double_value(BQTypeRef value) {
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->doubleValue();
}

float float_value(BQTypeRef value) {
  // Uses floatValue and not a cast of doubleValue, the result that float_of reproduces for numbers
  // read from text.
  const MRNumber* n = bq::as<MRNumber>(value);
  return !n ? 0 : n->isBoolean() ? (n->boolValue() ? 1 : 0) : n->floatValue();
}

}  // namespace LVML
