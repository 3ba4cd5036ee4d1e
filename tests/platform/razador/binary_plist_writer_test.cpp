// The binary property lists the keyed archiver writes: read back by the
// property-list parser and passed by our validator, every value exact, at
// the sizes where a count, an integer, a reference or an offset needs more
// bytes.

#include "platform/razador/binary_plist_writer.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/razador/plist_validate.h"

namespace {

// Writes property lists with BinaryPlistTree and reads them back with libplist to see that each
// value compared survives. Values are created in the tree first and then attached by their handle
// to an array or to the root dictionary, which is node 0. parse() passes the written bytes through
// the project's validator before libplist sees them, and leaves the result in a Parsed, which
// frees it at the end of the test.
struct Parsed {
  plist_t root = nullptr;
  // The root is still null when parse() stops early, and plist_free accepts that.
  ~Parsed() { plist_free(root); }
};

// Returns void and fills a pointer because the ASSERT macros can be used only in functions that
// return nothing.
void parse(const std::vector<uint8_t>& bytes, Parsed* out) {
  std::string reason;
  ASSERT_TRUE(mr::validateBinaryPlist(bytes.data(), bytes.size(), mr::PlistLimits{}, reason)) << reason;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &out->root);
  ASSERT_TRUE(out->root);
  ASSERT_EQ(plist_get_node_type(out->root), PLIST_DICT);
}

// libplist hands out an allocated copy, freed here. A node that is missing or no string leaves
// text null and reads as an empty string.
std::string textOf(plist_t node) {
  char* text = nullptr;
  plist_get_string_val(node, &text);
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

TEST(BinaryPlistWriter, ScalarsComeBackExact) {
  const double reals[] = {0.0, -0.0, 0.1, std::numeric_limits<double>::denorm_min(), -1e308,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), static_cast<double>(0.3f)};
  // Pairs on both sides of each width: 255 and 256, 65535 and 65536, then the 32-bit limit. The
  // last two have the top bit set, and must come back as the same 64 bits.
  const uint64_t integers[] = {0, 1, 255, 256, 65535, 65536, 0xFFFFFFFFu, 0x100000000u,
                               static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
                               static_cast<uint64_t>(std::numeric_limits<int64_t>::min()), static_cast<uint64_t>(-1)};
  // A count below 15 fits in the marker byte; longer strings need a separate count, which for 300
  // takes two bytes. The non-ASCII ones are stored as UTF-16, where the emoji takes a surrogate
  // pair.
  const std::string strings[] = {"", "short", "a string of more than fifteen characters",
                                 "caf\xC3\xA9", "\xF0\x9F\x98\x80 and \xE2\x82\xAC", std::string(300, 'x')};
  mr::BinaryPlistTree tree;
  const auto reals_id = tree.array(), ints_id = tree.array(), strings_id = tree.array();
  for (double r : reals) tree.append(reals_id, tree.real(r));
  for (uint64_t i : integers) tree.append(ints_id, tree.integer(i));
  for (const std::string& s : strings) tree.append(strings_id, tree.string(s));
  tree.set(0, "reals", reals_id);
  tree.set(0, "integers", ints_id);
  tree.set(0, "strings", strings_id);
  tree.set(0, "yes", tree.boolean(true));
  tree.set(0, "no", tree.boolean(false));
  // Above 65535, so two bytes cannot hold it.
  tree.set(0, "uid", tree.uid(70000));
  // 17 bytes, enough to need a separate count as well.
  const char bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  tree.set(0, "data", tree.data(bytes, sizeof bytes));
  // Null with length zero is valid input for empty data; parse() checks that the list holding it
  // is well formed.
  tree.set(0, "empty", tree.data(nullptr, 0));

  Parsed p;
  parse(tree.write(), &p);
  plist_t r = plist_dict_get_item(p.root, "reals");
  ASSERT_EQ(plist_array_get_size(r), std::size(reals));
  for (size_t i = 0; i < std::size(reals); ++i) {
    // Starts at 1 so that the zero entries fail if the getter writes nothing.
    double v = 1;
    plist_get_real_val(plist_array_get_item(r, static_cast<uint32_t>(i)), &v);
    // NaN is tested by kind, since its exact bits are not part of the promise.
    if (std::isnan(reals[i])) {
      EXPECT_TRUE(std::isnan(v)) << i;
    } else {
      // Compares bits because == would take -0.0 for 0.0.
      EXPECT_EQ(std::memcmp(&v, &reals[i], sizeof v), 0) << i << ": " << v;
    }
  }
  plist_t n = plist_dict_get_item(p.root, "integers");
  ASSERT_EQ(plist_array_get_size(n), std::size(integers));
  for (size_t i = 0; i < std::size(integers); ++i) {
    uint64_t v = 1;
    plist_get_uint_val(plist_array_get_item(n, static_cast<uint32_t>(i)), &v);
    EXPECT_EQ(v, integers[i]) << i;
  }
  plist_t s = plist_dict_get_item(p.root, "strings");
  ASSERT_EQ(plist_array_get_size(s), std::size(strings));
  for (size_t i = 0; i < std::size(strings); ++i)
    EXPECT_EQ(textOf(plist_array_get_item(s, static_cast<uint32_t>(i))), strings[i]) << i;
  // Both start at the opposite of the expected value, so a getter that writes nothing is noticed.
  uint8_t yes = 0, no = 1;
  plist_get_bool_val(plist_dict_get_item(p.root, "yes"), &yes);
  plist_get_bool_val(plist_dict_get_item(p.root, "no"), &no);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 0);
  uint64_t uid = 0;
  plist_get_uid_val(plist_dict_get_item(p.root, "uid"), &uid);
  EXPECT_EQ(uid, 70000u);
  char* got = nullptr;
  uint64_t length = 0;
  plist_get_data_val(plist_dict_get_item(p.root, "data"), &got, &length);
  // Checked first so that memcmp stays within the returned buffer.
  ASSERT_EQ(length, sizeof bytes);
  EXPECT_EQ(std::memcmp(got, bytes, sizeof bytes), 0);
  std::free(got);
}

// Over 256 and 65,536 objects the references and offsets widen; a key set
// twice keeps its place with the later value.
TEST(BinaryPlistWriter, ManyObjectsAndReplacedKeys) {
  // With 10 the array count fits in its marker, 300 needs a two-byte count and 70000 a four-byte
  // one.
  for (size_t count : {10u, 300u, 70000u}) {
    mr::BinaryPlistTree tree;
    const auto list = tree.array();
    // Multiples of 7 are all different, so the list holds count distinct integers even if equal
    // values were shared.
    for (size_t i = 0; i < count; ++i) tree.append(list, tree.integer(i * 7));
    tree.set(0, "list", list);
    tree.set(0, "first", tree.string("old"));
    tree.set(0, "first", tree.string("new"));
    Parsed p;
    parse(tree.write(), &p);
    plist_t got = plist_dict_get_item(p.root, "list");
    ASSERT_EQ(plist_array_get_size(got), count);
    uint64_t last = 0;
    // The last element is reached through the end of the reference list; for 70000 it is 69999 * 7
    // = 489993.
    plist_get_uint_val(plist_array_get_item(got, static_cast<uint32_t>(count - 1)), &last);
    EXPECT_EQ(last, (count - 1) * 7) << count;
    // Only "list" and "first": the second set replaced the value and added no entry.
    EXPECT_EQ(plist_dict_get_size(p.root), 2u);
    EXPECT_EQ(textOf(plist_dict_get_item(p.root, "first")), "new");
  }
}

// Bytes that are no UTF-8 are written as the replacement character rather
// than as a string the parser refuses.
TEST(BinaryPlistWriter, BadUTF8BecomesTheReplacementCharacter) {
  mr::BinaryPlistTree tree;
  // The literal is split because a hex escape would otherwise take the following b as another
  // digit. 0xFF can't occur in UTF-8, and 0xC3 opens a two-byte sequence that ends too soon; each
  // becomes one U+FFFD, the bytes EF BF BD.
  tree.set(0, "text", tree.string("a\xFF" "b\xC3"));
  Parsed p;
  parse(tree.write(), &p);
  EXPECT_EQ(textOf(plist_dict_get_item(p.root, "text")), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
