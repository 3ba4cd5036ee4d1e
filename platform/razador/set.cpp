/*
 * Keeps distinct objects in a hash table of pointers, hashed and compared through the
 * dictionary-key callbacks. The table owns one retain per member, taken in insert and given back
 * by the destructor and the removal methods. The factories fill a new set through insert, so nulls
 * and duplicates drop out there. A member's hash must not change while it is in the set, or
 * lookups will miss it.
 */
#include "platform/razador/set.h"

#include <vector>

#include "platform/razador/array.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRSet, MRObject)
MR_DEFINE_CLASS(MRMutableSet, MRSet)

MRSet::MRSet()
    : set_(0, mr::KeyHash{&kBQTypeDictionaryKeyCallBacks}, mr::KeyEqual{&kBQTypeDictionaryKeyCallBacks}) {}

MRSet::~MRSet() {
    for (const void* v : set_) static_cast<MRObject*>(const_cast<void*>(v))->release();
}

// When an equal object is already present, that member stays and the newcomer is not retained.
void MRSet::insert(MRObject* object) {
    if (!object || set_.count(object)) return;
    object->retain();
    set_.insert(object);
}

Ref<MRSet> MRSet::set() { return MRMake<MRSet>(); }

Ref<MRSet> MRSet::setWithObjects(std::initializer_list<MRObject*> objects) {
    Ref<MRSet> s = MRMake<MRSet>();
    for (MRObject* o : objects) s->insert(o);
    return s;
}

Ref<MRSet> MRSet::setWithArray(const MRArray* array) {
    Ref<MRSet> s = MRMake<MRSet>();
    if (array)
        for (MRObject* o : *array) s->insert(o);
    return s;
}

Ref<MRSet> MRSet::setWithSet(const MRSet* other) {
    Ref<MRSet> s = MRMake<MRSet>();
    if (other) other->forEach([&](MRObject* o) { s->insert(o); });
    return s;
}

MRObject* MRSet::member(const MRObject* object) const {
    if (!object) return nullptr;
    auto it = set_.find(object);
    return it == set_.end() ? nullptr : static_cast<MRObject*>(const_cast<void*>(*it));
}

Ref<MRArray> MRSet::allObjects() const {
    std::vector<MRObject*> objects;
    objects.reserve(set_.size());
    forEach([&](MRObject* o) { objects.push_back(o); });
    return MRArray::arrayWithObjects(objects.data(), objects.size());
}

void MRSet::forEach(const std::function<void(MRObject*)>& fn) const {
    for (const void* v : set_) fn(static_cast<MRObject*>(const_cast<void*>(v)));
}

bool MRSet::isEqualToSet(const MRSet* other) const {
    if (other == this) return true;
    if (!other || other->count() != count()) return false;
    // One direction is enough: members are distinct and the counts match, so if each one here is
    // found there, nothing is left over.
    for (const void* v : set_)
        if (!other->containsObject(static_cast<const MRObject*>(v))) return false;
    return true;
}

bool MRSet::isEqual(const MRObject* other) const {
    const auto* s = dynamic_cast<const MRSet*>(other);
    return s && isEqualToSet(s);
}

// Equal sets have equal counts, so they hash alike whatever their order. Different sets of three
// also share the hash 3 and are told apart by isEqual.
uintptr_t MRSet::hash() const { return set_.size(); }

Ref<MRString> MRSet::description() const {
    Ref<MRMutableString> s = MRMutableString::string();
    s->appendUTF8String("{(");
    bool first = true;
    forEach([&](MRObject* o) {
        s->appendFormat(first ? "\n    %@" : ",\n    %@", o);
        first = false;
    });
    s->appendUTF8String(first ? ")}" : "\n)}");
    return s;
}

// An immutable set can share itself; MRMutableSet overrides this with a real copy.
Ref<MRObject> MRSet::copy() const { return Ref<MRObject>(const_cast<MRSet*>(this)); }

Ref<MRObject> MRSet::mutableCopy() const { return MRMutableSet::setWithSet(this); }

Ref<MRMutableSet> MRMutableSet::set() { return MRMake<MRMutableSet>(); }

Ref<MRMutableSet> MRMutableSet::setWithSet(const MRSet* other) {
    Ref<MRMutableSet> s = MRMake<MRMutableSet>();
    if (other) other->forEach([&](MRObject* o) { s->insert(o); });
    return s;
}

Ref<MRObject> MRMutableSet::copy() const { return MRSet::setWithSet(this); }

void MRMutableSet::removeObject(const MRObject* object) {
    if (!object) return;
    auto it = set_.find(object);
    if (it == set_.end()) return;
    auto* stored = static_cast<MRObject*>(const_cast<void*>(*it));
    set_.erase(it);
    // Released last, because erasing may still need to hash the member and the release may destroy
    // it.
    stored->release();
}

void MRMutableSet::removeAllObjects() {
    // The table is emptied before anything is released, so a destructor that reaches back to this
    // set finds it empty.
    std::vector<const void*> old(set_.begin(), set_.end());
    set_.clear();
    for (const void* v : old) static_cast<MRObject*>(const_cast<void*>(v))->release();
}
