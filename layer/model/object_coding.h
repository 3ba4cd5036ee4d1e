// Archiving and markup output shared by the model classes: every property
// that is not read-only, that the object wants archived and whose value is
// not nil goes to the coder by key; the archive lists its keys, sorted,
// under "__LVCodingContents", and decoding sets them back in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "helvin/LVAtom.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

// The answer of a class's shouldArchiveValueForKey: for a property atom.
// A class registers it with the implementation it installs for that
// selector; the archiving walk then asks it directly for objects whose
// shouldArchiveValueForKey: is still that implementation (a subclass that
// overrides the method is asked by selector). The walk hands every question
// about one object the same scratch, empty at first, where a test may keep
// what it read of the object once (the keys it stores values for).
struct LVArchiveScratch {
  bool filled = false;
  std::vector<LVAtom> atoms;
};
using LVArchiveTest = bool (*)(MRObject* object, LVAtom key, LVArchiveScratch* scratch);
// The same answers for count keys at once: wanted[i] becomes 1 when the
// object wants keys[i] archived, else 0. Where a class registers one, the
// walk asks it instead of the test, once per object.
using LVArchiveSelect = void (*)(MRObject* object, const LVAtom* keys, size_t count, uint8_t* wanted);
void LVObjectRegisterArchiveTest(MRIMP shouldArchiveImp, LVArchiveTest test, LVArchiveSelect select = nullptr);

// Encodes the properties of the object's class and its ancestors (assigned
// pointers conditionally), then the sorted key array.
void LVObject_encodeWithCoder(MRObject* object, MRObject* coder);
// Sets every key of the archive's key array from the coder, in order; a key
// whose decoding or setting raises is logged and skipped. Without the
// array the object stays as it is.
void LVObject_initWithCoder(MRObject* object, MRObject* coder);
// Writes one property element per archived property (assigned pointers
// excepted). readsUnboxed says that the object's valueForKey is
// LVObject_valueForKey, so that numbers and geometry may be read unboxed.
void LVObject_encodeWithLVMLWriter(MRObject* object, MRObject* writer, bool readsUnboxed = false);
