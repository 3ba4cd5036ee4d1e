#include "platform/runtime/object.h"

#include <cassert>

#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

#include "platform/razador/string.h"
#include "platform/runtime/object_side_table.h"

void MRAutoreleasePoolAdd(MRObject* object);

namespace {

// Class methods of the root that classes override in their metaclass.
bool rootResolveInstanceMethod(MRObject*, MRSelector, MRSelector) { return false; }
bool rootAccessInstanceVariablesDirectly(MRObject*, MRSelector) { return true; }
bool rootAutomaticallyNotifiesObserversForKey(MRObject*, MRSelector, MRObject*) { return true; }

}  // namespace

MRClass* MRObject::classRecord() {
  static MRClass* const record = MRClass::define("MRObject", nullptr, MRClassFactoryFor<MRObject>(), [](MRClass* cls) {
    cls->addClassMethod(MRSelectorRegisterName("resolveInstanceMethod:"), &rootResolveInstanceMethod);
    cls->addClassMethod(MRSelectorRegisterName("accessInstanceVariablesDirectly"), &rootAccessInstanceVariablesDirectly);
    cls->addClassMethod(MRSelectorRegisterName("automaticallyNotifiesObserversForKey:"),
                        &rootAutomaticallyNotifiesObserversForKey);
  });
  return record;
}

MRClass* MRObject::isa() const { return MRObject::classRecord(); }

MRObject::~MRObject() {
  if (MRObjectSideTable::bits(this) & MRObjectSideTable::kObserved) MRObservationForget(this);
}

MRObject* MRObject::retain() noexcept {
  retainCount_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

bool MRObject::tryRetain() noexcept {
  uintptr_t count = retainCount_.load(std::memory_order_relaxed);
  while (count != 0)
    if (retainCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
  return false;
}

void MRObject::release() noexcept {
  uintptr_t before = retainCount_.fetch_sub(1, std::memory_order_acq_rel);
  assert(before != 0 && "release of an object that is already deallocated");
  if (before == 1) delete this;
}

MRObject* MRObject::autorelease() noexcept {
  MRAutoreleasePoolAdd(this);
  return this;
}

uintptr_t MRObject::retainCount() const noexcept { return retainCount_.load(std::memory_order_relaxed); }

Ref<MRString> MRObject::description() const {
  return MRString::stringWithFormat("<%s: %p>", isa()->name(), static_cast<const void*>(this));
}

bool MRObject::isEqual(const MRObject* other) const { return other == this; }

uintptr_t MRObject::hash() const { return reinterpret_cast<uintptr_t>(this); }

Ref<MRObject> MRObject::copy() const {
  MRException::raise(MRInvalidArgumentException, "-[%s copyWithZone:]: unrecognized selector sent to instance %p",
                     isa()->name(), static_cast<const void*>(this));
}

Ref<MRObject> MRObject::mutableCopy() const {
  MRException::raise(MRInvalidArgumentException,
                     "-[%s mutableCopyWithZone:]: unrecognized selector sent to instance %p", isa()->name(),
                     static_cast<const void*>(this));
}

bool MRObject::isKindOfClass(const MRClass* cls) const { return cls && isa()->isSubclassOfClass(cls); }

bool MRObject::isMemberOfClass(const MRClass* cls) const { return cls && isa() == cls; }

bool MRObject::respondsToSelector(MRSelector sel) const { return isa()->lookupMethod(sel) != nullptr; }
