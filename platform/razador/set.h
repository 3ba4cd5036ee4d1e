#pragma once
// MRSet and MRMutableSet: unordered collections of distinct objects (by
// isEqual and hash), retained; one class with the base library's sets.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_set>

#include "helvin/HelvinExport.h"
#include "platform/razador/key_callbacks.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRArray;

class HELVIN_EXPORT MRSet : public MRObject {
    MR_DECLARE_CLASS(MRSet, MRObject)

 public:
    MRSet();
    ~MRSet() override;

    static Ref<MRSet> set();
    static Ref<MRSet> setWithObjects(std::initializer_list<MRObject*> objects);
    static Ref<MRSet> setWithArray(const MRArray* array);
    static Ref<MRSet> setWithSet(const MRSet* other);

    size_t count() const { return set_.size(); }
    bool containsObject(const MRObject* object) const { return object && set_.count(object) != 0; }
    // The member equal to the object, or null.
    MRObject* member(const MRObject* object) const;
    Ref<MRArray> allObjects() const;
    void forEach(const std::function<void(MRObject*)>& fn) const;

    bool isEqualToSet(const MRSet* other) const;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
    Ref<MRObject> mutableCopy() const override;

 protected:
    void insert(MRObject* object);

    std::unordered_set<const void*, mr::KeyHash, mr::KeyEqual> set_;
};

class HELVIN_EXPORT MRMutableSet : public MRSet {
    MR_DECLARE_CLASS(MRMutableSet, MRSet)

 public:
    MRMutableSet() = default;
    static Ref<MRMutableSet> set();
    static Ref<MRMutableSet> setWithSet(const MRSet* other);

    // Null objects are ignored; an object equal to a member is not added.
    void addObject(MRObject* object) { insert(object); }
    void removeObject(const MRObject* object);
    void removeAllObjects();

    Ref<MRObject> copy() const override;
};
