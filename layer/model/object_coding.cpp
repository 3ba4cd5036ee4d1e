#include "layer/model/object_coding.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "helvin/LVAtom.h"
#include "layer/model/class_description.h"
#include "layer/model/coding_hooks.h"
#include "layer/model/key_value.h"
#include "platform/razador/array.h"
#include "layer/model/value_type.h"
#include "platform/razador/log.h"
#include "platform/runtime/class.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

const char kContentsKey[] = "__LVCodingContents";

const MRSelector kShouldArchive = MRSelectorRegisterName("shouldArchiveValueForKey:");

// The registered tests, by implementation; written while classes are
// built, which happens before their objects are archived.
struct ArchiveTest {
  MRIMP imp = nullptr;
  LVArchiveTest test = nullptr;
  LVArchiveSelect select = nullptr;
};
struct ArchiveTests {
  std::mutex lock;
  std::atomic<size_t> count{0};
  ArchiveTest entries[8];
};

ArchiveTests& archiveTests() {
  static ArchiveTests tests;
  return tests;
}

const ArchiveTest* archiveTestOf(MRIMP imp) {
  ArchiveTests& tests = archiveTests();
  const size_t n = tests.count.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i) {
    if (tests.entries[i].imp == imp) return &tests.entries[i];
  }
  return nullptr;
}

// The properties a class's objects may archive, in the order they are
// written (the class's own first, then its ancestors'), with their key
// strings: made once per class, kept for the life of the process (class
// descriptions do not change once built).
struct WalkPlan {
  std::vector<const LVPropertyInfo*> infos;
  std::vector<const MRString*> keys;
  std::vector<LVAtom> atoms;
  // Per property: whether it is an assigned pointer, and the property
  // key-value coding finds for its atom on the class (a subclass may
  // declare the key again), which numbers and geometry are read through.
  std::vector<uint8_t> assigned;
  std::vector<size_t> assignedIndices;
  std::vector<const LVPropertyInfo*> found;
};

const WalkPlan& walkPlanOf(const MRClass* cls) {
  thread_local const MRClass* lastClass = nullptr;
  thread_local const WalkPlan* lastPlan = nullptr;
  if (cls == lastClass && lastPlan) return *lastPlan;
  static std::mutex lock;
  static std::unordered_map<const MRClass*, std::unique_ptr<WalkPlan>> plans;
  const WalkPlan* plan = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = plans.find(cls);
    if (found != plans.end()) plan = found->second.get();
  }
  if (!plan) {
    // Made outside the lock: describing a class may run its hooks.
    auto made = std::make_unique<WalkPlan>();
    for (const LVClassDescription* d = LVObject::classDescription(cls); d; d = d->superDescription) {
      for (uint64_t i = 0; i < d->propertyCount; ++i) {
        const LVPropertyInfo& info = d->properties[i];
        if (info.flags & kLVPropertyReadOnly) continue;
        made->infos.push_back(&info);
        made->keys.push_back(LVAtomGetString(info.atom));
        made->atoms.push_back(info.atom);
        if (info.type == kLVValueAssignedPointer) made->assignedIndices.push_back(made->assigned.size());
        made->assigned.push_back(info.type == kLVValueAssignedPointer);
        made->found.push_back(LVObject::propertyInfoForAtom(LVObject::classDescription(cls), info.atom, nullptr));
      }
    }
    std::lock_guard<std::mutex> guard(lock);
    plan = plans.emplace(cls, std::move(made)).first->second.get();
  }
  lastClass = cls;
  lastPlan = plan;
  return *plan;
}

// Which of the plan's properties an object wants archived, asked through
// shouldArchiveValueForKey: once per object (a registered selection
// answers for all keys at once, a registered test key by key, any other
// implementation by selector); assigned pointers are left out first when
// `skipAssigned`, so that a key-by-key answer is never asked for them.
void wantedKeys(MRObject* object, const WalkPlan& plan, bool skipAssigned, uint8_t* wanted) {
  const size_t n = plan.atoms.size();
  auto skipped = [&](size_t i) { return skipAssigned && plan.assigned[i]; };
  const MRIMP imp = object->isa()->instanceMethodForSelector(kShouldArchive);
  const ArchiveTest* registered = imp ? archiveTestOf(imp) : nullptr;
  if (registered && registered->select) {
    registered->select(object, plan.atoms.data(), n, wanted);
    if (skipAssigned) {
      for (size_t i : plan.assignedIndices) wanted[i] = 0;
    }
    return;
  }
  LVArchiveScratch scratch;
  for (size_t i = 0; i < n; ++i) {
    if (skipped(i)) {
      wanted[i] = 0;
    } else if (!imp) {
      wanted[i] = 1;
    } else if (registered && registered->test) {
      wanted[i] = registered->test(object, plan.atoms[i], &scratch);
    } else {
      wanted[i] = MRSend<bool>(object, kShouldArchive, static_cast<MRObject*>(const_cast<MRString*>(plan.keys[i])));
    }
  }
}

// Calls fn(plan, i) for every archivable property of the object's plan.
// Assigned pointers are left out of markup.
template <class Fn>
void forEachArchivedIndex(MRObject* object, bool skipAssigned, const Fn& fn) {
  const WalkPlan& plan = walkPlanOf(object->isa());
  const size_t n = plan.atoms.size();
  uint8_t onStack[256];
  std::vector<uint8_t> onHeap(n > sizeof onStack ? n : 0);
  uint8_t* wanted = n > sizeof onStack ? onHeap.data() : onStack;
  wantedKeys(object, plan, skipAssigned, wanted);
  // Few keys are wanted: the answers are read eight at a time, and the
  // wanted ones among them found by their bits.
  for (size_t base = 0; base < n; base += 8) {
    const size_t m = n - base < 8 ? n - base : 8;
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t eight = 0;
      std::memcpy(&eight, wanted + base, m);
      while (eight) {
        const int bit = std::countr_zero(eight);
        eight &= ~(uint64_t{0xff} << (bit & ~7));
        fn(plan, base + size_t(bit / 8));
      }
    } else {
      for (size_t i = base; i < base + m; ++i) {
        if (wanted[i]) fn(plan, i);
      }
    }
  }
}

// Calls fn(record, key) for every archivable property.
template <class Fn>
void forEachArchivedKey(MRObject* object, bool skipAssigned, const Fn& fn) {
  forEachArchivedIndex(object, skipAssigned, [&](const WalkPlan& plan, size_t i) { fn(*plan.infos[i], plan.keys[i]); });
}

// Calls fn(record, key, value) for every archivable property with a value.
void forEachArchived(MRObject* object, bool skipAssigned,
                     const std::function<void(const LVPropertyInfo&, const MRString*, MRObject*)>& fn) {
  forEachArchivedKey(object, skipAssigned, [&](const LVPropertyInfo& info, const MRString* key) {
    Ref<MRObject> value = object->valueForKey(key);
    if (value) fn(info, key, value.get());
  });
}

// Whether the key names a declared property that decoding may set: the
// archive is outside input, and key-value coding would otherwise reach
// any setter or instance variable the class has.
// The writable property of the key, or null.
const LVPropertyInfo* writableProperty(MRObject* object, const MRString* key) {
  const LVAtom atom = LVInternAtom(key, false);
  if (!atom) return nullptr;
  for (const LVClassDescription* d = LVObject::classDescription(object->isa()); d; d = d->superDescription) {
    for (uint64_t i = 0; i < d->propertyCount; ++i) {
      if (d->properties[i].atom == atom)
        return (d->properties[i].flags & kLVPropertyReadOnly) ? nullptr : &d->properties[i];
    }
  }
  return nullptr;
}

// Whether a decoded value may be set on the property: an object property
// that declares its class takes only objects of that class (or none). An
// archive is outside input, and the typed getters hand a stored object out
// as the declared class.
bool fitsProperty(const LVPropertyInfo& info, MRObject* value) {
  if (!value || !LVValueTypeIsPointer(info.type) || !info.extraType) return true;
  const MRClass* declared = info.extraClass.load(std::memory_order_acquire);
  if (!declared) {
    // A class not registered yet is looked up again next time.
    declared = MRClassFromString(info.extraType);
    if (!declared) return true;
    info.extraClass.store(declared, std::memory_order_release);
  }
  return value->isKindOfClass(declared);
}

}  // namespace

void LVObjectRegisterArchiveTest(MRIMP shouldArchiveImp, LVArchiveTest test, LVArchiveSelect select) {
  ArchiveTests& tests = archiveTests();
  std::lock_guard<std::mutex> guard(tests.lock);
  const size_t n = tests.count.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) {
    if (tests.entries[i].imp == shouldArchiveImp) return;
  }
  if (n == sizeof tests.entries / sizeof tests.entries[0]) return;  // asked by selector
  tests.entries[n] = {shouldArchiveImp, test, select};
  tests.count.store(n + 1, std::memory_order_release);
}

void LVObject_encodeWithCoder(MRObject* object, MRObject* coder) {
  if (!object || !coder) return;
  Ref<MRMutableArray> keys = MRMutableArray::array();
  forEachArchived(object, false, [&](const LVPropertyInfo& info, const MRString* key, MRObject* value) {
    LVCoderEncodeModelObject(coder, value, key, info.type == kLVValueAssignedPointer);
    keys->addObject(const_cast<MRString*>(key));
  });
  Ref<MRArray> sorted = keys->sortedArrayUsingCompare();
  LVCoderEncodeObject(coder, sorted.get(), MRSTR(kContentsKey).get());
}

void LVObject_initWithCoder(MRObject* object, MRObject* coder) {
  if (!object || !coder) return;
  Ref<MRObject> contents = LVCoderDecodeObject(coder, MRSTR(kContentsKey).get());
  if (!contents || !contents->isKindOfClass(MRArray::classRecord())) return;
  for (MRObject* key : *static_cast<MRArray*>(contents.get())) {
    if (!key || !key->isKindOfClass(MRString::classRecord())) continue;
    auto* k = static_cast<MRString*>(key);
    const LVPropertyInfo* info = writableProperty(object, k);
    if (!info) continue;
    try {
      Ref<MRObject> value = LVCoderDecodeModelObject(coder, k);
      if (!fitsProperty(*info, value.get())) {
        MRLog("[%@ initWithCoder]: ignoring a value of another class for %@", object->isa(), k);
        continue;
      }
      object->setValue_forKey(value.get(), k);
    } catch (const MRException& e) {
      MRLog("[%@ initWithCoder]: ignoring exception %@", object->isa(), e.description().get());
    }
  }
}

void LVObject_encodeWithLVMLWriter(MRObject* object, MRObject* writer, bool readsUnboxed) {
  if (!object || !writer) return;
  const LVMLWriterCalls* calls = readsUnboxed ? LVMLWriterDirectCalls(writer) : nullptr;
  if (!calls) {
    forEachArchived(object, true, [&](const LVPropertyInfo&, const MRString* key, MRObject* value) {
      LVMLWriterBeginPropertyElement(writer, key);
      LVMLWriterEncodeObject(writer, value);
      LVMLWriterEndElement(writer);
    });
    return;
  }
  // Numbers and geometry go to the writer as they are, without a box each.
  forEachArchivedIndex(object, true, [&](const WalkPlan& plan, size_t i) {
    const LVPropertyInfo& info = *plan.infos[i];
    const MRString* key = plan.keys[i];
    if (!LVValueTypeIsPointer(info.type)) {
      LVValueStorage value;
      if (const int code = LVObject_valueForPropertyUnboxed(object, plan.found[i], &value)) {
        if (calls->encodeValueProperty(writer, key, code, &value)) return;
        calls->beginPropertyElement(writer, key);
        if (!calls->encodeValue(writer, code, &value)) calls->encodeObject(writer, LVValueBox(code, &value).get());
        calls->endElement(writer);
        return;
      }
    }
    // The object's valueForKey is the model's own: what it reads through
    // the property is read here without looking the key up again.
    Ref<MRObject> value;
    if (!LVObject_valueForProperty(object, plan.found[i], &value)) value = object->valueForKey(key);
    if (!value) return;
    calls->beginPropertyElement(writer, key);
    calls->encodeObject(writer, value.get());
    calls->endElement(writer);
  });
}
