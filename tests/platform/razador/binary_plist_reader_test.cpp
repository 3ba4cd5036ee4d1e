// The in-place reader of binary property lists: every value of a table of
// valid lists as libplist reads the same bytes, the inputs libplist cannot
// read refused too, and the bounds of the walk that reads each object once.

#include "platform/razador/binary_plist_reader.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/razador/binary_plist_writer.h"
#include "tests/platform/razador/binary_plist_bytes.h"
#include "tests/platform/razador/libplist_comparison.h"

using mr::BinaryPlistReader;
using mr::BinaryPlistTree;
using mr::PlistLimits;

namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

Plist libplistRead(const std::vector<uint8_t>& bytes) {
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
  return Plist(root);
}

// A tree of our writer with one value of each kind, extended counts, a
// non-ASCII string and two's-complement integers.
std::vector<uint8_t> writerDocument() {
  BinaryPlistTree t;
  t.set(0, "ascii", t.string("hello"));
  t.set(0, "utf16", t.string("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"));
  t.set(0, "long", t.string(std::string(300, 'x')));
  t.set(0, "empty", t.string(""));
  const auto ints = t.array();
  for (uint64_t v : {uint64_t{0}, uint64_t{255}, uint64_t{256}, uint64_t{65536}, uint64_t{1} << 32, ~uint64_t{0},
                     uint64_t{1} << 63})
    t.append(ints, t.integer(v));
  t.set(0, "integers", ints);
  const auto reals = t.array();
  for (double v : {0.1, -0.0, double(INFINITY), -double(INFINITY), 5e-324, 1.7976931348623157e308}) t.append(reals, t.real(v));
  t.set(0, "reals", reals);
  t.set(0, "yes", t.boolean(true));
  t.set(0, "no", t.boolean(false));
  const uint8_t bytes[20] = {0, 1, 2, 0xFF};
  t.set(0, "data", t.data(bytes, sizeof bytes));
  t.set(0, "nodata", t.data(nullptr, 0));
  t.set(0, "uid", t.uid(70000));
  const auto nested = t.dict();
  const auto many = t.array();
  for (int i = 0; i < 20; ++i) t.append(many, t.uid(static_cast<uint64_t>(i)));
  t.set(nested, "many", many);
  t.set(nested, "inner", t.dict());
  t.set(0, "nested", nested);
  return t.write();
}

// libplist's own writer, which shares equal values and, past 256 objects,
// writes two-byte references.
std::vector<uint8_t> libplistDocument() {
  plist_t root = plist_new_dict();
  plist_t list = plist_new_array();
  for (int i = 0; i < 300; ++i) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "name", plist_new_string(i % 2 ? "odd" : "even"));
    plist_dict_set_item(d, "value", plist_new_uint(static_cast<uint64_t>(i) * 1000003));
    plist_dict_set_item(d, "real", plist_new_real(i / 7.0));
    plist_array_append_item(list, d);
  }
  plist_dict_set_item(root, "list", list);
  plist_dict_set_item(root, "date", plist_new_date(123456, 250000));
  plist_dict_set_item(root, "uid", plist_new_uid(3));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &out, &length);
  plist_free(root);
  std::vector<uint8_t> bytes(out, out + length);
  plist_to_bin_free(out);
  return bytes;
}

}  // namespace

TEST(BinaryPlistReader, ReadsWhatLibplistReads) {
  // {"f": 1.0f, "set": {1}, "big": 16-byte -2, "shared": [s, s], "again": s}
  // with two-byte references and offsets; s is one string object.
  std::vector<uint8_t> minusTwo(16, 0xFF);
  minusTwo.back() = 0xFE;
  minusTwo.insert(minusTwo.begin(), 0x14);
  const std::vector<std::vector<uint8_t>> handMade = {
      {0xD4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8},
      {0x51, 'f'},
      {0x53, 's', 'e', 't'},
      {0x53, 'b', 'i', 'g'},
      {0x56, 's', 'h', 'a', 'r', 'e', 'd'},
      {0x22, 0x3F, 0xC0, 0x00, 0x00},
      {0xC1, 0, 9},
      minusTwo,
      {0xA2, 0, 10, 0, 10},
      {0x10, 1},
      {0x62, 0x00, 0xE9, 0xD8, 0x3D},  // é and a high surrogate ...
  };
  std::vector<std::vector<uint8_t>> withPair = handMade;
  withPair.back().push_back(0xDE);  // ... and its low one
  withPair.back().push_back(0x00);
  withPair.back()[0] = 0x63;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"our writer", writerDocument()},
      {"libplist's writer", libplistDocument()},
      {"hand-made", mr::binaryPlistOf(withPair, 0, 2, 2)},
      {"a lone integer at the top", mr::binaryPlistOf({{0xA0}, {0x11, 0x12, 0x34}}, 1)},
  };
  for (const Case& c : cases) {
    BinaryPlistReader reader;
    std::string reason, where;
    ASSERT_TRUE(reader.open(c.bytes.data(), c.bytes.size(), PlistLimits(), reason)) << c.what << ": " << reason;
    Plist theirs = libplistRead(c.bytes);
    ASSERT_TRUE(theirs) << c.what;
    EXPECT_TRUE(mr::sameAsLibplist(reader, reader.top(), theirs.get(), where)) << c.what << ": " << where;
  }
}

TEST(BinaryPlistReader, RefusesWhatLibplistCannotRead) {
  // Each passes the checks of sizes and references, and libplist refuses it.
  struct Case {
    std::vector<std::vector<uint8_t>> objects;
    const char* why;
  } const cases[] = {
      {{{0xA1, 1}, {0x00}}, "null or fill object"},
      {{{0x0F}}, "null or fill object"},
      {{{0x88, 0, 1, 0, 0, 0, 0, 0, 0, 2}}, "uid of unsupported size"},
      {{{0x84, 1, 2, 3, 4, 5}}, "uid out of range"},
      {{{0xD1, 1, 2}, {0x10, 1}, {0x10, 2}}, "dictionary key that is not a string"},
      {{{0xD1, 1, 2}, {0xA0}, {0x10, 2}}, "dictionary key that is not a string"},
      // A key that is not a string, met a second time.
      {{{0xA2, 1, 2}, {0xD0}, {0xD1, 1, 1}}, "dictionary key that is not a string"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = mr::binaryPlistOf(c.objects);
    BinaryPlistReader reader;
    std::string reason;
    EXPECT_FALSE(reader.open(bytes.data(), bytes.size(), PlistLimits(), reason)) << c.why;
    EXPECT_EQ(reason, c.why);
    EXPECT_FALSE(libplistRead(bytes)) << c.why;
  }
}

TEST(BinaryPlistReader, SharedObjectsCountOnEveryPathTheyLieOn) {
  // Object 1 holds a chain of 8 arrays; the top array reaches it directly
  // first, then again under a chain of 3 arrays: 12 arrays deep on the
  // second path although the walk reads each array once.
  std::vector<std::vector<uint8_t>> objects = {{0xA2, 1, 9}};
  for (uint8_t i = 1; i <= 8; ++i) objects.push_back({0xA1, static_cast<uint8_t>(i + 1)});
  objects.back() = {0xA1, 12};
  objects.push_back({0xA1, 10});  // 9
  objects.push_back({0xA1, 11});  // 10
  objects.push_back({0xA1, 1});   // 11
  objects.push_back({0x09});      // 12
  const std::vector<uint8_t> bytes = mr::binaryPlistOf(objects);
  PlistLimits limits;
  std::string reason;
  BinaryPlistReader reader;
  limits.maxDepth = 12;
  EXPECT_TRUE(reader.open(bytes.data(), bytes.size(), limits, reason)) << reason;
  limits.maxDepth = 11;
  EXPECT_FALSE(reader.open(bytes.data(), bytes.size(), limits, reason));
  EXPECT_EQ(reason, "property list nested too deeply");
  // The expansion: the chain of 8 arrays and the boolean under it twice,
  // the top and the 3 arrays of the second path once: 22 nodes.
  limits = PlistLimits();
  limits.maxNodes = 22;
  EXPECT_TRUE(reader.open(bytes.data(), bytes.size(), limits, reason)) << reason;
  limits.maxNodes = 21;
  EXPECT_FALSE(reader.open(bytes.data(), bytes.size(), limits, reason));
  EXPECT_EQ(reason, "property list expands to too many objects");
}

TEST(BinaryPlistReader, AnOffsetTableLongerThanTheListsItMayHoldReadsTheObjectsMet) {
  // 70,000 one-byte offsets, most to one boolean; the top array, with
  // three-byte references, holds objects 4464 and 69935.
  std::vector<uint8_t> bytes = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA2, 0x00, 0x11, 0x70, 0x01, 0x11, 0x2F,
                                0x51, 'a', 0x10, 7, 0x09};
  const uint64_t table = bytes.size();
  std::vector<uint8_t> offsets(70000, 19);
  offsets[0] = 8;
  offsets[4464] = 15;
  offsets[69935] = 17;
  bytes.insert(bytes.end(), offsets.begin(), offsets.end());
  bytes.insert(bytes.end(), 6, 0);
  bytes.push_back(1);
  bytes.push_back(3);
  mr::putBigEndian(bytes, 70000, 8);
  mr::putBigEndian(bytes, 0, 8);
  mr::putBigEndian(bytes, table, 8);
  for (size_t maxNodes : {size_t{1} << 20, size_t{100}}) {
    PlistLimits limits;
    limits.maxNodes = maxNodes;  // 100: past the dense table's bound
    BinaryPlistReader reader;
    std::string reason;
    ASSERT_TRUE(reader.open(bytes.data(), bytes.size(), limits, reason)) << reason;
    const BinaryPlistReader::Object& top = reader.object(reader.top());
    ASSERT_EQ(top.kind, BinaryPlistReader::Kind::Array);
    ASSERT_EQ(top.count, 2u);
    EXPECT_EQ(reader.text(reader.reference(top, 0)), "a");
    EXPECT_EQ(reader.object(reader.reference(top, 1)).bits, 7u);
    Plist theirs = libplistRead(bytes);
    std::string where;
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(mr::sameAsLibplist(reader, reader.top(), theirs.get(), where)) << where;
  }
}

TEST(BinaryPlistReader, FindsTheFirstOfEqualKeys) {
  // {"a": 2, "b": 4, "a": 3}
  const std::vector<uint8_t> bytes =
      mr::binaryPlistOf({{0xD3, 1, 4, 1, 2, 5, 3}, {0x51, 'a'}, {0x10, 2}, {0x10, 3}, {0x51, 'b'}, {0x10, 4}});
  BinaryPlistReader reader;
  std::string reason;
  ASSERT_TRUE(reader.open(bytes.data(), bytes.size(), PlistLimits(), reason)) << reason;
  BinaryPlistReader::Index value = 0;
  const BinaryPlistReader::Object& dict = reader.object(reader.top());
  ASSERT_TRUE(reader.find(dict, "a", value));
  EXPECT_EQ(reader.object(value).bits, 2u);
  ASSERT_TRUE(reader.find(dict, "b", value));
  EXPECT_EQ(reader.object(value).bits, 4u);
  EXPECT_FALSE(reader.find(dict, "", value));
  EXPECT_FALSE(reader.find(dict, "ab", value));
  // libplist finds the same one.
  Plist theirs = libplistRead(bytes);
  uint64_t v = 0;
  plist_get_uint_val(plist_dict_get_item(theirs.get(), "a"), &v);
  EXPECT_EQ(v, 2u);
}
