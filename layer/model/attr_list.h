// Attribute lists: the store of a model object's explicitly set property
// values, a singly linked list of (atom, value type, value) nodes.
//
// Copies are cheap. A list is shared by a small share count (up to 7 more
// owners); a shared list that is written is split into a pair of lists that
// share the unchanged tail of nodes (copy on write at node level): the
// first node of the shared tail carries the shared flag, nodes before it
// are private to their list. There is no removal: an atom once set keeps
// its entry as long as the list lives.
//
// Lists take no lock: each is read and written under the lock of the
// object that owns it.
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"
#include "layer/model/value_type.h"

class MRMutableString;

struct _LVAttrListNode {
  _LVAttrListNode* next;
  // Bits 0-23 the atom, 24-30 the value type, 31 the shared flag.
  uint32_t bits;
  // The value: a pointer, a widened scalar, or for points, sizes, rects and
  // transforms a pointer to a small block holding the struct.
  uint64_t value;
};

struct _LVAttrList {
  _LVAttrListNode* first;  // never null: a list is made by its first set
  // The share count in the low 3 bits; the partner list in the others.
  uintptr_t shared;
};

inline constexpr uint32_t kLVAttrListShareLimit = 7;

// Stores the value (a pointer to a value of the type's C++ type,
// LVValueCType) for the atom and returns the list to keep from now on: a
// new list when the given one was null or shared.
_LVAttrList* LVAttrListSet(_LVAttrList* list, LVAtom atom, _LVValueType type, const void* value);

// True when the atom has an entry whose value converts to the requested
// type (written to *out); with a null out, true when the atom has an entry.
// False for a null list, an absent atom or an impossible conversion (out
// untouched). Objects are not retained.
bool LVAttrListGet(const _LVAttrList* list, LVAtom atom, _LVValueType type, void* out);

// A list with the same contents: the list itself with one more owner, or a
// new list when the share count is full.
_LVAttrList* LVAttrListCopy(_LVAttrList* list);
// Makes the copy that splits a shared list (internal; exposed for tests).
_LVAttrList* LVAttrListCopy_(_LVAttrList* list);

// Drops one owner; the last owner frees what the list holds privately.
void LVAttrListFree(_LVAttrList* list);

// The number of nodes (0 for null).
size_t LVAttrListCount(const _LVAttrList* list);

// Calls fn(atom, value, reported type, info) for every node in list order.
// Scalars are reported widened (signed integers as kLVValueLong, unsigned
// ones as kLVValueUnsignedLong, floats as kLVValueDouble) and value points
// at the 64-bit value field; for structs it points at the struct.
using LVAttrListFunction = void (*)(LVAtom atom, const void* value, _LVValueType type, void* info);
void LVAttrListForeach(const _LVAttrList* list, LVAttrListFunction fn, void* info);

// Appends "atom = value" per node, joined by "; ".
void LVAttrListAppendDescription(const _LVAttrList* list, MRMutableString* string);

// Releases what the node's value owns and clears its type (the shared flag
// stays); the reverse prepares the node for a type, allocating the block of
// a struct type.
void LVAttrListFreeMemory(_LVAttrListNode* node);
void LVAttrListAllocMemory(_LVAttrListNode* node, _LVValueType type);

// Inspection for tests and diagnostics.
uint32_t LVAttrListShareCount(const _LVAttrList* list);
const _LVAttrList* LVAttrListPartner(const _LVAttrList* list);
