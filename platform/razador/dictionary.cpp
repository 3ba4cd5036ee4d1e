#include "platform/razador/dictionary.h"

#include <vector>

#include "platform/razador/array.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRDictionary, MRObject)
MR_DEFINE_CLASS(MRMutableDictionary, MRDictionary)

MRDictionary::MRDictionary()
    : keyCallBacks_(&kBQCopyStringDictionaryKeyCallBacks),
      map_(0, mr::KeyHash{keyCallBacks_}, mr::KeyEqual{keyCallBacks_}) {}

MRDictionary::~MRDictionary() {
    Map old;
    old.swap(map_);
    for (auto& entry : old) mr::releaseKey(keyCallBacks_, entry.first);
}

void MRDictionary::setKeyCallBacks(const BQDictionaryKeyCallBacks* callBacks) {
    keyCallBacks_ = callBacks;
    map_ = Map(0, mr::KeyHash{callBacks}, mr::KeyEqual{callBacks});
}

void MRDictionary::copyFrom(const MRDictionary* other) {
    setKeyCallBacks(other->keyCallBacks_);
    map_.reserve(other->map_.size());
    for (const auto& entry : other->map_) store(entry.first, entry.second.get());
}

void MRDictionary::store(const void* key, MRObject* value) {
    auto it = map_.find(key);
    if (it != map_.end()) {
        it->second = Ref<MRObject>(value);
        return;
    }
    map_.emplace(mr::retainKey(keyCallBacks_, key), Ref<MRObject>(value));
}

Ref<MRDictionary> MRDictionary::dictionary() { return MRMake<MRDictionary>(); }

Ref<MRDictionary> MRDictionary::dictionaryWithPairs(std::initializer_list<std::pair<MRObject*, MRObject*>> pairs) {
    Ref<MRDictionary> d = MRMake<MRDictionary>();
    for (const auto& p : pairs)
        if (p.first && p.second) d->store(p.first, p.second);
    return d;
}

Ref<MRDictionary> MRDictionary::dictionaryWithObjects(MRObject* const* objects, MRObject* const* keys, size_t count) {
    Ref<MRDictionary> d = MRMake<MRDictionary>();
    for (size_t i = 0; i < count; ++i)
        if (keys[i] && objects[i]) d->store(keys[i], objects[i]);
    return d;
}

Ref<MRDictionary> MRDictionary::dictionaryWithDictionary(const MRDictionary* other) {
    Ref<MRDictionary> d = MRMake<MRDictionary>();
    if (other) d->copyFrom(other);
    return d;
}

Ref<MRDictionary> MRDictionary::dictionaryWithKeyCallBacks(const void* const* keys, MRObject* const* values,
                                                           size_t count, const BQDictionaryKeyCallBacks* keyCallBacks) {
    Ref<MRDictionary> d = MRMake<MRDictionary>();
    d->setKeyCallBacks(keyCallBacks);
    for (size_t i = 0; i < count; ++i)
        if (values[i]) d->store(keys[i], values[i]);
    return d;
}

MRObject* MRDictionary::valueForRawKey(const void* key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second.get();
}

Ref<MRArray> MRDictionary::allKeys() const {
    std::vector<const void*> keys;
    keys.reserve(map_.size());
    for (const auto& entry : map_) keys.push_back(entry.first);
    return MRArray::arrayWithValues(keys.data(), keys.size(),
                                    hasObjectKeys() ? &kBQTypeArrayCallBacks : nullptr);
}

Ref<MRArray> MRDictionary::allValues() const {
    std::vector<MRObject*> values;
    values.reserve(map_.size());
    for (const auto& entry : map_) values.push_back(entry.second.get());
    return MRArray::arrayWithObjects(values.data(), values.size());
}

void MRDictionary::forEach(const std::function<void(const void*, MRObject*)>& fn) const {
    for (const auto& entry : map_) fn(entry.first, entry.second.get());
}

bool MRDictionary::hasObjectKeys() const {
    return keyCallBacks_ == &kBQTypeDictionaryKeyCallBacks || keyCallBacks_ == &kBQCopyStringDictionaryKeyCallBacks;
}

Ref<MRObject> MRDictionary::valueForKey(const MRString* key) {
    if (!key || !hasObjectKeys()) return MRObject::valueForKey(key);
    return valueForRawKey(key);
}

bool MRDictionary::isEqualToDictionary(const MRDictionary* other) const {
    if (other == this) return true;
    if (!other || other->count() != count()) return false;
    for (const auto& entry : map_) {
        MRObject* theirs = other->valueForRawKey(entry.first);
        if (!theirs || !(theirs == entry.second.get() || entry.second->isEqual(theirs))) return false;
    }
    return true;
}

bool MRDictionary::isEqual(const MRObject* other) const {
    const auto* d = dynamic_cast<const MRDictionary*>(other);
    return d && isEqualToDictionary(d);
}

uintptr_t MRDictionary::hash() const { return map_.size(); }

Ref<MRString> MRDictionary::description() const {
    Ref<MRMutableString> s = MRMutableString::string();
    s->appendUTF8String("{\n");
    for (const auto& entry : map_) {
        s->appendUTF8String("    ");
        mr::appendValueDescription(s.get(), keyCallBacks_ ? keyCallBacks_->copyDescription : nullptr, entry.first);
        s->appendFormat(" = %@;\n", entry.second.get());
    }
    s->appendUTF8String("}");
    return s;
}

Ref<MRObject> MRDictionary::copy() const { return Ref<MRObject>(const_cast<MRDictionary*>(this)); }

Ref<MRObject> MRDictionary::mutableCopy() const { return MRMutableDictionary::dictionaryWithDictionary(this); }

Ref<MRMutableDictionary> MRMutableDictionary::dictionary() { return MRMake<MRMutableDictionary>(); }

Ref<MRMutableDictionary> MRMutableDictionary::dictionaryWithDictionary(const MRDictionary* other) {
    Ref<MRMutableDictionary> d = MRMake<MRMutableDictionary>();
    if (other) d->copyFrom(other);
    return d;
}

Ref<MRMutableDictionary> MRMutableDictionary::dictionaryWithKeyCallBacks(const BQDictionaryKeyCallBacks* keyCallBacks) {
    Ref<MRMutableDictionary> d = MRMake<MRMutableDictionary>();
    d->setKeyCallBacks(keyCallBacks);
    return d;
}

Ref<MRObject> MRMutableDictionary::copy() const { return MRDictionary::dictionaryWithDictionary(this); }

void MRMutableDictionary::setValue_forKey(MRObject* value, const MRString* key) {
    if (!key || !hasObjectKeys()) {
        MRObject::setValue_forKey(value, key);
        return;
    }
    if (value) {
        setObject(value, key);
    } else {
        removeObjectForKey(key);
    }
}

void MRMutableDictionary::setValue(MRObject* value, const void* key) {
    if (!value || (!key && hasObjectKeys())) return;
    store(key, value);
}

void MRMutableDictionary::removeObjectForKey(const void* key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    const void* stored = it->first;
    Ref<MRObject> value = std::move(it->second);
    map_.erase(it);
    mr::releaseKey(keyCallBacks_, stored);
}

void MRMutableDictionary::removeAllObjects() {
    Map old(0, mr::KeyHash{keyCallBacks_}, mr::KeyEqual{keyCallBacks_});
    old.swap(map_);
    for (auto& entry : old) mr::releaseKey(keyCallBacks_, entry.first);
}

void MRMutableDictionary::addEntriesFromDictionary(const MRDictionary* other) {
    if (!other || other == this) return;
    other->forEach([&](const void* key, MRObject* value) { store(key, value); });
}
