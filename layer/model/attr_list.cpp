/*
 * Keeps property values in linked nodes that pack atom, type and flag into one word and widen
 * scalars to 64 bits. A copy normally just raises the share count; a write through a shared list,
 * or a copy beyond the limit, makes a second header over the same chain, and later writes take
 * single nodes out of the common tail. The flag on the first common node and the two partner
 * pointers exist together or not at all, and setting, copying and freeing all keep it so. Reads
 * walk the chain and convert the stored type to the requested one.
 */
#include "layer/model/attr_list.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/razador/string.h"
#include "toolkit/allocator.h"

namespace {

constexpr uint32_t kAtomMask = 0xFFFFFF;
constexpr uint32_t kTypeShift = 24;
constexpr uint32_t kTypeMask = 0x7F;
constexpr uint32_t kSharedFlag = 0x80000000u;
// These bits of the shared word are free for the count only while headers lie on 8-byte
// boundaries.
constexpr uintptr_t kCountMask = 7;

using Node = _LVAttrListNode;

LVAtom atomOf(const Node* n) { return n->bits & kAtomMask; }
int typeOf(const Node* n) { return static_cast<int>((n->bits >> kTypeShift) & kTypeMask); }
bool isFlagged(const Node* n) { return (n->bits & kSharedFlag) != 0; }
void setFlag(Node* n) { n->bits |= kSharedFlag; }
void clearFlag(Node* n) { n->bits &= ~kSharedFlag; }
// Replaces bits 24-30 alone, so the atom and the shared flag survive a change of type.
void setType(Node* n, int type) {
  n->bits = (n->bits & ~(kTypeMask << kTypeShift)) | ((static_cast<uint32_t>(type) & kTypeMask) << kTypeShift);
}

// Counts the owners beyond the first: 0 means one owner, 7 means eight.
uint32_t countOf(const _LVAttrList* l) { return static_cast<uint32_t>(l->shared & kCountMask); }
_LVAttrList* partnerOf(const _LVAttrList* l) { return reinterpret_cast<_LVAttrList*>(l->shared & ~kCountMask); }
// Keeps the count while the pointer changes; a null partner leaves the count by itself.
void setPartner(_LVAttrList* l, _LVAttrList* partner) {
  l->shared = reinterpret_cast<uintptr_t>(partner) | (l->shared & kCountMask);
}

_LVAttrList* newHeader() {
  auto* l = static_cast<_LVAttrList*>(x_mem_alloc_size(sizeof(_LVAttrList)));
  l->first = nullptr;
  l->shared = 0;
  return l;
}

// Masking the atom leaves the flag clear, so a new node starts out private to its list.
Node* newNode(LVAtom atom) {
  auto* n = static_cast<Node*>(x_mem_alloc_size(sizeof(Node)));
  n->next = nullptr;
  n->bits = atom & kAtomMask;
  n->value = 0;
  return n;
}

bool isStruct(int type) { return LVValueTypeIsStruct(type); }
// The types whose value field holds an object reference of the list's own.
bool isObject(int type) { return type >= kLVValueRetainedPointer && type <= kLVValueBlock; }

MRObject* objectOf(const Node* n) { return reinterpret_cast<MRObject*>(static_cast<uintptr_t>(n->value)); }
void* blockOf(const Node* n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n->value)); }
uint64_t pointerBits(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

template <class T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// A copy of a node's value for a new node: objects retained (copied
// pointers copied again), struct blocks duplicated.
void duplicateValue(const Node* from, Node* to) {
  int type = typeOf(from);
  // Sets the type and gives a struct node a block of its own; sharing the old block would have two
  // nodes free it.
  LVAttrListAllocMemory(to, static_cast<_LVValueType>(type));
  if (type == kLVValueRetainedPointer) {
    if (MRObject* o = objectOf(from)) o->retain();
    to->value = from->value;
  } else if (type == kLVValueCopiedPointer || type == kLVValueBlock) {
    // The node takes over the copy's reference, which LVAttrListFreeMemory gives back later.
    to->value = pointerBits(LVValueCopyPointer(objectOf(from)).leak());
  } else if (isStruct(type)) {
    std::memcpy(blockOf(to), blockOf(from), LVValueTypeSize(type));
  } else {
    to->value = from->value;
  }
}

// Replaces an object slot of the node's own type: an identical object
// changes nothing; otherwise the new one is kept (retained or copied) and
// the old one released.
void storeObject(Node* n, MRObject* object, bool copy) {
  MRObject* old = objectOf(n);
  if (old == object) return;
  // The new reference is taken before the old one is dropped, so an object that only the old value
  // kept alive survives the exchange.
  Ref<MRObject> kept = copy ? LVValueCopyPointer(object) : Ref<MRObject>(object);
  n->value = pointerBits(kept.leak());
  if (old) old->release();
}

// Widens by signedness: a char of -1 becomes 64 one bits, an unsigned char of 255 stays 255. The
// node must already have this type, because the object cases release what the slot holds and the
// struct case writes into the node's existing block.
void storeValue(Node* n, int type, const void* value) {
  switch (type) {
    // Takes no reference, so the object's lifetime remains the caller's concern.
    case kLVValueAssignedPointer: n->value = pointerBits(load<void*>(value)); break;
    case kLVValueRetainedPointer: storeObject(n, load<MRObject*>(value), false); break;
    case kLVValueCopiedPointer: storeObject(n, load<MRObject*>(value), true); break;
    case kLVValueBlock: storeObject(n, load<LVBlockValue>(value).block, true); break;
    case kLVValueBool:
    case kLVValueUnsignedChar: n->value = load<uint8_t>(value); break;
    case kLVValueChar: n->value = static_cast<uint64_t>(static_cast<int64_t>(load<int8_t>(value))); break;
    case kLVValueShort: n->value = static_cast<uint64_t>(static_cast<int64_t>(load<int16_t>(value))); break;
    case kLVValueUnsignedShort: n->value = load<uint16_t>(value); break;
    case kLVValueInt: n->value = static_cast<uint64_t>(static_cast<int64_t>(load<int32_t>(value))); break;
    case kLVValueUnsignedInt: n->value = load<uint32_t>(value); break;
    case kLVValueLong:
    case kLVValueUnsignedLong:
    case kLVValueLongLong:
    case kLVValueUnsignedLongLong: n->value = load<uint64_t>(value); break;
    // Floats are held as doubles, so readers load one format for both types.
    case kLVValueFloat: store(&n->value, static_cast<double>(load<float>(value))); break;
    case kLVValueDouble: n->value = load<uint64_t>(value); break;
    default:
      if (isStruct(type)) std::memcpy(blockOf(n), value, LVValueTypeSize(type));
      break;
  }
}

// Truncations of a 64-bit float as the processor's conversion instructions
// make them: a value out of range (or a NaN) gives the lowest value of the
// width, never undefined behaviour.
int32_t truncate32(double d) {
  // -2147483648.5 still passes, since dropping its fraction gives the lowest int32_t.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int64_t truncate64(double d) {
  // The upper bound is exclusive: 2^63 is exactly a double but one more than int64_t can hold.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}

uint64_t truncateUnsigned64(double d) {
  constexpr double kTwo63 = 9223372036854775808.0;
  // The upper half is shifted down by 2^63, converted and given its top bit back: 2^63 + 2048
  // becomes 2048 with bit 63 set. From 2^64 on the result is 2^63. Negative values take the signed
  // path, so -1.0 gives 64 one bits.
  if (d >= kTwo63) return static_cast<uint64_t>(truncate64(d - kTwo63)) | (uint64_t{1} << 63);
  return static_cast<uint64_t>(truncate64(d));
}

// Writes an integer (its 64 bits; signed says how to read it as a number)
// as the requested scalar type.
void integerAs(uint64_t v, bool isSigned, int type, void* out) {
  switch (type) {
    // Tests all 64 bits: 256 is true although its low byte is 0.
    case kLVValueBool: store<uint8_t>(out, v != 0); break;
    case kLVValueChar:
    // Keeps the low byte, so 300 gives 44; signed and unsigned targets share the bit pattern.
    case kLVValueUnsignedChar: store<uint8_t>(out, static_cast<uint8_t>(v)); break;
    case kLVValueShort:
    case kLVValueUnsignedShort: store<uint16_t>(out, static_cast<uint16_t>(v)); break;
    case kLVValueInt:
    case kLVValueUnsignedInt: store<uint32_t>(out, static_cast<uint32_t>(v)); break;
    case kLVValueFloat:
      // Signedness matters just for the floating targets: 64 one bits read as -1 or as about
      // 1.8e19.
      store<float>(out, isSigned ? static_cast<float>(static_cast<int64_t>(v)) : static_cast<float>(v));
      break;
    case kLVValueDouble:
      store<double>(out, isSigned ? static_cast<double>(static_cast<int64_t>(v)) : static_cast<double>(v));
      break;
    default: store<uint64_t>(out, v); break;
  }
}

void floatAs(double d, int type, void* out) {
  switch (type) {
    // Both comparisons fail for a NaN, which therefore reads as false, while 0.5 reads as true.
    case kLVValueBool: store<uint8_t>(out, d < 0 || d > 0); break;
    case kLVValueChar:
    // Drops the fraction first and the high bits second: 300.7 becomes 300, then 44.
    case kLVValueUnsignedChar: store<uint8_t>(out, static_cast<uint8_t>(truncate32(d))); break;
    case kLVValueShort:
    case kLVValueUnsignedShort: store<uint16_t>(out, static_cast<uint16_t>(truncate32(d))); break;
    case kLVValueInt: store<int32_t>(out, truncate32(d)); break;
    // Goes through 64 bits so that 3000000000.0 survives; the 32-bit truncation would give
    // INT32_MIN.
    case kLVValueUnsignedInt: store<uint32_t>(out, static_cast<uint32_t>(truncate64(d))); break;
    case kLVValueLong:
    case kLVValueLongLong: store<int64_t>(out, truncate64(d)); break;
    case kLVValueUnsignedLong:
    case kLVValueUnsignedLongLong: store<uint64_t>(out, truncateUnsigned64(d)); break;
    case kLVValueFloat: store<float>(out, static_cast<float>(d)); break;
    default: store<double>(out, d); break;
  }
}

// Values convert within their group: pointers to pointers, blocks to blocks, scalars to scalars,
// structs to the same struct. With a null out the same type checks decide the answer and nothing
// is written.
bool convert(const Node* n, int requested, void* out) {
  int stored = typeOf(n);
  if (stored >= kLVValueAssignedPointer && stored <= kLVValueCopiedPointer) {
    if (requested < kLVValueAssignedPointer || requested > kLVValueCopiedPointer) return false;
    // Hands out the pointer without a retain, so it is good only as long as something else keeps
    // the object.
    if (out) store<uint64_t>(out, n->value);
    return true;
  }
  if (stored == kLVValueBlock) {
    if (requested != kLVValueBlock) return false;
    if (out) store<uint64_t>(out, n->value);
    return true;
  }
  if (LVValueTypeIsScalar(stored)) {
    if (!LVValueTypeIsScalar(requested)) return false;
    if (!out) return true;
    if (stored == kLVValueFloat || stored == kLVValueDouble) {
      floatAs(load<double>(&n->value), requested, out);
    } else {
      // Narrower unsigned values were zero-extended and stay positive as int64_t, so just the two
      // 64-bit unsigned types need the unsigned reading.
      bool isSigned = stored != kLVValueUnsignedLong && stored != kLVValueUnsignedLongLong;
      integerAs(n->value, isSigned, requested, out);
    }
    return true;
  }
  if (isStruct(stored)) {
    // The one struct conversion: a 3D transform can be read as an affine one, but not the reverse.
    if (stored == kLVValueTransform && requested == kLVValueAffineTransform) {
      if (out) LVTransform3DGetAffineTransform_(static_cast<DXAffineTransform*>(out),
                                                static_cast<const LVTransform3D*>(blockOf(n)));
      return true;
    }
    if (requested != stored) return false;
    if (out) std::memcpy(out, blockOf(n), LVValueTypeSize(stored));
    return true;
  }
  return false;
}

// Must match the widened form in the value field, because LVAttrListForeach passes a pointer to
// that field along with this type. The two long long types and all non-scalars are reported as
// themselves.
int reportedType(int type) {
  switch (type) {
    case kLVValueBool:
    case kLVValueChar:
    case kLVValueShort:
    case kLVValueInt:
    case kLVValueLong: return kLVValueLong;
    case kLVValueUnsignedChar:
    case kLVValueUnsignedShort:
    case kLVValueUnsignedInt:
    case kLVValueUnsignedLong: return kLVValueUnsignedLong;
    case kLVValueFloat:
    case kLVValueDouble: return kLVValueDouble;
    default: return type;
  }
}

}  // namespace

// An assigned pointer owns nothing and is merely cleared.
void LVAttrListFreeMemory(_LVAttrListNode* node) {
  int type = typeOf(node);
  if (isObject(type)) {
    if (MRObject* o = objectOf(node)) o->release();
  } else if (isStruct(type)) {
    x_mem_dealloc_size(LVValueTypeSize(type), blockOf(node));
  }
  node->value = 0;
  setType(node, kLVValueNone);
}

// Overwrites the value without releasing it, so a node in use must go through LVAttrListFreeMemory
// first.
void LVAttrListAllocMemory(_LVAttrListNode* node, _LVValueType type) {
  setType(node, type);
  node->value = isStruct(type) ? pointerBits(x_mem_alloc0_size(LVValueTypeSize(type))) : 0;
}

_LVAttrList* LVAttrListCopy_(_LVAttrList* list) {
  // A header has room for one partner, so a list already in a pair is copied node by node. Putting
  // each copy in front reverses the order: A, B, C becomes C, B, A.
  if (partnerOf(list)) {
    _LVAttrList* copy = newHeader();
    for (const Node* n = list->first; n; n = n->next) {
      Node* m = newNode(atomOf(n));
      duplicateValue(n, m);
      m->next = copy->first;
      copy->first = m;
    }
    return copy;
  }
  _LVAttrList* copy = newHeader();
  copy->first = list->first;
  setPartner(copy, list);
  setPartner(list, copy);
  // The whole chain is common now, so its first node carries the flag; the list must therefore
  // have at least one node.
  setFlag(list->first);
  return copy;
}

_LVAttrList* LVAttrListCopy(_LVAttrList* list) {
  if (!list) return nullptr;
  // One more increment at 7 would carry out of the count bits into the partner pointer.
  if (countOf(list) < kLVAttrListShareLimit) {
    list->shared += 1;
    return list;
  }
  return LVAttrListCopy_(list);
}

_LVAttrList* LVAttrListSet(_LVAttrList* list, LVAtom atom, _LVValueType type, const void* value) {
  if (!list) {
    list = newHeader();
  } else if (countOf(list) > 0) {
    // The caller's share moves to the new header while the other owners keep the old one. With a
    // count of 2, three owners become two on the old list and one on the copy, whose count is 0.
    _LVAttrList* copy = LVAttrListCopy_(list);
    list->shared -= 1;
    list = copy;
  }
  atom &= kAtomMask;

  Node** link = &list->first;
  Node* node = nullptr;
  // Turns true at the flagged node: it and the nodes after it are reachable from both lists.
  bool inSharedTail = false;
  for (Node* n = list->first; n; link = &n->next, n = n->next) {
    if (isFlagged(n)) inSharedTail = true;
    if (atomOf(n) == atom) {
      node = n;
      break;
    }
  }

  if (!node) {
    // A new atom goes in front of the shared tail, where the partner cannot see it.
    node = newNode(atom);
    node->next = list->first;
    list->first = node;
  } else if (inSharedTail) {
    // The node belongs to both lists: this list gets a private node of its
    // own and the old one stays with the partner alone.
    _LVAttrList* partner = partnerOf(list);
    assert(partner && "a shared node in a list without partner");
    *link = node->next;
    // The node heads the tail, and the partner still reaches it through its own link. Without the
    // flag it is private to the partner, and the common part starts at its successor. If this list
    // is P, A, B with A, B shared, setting A leaves a new A, P, B here and the old A, B there,
    // with the flag on B.
    if (isFlagged(node)) {
      clearFlag(node);
      if (node->next) {
        setFlag(node->next);
      } else {
        // The tail was this single node, so nothing is common any more and the pair dissolves.
        setPartner(list, nullptr);
        setPartner(partner, nullptr);
      }
    } else {
      // The link changed above lies in a shared node, so both lists have lost this one; the
      // partner gets it back at its front. With A, B shared, setting B leaves a new B, A here and
      // the old B, A there, and A keeps the flag.
      node->next = partner->first;
      partner->first = node;
    }
    Node* mine = newNode(atom);
    mine->next = list->first;
    list->first = mine;
    node = mine;
  }

  // A node that already has the type keeps its slot, so a struct's block is reused and storeObject
  // can release the old object.
  if (typeOf(node) != type) {
    LVAttrListFreeMemory(node);
    LVAttrListAllocMemory(node, type);
  }
  storeValue(node, type, value);
  return list;
}

bool LVAttrListGet(const _LVAttrList* list, LVAtom atom, _LVValueType type, void* out) {
  if (!list) return false;
  atom &= kAtomMask;
  for (const Node* n = list->first; n; n = n->next) {
    // Setting keeps one node per atom, so the first match decides even when its value does not
    // convert.
    if (atomOf(n) == atom) return convert(n, type, out);
  }
  return false;
}

void LVAttrListFree(_LVAttrList* list) {
  if (!list) return;
  if (countOf(list) > 0) {
    list->shared -= 1;
    return;
  }
  // The partner must forget this header before it is freed; the nodes they shared lose their flag
  // in the loop below.
  if (_LVAttrList* partner = partnerOf(list)) setPartner(partner, nullptr);
  Node* first = list->first;
  // Trails the walk by one link, so the chain can be cut just before the shared tail. If the first
  // node is already shared, first becomes null and no node is freed.
  Node** link = &first;
  for (Node* n = list->first; n; n = n->next) {
    if (isFlagged(n)) {
      // The shared tail now belongs to the partner alone.
      clearFlag(n);
      *link = nullptr;
      break;
    }
    LVAttrListFreeMemory(n);
    link = &n->next;
  }
  // Frees the private nodes as one chain, following next up to the null that ends it.
  if (first) x_mem_dealloc_chain(sizeof(Node), first, offsetof(Node, next));
  x_mem_dealloc_size(sizeof(_LVAttrList), list);
}

size_t LVAttrListCount(const _LVAttrList* list) {
  size_t count = 0;
  if (list)
    for (const Node* n = list->first; n; n = n->next) ++count;
  return count;
}

// The next node is read after fn returns, so fn must not change or free this list.
void LVAttrListForeach(const _LVAttrList* list, LVAttrListFunction fn, void* info) {
  if (!list || !fn) return;
  for (const Node* n = list->first; n; n = n->next) {
    int type = typeOf(n);
    const void* value = isStruct(type) ? blockOf(n) : static_cast<const void*>(&n->value);
    fn(atomOf(n), value, static_cast<_LVValueType>(reportedType(type)), info);
  }
}

void LVAttrListAppendDescription(const _LVAttrList* list, MRMutableString* s) {
  if (!list || !s) return;
  bool firstItem = true;
  for (const Node* n = list->first; n; n = n->next) {
    if (!firstItem) s->appendUTF8String("; ");
    firstItem = false;
    s->appendFormat("%@ = ", LVAtomGetString(atomOf(n)));
    const uint64_t v = n->value;
    // Goes by the stored type, not the reported one, so a bool prints as YES or NO rather than as
    // a number.
    switch (typeOf(n)) {
      case kLVValueAssignedPointer:
      case kLVValueRetainedPointer:
      case kLVValueCopiedPointer: s->appendFormat("%@", objectOf(n)); break;
      case kLVValueBlock: s->appendFormat("^%p", blockOf(n)); break;
      case kLVValueBool: s->appendUTF8String(v ? "YES" : "NO"); break;
      case kLVValueChar:
      case kLVValueShort:
      case kLVValueInt:
      // Sign extension at storing time lets this cast give back the original negative number.
      case kLVValueLong: s->appendFormat("%ld", static_cast<long>(v)); break;
      case kLVValueUnsignedChar:
      case kLVValueUnsignedShort:
      case kLVValueUnsignedInt:
      case kLVValueUnsignedLong: s->appendFormat("%lu", static_cast<unsigned long>(v)); break;
      case kLVValueLongLong: s->appendFormat("%lld", static_cast<long long>(v)); break;
      case kLVValueUnsignedLongLong: s->appendFormat("%llu", static_cast<unsigned long long>(v)); break;
      case kLVValueFloat:
      case kLVValueDouble: s->appendFormat("%g", load<double>(&n->value)); break;
      case kLVValuePoint: {
        auto p = static_cast<const DXPoint*>(blockOf(n));
        s->appendFormat("DXPoint (%g %g)", p->x, p->y);
        break;
      }
      case kLVValueSize: {
        auto z = static_cast<const DXSize*>(blockOf(n));
        s->appendFormat("DXSize (%g %g)", z->width, z->height);
        break;
      }
      case kLVValueRect: {
        auto r = static_cast<const DXRect*>(blockOf(n));
        s->appendFormat("DXRect (%g %g; %g %g)", r->origin.x, r->origin.y, r->size.width, r->size.height);
        break;
      }
      case kLVValueTransform: {
        auto t = static_cast<const LVTransform3D*>(blockOf(n));
        s->appendFormat("LVTransform3D (%g %g %g %g; %g %g %g %g; %g %g %g %g; %g %g %g %g)", t->m11, t->m12,
                        t->m13, t->m14, t->m21, t->m22, t->m23, t->m24, t->m31, t->m32, t->m33, t->m34, t->m41,
                        t->m42, t->m43, t->m44);
        break;
      }
      case kLVValueAffineTransform: {
        auto t = static_cast<const DXAffineTransform*>(blockOf(n));
        s->appendFormat("DXAffineTransform (%g %g; %g %g; %g %g)", t->a, t->b, t->c, t->d, t->tx, t->ty);
        break;
      }
      default: s->appendUTF8String("<undefined>"); break;
    }
  }
}

uint32_t LVAttrListShareCount(const _LVAttrList* list) { return list ? countOf(list) : 0; }

const _LVAttrList* LVAttrListPartner(const _LVAttrList* list) { return list ? partnerOf(list) : nullptr; }
