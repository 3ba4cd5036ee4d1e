/*
 * Stores ordered pointer values and manages their lifetime through a callback table. Values enter
 * the array through retainValue and leave through releaseValue, so each slot owns one retain under
 * callBacks_ where that table supplies one. The address of kBQTypeArrayCallBacks marks an array of
 * objects; key-value coding over elements and the dropping of nulls on insertion depend on that
 * check. The mutable class funnels additions through insertValue, while copies and sorted arrays
 * start from copyFrom, which carries the callbacks over with the values.
 */
#include "platform/razador/array.h"

#include <algorithm>

#include "platform/razador/key_callbacks.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRArray, MRObject)
MR_DEFINE_CLASS(MRMutableArray, MRArray)

MRArray::~MRArray() {
    for (const void* v : values_) releaseValue(v);
}

const void* MRArray::retainValue(const void* value) const {
    return callBacks_ && callBacks_->retain ? callBacks_->retain(value) : value;
}

void MRArray::releaseValue(const void* value) const {
    if (callBacks_ && callBacks_->release) callBacks_->release(value);
}

// Identity is tested first, so two nulls match and the callback sees neither null nor identical
// pointers. Without an equal callback, only identity counts.
bool MRArray::valuesEqual(const void* a, const void* b) const {
    if (a == b) return true;
    return callBacks_ && callBacks_->equal && a && b && callBacks_->equal(a, b);
}

void MRArray::copyFrom(const MRArray* other) {
    // Must come before the loop, because retainValue reads callBacks_. The loop appends, so the
    // callers pass a newly made, empty array.
    callBacks_ = other->callBacks_;
    values_.reserve(other->values_.size());
    for (const void* v : other->values_) values_.push_back(retainValue(v));
}

void mr::appendValueDescription(MRMutableString* out, BQCopyDescriptionCallBack describe, const void* value) {
    BQStringRef d = describe ? describe(value) : nullptr;
    if (d) {
        out->appendString(d);
        // The describe callback hands over an owned string, so it is released once its text has
        // been appended.
        const_cast<MRString*>(d)->release();
    } else {
        out->appendFormat("%p", value);
    }
}

Ref<MRArray> MRArray::array() { return MRMake<MRArray>(); }

Ref<MRArray> MRArray::arrayWithObjects(std::initializer_list<MRObject*> objects) {
    return arrayWithObjects(objects.begin(), objects.size());
}

Ref<MRArray> MRArray::arrayWithObjects(MRObject* const* objects, size_t count) {
    Ref<MRArray> a = MRMake<MRArray>();
    for (size_t i = 0; i < count; ++i)
        if (objects[i]) a->values_.push_back(a->retainValue(objects[i]));
    return a;
}

Ref<MRArray> MRArray::arrayWithArray(const MRArray* other) {
    Ref<MRArray> a = MRMake<MRArray>();
    if (other) a->copyFrom(other);
    return a;
}

Ref<MRArray> MRArray::arrayWithValues(const void* const* values, size_t count, const BQArrayCallBacks* callBacks) {
    Ref<MRArray> a = MRMake<MRArray>();
    // The table is kept by pointer, not copied, so it must outlive the array; the destructor still
    // reads it.
    a->callBacks_ = callBacks;
    // Nulls are stored here, unlike in arrayWithObjects, so indexes match the input.
    for (size_t i = 0; i < count; ++i) a->values_.push_back(a->retainValue(values[i]));
    return a;
}

MRObject* MRArray::objectAtIndex(size_t index) const {
    return index < values_.size() ? static_cast<MRObject*>(const_cast<void*>(values_[index])) : nullptr;
}

size_t MRArray::indexOfObject(const MRObject* object) const { return indexOfValue(object, 0, values_.size()); }

// Searches the half-open range from..to, with the end clipped to the count: with 3 values, from 1
// and to 10 tests indexes 1 and 2. An empty or reversed range gives kNotFound.
size_t MRArray::indexOfValue(const void* value, size_t from, size_t to) const {
    to = std::min(to, values_.size());
    for (size_t i = from; i < to; ++i)
        if (valuesEqual(values_[i], value)) return i;
    return kNotFound;
}

Ref<MRArray> MRArray::sortedArrayUsingComparator(const std::function<long(MRObject*, MRObject*)>& compare) const {
    Ref<MRArray> sorted = arrayWithArray(this);
    // Sorting only moves pointers within the copy, which already holds its retains, so no
    // callbacks are needed. Only a negative result places a before b.
    std::stable_sort(sorted->values_.begin(), sorted->values_.end(), [&](const void* a, const void* b) {
        return compare(static_cast<MRObject*>(const_cast<void*>(a)), static_cast<MRObject*>(const_cast<void*>(b))) < 0;
    });
    return sorted;
}

Ref<MRArray> MRArray::sortedArrayUsingCompare() const {
    return sortedArrayUsingComparator([](MRObject* a, MRObject* b) -> long {
        if (auto* sa = dynamic_cast<MRString*>(a))
            if (auto* sb = dynamic_cast<MRString*>(b)) return sa->compare(sb);
        if (auto* na = dynamic_cast<MRNumber*>(a))
            if (auto* nb = dynamic_cast<MRNumber*>(b)) return na->compare(nb);
        return 0;
    });
}

Ref<MRObject> MRArray::valueForKey(const MRString* key) {
    // Under any other callbacks the values may not be objects, so calling a method on them would
    // be invalid.
    if (!key || callBacks_ != &kBQTypeArrayCallBacks) return MRObject::valueForKey(key);
    // Over a snapshot: an element may change a mutable array it belongs to.
    Ref<MRArray> elements = MRArray::arrayWithArray(this);
    Ref<MRMutableArray> values = MRMutableArray::array();
    for (MRObject* element : *elements) {
        Ref<MRObject> value = element->valueForKey(key);
        values->addObject(value ? value.get() : MRNull::null());
    }
    return MRArray::arrayWithArray(values.get());
}

void MRArray::setValue_forKey(MRObject* value, const MRString* key) {
    if (!key || callBacks_ != &kBQTypeArrayCallBacks) {
        MRObject::setValue_forKey(value, key);
        return;
    }
    Ref<MRArray> elements = MRArray::arrayWithArray(this);
    for (MRObject* element : *elements) element->setValue_forKey(value, key);
}

// Elements are compared with this array's equal callback; the other array's callbacks are not
// consulted.
bool MRArray::isEqualToArray(const MRArray* other) const {
    if (other == this) return true;
    if (!other || other->count() != count()) return false;
    for (size_t i = 0; i < values_.size(); ++i)
        if (!valuesEqual(values_[i], other->values_[i])) return false;
    return true;
}

bool MRArray::isEqual(const MRObject* other) const {
    const auto* a = dynamic_cast<const MRArray*>(other);
    return a && isEqualToArray(a);
}

// Equal arrays have equal counts, so they hash alike; arrays of the same length all collide, and
// adding or removing an element changes the hash.
uintptr_t MRArray::hash() const { return values_.size(); }

Ref<MRString> MRArray::description() const {
    Ref<MRMutableString> s = MRMutableString::string();
    s->appendUTF8String("(");
    for (size_t i = 0; i < values_.size(); ++i) {
        s->appendUTF8String(i ? ",\n    " : "\n    ");
        mr::appendValueDescription(s.get(), callBacks_ ? callBacks_->copyDescription : nullptr, values_[i]);
    }
    s->appendUTF8String(values_.empty() ? ")" : "\n)");
    return s;
}

// Shares this instance instead of duplicating it; MRMutableArray overrides this with a real copy,
// since its contents can change later.
Ref<MRObject> MRArray::copy() const { return Ref<MRObject>(const_cast<MRArray*>(this)); }

Ref<MRObject> MRArray::mutableCopy() const { return MRMutableArray::arrayWithArray(this); }

Ref<MRMutableArray> MRMutableArray::array() { return MRMake<MRMutableArray>(); }

Ref<MRMutableArray> MRMutableArray::arrayWithArray(const MRArray* other) {
    Ref<MRMutableArray> a = MRMake<MRMutableArray>();
    if (other) a->copyFrom(other);
    return a;
}

Ref<MRMutableArray> MRMutableArray::arrayWithCallBacks(const BQArrayCallBacks* callBacks) {
    Ref<MRMutableArray> a = MRMake<MRMutableArray>();
    a->callBacks_ = callBacks;
    return a;
}

Ref<MRObject> MRMutableArray::copy() const { return MRArray::arrayWithArray(this); }

void MRMutableArray::addValue(const void* value) { insertValue(value, values_.size()); }

void MRMutableArray::insertValue(const void* value, size_t index) {
    if (!value && callBacks_ == &kBQTypeArrayCallBacks) return;
    // An index past the end appends: 9 in an array of 3 becomes 3.
    index = std::min(index, values_.size());
    values_.insert(values_.begin() + static_cast<ptrdiff_t>(index), retainValue(value));
}

void MRMutableArray::replaceValue(size_t index, const void* value) {
    if (index >= values_.size() || (!value && callBacks_ == &kBQTypeArrayCallBacks)) return;
    const void* old = values_[index];
    // The new value is retained before the old one is released, so replacing a value with itself
    // cannot destroy it in between.
    values_[index] = retainValue(value);
    releaseValue(old);
}

void MRMutableArray::addObjectsFromArray(const MRArray* other) {
    if (!other) return;
    // Copy first: the other array may be this one.
    std::vector<const void*> values(other->begin(), other->end());
    // Inserting can reallocate values_, which would invalidate iterators into this same array.
    // Appending [a, b] to itself gives [a, b, a, b].
    for (const void* v : values) addValue(v);
}

void MRMutableArray::removeObjectAtIndex(size_t index) {
    if (index >= values_.size()) return;
    const void* old = values_[index];
    // The slot goes before the release, so code run by the release does not find the departing
    // value here.
    values_.erase(values_.begin() + static_cast<ptrdiff_t>(index));
    releaseValue(old);
}

void MRMutableArray::removeObject(const MRObject* object) {
    // Keep the value alive while its equals are released: it may be one of
    // them.
    const void* kept = retainValue(object);
    // Walking backwards means an erase shifts only positions already tested; going forwards, the
    // second x of [x, x, y] would be skipped.
    for (size_t i = values_.size(); i-- > 0;)
        if (valuesEqual(values_[i], object)) removeObjectAtIndex(i);
    releaseValue(kept);
}

void MRMutableArray::removeLastObject() {
    if (!values_.empty()) removeObjectAtIndex(values_.size() - 1);
}

void MRMutableArray::removeAllObjects() {
    std::vector<const void*> old;
    // Emptying the array first means that code run by a release sees an empty array, not one with
    // released values.
    old.swap(values_);
    for (const void* v : old) releaseValue(v);
}
