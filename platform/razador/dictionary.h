#pragma once
// MRDictionary and MRMutableDictionary: hashed maps from keys to objects,
// one class with the base library's dictionaries. Dictionaries made here
// copy their object keys; those of the C interface handle keys through
// their key callbacks (none: raw pointers, identity equality). Values are
// always objects, retained.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "helvin/HelvinExport.h"
#include "helvin/Boquel.h"
#include "platform/razador/key_callbacks.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRArray;

class HELVIN_EXPORT MRDictionary : public MRObject {
    MR_DECLARE_CLASS(MRDictionary, MRObject)

 public:
    MRDictionary();
    ~MRDictionary() override;

    static Ref<MRDictionary> dictionary();
    // {key, value} pairs; pairs with a null key or value are skipped.
    static Ref<MRDictionary> dictionaryWithPairs(std::initializer_list<std::pair<MRObject*, MRObject*>> pairs);
    static Ref<MRDictionary> dictionaryWithObjects(MRObject* const* objects, MRObject* const* keys, size_t count);
    static Ref<MRDictionary> dictionaryWithDictionary(const MRDictionary* other);
    static Ref<MRDictionary> dictionaryWithKeyCallBacks(const void* const* keys, MRObject* const* values, size_t count,
                                                        const BQDictionaryKeyCallBacks* keyCallBacks);

    size_t count() const { return map_.size(); }
    MRObject* objectForKey(const MRObject* key) const { return valueForRawKey(key); }
    // Look-up by a key as the key callbacks see it.
    MRObject* valueForRawKey(const void* key) const;
    bool containsKey(const void* key) const { return map_.count(key) != 0; }
    // Keys and values as arrays (in the same order).
    Ref<MRArray> allKeys() const;
    Ref<MRArray> allValues() const;
    // Calls the function for every entry; the dictionary must not change
    // meanwhile.
    void forEach(const std::function<void(const void* key, MRObject* value)>& fn) const;

    const BQDictionaryKeyCallBacks* keyCallBacks() const { return keyCallBacks_; }
    // Whether the keys are objects (so that key-value code can read them).
    bool hasObjectKeys() const;

    // Key-value coding: a dictionary with object keys answers a key with
    // its entry (nil when absent); other dictionaries use the root's search.
    Ref<MRObject> valueForKey(const MRString* key) override;

    bool isEqualToDictionary(const MRDictionary* other) const;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
    Ref<MRObject> mutableCopy() const override;

 protected:
    using Map = std::unordered_map<const void*, Ref<MRObject>, mr::KeyHash, mr::KeyEqual>;
    void setKeyCallBacks(const BQDictionaryKeyCallBacks* callBacks);
    void copyFrom(const MRDictionary* other);
    void store(const void* key, MRObject* value);

    const BQDictionaryKeyCallBacks* keyCallBacks_;
    Map map_;
};

class HELVIN_EXPORT MRMutableDictionary : public MRDictionary {
    MR_DECLARE_CLASS(MRMutableDictionary, MRDictionary)

 public:
    MRMutableDictionary() = default;
    static Ref<MRMutableDictionary> dictionary();
    static Ref<MRMutableDictionary> dictionaryWithDictionary(const MRDictionary* other);
    static Ref<MRMutableDictionary> dictionaryWithKeyCallBacks(const BQDictionaryKeyCallBacks* keyCallBacks);

    // A null value or key does nothing.
    void setObject(MRObject* value, const MRObject* key) { setValue(value, key); }
    void setValue(MRObject* value, const void* key);
    void removeObjectForKey(const void* key);
    void removeAllObjects();
    void addEntriesFromDictionary(const MRDictionary* other);

    // Key-value coding: with object keys, sets the entry (nil removes it).
    void setValue_forKey(MRObject* value, const MRString* key) override;

    Ref<MRObject> copy() const override;
};
