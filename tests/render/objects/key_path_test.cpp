// Render key paths: the one-word forms, parsing of key strings, copies and
// comparison.

#include <gtest/gtest.h>

#include <string>

#include "helvin/LVAtom.h"
#include "render/objects/key_path.h"

namespace {

using namespace LV::Render;

LVAtom atom(const char *name) { return LVInternAtomWithCString(name, true); }

// The caller owns the result and must free it if it has more than one component, since such a path
// lives in a block.
KeyPath parse(const char *text) {
  KeyPath k = 0;
  key_path_set_cstring(&k, text);
  return k;
}

TEST(RenderKeyPath, EmptyInlineAndBlockForms) {
  // The old content must be overwritten without being read: 1234 is even, the form of a block
  // address, but no block exists. Freeing an earlier block is thus the caller's task.
  KeyPath k = 1234;
  key_path_set_atom(&k, 0);
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(key_path_count(&k), 0u);
  key_path_set_atom(&k, 198);
  // One atom is stored in the word itself, doubled with the low bit set: 198 becomes 397. Block
  // addresses are even, so the low bit tells the two forms apart.
  EXPECT_EQ(k, 198u * 2 + 1);
  EXPECT_EQ(key_path_count(&k), 1u);
  EXPECT_EQ(key_path_atom(&k, 0), 198u);
  EXPECT_EQ(key_path_atom(&k, 1), 0u);

  const LVAtom atoms[3] = {41, 289, 307};
  ASSERT_TRUE(key_path_set_atoms(&k, 3, atoms));
  EXPECT_EQ(k & 1, 0u);
  EXPECT_EQ(key_path_count(&k), 3u);
  EXPECT_EQ(key_path_atom(&k, 2), 307u);
  // An index at the count gives atom 0, in the block form as in the inline one.
  EXPECT_EQ(key_path_atom(&k, 3), 0u);
  key_path_free(&k);
  EXPECT_EQ(k, 0u);

  ASSERT_TRUE(key_path_set_atoms(&k, 1, atoms));
  EXPECT_EQ(k, 41u * 2 + 1) << "one atom needs no block";
}

TEST(RenderKeyPath, ParsesSublayersIndexOpacity) {
  // Both names map to fixed atoms, 267 and 198. The index component is the number 2 with bit
  // 0x40000000 set, which marks it as a position instead of a name.
  KeyPath k = parse("sublayers.@index(2).opacity");
  ASSERT_EQ(key_path_count(&k), 3u);
  EXPECT_EQ(key_path_atom(&k, 0), 267u);
  EXPECT_EQ(key_path_atom(&k, 1), 0x40000002u);
  EXPECT_TRUE(key_path_is_index_atom(key_path_atom(&k, 1)));
  EXPECT_EQ(key_path_index_of_atom(key_path_atom(&k, 1)), 2u);
  EXPECT_EQ(key_path_atom(&k, 2), 198u);
  key_path_free(&k);
}

TEST(RenderKeyPath, ComponentsThatAreNotIndexAtomsAreNames) {
  // Each string misses the exact form of digits between the parentheses, or its number is too
  // large. 1073741824 is 2 to the power 30, the marker bit itself, so it cannot serve as an index.
  const char *names[] = {"@index(-1)", "@index(2)x", "@index()", "@index(1073741824)", "@index(1a)"};
  for (const char *name : names) {
    KeyPath k = parse(name);
    ASSERT_EQ(key_path_count(&k), 1u) << name;
    EXPECT_FALSE(key_path_is_index_atom(key_path_atom(&k, 0))) << name;
    EXPECT_EQ(key_path_atom(&k, 0), atom(name)) << name;
  }
  // The largest index has all 30 bits below the marker set, and with the marker it gives
  // 0x7FFFFFFF.
  KeyPath largest = parse("@index(1073741823)");
  EXPECT_EQ(key_path_atom(&largest, 0), 0x7FFFFFFFu);
}

TEST(RenderKeyPath, AKeyStringOfTwentyComponentsKeepsSixteen) {
  std::string text;
  // Makes "c0.c1" and so on up to c19. Components beyond the sixteenth are dropped without an
  // error, so c15 is the last one kept.
  for (int i = 0; i < 20; ++i) text += (i ? ".c" : "c") + std::to_string(i);
  KeyPath k = parse(text.c_str());
  ASSERT_EQ(key_path_count(&k), 16u);
  EXPECT_EQ(key_path_atom(&k, 0), atom("c0"));
  EXPECT_EQ(key_path_atom(&k, 15), atom("c15"));
  key_path_free(&k);
}

TEST(RenderKeyPath, NullAndOverlongStringsGiveTheEmptyKeyPath) {
  KeyPath k = 99;
  key_path_set(&k, nullptr);
  EXPECT_EQ(k, 0u);
  // A string of 1024 characters is too long to parse and gives the empty path, not a shortened
  // one.
  std::string text(1024, 'a');
  BQStringRef s = BQStringCreateWithCString(text.c_str(), kBQStringEncodingRoman);
  key_path_set(&k, s);
  EXPECT_EQ(k, 0u);
  BQRelease(s);
  s = BQStringCreateWithCString("bounds.size", kBQStringEncodingRoman);
  key_path_set(&k, s);
  EXPECT_EQ(key_path_count(&k), 2u);
  EXPECT_EQ(key_path_atom(&k, 0), 41u);
  EXPECT_EQ(key_path_atom(&k, 1), 242u);
  key_path_free(&k);
  BQRelease(s);
}

TEST(RenderKeyPath, CopiesAndEquality) {
  KeyPath a = parse("transform.rotation.z");
  KeyPath b = 0;
  key_path_copy(&b, &a);
  // The two words hold different block addresses, so equality has to compare the atoms, and both
  // paths need their own free.
  EXPECT_NE(a, b) << "a block is duplicated";
  EXPECT_TRUE(key_path_equal(&a, &b));
  KeyPath c = parse("transform.rotation.x");
  EXPECT_FALSE(key_path_equal(&a, &c));
  KeyPath one = 0, other = 0, empty = 0;
  key_path_set_atom(&one, 198);
  key_path_copy(&other, &one);
  // An inline path is copied as a plain word and owns no memory, which is why it is not freed
  // below.
  EXPECT_EQ(one, other);
  EXPECT_TRUE(key_path_equal(&one, &other));
  EXPECT_FALSE(key_path_equal(&one, &a));
  EXPECT_FALSE(key_path_equal(&empty, &a));
  EXPECT_TRUE(key_path_equal(&empty, &empty));
  key_path_free(&a);
  key_path_free(&b);
  key_path_free(&c);
}

}  // namespace
