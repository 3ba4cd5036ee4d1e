#include "platform/runtime/class.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/razador/string.h"
#include "platform/runtime/class_registry.h"
#include "platform/runtime/message.h"

struct MRClass::MethodEntry {
  MRMethodDescription description;
};

namespace {

// Bumped whenever any method table changes; a class cache made under an
// older generation is stale (a change in a superclass affects subclasses).
std::atomic<uint64_t> g_method_generation{1};

const char* intern(const char* text) { return text ? MRSelectorGetName(MRSelectorRegisterName(text)) : nullptr; }

// Selectors being resolved on this thread, so that a resolution hook that
// calls the selector it is resolving gets a plain miss instead of recursing.
struct Resolving {
  const MRClass* cls;
  MRSelector sel;
};
thread_local std::vector<Resolving> tResolving;

// A small per-thread front of the class caches: repeated calls on a thread
// take no lock. Slots are valid for the method generation they were filled
// in; entries live for the process, so a slot never dangles.
struct FrontSlot {
  const MRClass* cls = nullptr;
  const void* sel = nullptr;
  uint64_t generation = 0;
  const void* entry = nullptr;
};
constexpr size_t kFrontSlots = 256;
thread_local FrontSlot tFront[kFrontSlots];

FrontSlot& frontSlot(const MRClass* cls, MRSelector sel) {
  uintptr_t h = reinterpret_cast<uintptr_t>(cls) * 31u + reinterpret_cast<uintptr_t>(sel.name());
  h ^= h >> 9;
  return tFront[(h >> 3) & (kFrontSlots - 1)];
}

}  // namespace

MRClass::MRClass(const char* name, MRClass* superclass, MRClass* meta, bool isMeta, Factory factory)
    : name_(name), superclass_(superclass), meta_(meta), isMeta_(isMeta), factory_(factory) {}

MRClass::~MRClass() = default;

MRClass* MRClass::allocate(const char* name, MRClass* superclass, Factory factory) {
  const char* interned = intern(name);
  // The root metaclass inherits from the root class, so class records answer
  // the root's instance methods too; other metaclasses follow their classes.
  MRClass* meta = new MRClass(interned, nullptr, nullptr, true, nullptr);
  MRClass* cls = new MRClass(interned, superclass, meta, false, factory);
  meta->meta_ = meta;
  meta->superclass_ = superclass ? superclass->meta_ : cls;
  return cls;
}

void MRClass::publish(MRClass* cls) { MRClassRegistryAdd(cls); }

MRClass* MRClass::isa() const {
  if (!isMeta_) return meta_;
  const MRClass* root = this;
  while (root->superclass_ && root->superclass_->isMeta_) root = root->superclass_;
  return const_cast<MRClass*>(root);
}

Ref<MRString> MRClass::description() const { return MRString::stringWithUTF8String(name_); }

Ref<MRObject> MRClass::copy() const { return const_cast<MRClass*>(this); }

bool MRClass::isSubclassOfClass(const MRClass* cls) const noexcept {
  if (!cls) return false;
  for (const MRClass* c = this; c; c = c->superclass_) {
    if (c == cls) return true;
  }
  return false;
}

Ref<MRObject> MRClass::createInstance() const {
  if (!factory_) return nullptr;
  return Ref<MRObject>::adopt(factory_());
}

// --- Methods ----------------------------------------------------------------

bool MRClass::addMethod(MRSelector sel, MRIMP imp, const char* types) {
  if (!sel || !imp || !types) return false;
  const char* signature = MRMethodCallSignature(types);
  if (!signature) return false;
  std::unique_lock lock(methodLock_);
  if (methodTable_.count(sel)) return false;
  auto entry = std::make_unique<MethodEntry>(MethodEntry{{sel, imp, intern(types), signature}});
  methodTable_[sel] = entry.get();
  methodOrder_.push_back(entry.get());
  methodEntries_.push_back(std::move(entry));
  g_method_generation.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

MRIMP MRClass::replaceMethod(MRSelector sel, MRIMP imp, const char* types) {
  if (!sel || !imp || !types) return nullptr;
  const char* signature = MRMethodCallSignature(types);
  if (!signature) return nullptr;
  std::unique_lock lock(methodLock_);
  MRIMP previous = nullptr;
  auto entry = std::make_unique<MethodEntry>(MethodEntry{{sel, imp, intern(types), signature}});
  auto it = methodTable_.find(sel);
  if (it != methodTable_.end()) {
    previous = it->second->description.imp;
    for (auto& slot : methodOrder_) {
      if (slot == it->second) slot = entry.get();
    }
    it->second = entry.get();
  } else {
    methodTable_[sel] = entry.get();
    methodOrder_.push_back(entry.get());
  }
  methodEntries_.push_back(std::move(entry));
  g_method_generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

const MRClass::MethodEntry* MRClass::findOwn(MRSelector sel) const {
  std::shared_lock lock(methodLock_);
  auto it = methodTable_.find(sel);
  return it == methodTable_.end() ? nullptr : it->second;
}

const MRClass::MethodEntry* MRClass::findInChain(MRSelector sel) const {
  for (const MRClass* c = this; c; c = c->superclass_) {
    if (const MethodEntry* e = c->findOwn(sel)) return e;
  }
  return nullptr;
}

bool MRClass::resolve(MRSelector sel) const {
  if (isMeta_) return false;
  for (const Resolving& r : tResolving) {
    if (r.cls == this && r.sel == sel) return false;
  }
  static const MRSelector resolveSel = MRSelectorRegisterName("resolveInstanceMethod:");
  tResolving.push_back({this, sel});
  struct Pop {
    ~Pop() { tResolving.pop_back(); }
  } pop;
  return MRSend<bool>(this, resolveSel, sel);
}

const MRMethodDescription* MRClass::lookupMethod(MRSelector sel) const {
  if (!sel) return nullptr;
  uint64_t generation = g_method_generation.load(std::memory_order_acquire);
  FrontSlot& slot = frontSlot(this, sel);
  if (slot.cls == this && slot.sel == sel.name() && slot.generation == generation) {
    auto* e = static_cast<const MethodEntry*>(slot.entry);
    return e ? &e->description : nullptr;
  }
  {
    std::shared_lock lock(cacheLock_);
    if (cacheGeneration_ == generation) {
      auto it = cache_.find(sel);
      if (it != cache_.end()) {
        slot = {this, sel.name(), generation, it->second};
        return it->second ? &it->second->description : nullptr;
      }
    }
  }
  const MethodEntry* entry = findInChain(sel);
  if (!entry && resolve(sel)) {
    entry = findInChain(sel);
    generation = g_method_generation.load(std::memory_order_acquire);
  }
  {
    // A result found under an older generation than the cache's own may be
    // stale and is not stored; a cache older than the result is cleared.
    std::unique_lock lock(cacheLock_);
    if (cacheGeneration_ < generation) {
      cache_.clear();
      cacheGeneration_ = generation;
    }
    if (cacheGeneration_ == generation) cache_[sel] = entry;
  }
  slot = {this, sel.name(), generation, entry};
  return entry ? &entry->description : nullptr;
}

std::optional<MRMethodDescription> MRClass::ownMethod(MRSelector sel) const {
  const MethodEntry* e = findOwn(sel);
  if (!e) return std::nullopt;
  return e->description;
}

std::optional<MRMethodDescription> MRClass::findMethodWithoutResolving(MRSelector sel) const {
  const MethodEntry* e = findInChain(sel);
  if (!e) return std::nullopt;
  return e->description;
}

MRIMP MRClass::instanceMethodForSelector(MRSelector sel) const {
  const MRMethodDescription* m = lookupMethod(sel);
  return m ? m->imp : nullptr;
}

std::vector<MRMethodDescription> MRClass::methods() const {
  std::shared_lock lock(methodLock_);
  std::vector<MRMethodDescription> out;
  out.reserve(methodOrder_.size());
  for (const MethodEntry* e : methodOrder_) out.push_back(e->description);
  return out;
}

// --- Declared properties and fields -----------------------------------------

// Members are found by their interned name; a name never interned is no
// member's name, and looking it up does not intern it.
template <class Member>
std::optional<Member> MRClass::findMember(const char* name, std::vector<Member> MRClass::*list) const {
  const char* n = name ? MRSelectorGetName(MRSelectorLookupName(name)) : nullptr;
  if (!n) return std::nullopt;
  for (const MRClass* c = this; c; c = c->superclass_) {
    std::shared_lock lock(c->memberLock_);
    for (const Member& m : c->*list) {
      if (m.name == n) return m;
    }
  }
  return std::nullopt;
}

template <class Member>
bool MRClass::addMember(Member member, std::vector<Member> MRClass::*list) {
  std::unique_lock lock(memberLock_);
  for (const Member& m : this->*list) {
    if (m.name == member.name) return false;
  }
  (this->*list).push_back(member);
  return true;
}

bool MRClass::addProperty(const char* name, const char* attributes) {
  if (!name || !attributes) return false;
  return addMember(MRPropertyDescription{intern(name), intern(attributes)}, &MRClass::properties_);
}

std::vector<MRPropertyDescription> MRClass::properties() const {
  std::shared_lock lock(memberLock_);
  return properties_;
}

std::optional<MRPropertyDescription> MRClass::propertyNamed(const char* name) const {
  return findMember(name, &MRClass::properties_);
}

bool MRClass::addIvar(const MRIvarDescription& ivar) {
  if (!ivar.name || !ivar.type) return false;
  if (!ivar.address && !(ivar.getObject && ivar.setObject)) return false;
  MRIvarDescription copy = ivar;
  copy.name = intern(ivar.name);
  copy.type = intern(ivar.type);
  return addMember(copy, &MRClass::ivars_);
}

std::vector<MRIvarDescription> MRClass::ivars() const {
  std::shared_lock lock(memberLock_);
  return ivars_;
}

std::optional<MRIvarDescription> MRClass::ivarNamed(const char* name) const {
  return findMember(name, &MRClass::ivars_);
}
