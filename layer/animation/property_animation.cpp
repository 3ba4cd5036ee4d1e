// Property and basic animations: properties, property flags, render
// copies and client-side evaluation.

#include "layer/animation/property_animation.h"

#include <cstring>

#include "layer/animation/animation_attributes.h"
#include "helvin/LVAtom.h"
#include "layer/animation/animatable_value.h"
#include "layer/model/class_description.h"
#include "layer/model/render_value.h"
#include "layer/tree/layer.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "render/animation/basic_animation.h"
#include "render/objects/path.h"

// Implements key-path animations and the from/to/by animation built on them. For a layer, the
// first component of the key path decides who evaluates: if the render layer defines that
// property, a render copy can be made, otherwise setRenderAnimation refuses and the flags ask for
// client evaluation. On the client, LVBasicAnimation::applyForTime maps the time, settles a start
// and an end, interpolates, and passes the result to finishValue. That step applies repeats, the
// value function and the additive base in a fixed order before writing to the presentation object.
// Properties are kept in the attribute store under interned atoms.
MR_DEFINE_CLASS(LVPropertyAnimation, LVAnimation, [](MRClass* cls) {
  cls->addProperty("keyPath", "T@\"MRString\",C,D");
  cls->addProperty("additive", "Tc,D,GisAdditive");
  cls->addProperty("cumulative", "Tc,D,GisCumulative");
  cls->addProperty("valueFunction", "T@\"LVValueFunction\",&,D");
})

MR_DEFINE_CLASS(LVBasicAnimation, LVPropertyAnimation, [](MRClass* cls) {
  LVAnimationAddAttributesMethod(cls, &LVBasicAnimationAttributes);
  cls->addProperty("fromValue", "T@,&,D");
  cls->addProperty("toValue", "T@,&,D");
  cls->addProperty("byValue", "T@,&,D");
  cls->addProperty("roundsToInteger", "Tc,D");
  cls->addProperty("startAngle", "Tf,D");
  cls->addProperty("endAngle", "Tf,D");
})

namespace {

// The properties the render layer holds itself, and those of them that
// only need recompositing when they change.
const char* const render_layer_properties[] = {
    "anchorPoint", "anchorPointZ", "autoreverses", "backgroundFilters", "beginTime", "bounds",
    "compositingFilter", "contentsCenter", "contentsRect", "contentsTransform", "doubleSided", "duration",
    "fillMode", "filters", "geometryFlipped", "hidden", "masksToBounds", "opacity",
    "position", "repeatCount", "repeatDuration", "shadowColor", "shadowOffset", "shadowOpacity",
    "shadowRadius", "sortsSublayers", "sublayerTransform", "timeOffset", "transform", "zPosition",
};
// Each name here has to be in the list above as well, because the flags function looks there first
// and returns 0 for names it does not find.
const char* const composite_only_properties[] = {"hidden", "opacity", "position", "transform", "zPosition"};

// Compares by text, since the tables hold plain strings. An atom without a C string matches
// nothing.
bool atom_in(LVAtom atom, const char* const* names, size_t count) {
  const char* text = LVAtomGetCString(atom);
  if (!text) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!std::strcmp(text, names[i])) return true;
  }
  return false;
}

// The key path's first component as an atom, without making one.
LVAtom first_atom(const MRString* keyPath) { return keyPath ? LVInternFirstAtomInKeyPath(keyPath, false) : 0; }

// The atom is created on first use and then cached in a function static. This differs from
// first_atom, which only looks up an existing atom, so an arbitrary key path does not add to the
// atom table.
#define LV_ATOM(name)                                                \
  static LVAtom atom_##name() {                                      \
    static const LVAtom atom = LVInternAtomWithCString(#name, true); \
    return atom;                                                     \
  }
LV_ATOM(keyPath)
LV_ATOM(additive)
LV_ATOM(cumulative)
LV_ATOM(valueFunction)
LV_ATOM(fromValue)
LV_ATOM(toValue)
LV_ATOM(byValue)
LV_ATOM(roundsToInteger)
LV_ATOM(startAngle)
LV_ATOM(endAngle)
#undef LV_ATOM

bool is_point(MRObject* o) {
  // MRNumber passes the MRValue test too, so it is excluded before the encodings are compared.
  return o && o->isKindOfClass(MRValue::classRecord()) && !o->isKindOfClass(MRNumber::classRecord()) &&
         LVCompareTypeEncoding(static_cast<MRValue*>(o)->objCType(), kLVValuePoint);
}

}  // namespace

// Gives 0 for a property outside the built-in table. "opacity" yields the built-in flag alone,
// while "bounds" also yields the redisplay flag because it is not in the composite-only list.
uint16_t LVLayerRenderPropertyAnimationFlags(LVLayer*, LVAtom atom) {
  if (!atom_in(atom, render_layer_properties, std::size(render_layer_properties))) return 0;
  uint16_t flags = LV::Render::Animation::kFlagBuiltinProperty;
  if (!atom_in(atom, composite_only_properties, std::size(composite_only_properties)))
    flags |= LV::Render::Animation::kFlagNeedsRedisplay;
  return flags;
}

Ref<LVPropertyAnimation> LVPropertyAnimation::animationWithKeyPath(const MRString* keyPath) {
  return withKeyPath<LVPropertyAnimation>(keyPath);
}

MRString* LVPropertyAnimation::keyPath() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_keyPath()));
}
void LVPropertyAnimation::setKeyPath(const MRString* k) {
  set<kLVValueCopiedPointer>(atom_keyPath(), const_cast<MRString*>(k));
}
bool LVPropertyAnimation::isAdditive() const { return get<kLVValueBool>(atom_additive()); }
void LVPropertyAnimation::setAdditive(bool v) { set<kLVValueBool>(atom_additive(), v); }
bool LVPropertyAnimation::isCumulative() const { return get<kLVValueBool>(atom_cumulative()); }
void LVPropertyAnimation::setCumulative(bool v) { set<kLVValueBool>(atom_cumulative(), v); }
LVValueFunction* LVPropertyAnimation::valueFunction() const {
  return static_cast<LVValueFunction*>(get<kLVValueRetainedPointer>(atom_valueFunction()));
}
void LVPropertyAnimation::setValueFunction(LVValueFunction* f) { set<kLVValueRetainedPointer>(atom_valueFunction(), f); }

uint32_t LVPropertyAnimation::propertyFlagsForLayer(LVLayer* layer) {
  return LVAnimationPropertyFlagsForKeyPath(layer, keyPath());
}

// Shared with animations that have a key path but do not derive from LVPropertyAnimation. Only the
// first component counts, so "position.x" is treated as "position". A null layer, a null path or a
// first component that was never interned gives 0, with neither evaluator chosen.
uint32_t LVAnimationPropertyFlagsForKeyPath(LVLayer* layer, const MRString* keyPath) {
  const LVAtom atom = first_atom(keyPath);
  if (!atom || !layer) return 0;
  // Exactly one of the two evaluator bits is set from here on; the display bit below is
  // independent of that choice.
  uint32_t flags = layer->renderLayerDefinesProperty(atom) ? kLVAnimationEvaluatedByRender : kLVAnimationEvaluatedByClient;
  if (LVObject_propertyFlagsForAtom(layer->isa(), atom) & kLVPropertyNeedsDisplay) flags |= kLVAnimationNeedsDisplay;
  return flags;
}

// The render object passed in must be a LV::Render::PropertyAnimation or derived from it, because
// the cast is unchecked. On false it may already be partly filled in, so the caller should discard
// it, as LVBasicAnimation does.
bool LVPropertyAnimation::setRenderAnimation(LV::Render::Animation* a, LVLayer* layer) {
  auto* animation = static_cast<LV::Render::PropertyAnimation*>(a);
  MRString* path = keyPath();
  LV::Render::KeyPath property = 0;
  if (path) LV::Render::key_path_set(&property, path);
  animation->set_property(property);
  uint16_t flags = 0;
  // Without a layer the property cannot be checked, so the copy is made with no built-in or
  // redisplay flags.
  if (layer) {
    const LVAtom atom = first_atom(path);
    // A property the render layer does not define cannot be animated there. The refusal matches
    // the client-evaluated flag that LVAnimationPropertyFlagsForKeyPath reports for the same atom.
    if (!atom || !layer->renderLayerDefinesProperty(atom)) return false;
    flags |= LVLayerRenderPropertyAnimationFlags(layer, atom);
  }
  if (!LVAnimation::setRenderAnimation(a, layer)) return false;
  if (isAdditive()) flags |= LV::Render::Animation::kFlagAdditive;
  if (isCumulative()) flags |= LV::Render::Animation::kFlagCumulative;
  if (LVValueFunction* f = valueFunction()) animation->set_function(f->copyRenderValue().get());
  a->change_flags(flags, 0);
  return true;
}

// Runs the value through the value function, or returns it unchanged when there is none. Null
// means that the input had the wrong type, the function failed, or its output count is neither 1
// nor 16.
Ref<MRObject> LVPropertyAnimation::applyValueFunction(MRObject* value) const {
  LVValueFunction* f = valueFunction();
  if (!f || !value) return Ref<MRObject>(value);
  const uint32_t n = std::min<uint32_t>(f->inputCount(), 16);
  const uint32_t m = std::min<uint32_t>(f->outputCount(), 16);
  double in[16] = {}, out[16] = {};
  // A one-input function takes a bare number; functions with other input counts take an array.
  if (n == 1) {
    if (!value->isKindOfClass(MRNumber::classRecord())) return nullptr;
    in[0] = static_cast<MRNumber*>(value)->doubleValue();
  } else {
    if (!value->isKindOfClass(MRArray::classRecord())) return nullptr;
    const auto* array = static_cast<MRArray*>(value);
    // Missing elements and elements that are not numbers stay 0: an array of 1 and 2 given to a
    // three-input function is read as 1, 2, 0.
    for (uint32_t i = 0; i < n && i < array->count(); ++i) {
      MRObject* e = array->objectAtIndex(i);
      if (e && e->isKindOfClass(MRNumber::classRecord())) in[i] = static_cast<MRNumber*>(e)->doubleValue();
    }
  }
  if (!f->apply(in, out)) return nullptr;
  if (m == 1) return Ref<MRObject>(MRNumber::numberWithDouble(out[0]).get());
  if (m == 16) {
    LVTransform3D t;
    // Relies on LVTransform3D being sixteen doubles laid out in the order the function writes
    // them.
    std::memcpy(&t, out, sizeof t);
    return Ref<MRObject>(MRValue::valueWithLVTransform3D(t).get());
  }
  return nullptr;
}

// The order matters. Repeats accumulate on the raw value, so a function that turns an angle into a
// transform sees the total angle; the additive base is combined last, because it is already in the
// property's own type.
void LVPropertyAnimation::finishValue(Ref<MRObject> value, MRObject* first, MRObject* last, int32_t k,
                                      MRObject* presentation) const {
  MRString* path = keyPath();
  // Adds k times the value at which one cycle ends. Going from 0 to 10 with k = 2 and an
  // interpolated 4 gives 4 + 2 * 10 = 24. With autoreverses a cycle ends back at its start, so the
  // first value is the step.
  if (isCumulative() && k != 0) {
    MRObject* step = autoreverses() ? first : last;
    if (step) value = LV_addValue(value.get(), step, k);
  }
  if (valueFunction()) value = applyValueFunction(value.get());
  if (isAdditive()) {
    // Reads what the presentation object holds now, which includes results written to it earlier.
    // If there is no current value, the animation's own value is written alone.
    Ref<MRObject> current = presentation->valueForKeyPath(path);
    if (current) value = LV_addValue(current.get(), value.get(), 1);
  }
  presentation->setValue_forKeyPath(value.get(), path);
}

// The three values are untyped objects, and nothing checks them when they are set; their types
// matter only when they are interpolated, added or converted for rendering.
MRObject* LVBasicAnimation::fromValue() const { return get<kLVValueRetainedPointer>(atom_fromValue()); }
void LVBasicAnimation::setFromValue(MRObject* v) { set<kLVValueRetainedPointer>(atom_fromValue(), v); }
MRObject* LVBasicAnimation::toValue() const { return get<kLVValueRetainedPointer>(atom_toValue()); }
void LVBasicAnimation::setToValue(MRObject* v) { set<kLVValueRetainedPointer>(atom_toValue(), v); }
MRObject* LVBasicAnimation::byValue() const { return get<kLVValueRetainedPointer>(atom_byValue()); }
void LVBasicAnimation::setByValue(MRObject* v) { set<kLVValueRetainedPointer>(atom_byValue(), v); }
bool LVBasicAnimation::roundsToInteger() const { return get<kLVValueBool>(atom_roundsToInteger()); }
void LVBasicAnimation::setRoundsToInteger(bool v) { set<kLVValueBool>(atom_roundsToInteger(), v); }
float LVBasicAnimation::startAngle() const { return get<kLVValueFloat>(atom_startAngle()); }
void LVBasicAnimation::setStartAngle(float v) { set<kLVValueFloat>(atom_startAngle(), v); }
float LVBasicAnimation::endAngle() const { return get<kLVValueFloat>(atom_endAngle()); }
void LVBasicAnimation::setEndAngle(float v) { set<kLVValueFloat>(atom_endAngle(), v); }

// Passes from, to and by across as they were set, without working out a start and an end as
// applyForTime does. Null is returned when setRenderAnimation refuses the layer's property.
Ref<LV::Render::Animation> LVBasicAnimation::copyRenderAnimationForLayer(LVLayer* layer) {
  Ref<LV::Render::BasicAnimation> a = Ref<LV::Render::BasicAnimation>::adopt(new LV::Render::BasicAnimation);
  if (!setRenderAnimation(a.get(), layer)) return nullptr;
  if (MRObject* v = fromValue()) a->set_from(LV_copyRenderValue(v).get());
  if (MRObject* v = toValue()) a->set_to(LV_copyRenderValue(v).get());
  if (MRObject* v = byValue()) a->set_by(LV_copyRenderValue(v).get());
  if (roundsToInteger()) a->change_flags(LV::Render::BasicAnimation::kFlagRoundsToInteger, 0);
  // An angle of 0 is not sent, so the render object keeps its initial value.
  if (startAngle() != 0) a->set_start_angle(startAngle());
  if (endAngle() != 0) a->set_end_angle(endAngle());
  return Ref<LV::Render::Animation>(a.get());
}

void LVBasicAnimation::applyForTime(double time, MRObject* presentation, MRObject* model) {
  MRString* path = keyPath();
  if (!isEnabled() || !path || !presentation) return;
  double t = time;
  int32_t k = 0;
  // On success t becomes the progress within the cycle and k the count that finishValue uses for
  // cumulative repeats; on failure the presentation stays as it is.
  if (!mapAnimationTime(&t, &k)) return;
  // Start and end from the from, to and by values.
  MRObject* from = fromValue();
  MRObject* to = toValue();
  MRObject* by = byValue();
  Ref<MRObject> start, end;
  // The first matching pair wins, so by is ignored when both from and to are set. From 2 by 3 runs
  // 2 to 5; to 10 by 3 runs 7 to 10.
  if (from && to) {
    start = Ref<MRObject>(from), end = Ref<MRObject>(to);
  } else if (from && by) {
    start = Ref<MRObject>(from), end = LV_addValue(from, by, 1);
  } else if (to && by) {
    start = LV_addValue(to, by, -1), end = Ref<MRObject>(to);
  } else if (from) {
    // With from alone the animation heads for the model's value; without a model there is no end,
    // and nothing is applied below.
    start = Ref<MRObject>(from), end = model ? model->valueForKeyPath(path) : nullptr;
  } else if (to) {
    // With to alone it starts at the presentation's current value, not the model's, so it
    // continues from what is already there.
    start = presentation->valueForKeyPath(path), end = Ref<MRObject>(to);
  } else if (by) {
    start = presentation->valueForKeyPath(path);
    if (start) end = LV_addValue(start.get(), by, 1);
  }
  // Also covers an animation with none of the three values, a path with no current value, and an
  // addition that gave no result.
  if (!start || !end) return;

  Ref<MRObject> value;
  // At or beyond either end the exact object is used without interpolation, so a progress such as
  // 1.2 gives the end value and does not overshoot.
  if (t <= 0) {
    value = start;
  } else if (t >= 1) {
    // The angles matter only when both ends are points; for other types they are ignored and the
    // plain interpolation is used.
    value = end;
  } else if ((startAngle() != 0 || endAngle() != 0) && is_point(start.get()) && is_point(end.get())) {
    DXPoint p;
    LV::Render::point_interpolate(&p, static_cast<MRValue*>(start.get())->pointValue(),
                                  static_cast<MRValue*>(end.get())->pointValue(), float(t), startAngle(), endAngle());
    value = Ref<MRObject>(MRValue::valueWithPoint(p).get());
  } else {
    value = LV_interpolateValue(start.get(), end.get(), float(t));
  }
  // The resolved start and end are passed on, not the raw from and to, so cumulative repeats also
  // have a step when one of those was left unset.
  finishValue(std::move(value), start.get(), end.get(), k, presentation);
}
