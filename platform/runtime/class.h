#ifndef HELVIN_PLATFORM_RUNTIME_CLASS_H
#define HELVIN_PLATFORM_RUNTIME_CLASS_H

// MRClass is the runtime record of an object class: its name, superclass,
// metaclass (whose method table holds the class methods), the method table
// by selector with type encodings, declared properties and fields in
// declaration order, and a per-class cache of looked-up selectors.
//
// A C++ class joins the runtime with two macros:
//
//   class Circle : public MRObject {
//     MR_DECLARE_CLASS(Circle, MRObject)
//    public:
//     ...
//   };
//
//   MR_DEFINE_CLASS(Circle, MRObject, [](MRClass* cls) {
//     cls->addMethod(MR_SELECTOR("radius"), &circleRadius);
//     cls->addProperty("radius", "Td,D");
//   })
//
// The record is built on the first call of Circle::classRecord() (a
// function-local static, so concurrent first use is safe and loading the
// library runs no code); the class is then registered under its name for
// MRClassFromString. The builder must not call Circle::classRecord() itself.
//
// Class records are objects too: a class record's isa() is its metaclass,
// so a call by selector on a class record finds class methods, and
// respondsToSelector answers for class methods. Class records live for the
// process.

#include <memory>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"
#include "platform/runtime/type_encoding.h"

// A method implementation as stored in the tables: a plain function
// R imp(MRObject* self, MRSelector cmd, Args...), kept type-erased and called
// back through the signature of its type encoding.
using MRIMP = void (*)();

struct MRMethodDescription {
  MRSelector selector;
  MRIMP imp = nullptr;
  const char* types = nullptr;  // interned method type encoding, e.g. "v@:d"
  const char* signature = nullptr;  // its call signature (MRMethodCallSignature)
};

struct MRPropertyDescription {
  const char* name = nullptr;        // interned
  const char* attributes = nullptr;  // interned, e.g. "Td,D"
};

// A field that key-value access and class descriptions can see by name,
// with its type encoding. A scalar or struct field is reached through its
// address; an object field ("@" types) through a getter and a setter that
// keep its ownership (a retained Ref field retains, a plain pointer field
// assigns) and refuse objects of the wrong class. See ivar.h.
struct MRIvarDescription {
  const char* name = nullptr;  // interned
  const char* type = nullptr;  // interned type encoding, e.g. "d" or "@\"MRString\""
  void* (*address)(MRObject* self) = nullptr;                     // scalar and struct fields
  MRObject* (*getObject)(MRObject* self) = nullptr;               // object fields
  bool (*setObject)(MRObject* self, MRObject* value) = nullptr;  // false: value of the wrong class
};

class HELVIN_EXPORT MRClass final : public MRObject {
 public:
  using Factory = MRObject* (*)();

  // The metaclass for a class; the root metaclass for a metaclass.
  MRClass* isa() const override;
  // The class's name.
  Ref<MRString> description() const override;
  // Records are immutable: a copy is the record itself.
  Ref<MRObject> copy() const override;

  const char* name() const noexcept { return name_; }
  MRClass* superclass() const noexcept { return superclass_; }
  // The record holding this class's class methods (for a metaclass: itself).
  MRClass* metaclass() const noexcept { return meta_; }
  bool isMetaclass() const noexcept { return isMeta_; }
  // True for the class itself and every descendant of cls.
  bool isSubclassOfClass(const MRClass* cls) const noexcept;

  // A new instance made by the class's default constructor, or null for a
  // class that cannot be made by name.
  Ref<MRObject> createInstance() const;
  bool canCreateInstances() const noexcept { return factory_ != nullptr; }

  // --- Methods --------------------------------------------------------
  // Adds an instance method to this class. False (and nothing changes)
  // when the class itself already has a method for the selector or the
  // types do not parse; a method of a superclass is overridden. The types
  // are copied (interned).
  bool addMethod(MRSelector sel, MRIMP imp, const char* types);
  // Adds or replaces; returns the class's previous implementation or null.
  MRIMP replaceMethod(MRSelector sel, MRIMP imp, const char* types);
  // Class methods: the same on the metaclass.
  bool addClassMethod(MRSelector sel, MRIMP imp, const char* types) {
    return meta_->addMethod(sel, imp, types);
  }
  // The same with the encoding taken from the implementation's C++ type.
  template <class R, class... A>
  bool addMethod(MRSelector sel, R (*imp)(MRObject*, MRSelector, A...)) {
    return addMethod(sel, reinterpret_cast<MRIMP>(imp), MRMethodEncoding<R, A...>());
  }
  template <class R, class... A>
  MRIMP replaceMethod(MRSelector sel, R (*imp)(MRObject*, MRSelector, A...)) {
    return replaceMethod(sel, reinterpret_cast<MRIMP>(imp), MRMethodEncoding<R, A...>());
  }
  template <class R, class... A>
  bool addClassMethod(MRSelector sel, R (*imp)(MRObject*, MRSelector, A...)) {
    return meta_->addMethod(sel, imp);
  }

  // The method a call by selector on an instance runs: found up the
  // superclass chain, asking the resolveInstanceMethod: class hook once on
  // a miss; hits and misses are cached per class. Null when there is none.
  const MRMethodDescription* lookupMethod(MRSelector sel) const;
  // The method of this class itself (no superclasses, no resolution).
  std::optional<MRMethodDescription> ownMethod(MRSelector sel) const;
  // The method found up the chain without method resolution.
  std::optional<MRMethodDescription> findMethodWithoutResolving(MRSelector sel) const;
  bool instancesRespondToSelector(MRSelector sel) const { return lookupMethod(sel) != nullptr; }
  // The implementation instances run for the selector (null when none);
  // two classes share an implementation when these compare equal.
  MRIMP instanceMethodForSelector(MRSelector sel) const;
  // The class method implementation, as instanceMethodForSelector on the
  // metaclass.
  MRIMP classMethodForSelector(MRSelector sel) const { return meta_->instanceMethodForSelector(sel); }
  // The class's own methods, in the order they were added.
  std::vector<MRMethodDescription> methods() const;

  // --- Declared properties and fields ---------------------------------
  // Declares a property of this class; false when the class already
  // declares one of that name. Order of declaration is kept.
  bool addProperty(const char* name, const char* attributes);
  // The class's own declared properties in declaration order.
  std::vector<MRPropertyDescription> properties() const;
  // The property of that name declared by this class or the nearest
  // superclass.
  std::optional<MRPropertyDescription> propertyNamed(const char* name) const;

  // Declares a field of this class; false when one of that name exists,
  // or the description lacks its name, type or accessors.
  bool addIvar(const MRIvarDescription& ivar);
  // The class's own fields in declaration order.
  std::vector<MRIvarDescription> ivars() const;
  // The field of that name in this class or the nearest superclass.
  std::optional<MRIvarDescription> ivarNamed(const char* name) const;

  // --- Building -------------------------------------------------------
  // Makes, builds and registers a class record. Called by MR_DEFINE_CLASS.
  template <class Builder>
  static MRClass* define(const char* name, MRClass* superclass, Factory factory, Builder&& builder) {
    MRClass* cls = allocate(name, superclass, factory);
    builder(cls);
    publish(cls);
    return cls;
  }
  static MRClass* define(const char* name, MRClass* superclass, Factory factory) {
    return define(name, superclass, factory, [](MRClass*) {});
  }

 private:
  struct MethodEntry;
  MRClass(const char* name, MRClass* superclass, MRClass* meta, bool isMeta, Factory factory);
  ~MRClass() override;
  static MRClass* allocate(const char* name, MRClass* superclass, Factory factory);
  static void publish(MRClass* cls);
  const MethodEntry* findOwn(MRSelector sel) const;
  const MethodEntry* findInChain(MRSelector sel) const;
  bool resolve(MRSelector sel) const;
  template <class Member>
  std::optional<Member> findMember(const char* name, std::vector<Member> MRClass::*list) const;
  template <class Member>
  bool addMember(Member member, std::vector<Member> MRClass::*list);

  const char* name_;
  MRClass* superclass_;
  MRClass* meta_;
  bool isMeta_;
  Factory factory_;

  mutable std::shared_mutex methodLock_;
  std::unordered_map<MRSelector, const MethodEntry*> methodTable_;
  std::vector<std::unique_ptr<MethodEntry>> methodEntries_;  // every entry ever made, kept alive
  std::vector<const MethodEntry*> methodOrder_;

  mutable std::shared_mutex cacheLock_;
  mutable uint64_t cacheGeneration_ = 0;
  mutable std::unordered_map<MRSelector, const MethodEntry*> cache_;

  mutable std::shared_mutex memberLock_;
  std::vector<MRPropertyDescription> properties_;
  std::vector<MRIvarDescription> ivars_;
};

// The registered class of that name (classes register on first use), or null.
HELVIN_EXPORT MRClass* MRClassFromString(const char* name);
// The first registered class of that name that can make instances whose
// instances respond to the selector, or null. Where two classes share a
// name, this finds the one able to do the job whichever was used first.
HELVIN_EXPORT MRClass* MRClassFromStringRespondingTo(const char* name, MRSelector selector);
// The class's name, or null for null.
HELVIN_EXPORT const char* MRStringFromClass(const MRClass* cls);

// The default-constructor factory of T, or null when T cannot be made by name.
template <class T>
constexpr MRClass::Factory MRClassFactoryFor() {
  if constexpr (!std::is_abstract_v<T> && requires { new T(); }) {
    return []() -> MRObject* { return new T(); };
  } else {
    return nullptr;
  }
}

// In the class body: the class record accessor and the isa() override.
// Makes `super` name the superclass. Leaves the access at private.
#define MR_DECLARE_CLASS(Name, Super)          \
 public:                                       \
  using super = Super;                         \
  static MRClass* classRecord();               \
  MRClass* isa() const override { return Name::classRecord(); } \
                                               \
 private:

// In one source file: the record, built on first use. The optional builder
// is a callable taking the MRClass* being built.
#define MR_DEFINE_CLASS_NAMED(Name, NameString, Super, ...)                                   \
  MRClass* Name::classRecord() {                                                              \
    static MRClass* const mr_record_ = MRClass::define(NameString, Super::classRecord(),      \
                                                       MRClassFactoryFor<Name>() __VA_OPT__(, ) __VA_ARGS__); \
    return mr_record_;                                                                        \
  }

#define MR_DEFINE_CLASS(Name, Super, ...) MR_DEFINE_CLASS_NAMED(Name, #Name, Super __VA_OPT__(, ) __VA_ARGS__)

#endif
