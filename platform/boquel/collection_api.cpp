// The base library's array, dictionary and set functions over MRArray,
// MRDictionary and MRSet.

#include <vector>

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/set.h"

namespace {

// The range inside the array's bounds, or false.
bool clipRange(BQArrayRef array, BQRange range, size_t* from, size_t* to) {
    if (!array || range.location < 0 || range.length < 0) return false;
    size_t start = static_cast<size_t>(range.location), count = static_cast<size_t>(range.length);
    if (start > array->count() || count > array->count() - start) return false;
    *from = start;
    *to = start + count;
    return true;
}

}  // namespace

extern "C" {

// ---- Arrays ----

BQArrayRef BQArrayCreate(const void** values, BQIndex count, const BQArrayCallBacks* callBacks) {
    if (count < 0 || (count > 0 && !values)) return nullptr;
    return bq::give(MRArray::arrayWithValues(values, static_cast<size_t>(count), callBacks));
}

BQArrayRef BQArrayCreateCopy(BQArrayRef array) { return array ? bq::give(MRArray::arrayWithArray(array)) : nullptr; }

BQMutableArrayRef BQArrayCreateMutable(BQIndex, const BQArrayCallBacks* callBacks) {
    return bq::give(MRMutableArray::arrayWithCallBacks(callBacks));
}

BQMutableArrayRef BQArrayCreateMutableCopy(BQIndex, BQArrayRef array) {
    return bq::give(MRMutableArray::arrayWithArray(array));
}

BQIndex BQArrayGetCount(BQArrayRef array) { return array ? static_cast<BQIndex>(array->count()) : 0; }

const void* BQArrayGetValueAtIndex(BQArrayRef array, BQIndex index) {
    if (!array || index < 0) return nullptr;
    return array->valueAtIndex(static_cast<size_t>(index));
}

void BQArrayGetValues(BQArrayRef array, BQRange range, const void** values) {
    size_t from, to;
    if (!values || !clipRange(array, range, &from, &to)) return;
    for (size_t i = from; i < to; ++i) *values++ = array->valueAtIndex(i);
}

BQIndex BQArrayGetFirstIndexOfValue(BQArrayRef array, BQRange range, const void* value) {
    size_t from, to;
    if (!clipRange(array, range, &from, &to)) return kBQNotFound;
    size_t i = array->indexOfValue(value, from, to);
    return i == MRArray::kNotFound ? BQIndex(kBQNotFound) : static_cast<BQIndex>(i);
}

BQBoolean BQArrayContainsValue(BQArrayRef array, BQRange range, const void* value) {
    return BQArrayGetFirstIndexOfValue(array, range, value) != kBQNotFound;
}

void BQArrayAppendValue(BQMutableArrayRef array, const void* value) {
    if (array) array->addValue(value);
}

void BQArrayInsertValueAtIndex(BQMutableArrayRef array, BQIndex index, const void* value) {
    if (array && index >= 0) array->insertValue(value, static_cast<size_t>(index));
}

void BQArraySetValueAtIndex(BQMutableArrayRef array, BQIndex index, const void* value) {
    if (!array || index < 0) return;
    if (static_cast<size_t>(index) == array->count()) array->addValue(value);
    else array->replaceValue(static_cast<size_t>(index), value);
}

void BQArrayRemoveValueAtIndex(BQMutableArrayRef array, BQIndex index) {
    if (array && index >= 0) array->removeObjectAtIndex(static_cast<size_t>(index));
}

void BQArrayRemoveAllValues(BQMutableArrayRef array) {
    if (array) array->removeAllObjects();
}

// ---- Dictionaries ----

BQDictionaryRef BQDictionaryCreate(const void** keys, const void** values, BQIndex count,
                                   const BQDictionaryKeyCallBacks* keyCallBacks) {
    if (count < 0 || (count > 0 && (!keys || !values))) return nullptr;
    std::vector<MRObject*> objects;
    objects.reserve(static_cast<size_t>(count));
    for (BQIndex i = 0; i < count; ++i) objects.push_back(bq::object(values[i]));
    return bq::give(MRDictionary::dictionaryWithKeyCallBacks(keys, objects.data(), objects.size(), keyCallBacks));
}

BQDictionaryRef BQDictionaryCreateCopy(BQDictionaryRef dictionary) {
    return dictionary ? bq::give(MRDictionary::dictionaryWithDictionary(dictionary)) : nullptr;
}

BQMutableDictionaryRef BQDictionaryCreateMutable(BQIndex, const BQDictionaryKeyCallBacks* keyCallBacks) {
    return bq::give(MRMutableDictionary::dictionaryWithKeyCallBacks(keyCallBacks));
}

BQMutableDictionaryRef BQDictionaryCreateMutableCopy(BQIndex, BQDictionaryRef dictionary) {
    return bq::give(MRMutableDictionary::dictionaryWithDictionary(dictionary));
}

BQIndex BQDictionaryGetCount(BQDictionaryRef dictionary) {
    return dictionary ? static_cast<BQIndex>(dictionary->count()) : 0;
}

const void* BQDictionaryGetValue(BQDictionaryRef dictionary, const void* key) {
    return dictionary ? dictionary->valueForRawKey(key) : nullptr;
}

BQBoolean BQDictionaryGetValueIfPresent(BQDictionaryRef dictionary, const void* key, const void** value) {
    MRObject* v = dictionary ? dictionary->valueForRawKey(key) : nullptr;
    if (value && v) *value = v;
    return v != nullptr;
}

BQBoolean BQDictionaryContainsKey(BQDictionaryRef dictionary, const void* key) {
    return dictionary && dictionary->containsKey(key);
}

void BQDictionaryGetKeysAndValues(BQDictionaryRef dictionary, const void** keys, const void** values) {
    if (!dictionary) return;
    dictionary->forEach([&](const void* key, MRObject* value) {
        if (keys) *keys++ = key;
        if (values) *values++ = value;
    });
}

void BQDictionaryApplyFunction(BQDictionaryRef dictionary,
                               void (*applier)(const void* key, const void* value, void* context), void* context) {
    if (!dictionary || !applier) return;
    dictionary->forEach([&](const void* key, MRObject* value) { applier(key, value, context); });
}

void BQDictionarySetValue(BQMutableDictionaryRef dictionary, const void* key, const void* value) {
    if (dictionary) dictionary->setValue(bq::object(value), key);
}

void BQDictionaryRemoveValue(BQMutableDictionaryRef dictionary, const void* key) {
    if (dictionary) dictionary->removeObjectForKey(key);
}

void BQDictionaryRemoveAllValues(BQMutableDictionaryRef dictionary) {
    if (dictionary) dictionary->removeAllObjects();
}

// ---- Sets ----

BQMutableSetRef BQSetCreateMutable(BQIndex) { return bq::give(MRMutableSet::set()); }

BQIndex BQSetGetCount(BQSetRef set) { return set ? static_cast<BQIndex>(set->count()) : 0; }

BQBoolean BQSetContainsValue(BQSetRef set, BQTypeRef value) { return set && set->containsObject(bq::object(value)); }

void BQSetAddValue(BQMutableSetRef set, BQTypeRef value) {
    if (set) set->addObject(bq::object(value));
}

void BQSetRemoveValue(BQMutableSetRef set, BQTypeRef value) {
    if (set) set->removeObject(bq::object(value));
}

}  // extern "C"
