// LVTransition: properties, defaults and the render copy.

#include "layer/animation/transition.h"

#include <cstring>

#include "helvin/LVAnimation.h"
#include "layer/animation/animation_attributes.h"
#include "layer/animation/property_animation.h"
#include "layer/model/object_hooks.h"
#include "layer/model/render_value.h"
#include "platform/razador/number.h"
#include "render/animation/transition_animation.h"
#include "render/objects/filter.h"

extern "C" {
// The render copy below compares the type with kLVTransitionFade by atom, and the class default
// for "type" is made from the same constant.
const char kLVTransitionFade[] = "fade";
const char kLVTransitionMoveIn[] = "moveIn";
const char kLVTransitionPush[] = "push";
const char kLVTransitionReveal[] = "reveal";
const char kLVTransitionFromLeft[] = "fromLeft";
const char kLVTransitionFromRight[] = "fromRight";
const char kLVTransitionFromTop[] = "fromTop";
const char kLVTransitionFromBottom[] = "fromBottom";
}

MR_DEFINE_CLASS(LVTransition, LVAnimation, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), +[](MRObject*, MRSelector, MRObject* key) -> MRObject* {
    // Function statics keep both defaults alive, so the method can return plain pointers without
    // giving the caller a reference.
    static Ref<MRString> fade = MRString::stringWithUTF8String(kLVTransitionFade);
    static Ref<MRNumber> one = MRNumber::numberWithFloat(1);
    const char* k = key ? static_cast<MRString*>(key)->UTF8String() : "";
    if (!std::strcmp(k, "type")) return fade.get();
    if (!std::strcmp(k, "endProgress")) return one.get();
    // Other keys, startProgress among them, are looked up from the parent's class record. Passing
    // this class instead would lead back to this method.
    return LVObject::classDefaultValueForKey(LVAnimation::classRecord(), static_cast<MRString*>(key));
  });
  cls->addProperty("type", "T@\"MRString\",C,D");
  cls->addProperty("subtype", "T@\"MRString\",C,D");
  cls->addProperty("startProgress", "Tf,D");
  cls->addProperty("endProgress", "Tf,D");
  cls->addProperty("filter", "T@,&,D");
  cls->addProperty("transitionFlags", "TI,D");
  LVAnimationAddAttributesMethod(cls, &LVTransitionAttributes);
})

namespace {

// Each function interns its atom on the first call and reuses it afterwards. The macro argument
// becomes the property's name, so it must be spelled just as in addProperty above.
#define LV_ATOM(name)                                                \
  LVAtom atom_##name() {                                             \
    static const LVAtom atom = LVInternAtomWithCString(#name, true); \
    return atom;                                                     \
  }
LV_ATOM(type)
LV_ATOM(subtype)
LV_ATOM(startProgress)
LV_ATOM(endProgress)
LV_ATOM(filter)
LV_ATOM(transitionFlags)
#undef LV_ATOM

}  // namespace

// A getter and its setter must name the same value type and atom, since that pair is how the value
// is stored and found. The const_cast in the setters is there because set takes a non-const
// pointer.
MRString* LVTransition::type() const { return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_type())); }
void LVTransition::setType(const MRString* v) { set<kLVValueCopiedPointer>(atom_type(), const_cast<MRString*>(v)); }
MRString* LVTransition::subtype() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_subtype()));
}
void LVTransition::setSubtype(const MRString* v) {
  set<kLVValueCopiedPointer>(atom_subtype(), const_cast<MRString*>(v));
}
float LVTransition::startProgress() const { return get<kLVValueFloat>(atom_startProgress()); }
void LVTransition::setStartProgress(float v) { set<kLVValueFloat>(atom_startProgress(), v); }
float LVTransition::endProgress() const { return get<kLVValueFloat>(atom_endProgress()); }
void LVTransition::setEndProgress(float v) { set<kLVValueFloat>(atom_endProgress(), v); }
MRObject* LVTransition::filter() const { return get<kLVValueRetainedPointer>(atom_filter()); }
void LVTransition::setFilter(MRObject* v) { set<kLVValueRetainedPointer>(atom_filter(), v); }
uint32_t LVTransition::transitionFlags() const { return get<kLVValueUnsignedInt>(atom_transitionFlags()); }
void LVTransition::setTransitionFlags(uint32_t v) { set<kLVValueUnsignedInt>(atom_transitionFlags(), v); }

// The answer is the same for any layer, so no client-side evaluation is asked for.
uint32_t LVTransition::propertyFlagsForLayer(LVLayer*) { return kLVAnimationEvaluatedByRender; }

Ref<LV::Render::Animation> LVTransition::copyRenderAnimationForLayer(LVLayer* layer) {
  using LV::Render::TransitionAnimation;
  Ref<TransitionAnimation> a = Ref<TransitionAnimation>::adopt(new TransitionAnimation);
  // The inherited part is filled in first; if that fails, the half-built copy is released and the
  // caller gets null.
  if (!setRenderAnimation(a.get(), layer)) return nullptr;
  LVAtom type_atom = 0;
  // A filter takes precedence: the type atom becomes "filter" and the type property is not read at
  // all.
  if (MRObject* f = filter()) {
    type_atom = LVInternAtomWithCString("filter", true);
    Ref<LV::Render::Object> value = LV_copyRenderValue(f);
    // The render type is checked before the downcast, because the filter property accepts an
    // object of any class.
    if (value && value->type() == LV::Render::kTypeFilter) a->set_filter(static_cast<LV::Render::Filter*>(value.get()));
  } else if (MRString* t = type()) {
    type_atom = LVInternAtom(t, true);
  }
  // With neither a filter nor a type this stores atom 0.
  a->set_transition_type(type_atom);
  if (MRString* s = subtype()) a->set_subtype(LVInternAtom(s, true));
  // Only values other than 0 and 1 are written; otherwise the new render object keeps what it was
  // constructed with. A run from 0.25 to 1 sets just the start.
  if (startProgress() != 0) a->set_start_progress(startProgress());
  if (endProgress() != 1) a->set_end_progress(endProgress());
  uint16_t flags = 0;
  // The client bits are translated one by one, not copied, so the two enums may differ. A
  // transitionFlags value of 3 sets both image flags.
  if (transitionFlags() & kCacheOldImage) flags |= TransitionAnimation::kFlagOldImage;
  if (transitionFlags() & kCacheNewImage) flags |= TransitionAnimation::kFlagNewImage;
  static const LVAtom fade = LVInternAtomWithCString(kLVTransitionFade, true);
  // Equal text interns to the same atom, so comparing atoms is enough. Every type but fade gets
  // the flag, including "filter" and atom 0.
  if (type_atom != fade) flags |= LV::Render::Animation::kFlagBuiltinProperty;
  a->change_flags(flags, 0);
  // This takes a second reference, and a drops its own on return, which leaves the caller with
  // exactly one.
  return Ref<LV::Render::Animation>(a.get());
}
