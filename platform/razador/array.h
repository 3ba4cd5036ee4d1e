#pragma once
// MRArray and MRMutableArray: ordered collections, one class with the base
// library's arrays. Arrays made here hold retained objects; arrays made
// through the C interface may hold raw values under their callbacks (none:
// no retain, identity equality).

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

#include "helvin/HelvinExport.h"
#include "helvin/Boquel.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class HELVIN_EXPORT MRArray : public MRObject {
    MR_DECLARE_CLASS(MRArray, MRObject)

 public:
    MRArray() = default;
    ~MRArray() override;

    static Ref<MRArray> array();
    // Null entries are skipped.
    static Ref<MRArray> arrayWithObjects(std::initializer_list<MRObject*> objects);
    static Ref<MRArray> arrayWithObjects(MRObject* const* objects, size_t count);
    static Ref<MRArray> arrayWithArray(const MRArray* other);
    // Values under callbacks, as the C interface makes them.
    static Ref<MRArray> arrayWithValues(const void* const* values, size_t count, const BQArrayCallBacks* callBacks);

    size_t count() const { return values_.size(); }
    // Null when the index is out of range.
    MRObject* objectAtIndex(size_t index) const;
    MRObject* firstObject() const { return objectAtIndex(0); }
    MRObject* lastObject() const { return values_.empty() ? nullptr : objectAtIndex(values_.size() - 1); }
    const void* valueAtIndex(size_t index) const { return index < values_.size() ? values_[index] : nullptr; }
    bool containsObject(const MRObject* object) const { return indexOfObject(object) != kNotFound; }
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    size_t indexOfObject(const MRObject* object) const;
    size_t indexOfValue(const void* value, size_t from, size_t to) const;
    // A new array sorted by the comparator (a stable sort).
    Ref<MRArray> sortedArrayUsingComparator(const std::function<long(MRObject*, MRObject*)>& compare) const;
    // Sorted by the compare methods of strings and numbers.
    Ref<MRArray> sortedArrayUsingCompare() const;

    // Key-value coding over the elements: the array of every element's
    // value for the key (MRNull standing for nil); setting sets the value on
    // every element. Arrays of raw values use the root's search.
    Ref<MRObject> valueForKey(const MRString* key) override;
    void setValue_forKey(MRObject* value, const MRString* key) override;

    bool isEqualToArray(const MRArray* other) const;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
    Ref<MRObject> mutableCopy() const override;

    const BQArrayCallBacks* callBacks() const { return callBacks_; }
    // Range-for over the elements as objects.
    MRObject* const* begin() const {
        return reinterpret_cast<MRObject* const*>(const_cast<void* const*>(values_.data()));
    }
    MRObject* const* end() const { return begin() + values_.size(); }

 protected:
    const void* retainValue(const void* value) const;
    void releaseValue(const void* value) const;
    bool valuesEqual(const void* a, const void* b) const;
    void copyFrom(const MRArray* other);

    const BQArrayCallBacks* callBacks_ = &kBQTypeArrayCallBacks;
    std::vector<const void*> values_;
};

class HELVIN_EXPORT MRMutableArray : public MRArray {
    MR_DECLARE_CLASS(MRMutableArray, MRArray)

 public:
    MRMutableArray() = default;
    static Ref<MRMutableArray> array();
    static Ref<MRMutableArray> arrayWithArray(const MRArray* other);
    static Ref<MRMutableArray> arrayWithCallBacks(const BQArrayCallBacks* callBacks);

    // Null objects are ignored; indexes beyond the end are clipped.
    void addObject(MRObject* object) { addValue(object); }
    void insertObject(MRObject* object, size_t index) { insertValue(object, index); }
    void replaceObjectAtIndex(size_t index, MRObject* object) { replaceValue(index, object); }
    void addObjectsFromArray(const MRArray* other);
    void removeObjectAtIndex(size_t index);
    void removeObject(const MRObject* object);
    void removeLastObject();
    void removeAllObjects();

    void addValue(const void* value);
    void insertValue(const void* value, size_t index);
    void replaceValue(size_t index, const void* value);

    Ref<MRObject> copy() const override;
};
