// Taxonomy tables, element keys and the queue depth of "/CacheSetup.txt".

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/razador/data.h"
#include "platform/razador/property_list.h"
#include "uibundle/element_key.h"

using namespace uibundle;

namespace {

// Wraps the body in a plist dictionary, parses it and hands the result to taxonomyFromPlist, so a
// test states just the keys it cares about. The parse check is EXPECT_TRUE because gtest's ASSERT
// macros need a function returning void.
Taxonomy taxonomyOf(const std::string& body) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
  Ref<MRData> data = MRData::dataWithBytes(text.data(), text.size());
  Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, nullptr);
  EXPECT_TRUE(plist);
  return taxonomyFromPlist(plist.get());
}

std::string strings(std::initializer_list<const char*> items) {
  std::string out = "<array>";
  for (const char* s : items) out += std::string("<string>") + s + "</string>";
  return out + "</array>";
}

// Keeps the given order of both lists, since the loader refuses unsorted ones. The default limits,
// 8 characters and 3 tokens, fit the sample taxonomy.
std::string table(std::initializer_list<const char*> components, std::initializer_list<const char*> permutations,
                  int maxLength = 8, int maxDepth = 3) {
  return "<key>components</key>" + strings(components) + "<key>permutations</key>" + strings(permutations) +
         "<key>maxLength</key><integer>" + std::to_string(maxLength) + "</integer><key>maxDepth</key><integer>" +
         std::to_string(maxDepth) + "</integer>";
}

// Components a b c d e x: permutations 1 a.b, 2 a.b.c, 3 a.c, 4 b, 5 d.e.
Taxonomy sample() { return taxonomyOf(table({"a", "b", "c", "d", "e", "x"}, {"a.b", "a.b.c", "a.c", "b", "d.e"})); }

// Demands that a key is made and names the path if not; the key then reads 0. The hashed flag is
// passed on just when the caller gives a pointer for it.
uint64_t keyOf(const Taxonomy& t, const char* path, uint32_t flags, float scale, bool* hashed = nullptr) {
  uint64_t key = 0;
  bool h = false;
  EXPECT_TRUE(elementKey(t, MRSTR(path).get(), flags, scale, &key, &h)) << path;
  if (hashed) *hashed = h;
  return key;
}

TEST(ZREElementKey, Bits) {
  Taxonomy t = sample();
  // From the low end: 5 is the index of d.e whatever the token order, the next 16 bits hold the
  // flags 3, bits 48 to 50 hold the integer part 1, and the bits from 51 up hold the thousandths,
  // 250.
  EXPECT_EQ(keyOf(t, "e.d", 3, 1.25f), 0x07D1000000030005u);
  // As a float 1.15 lies slightly below 1.15, and the thousandths are cut rather than rounded:
  // 149, not 150.
  EXPECT_EQ(keyOf(t, "d.e", 0, 1.15f) >> 51, 149u);
  // The integer part above 7 has bits of its own: 9.0 no longer reads as 1.0.
  EXPECT_EQ((keyOf(t, "d.e", 0, 9.0f) >> 48) & 7, 1u);
  EXPECT_NE(keyOf(t, "d.e", 0, 9.0f), keyOf(t, "d.e", 0, 1.0f));
  EXPECT_EQ((keyOf(t, "d.e", 0, 1.0f) >> 33) & 0x7FFF, 0u);
  // The integer part is split: 17 leaves 17 & 7 = 1 in bits 48 to 50 and 17 >> 3 = 2 in the 15
  // bits from 33 up.
  EXPECT_EQ((keyOf(t, "d.e", 0, 17.5f) >> 33) & 0x7FFF, 2u);
  // Only the low 16 bits of the flags.
  EXPECT_EQ(keyOf(t, "d.e", 0xABCD1234u, 1.0f), keyOf(t, "d.e", 0x1234u, 1.0f));
  // Both paths sort to a.b.c, so they share index 2 and the whole key.
  EXPECT_EQ(keyOf(t, "a.b.c", 0, 1.0f), keyOf(t, "c.a.b", 0, 1.0f));
  bool hashed = false;
  // All three components are known, but no permutation joins them. The key then takes the low 16
  // bits of the hash of the path as written and sets bit 32, which keeps it apart from an index of
  // equal value.
  uint64_t key = keyOf(t, "a.x.b", 0, 1.0f, &hashed);
  EXPECT_TRUE(hashed);
  EXPECT_EQ((key >> 32) & 1, 1u);
  EXPECT_EQ(key & 0xFFFF, MRSTR("a.x.b")->hash() & 0xFFFF);
}

TEST(ZREElementKey, ScalesWithoutAKey) {
  Taxonomy t = sample();
  // Three low and fifteen high bits hold integer parts up to 262143, so 262144 is the first that
  // does not fit.
  for (float scale : {0.0f, -1.0f, NAN, INFINITY, -INFINITY, 262144.0f}) {
    uint64_t key = 7;
    bool hashed = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(elementKey(t, MRSTR("d.e").get(), 0, scale, &key, &hashed)) << scale;
    // A refusal must also be reported on stderr. The capture has to end inside the loop, as gtest
    // allows one at a time.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(ZREElementKey, PermutationIndex) {
  Taxonomy t = sample();
  // Indices count from 1, and 0 means no permutation: a known component alone (a), a repeated
  // token (a.b.b) and an unknown name (aa) all give 0.
  struct Case {
    const char* path;
    uint16_t index;
  } cases[] = {{"a.b", 1}, {"b.a", 1}, {"c.b.a", 2}, {"c.a", 3}, {"b", 4}, {"e.d", 5}, {"a", 0},
               {"a.x.b", 0}, {"a.b.b", 0}, {"", 0}, {"a.b.c.d", 0}, {"aa.b", 0}};
  for (const Case& c : cases) EXPECT_EQ(permutationIndex(t, MRSTR(c.path).get()), c.index) << c.path;
  // More tokens than the number buffer holds.
  std::string longPath = "a";
  // The path gets 201 tokens, more than even the maxDepth of 103 used here.
  for (int i = 0; i < 200; ++i) longPath += ".b";
  Taxonomy deep = taxonomyOf(table({"a", "b"}, {"a.b"}, 8, 103));
  EXPECT_EQ(permutationIndex(deep, MRSTR(longPath.c_str()).get()), 0);
}

// Each body breaks one rule, and one breach empties the whole taxonomy: both counts must be 0 and
// something must be logged.
TEST(ZREElementKey, TaxonomiesBreakingTheRulesAreRefused) {
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"components out of order", table({"b", "a"}, {"a.b"})},
      {"repeated component", table({"a", "a"}, {"a"})},
      {"permutation out of order", table({"a", "b"}, {"b.a"})},
      {"permutations out of order", table({"a", "b"}, {"b", "a"})},
      {"unknown component", table({"a", "b"}, {"a.z"})},
      {"deeper than maxDepth", table({"a", "b", "c"}, {"a.b.c"}, 8, 2)},
      {"longer than maxLength", table({"abcdef"}, {"abcdef"}, 3, 2)},
      {"maxDepth too large", table({"a"}, {"a"}, 8, 104)},
      {"maxLength too large", table({"a"}, {"a"}, 100, 2)},
      {"missing sizes", "<key>components</key>" + strings({"a"}) + "<key>permutations</key>" + strings({"a"})},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Taxonomy t = taxonomyOf(c.body);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(t.permutationCount, 0u) << c.name;
    EXPECT_EQ(t.componentCount, 0u) << c.name;
  }
}

// The fourth line is the depth, held to 10 through 1000: 5 becomes 10 and 999999999999 becomes
// 1000. With fewer than four lines the current depth stays, under the same floor, so 5 with an
// empty text gives 10. Empty lines count as lines.
TEST(ZREElementKey, DepthFromCacheSetup) {
  struct Case {
    const char* text;
    int32_t current, depth;
  } cases[] = {
      {"1\n2\n3\n5", 20, 10},     {"1\n2\n3\n40\n", 20, 40}, {"1\n2\n3", 20, 20},     {"", 5, 10},
      {"1\n2\n3\nx", 20, 10},     {"\n\n\n999999999999", 20, 1000},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(depthFromCacheSetup(c.text, c.current), c.depth) << c.text;
    // Ends the capture and drops the text, so these cases neither demand nor forbid a message.
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
