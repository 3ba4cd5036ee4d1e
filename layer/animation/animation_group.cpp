// LVAnimationGroup: members, their flags, the render copy and client-side
// evaluation.

#include "layer/animation/animation_group.h"

#include "layer/animation/animation_attributes.h"
#include "layer/model/object_hooks.h"
#include "render/animation/group_animation.h"
#include "render/objects/array.h"

// Makes several animations act as one by passing each request on to the members and combining the
// answers. The members are read from the attribute list inherited from LVAnimation, and elements
// that are not animations are skipped. For evaluation, the group maps the time through its own
// timing first and the members then run inside the result. Groups may contain groups, so the
// recursive methods share a per-thread depth counter and stop at kMaxNesting, which also ends a
// group that contains itself.
MR_DEFINE_CLASS(LVAnimationGroup, LVAnimation, [](MRClass* cls) {
  cls->addProperty("animations", "T@\"MRArray\",C,D");
  LVAnimationAddAttributesMethod(cls, &LVAnimationGroupAttributes);
})

namespace {

LVAtom atom_animations() {
  static const LVAtom atom = LVInternAtomWithCString("animations", true);
  return atom;
}

// How many groups are being copied or evaluated on this thread, one
// inside the other.
thread_local int g_nesting = 0;

// Counting in a destructor keeps the depth right on early returns and when a member raises a C++
// exception.
struct Nesting {
  Nesting() { ++g_nesting; }
  ~Nesting() { --g_nesting; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

template <class F>
void for_each_member(const MRArray* members, F f) {
  if (!members) return;
  for (uint32_t i = 0; i < members->count(); ++i) {
    MRObject* o = members->objectAtIndex(i);
    if (o && o->isKindOfClass(LVAnimation::classRecord())) f(static_cast<LVAnimation*>(o));
  }
}

}  // namespace

MRArray* LVAnimationGroup::animations() const {
  return static_cast<MRArray*>(get<kLVValueCopiedPointer>(atom_animations()));
}

void LVAnimationGroup::setAnimations(const MRArray* a) {
  set<kLVValueCopiedPointer>(atom_animations(), const_cast<MRArray*>(a));
}

uint32_t LVAnimationGroup::propertyFlagsForLayer(LVLayer* layer) {
  if (g_nesting >= kMaxNesting) return 0;
  Nesting nesting;
  uint32_t flags = 0;
  for_each_member(animations(), [&](LVAnimation* a) { flags |= a->propertyFlagsForLayer(layer); });
  return flags;
}

void LVAnimationGroup::setDefaultDuration(double d) {
  // The group settles its own duration first, then offers that to the members. A group of 3 called
  // with 0.25 stays at 3; a member at 0 becomes 3 and one at 1 keeps 1.
  LVAnimation::setDefaultDuration(d);
  if (g_nesting >= kMaxNesting) return;
  Nesting nesting;
  const double own = duration();
  for_each_member(animations(), [&](LVAnimation* a) { a->setDefaultDuration(own); });
}

Ref<LV::Render::Animation> LVAnimationGroup::copyRenderAnimationForLayer(LVLayer* layer) {
  if (g_nesting >= kMaxNesting) return nullptr;
  Nesting nesting;
  std::vector<Ref<LV::Render::Animation>> copies;
  uint16_t member_flags = 0;
  for_each_member(animations(), [&](LVAnimation* a) {
    Ref<LV::Render::Animation> copy = a->copyRenderAnimationForLayer(layer);
    if (!copy) return;
    // The group takes on these two bits if any copied member has them.
    member_flags |= copy->flags() & (LV::Render::Animation::kFlagBuiltinProperty | LV::Render::Animation::kFlagNeedsRedisplay);
    copies.push_back(std::move(copy));
  });
  // A group with nothing to render has no render copy either.
  if (copies.empty()) return nullptr;
  Ref<LV::Render::GroupAnimation> group = Ref<LV::Render::GroupAnimation>::adopt(new LV::Render::GroupAnimation);
  if (!setRenderAnimation(group.get(), layer)) return nullptr;
  std::vector<const void*> items;
  for (const auto& c : copies) items.push_back(c.get());
  group->set_animations(LV::Render::Array::new_array(uint32_t(items.size()), items.data(), true, 0).get());
  group->change_flags(member_flags, 0);
  return Ref<LV::Render::Animation>(group.get());
}

void LVAnimationGroup::applyForTime(double time, MRObject* presentation, MRObject* model) {
  MRArray* members = animations();
  if (!isEnabled() || !members || members->count() == 0 || g_nesting >= kMaxNesting) return;
  double t = time;
  if (!mapAnimationTime(&t, nullptr)) return;
  // Progress times duration is the members' parent time: 0.25 of a 4-second group is 1 second.
  const double local = t * duration();
  Nesting nesting;
  for_each_member(members, [&](LVAnimation* a) { a->applyForTime(local, presentation, model); });
}
