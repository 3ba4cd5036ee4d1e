/*
 * Hands out type ids as indexes into one process-wide vector of class records, and uses those
 * records to answer for the instances of registered types. C interfaces add records of their own,
 * while built-in and other object classes get records made here on first request.
 * BQRuntimeCreateInstance looks a record up by id, and the BQInstance it builds calls back through
 * that record for finalising, equality, hash and description. One mutex guards the shared tables;
 * entries are never removed, so an id keeps its record for the life of the process.
 */
#include "platform/boquel/type_registry.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/boquel/bridge.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/set.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"

MR_DEFINE_CLASS(BQInstance, MRObject)

namespace {

// The index in classes is the type id. classes holds bare pointers: records made here are owned by
// madeRecords, while a record passed to BQRuntimeRegisterClass has to be kept alive by its caller.
struct Registry {
    std::mutex lock;
    std::vector<const BQRuntimeClass*> classes{nullptr};  // id 0 is no type
    std::unordered_map<const MRClass*, BQTypeID> objectClasses;
    std::vector<std::unique_ptr<BQRuntimeClass>> madeRecords;
};

Registry& registry() {
    static Registry* const r = new Registry();  // lives for the process
    return *r;
}

// A type id for a built-in class, registered on first use.
BQTypeID builtin(const char* name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto record = std::make_unique<BQRuntimeClass>();
    record->className = name;
    r.classes.push_back(record.get());
    r.madeRecords.push_back(std::move(record));
    // Ids follow the order of first requests, so they can differ between runs: with only the null
    // entry present, the push makes the size 2 and the id 1. Each call adds another record, which
    // is why the callers below keep the result in a function static.
    return r.classes.size() - 1;
}

}  // namespace

// At least one byte is allocated, so data() is not null here even for extraBytes 0, and the
// trailing () zeroes the bytes before init sees them.
BQInstance::BQInstance(BQTypeID typeID, const BQRuntimeClass* cls, size_t extraBytes)
    : typeID_(typeID), class_(cls), data_(new unsigned char[extraBytes ? extraBytes : 1]()) {}

BQInstance::~BQInstance() {
    // Called from the destructor body because data_ is destroyed only after it, so the finaliser
    // can still read the record bytes.
    if (class_ && class_->finalize) class_->finalize(this);
}

Ref<MRString> BQInstance::description() const {
    if (class_ && class_->copyDescription) {
        BQStringRef d = class_->copyDescription(this);
        // The callback hands over a reference, so it is adopted without another retain. A null
        // result falls through to the generic form.
        if (d) return Ref<MRString>::adopt(const_cast<MRString*>(d));
    }
    return MRString::stringWithFormat("<%s %p>", class_ && class_->className ? class_->className : "BQType",
                                      static_cast<const void*>(this));
}

bool BQInstance::isEqual(const MRObject* other) const {
    if (other == this) return true;
    const auto* o = dynamic_cast<const BQInstance*>(other);
    // Without an equal callback two distinct instances are never equal, which agrees with the
    // address used as the default hash.
    if (!o || o->typeID_ != typeID_ || !class_ || !class_->equal) return false;
    return class_->equal(this, o);
}

uintptr_t BQInstance::hash() const {
    if (class_ && class_->hash) return class_->hash(this);
    return reinterpret_cast<uintptr_t>(this);
}

BQTypeID bq::typeIDForClass(const MRClass* cls) {
    Registry& r = registry();
    // The lock spans both the search and the insert, so two threads asking for the same class get
    // one id.
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.objectClasses.find(cls);
    if (it != r.objectClasses.end()) return it->second;
    auto record = std::make_unique<BQRuntimeClass>();
    record->className = MRStringFromClass(cls);
    r.classes.push_back(record.get());
    r.madeRecords.push_back(std::move(record));
    BQTypeID id = r.classes.size() - 1;
    r.objectClasses.emplace(cls, id);
    return id;
}

extern "C" {

BQTypeID BQRuntimeRegisterClass(const BQRuntimeClass* cls) {
    if (!cls || !cls->className) return kBQNotATypeID;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // There is no search for duplicates: registering one record twice gives two ids.
    r.classes.push_back(cls);
    return r.classes.size() - 1;
}

const BQRuntimeClass* BQRuntimeGetClassWithTypeID(BQTypeID typeID) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return typeID < r.classes.size() ? r.classes[typeID] : nullptr;
}

BQTypeRef BQRuntimeCreateInstance(BQTypeID typeID, size_t extraBytes) {
    const BQRuntimeClass* cls = BQRuntimeGetClassWithTypeID(typeID);
    if (!cls) return nullptr;
    auto* instance = new BQInstance(typeID, cls, extraBytes);
    if (cls->init) cls->init(instance);
    return static_cast<MRObject*>(instance);
}

void* BQRuntimeGetInstanceData(BQTypeRef object) {
    // Instances of registered types first, without a cross cast: every
    // call of a C interface asks this of its argument.
    MRObject* o = bq::object(object);
    // Matches the exact class only; an instance of a subclass goes on to the dynamic_cast.
    if (o && o->isa() == BQInstance::classRecord()) return static_cast<BQInstance*>(o)->data();
    auto* typed = dynamic_cast<const BQTypeIdentified*>(o);
    return typed ? typed->bqInstanceData() : nullptr;
}

BQTypeID BQStringGetTypeID(void) { static const BQTypeID id = builtin("BQString"); return id; }
BQTypeID BQNumberGetTypeID(void) { static const BQTypeID id = builtin("BQNumber"); return id; }
BQTypeID BQBooleanGetTypeID(void) { static const BQTypeID id = builtin("BQBoolean"); return id; }
BQTypeID BQNullGetTypeID(void) { static const BQTypeID id = builtin("BQNull"); return id; }
BQTypeID BQDataGetTypeID(void) { static const BQTypeID id = builtin("BQData"); return id; }
BQTypeID BQArrayGetTypeID(void) { static const BQTypeID id = builtin("BQArray"); return id; }
BQTypeID BQDictionaryGetTypeID(void) { static const BQTypeID id = builtin("BQDictionary"); return id; }
BQTypeID BQSetGetTypeID(void) { static const BQTypeID id = builtin("BQSet"); return id; }
BQTypeID BQURLGetTypeID(void) { static const BQTypeID id = builtin("BQURL"); return id; }
BQTypeID BQErrorGetTypeID(void) { static const BQTypeID id = builtin("BQError"); return id; }

BQTypeID BQGetTypeID(BQTypeRef ref) {
    MRObject* o = bq::object(ref);
    if (!o) return kBQNotATypeID;
    if (o->isa() == BQInstance::classRecord()) return static_cast<BQInstance*>(o)->bqTypeID();
    // Asked before the built-in tests, so a class that answers its own id keeps it even if it also
    // derives from, say, MRString.
    if (auto* t = dynamic_cast<const BQTypeIdentified*>(o)) return t->bqTypeID();
    if (auto* n = dynamic_cast<const MRNumber*>(o)) return n->isBoolean() ? BQBooleanGetTypeID() : BQNumberGetTypeID();
    if (dynamic_cast<const MRString*>(o)) return BQStringGetTypeID();
    if (dynamic_cast<const MRArray*>(o)) return BQArrayGetTypeID();
    if (dynamic_cast<const MRDictionary*>(o)) return BQDictionaryGetTypeID();
    if (dynamic_cast<const MRData*>(o)) return BQDataGetTypeID();
    if (dynamic_cast<const MRSet*>(o)) return BQSetGetTypeID();
    if (dynamic_cast<const MRURL*>(o)) return BQURLGetTypeID();
    if (dynamic_cast<const MRNull*>(o)) return BQNullGetTypeID();
    if (dynamic_cast<const BQError*>(o)) return BQErrorGetTypeID();
    return bq::typeIDForClass(o->isa());
}

BQStringRef BQCopyTypeIDDescription(BQTypeID typeID) {
    const BQRuntimeClass* cls = BQRuntimeGetClassWithTypeID(typeID);
    return cls ? bq::give(MRString::stringWithUTF8String(cls->className)) : nullptr;
}

}  // extern "C"

BQTypeID BQRuntimeRegisterClassOnce(const BQRuntimeClass* cls, std::atomic<BQTypeID>* slot) {
  // Acquire pairs with the release store below, so a thread that sees the id also sees the
  // registration behind it.
  BQTypeID id = slot->load(std::memory_order_acquire);
  if (id != kBQNotATypeID) return id;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  // A thread that waited for the lock finds the id stored by the first one here and does not
  // register again.
  id = slot->load(std::memory_order_relaxed);
  if (id == kBQNotATypeID) {
    // A null or nameless record leaves the slot unset, so the next call tries again.
    id = BQRuntimeRegisterClass(cls);
    slot->store(id, std::memory_order_release);
  }
  return id;
}
