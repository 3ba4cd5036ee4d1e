// The C functions over any object, and the standard container callbacks.

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/string.h"

namespace {

const void* retainObject(const void* value) { return BQRetain(value); }
void releaseObject(const void* value) { BQRelease(value); }
BQStringRef describeObject(const void* value) { return BQCopyDescription(value); }
BQBoolean equalObjects(const void* a, const void* b) { return BQEqual(a, b); }
BQHashCode hashObject(const void* value) { return BQHash(value); }

// Stores an immutable copy of the key (a mutable string key must not change
// under the dictionary).
const void* copyObject(const void* value) {
    MRObject* o = bq::object(value);
    if (!o) return nullptr;
    return o->copy().leak();
}

}  // namespace

extern "C" {

const BQDictionaryKeyCallBacks kBQTypeDictionaryKeyCallBacks = {0, retainObject, releaseObject, describeObject,
                                                                equalObjects, hashObject};
const BQDictionaryKeyCallBacks kBQCopyStringDictionaryKeyCallBacks = {0, copyObject, releaseObject, describeObject,
                                                                      equalObjects, hashObject};
const BQArrayCallBacks kBQTypeArrayCallBacks = {0, retainObject, releaseObject, describeObject, equalObjects};

BQTypeRef BQRetain(BQTypeRef ref) {
    if (MRObject* o = bq::object(ref)) o->retain();
    return ref;
}

void BQRelease(BQTypeRef ref) {
    if (MRObject* o = bq::object(ref)) o->release();
}

BQIndex BQGetRetainCount(BQTypeRef ref) {
    MRObject* o = bq::object(ref);
    return o ? static_cast<BQIndex>(o->retainCount()) : 0;
}

BQBoolean BQEqual(BQTypeRef a, BQTypeRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return bq::object(a)->isEqual(bq::object(b));
}

BQHashCode BQHash(BQTypeRef ref) {
    MRObject* o = bq::object(ref);
    return o ? o->hash() : 0;
}

BQBoolean _BQExecutableLinkedOnOrAfter(BQIndex) { return true; }

BQStringRef BQCopyDescription(BQTypeRef ref) {
    MRObject* o = bq::object(ref);
    if (!o) return nullptr;
    return bq::give(o->description());
}

}  // extern "C"
