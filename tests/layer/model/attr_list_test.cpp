/*
 * Checks a list of typed values keyed by atom, which owners share by count and which is split only
 * when one of them writes. Two separate lists may also form a pair over a common tail of nodes,
 * each knowing the other as its partner, until a write or a free leaves nothing to share. Setting
 * takes over the caller's share of the list and returns the list to use from then on, so the
 * result must be kept, and each owner frees exactly once. Later tests cover the ownership of
 * stored objects, conversion between the stored and the requested type, and the printed form.
 */
#include "layer/model/attr_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// The numbers must agree with the built-in atom names, since the description tests expect those
// names in the printed text.
constexpr LVAtom kA = 198, kB = 41, kC = 286, kD = 10;  // opacity, bounds, transform, anchorPoint

// The odd starting value makes a get that fails without writing show up as a wrong number as well,
// because the failed expectation alone does not end the test.
double getDouble(const _LVAttrList* l, LVAtom atom) {
  double d = -12345;
  EXPECT_TRUE(LVAttrListGet(l, atom, kLVValueDouble, &d));
  return d;
}

// Passing null starts a new list. The list keeps a copy of the value, as the address given here is
// that of a parameter that is gone after the call.
_LVAttrList* setDouble(_LVAttrList* l, LVAtom atom, double v) { return LVAttrListSet(l, atom, kLVValueDouble, &v); }

std::vector<LVAtom> atoms(const _LVAttrList* l) {
  std::vector<LVAtom> out;
  // The callback is a plain function without captures, so the vector travels through the info
  // pointer. Atoms arrive from the head of the chain, which means the one added last comes first.
  LVAttrListForeach(l, [](LVAtom a, const void*, _LVValueType, void* info) {
    static_cast<std::vector<LVAtom>*>(info)->push_back(a);
  }, &out);
  return out;
}

TEST(AttrList, SetGetAndNull) {
  EXPECT_FALSE(LVAttrListGet(nullptr, kA, kLVValueDouble, nullptr));
  EXPECT_EQ(LVAttrListCount(nullptr), 0u);
  _LVAttrList* l = setDouble(nullptr, kA, 0.5);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(getDouble(l, kA), 0.5);
  // A null destination only asks whether the value is there and can be read as that type.
  EXPECT_TRUE(LVAttrListGet(l, kA, kLVValueDouble, nullptr));
  EXPECT_FALSE(LVAttrListGet(l, kB, kLVValueDouble, nullptr));
  EXPECT_EQ(setDouble(l, kA, 0.25), l);  // an unshared list is changed in place
  EXPECT_EQ(getDouble(l, kA), 0.25);
  EXPECT_EQ(LVAttrListCount(l), 1u);
  LVAttrListFree(l);
}

TEST(AttrList, ShareCountLimit) {
  _LVAttrList* l = setDouble(nullptr, kA, 1);
  // The count holds the extra owners, so seven copies make eight owners of one list. The next copy
  // has to be a list of its own, and the loop at the end frees the first list eight times, once
  // per owner.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LVAttrListCopy(l), l);
  EXPECT_EQ(LVAttrListShareCount(l), 7u);
  _LVAttrList* eighth = LVAttrListCopy(l);
  EXPECT_NE(eighth, l);
  EXPECT_EQ(getDouble(eighth, kA), 1);
  LVAttrListFree(eighth);
  for (int i = 0; i < 8; ++i) LVAttrListFree(l);
}

TEST(AttrList, WriteToSharedListKeepsOtherNodesShared) {
  _LVAttrList* a = setDouble(nullptr, kA, 1);
  a = setDouble(a, kB, 2);
  _LVAttrList* owner2 = LVAttrListCopy(a);
  ASSERT_EQ(owner2, a);
  // Copying gave back the same pointer, so the write must not touch what the first owner sees. It
  // uses up the second owner's share, bringing the count from 1 to 0, and returns a new list whose
  // head is the added node and whose rest is still the first list's nodes.
  _LVAttrList* b = setDouble(owner2, kC, 3);  // the second owner writes
  ASSERT_NE(b, a);
  EXPECT_EQ(LVAttrListShareCount(a), 0u);
  EXPECT_EQ(LVAttrListPartner(a), b);
  EXPECT_EQ(LVAttrListPartner(b), a);
  EXPECT_EQ(b->first->next, a->first);  // the new node is private, the rest shared
  EXPECT_FALSE(LVAttrListGet(a, kC, kLVValueDouble, nullptr));
  EXPECT_EQ(getDouble(b, kA), 1);
  // Freeing one of the pair must leave the shared nodes to the other, which from then on owns them
  // alone.
  LVAttrListFree(a);
  EXPECT_EQ(LVAttrListPartner(b), nullptr);
  EXPECT_EQ(getDouble(b, kA), 1);
  EXPECT_EQ(getDouble(b, kB), 2);
  EXPECT_EQ(getDouble(b, kC), 3);
  LVAttrListFree(b);
}

TEST(AttrList, FreeingTheWriterLeavesThePartnerIntact) {
  _LVAttrList* a = setDouble(nullptr, kA, 1);
  a = setDouble(a, kB, 2);
  _LVAttrList* b = setDouble(LVAttrListCopy(a), kB, 20);
  EXPECT_EQ(getDouble(a, kB), 2);
  EXPECT_EQ(getDouble(b, kB), 20);
  LVAttrListFree(b);
  EXPECT_EQ(getDouble(a, kA), 1);
  EXPECT_EQ(getDouble(a, kB), 2);
  EXPECT_EQ(LVAttrListPartner(a), nullptr);
  LVAttrListFree(a);
}

TEST(AttrList, DeepSharedNodeMovesToThePartnerHead) {
  _LVAttrList* a = setDouble(nullptr, kA, 1);
  a = setDouble(a, kB, 2);
  a = setDouble(a, kC, 3);  // order: C, B, A
  _LVAttrList* b = LVAttrListCopy_(a);  // a pair sharing every node
  // The old B node cannot stay in the common tail once the lists differ in it. It is unlinked and
  // becomes the private head of the partner with its value 2, while the writer gets a new head
  // with 20; both continue with C and A. A write can therefore reorder the other list, though its
  // values stay the same.
  b = setDouble(b, kB, 20);             // B lies deep in the shared tail
  EXPECT_EQ(atoms(a), (std::vector<LVAtom>{kB, kC, kA}));
  EXPECT_EQ(atoms(b), (std::vector<LVAtom>{kB, kC, kA}));
  EXPECT_NE(a->first, b->first);
  EXPECT_EQ(a->first->next, b->first->next);  // C and A stay shared
  EXPECT_EQ(getDouble(a, kB), 2);
  EXPECT_EQ(getDouble(b, kB), 20);
  EXPECT_EQ(LVAttrListPartner(a), b);
  LVAttrListFree(a);
  LVAttrListFree(b);
}

TEST(AttrList, SettingTheLastSharedNodeDissolvesThePair) {
  _LVAttrList* a = setDouble(nullptr, kA, 1);
  _LVAttrList* b = LVAttrListCopy_(a);
  // The only node was the shared one, so after the write the lists have nothing in common and
  // neither may still point to the other.
  b = setDouble(b, kA, 2);
  EXPECT_EQ(LVAttrListPartner(a), nullptr);
  EXPECT_EQ(LVAttrListPartner(b), nullptr);
  EXPECT_EQ(getDouble(a, kA), 1);
  EXPECT_EQ(getDouble(b, kA), 2);
  LVAttrListFree(a);
  LVAttrListFree(b);
}

TEST(AttrList, SettingTheFlaggedNodeShiftsTheFlag) {
  _LVAttrList* a = setDouble(nullptr, kA, 1);
  a = setDouble(a, kB, 2);  // B, A
  _LVAttrList* b = LVAttrListCopy_(a);
  b = setDouble(b, kB, 20);  // the flagged first node
  EXPECT_EQ(LVAttrListPartner(a), b);
  EXPECT_EQ(a->first->next, b->first->next);  // A is the shared tail now
  EXPECT_EQ(getDouble(a, kB), 2);
  LVAttrListFree(b);
  EXPECT_EQ(getDouble(a, kB), 2);
  EXPECT_EQ(getDouble(a, kA), 1);
  LVAttrListFree(a);
}

TEST(AttrList, CopyOfAPairedListIsAFullReversedCopy) {
  Ref<MRString> s = MRString::stringWithUTF8String("shared");
  MRObject* obj = s.get();
  _LVAttrList* a = LVAttrListSet(nullptr, kA, kLVValueRetainedPointer, &obj);
  a = setDouble(a, kB, 2);
  _LVAttrList* b = LVAttrListCopy_(a);
  _LVAttrList* c = LVAttrListCopy_(a);  // a has a partner: a full copy
  EXPECT_EQ(LVAttrListPartner(c), nullptr);
  // The full copy walks B, A and puts each node in front of the last, which turns the order round
  // to A, B.
  EXPECT_EQ(atoms(c), (std::vector<LVAtom>{kA, kB}));
  // One count belongs to the local reference, one to the node that the pair shares and one to the
  // full copy. Freeing both lists of the pair therefore releases the string just once.
  EXPECT_EQ(s->retainCount(), 3u);
  LVAttrListFree(a);
  LVAttrListFree(b);
  EXPECT_EQ(s->retainCount(), 2u);
  LVAttrListFree(c);
  EXPECT_EQ(s->retainCount(), 1u);
}

TEST(AttrList, ObjectsAreRetainedCopiedAndReleased) {
  Ref<MRMutableString> m = MRMutableString::string();
  m->appendUTF8String("abc");
  MRObject* obj = m.get();
  _LVAttrList* l = LVAttrListSet(nullptr, kA, kLVValueRetainedPointer, &obj);
  EXPECT_EQ(m->retainCount(), 2u);
  l = LVAttrListSet(l, kA, kLVValueRetainedPointer, &obj);  // the same object changes nothing
  EXPECT_EQ(m->retainCount(), 2u);
  // Storing as a copied pointer puts an equal but separate object in the list, so the count of the
  // original does not rise here and drops to 1 once the value under kA is replaced.
  l = LVAttrListSet(l, kB, kLVValueCopiedPointer, &obj);
  MRObject* copied = nullptr;
  ASSERT_TRUE(LVAttrListGet(l, kB, kLVValueRetainedPointer, &copied));
  EXPECT_NE(copied, obj);
  EXPECT_TRUE(copied->isEqual(obj));
  l = setDouble(l, kA, 1);  // a new type releases the old value
  EXPECT_EQ(m->retainCount(), 1u);
  MRObject* none = nullptr;
  EXPECT_FALSE(LVAttrListGet(l, kA, kLVValueRetainedPointer, &none));
  LVAttrListFree(l);
}

TEST(AttrList, Blocks) {
  Ref<MRObject> block = MRMake<MRObject>();  // blocks are immutable objects: kept, not duplicated
  LVBlockValue value{block.get()};
  _LVAttrList* l = LVAttrListSet(nullptr, kA, kLVValueBlock, &value);
  EXPECT_EQ(block->retainCount(), 2u);
  LVBlockValue out{};
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueBlock, &out));
  EXPECT_EQ(out.block, block.get());
  MRObject* asObject = nullptr;
  EXPECT_FALSE(LVAttrListGet(l, kA, kLVValueRetainedPointer, &asObject));
  LVBlockValue none{};
  l = LVAttrListSet(l, kA, kLVValueBlock, &none);  // a null block stores null
  EXPECT_EQ(block->retainCount(), 1u);
  // A stored null differs from a missing value: the get succeeds and hands out null.
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueBlock, &out));
  EXPECT_EQ(out.block, nullptr);
  l = LVAttrListSet(l, kA, kLVValueBlock, &value);
  Ref<MRMutableString> s = MRMutableString::string();
  LVAttrListAppendDescription(l, s.get());
  // Only the start is compared, as the address that follows varies from run to run.
  EXPECT_EQ(std::string(s->UTF8String()).rfind("opacity = ^0x", 0), 0u);
  LVAttrListFree(l);
  EXPECT_EQ(block->retainCount(), 1u);
}

TEST(AttrList, IntegerAndFloatConversions) {
  uint8_t two = 2;
  // The byte is kept as given, so it reads back as 2 in an unsigned char, while reading it as a
  // bool reduces any nonzero value to 1.
  _LVAttrList* l = LVAttrListSet(nullptr, kA, kLVValueBool, &two);
  uint8_t byte = 0;
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueUnsignedChar, &byte));
  EXPECT_EQ(byte, 2);
  uint8_t flag = 0;
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueBool, &flag));
  EXPECT_EQ(flag, 1);

  float tenth = 0.1f;
  l = LVAttrListSet(l, kB, kLVValueFloat, &tenth);
  EXPECT_EQ(getDouble(l, kB), static_cast<double>(0.1f));

  long long minusOne = -1;
  l = LVAttrListSet(l, kC, kLVValueLongLong, &minusOne);
  EXPECT_EQ(getDouble(l, kC), -1.0);
  unsigned long max = ~0ul;
  l = LVAttrListSet(l, kD, kLVValueUnsignedLong, &max);
  // The largest 64-bit value has no exact double; both it and the literal round to 2 to the power
  // of 64, so they compare equal.
  EXPECT_EQ(getDouble(l, kD), 18446744073709551615.0);

  signed char c = -3;
  l = LVAttrListSet(l, kA, kLVValueChar, &c);
  int i = 0;
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueInt, &i));
  EXPECT_EQ(i, -3);
  unsigned short us = 0;
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueUnsignedShort, &us));
  EXPECT_EQ(us, 0xFFFD);
  LVAttrListFree(l);
}

// Fractions are cut towards zero, so -2.9 gives -2. Narrow types take the low bits of the whole
// number: 300 becomes 44 in a byte and 70000 becomes 4464 in a short. A signed int is different:
// 3e9 does not wrap but gives 0x80000000, and 1e30 likewise gives the lowest 64-bit value.
// Unsigned 64-bit targets keep values from 2 to the power of 63 upwards.
TEST(AttrList, FloatsToIntegers) {
  struct Case {
    double stored;
    _LVValueType type;
    uint64_t expected;  // the bits written, zero-extended
  } cases[] = {
      {-1.0, kLVValueUnsignedInt, 0xFFFFFFFFu},
      {-3e9, kLVValueUnsignedInt, static_cast<uint32_t>(static_cast<int64_t>(-3e9))},
      {3e9, kLVValueInt, 0x80000000u},  // beyond 32 bits
      {-2.9, kLVValueInt, static_cast<uint32_t>(-2)},
      {300.7, kLVValueUnsignedChar, 300 & 0xFF},
      {70000.0, kLVValueShort, 70000 & 0xFFFF},
      {-7.5, kLVValueLong, static_cast<uint64_t>(-7)},
      {9223372036854775808.0, kLVValueUnsignedLong, 0x8000000000000000ull},
      {12345678901234567168.0, kLVValueUnsignedLongLong, 12345678901234567168ull},
      {1e30, kLVValueLongLong, 0x8000000000000000ull},
  };
  for (const Case& c : cases) {
    _LVAttrList* l = setDouble(nullptr, kA, c.stored);
    // A get writes only the bytes of the requested type, so the wider variable starts at zero and
    // is masked to that width before the comparison.
    uint64_t out = 0;
    ASSERT_TRUE(LVAttrListGet(l, kA, c.type, &out)) << c.stored;
    size_t width = LVValueTypeSize(c.type);
    // Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined.
    uint64_t mask = width == 8 ? ~0ull : (1ull << (8 * width)) - 1;
    EXPECT_EQ(out & mask, c.expected) << c.stored << " as " << c.type;
    LVAttrListFree(l);
  }
  _LVAttrList* l = setDouble(nullptr, kA, std::nan(""));
  uint8_t flag = 7;
  ASSERT_TRUE(LVAttrListGet(l, kA, kLVValueBool, &flag));
  EXPECT_EQ(flag, 0);  // a NaN is not true
  LVAttrListFree(l);
}

TEST(AttrList, StructConversions) {
  LVTransform3D t = LVTransform3DIdentity;
  t.m11 = 2;
  t.m12 = 3;
  t.m41 = 7;
  t.m42 = 8;
  t.m43 = 9;
  _LVAttrList* l = LVAttrListSet(nullptr, kC, kLVValueTransform, &t);
  DXAffineTransform a{};
  // The affine form takes the upper left terms and the x and y translation; the z translation of 9
  // has no place in it and is dropped.
  ASSERT_TRUE(LVAttrListGet(l, kC, kLVValueAffineTransform, &a));
  EXPECT_EQ(a.a, 2);
  EXPECT_EQ(a.b, 3);
  EXPECT_EQ(a.tx, 7);
  EXPECT_EQ(a.ty, 8);
  DXPoint p{1, 2};
  l = LVAttrListSet(l, kD, kLVValuePoint, &p);
  DXSize s{};
  // A point and a size both hold two doubles, yet one is not handed out as the other.
  EXPECT_FALSE(LVAttrListGet(l, kD, kLVValueSize, &s));
  double d = 0;
  EXPECT_FALSE(LVAttrListGet(l, kD, kLVValueDouble, &d));
  DXPoint q{};
  ASSERT_TRUE(LVAttrListGet(l, kD, kLVValuePoint, &q));
  EXPECT_EQ(q.y, 2);
  EXPECT_FALSE(LVAttrListGet(l, kD, kLVValueRetainedPointer, &q));
  LVAttrListFree(l);
}

TEST(AttrList, ForeachReportsWidenedTypes) {
  short s = -4;
  float f = 1.5f;
  unsigned char uc = 200;
  DXSize size{3, 4};
  _LVAttrList* l = LVAttrListSet(nullptr, kA, kLVValueShort, &s);
  l = LVAttrListSet(l, kB, kLVValueFloat, &f);
  l = LVAttrListSet(l, kC, kLVValueUnsignedChar, &uc);
  l = LVAttrListSet(l, kD, kLVValueSize, &size);
  struct Seen {
    LVAtom atom;
    _LVValueType type;
    double value;
  };
  std::vector<Seen> seen;
  // The value must be read by the type the callback reports, not by the one it was stored with:
  // the short arrives as a long, the unsigned char as an unsigned long and the float as a double,
  // while the size stays a struct.
  LVAttrListForeach(l, [](LVAtom atom, const void* v, _LVValueType type, void* info) {
    double value = 0;
    if (type == kLVValueLong) value = static_cast<double>(*static_cast<const long*>(v));
    if (type == kLVValueUnsignedLong) value = static_cast<double>(*static_cast<const unsigned long*>(v));
    if (type == kLVValueDouble) value = *static_cast<const double*>(v);
    if (type == kLVValueSize) value = static_cast<const DXSize*>(v)->height;
    static_cast<std::vector<Seen>*>(info)->push_back({atom, type, value});
  }, &seen);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].atom, kD);
  EXPECT_EQ(seen[0].type, kLVValueSize);
  EXPECT_EQ(seen[0].value, 4);
  EXPECT_EQ(seen[1].type, kLVValueUnsignedLong);
  EXPECT_EQ(seen[1].value, 200);
  EXPECT_EQ(seen[2].type, kLVValueDouble);
  EXPECT_EQ(seen[2].value, 1.5);
  EXPECT_EQ(seen[3].type, kLVValueLong);
  EXPECT_EQ(seen[3].value, -4);
  LVAttrListFree(l);
}

TEST(AttrList, Description) {
  uint8_t yes = 1;
  DXRect r{{1, 2}, {3, 4}};
  Ref<MRString> name = MRString::stringWithUTF8String("blur");
  MRObject* obj = name.get();
  unsigned int u = 15;
  _LVAttrList* l = LVAttrListSet(nullptr, kA, kLVValueBool, &yes);
  l = LVAttrListSet(l, kB, kLVValueRect, &r);
  l = LVAttrListSet(l, 189, kLVValueCopiedPointer, &obj);  // name
  l = LVAttrListSet(l, 83, kLVValueUnsignedInt, &u);        // edgeAntialiasingMask
  // The list does not hold an atom to its declared type, so transform takes a double here. Being
  // added last, it is printed first.
  l = setDouble(l, kC, 0.5);
  Ref<MRMutableString> s = MRMutableString::string();
  LVAttrListAppendDescription(l, s.get());
  EXPECT_STREQ(s->UTF8String(),
               "transform = 0.5; edgeAntialiasingMask = 15; name = blur; bounds = DXRect (1 2; 3 4); opacity = YES");
  LVAttrListFree(l);
}

}  // namespace
