// Taxonomy tables and element keys.

#include "uibundle/element_key.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"

namespace uibundle {

namespace {

// Names are kept as ASCII of at most 99 characters.
constexpr uint32_t kMaxNameLength = 99;

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty text gives one empty part.
// Component names are never empty in a loaded taxonomy, so such a path ends up without a number.
std::vector<std::string> splitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

bool isAscii(const std::string& text) {
  // The bytes are read as unsigned so that those above 0x7F do not turn negative and pass. A zero
  // byte is refused because the table rows are compared as zero-terminated strings.
  for (unsigned char c : text)
    if (c == 0 || c > 0x7F) return false;
  return true;
}

Taxonomy refuse(const char* why) {
  MRLog("taxonomy refused: %s\n", why);
  // The caller returns this empty taxonomy in place of its half-filled one, so lookups find no
  // permutation and elementKey falls back to hashed keys.
  return Taxonomy();
}

// Rows are zero-filled and one byte longer than the longest name, so each one is terminated and
// can be given to strcmp. The size_t product keeps the offset from overflowing 32 bits.
const char* componentRow(const Taxonomy& t, uint32_t k) { return &t.components[size_t{k} * (t.maxLength + 1)]; }
const uint8_t* permutationRow(const Taxonomy& t, uint32_t p) {
  return &t.permutations[size_t{p} * (t.maxDepth + 1)];
}

// The number (1-based) of a component, or 0.
uint32_t componentNumber(const Taxonomy& t, const std::string& name) {
  if (name.size() > t.maxLength) return 0;
  // The range searched is low up to but not including high, over 0-based rows, and the result is
  // one more than the row. In a table of "a", "b", "c", a search for "b" tries row 1 first and
  // returns 2.
  uint32_t low = 0, high = t.componentCount;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    int order = std::strcmp(componentRow(t, mid), name.c_str());
    if (order == 0) return mid + 1;
    if (order < 0) low = mid + 1;
    else high = mid;
  }
  return 0;
}

int compareRow(const uint8_t* row, const uint8_t* probe, uint32_t width) {
  // Component numbers start at 1, so a zero byte marks the end of a row and a prefix sorts before
  // its extensions: 2 comes before 2, 3. strncmp compares bytes as unsigned, which keeps numbers
  // above 127 in order.
  return std::strncmp(reinterpret_cast<const char*>(row), reinterpret_cast<const char*>(probe), width);
}

}  // namespace

Taxonomy taxonomyFromPlist(const MRObject* plist) {
  auto* dict = dynamic_cast<const MRDictionary*>(plist);
  if (!dict) return Taxonomy();
  auto* permutations = dynamic_cast<MRArray*>(dict->objectForKey(MRSTR("permutations").get()));
  auto* components = dynamic_cast<MRArray*>(dict->objectForKey(MRSTR("components").get()));
  auto* maxLength = dynamic_cast<MRNumber*>(dict->objectForKey(MRSTR("maxLength").get()));
  auto* maxDepth = dynamic_cast<MRNumber*>(dict->objectForKey(MRSTR("maxDepth").get()));
  if (!permutations || !components || !maxLength || !maxDepth) return refuse("a table or a size is missing");
  Taxonomy t;
  long length = maxLength->integerValue(), depth = maxDepth->integerValue();
  if (length < 1 || length > static_cast<long>(kMaxNameLength)) return refuse("maxLength is out of range");
  if (depth < 1 || depth > static_cast<long>(kMaxPathTokens)) return refuse("maxDepth is out of range");
  // A component number is stored in one byte and a permutation index is returned in 16 bits, and
  // both count from 1 with 0 meaning none. That leaves 255 and 65535 as the largest counts.
  if (components->count() > 255) return refuse("more than 255 components");
  if (permutations->count() > 65535) return refuse("more than 65535 permutations");
  t.maxLength = static_cast<uint32_t>(length);
  t.maxDepth = static_cast<uint32_t>(depth);
  t.componentCount = static_cast<uint32_t>(components->count());
  t.permutationCount = static_cast<uint32_t>(permutations->count());
  t.components.assign(size_t{t.componentCount} * (t.maxLength + 1), 0);
  t.permutations.assign(size_t{t.permutationCount} * (t.maxDepth + 1), 0);

  // Components are loaded completely before any permutation, because componentNumber bisects the
  // finished table to translate the names.
  for (uint32_t k = 0; k < t.componentCount; ++k) {
    auto* name = dynamic_cast<MRString*>(components->objectAtIndex(k));
    std::string text = name ? name->utf8() : std::string();
    if (text.empty() || !isAscii(text) || text.size() > t.maxLength || text.find('.') != std::string::npos)
      return refuse("a component is not a short ASCII name");
    std::memcpy(&t.components[size_t{k} * (t.maxLength + 1)], text.data(), text.size());
    // Requiring a strictly larger name also refuses duplicates, which would leave one name with
    // two numbers.
    if (k > 0 && std::strcmp(componentRow(t, k - 1), componentRow(t, k)) >= 0)
      return refuse("components are not in ascending order");
  }
  for (uint32_t p = 0; p < t.permutationCount; ++p) {
    auto* path = dynamic_cast<MRString*>(permutations->objectAtIndex(p));
    if (!path) return refuse("a permutation is not a string");
    std::vector<std::string> names = splitAtDots(path->utf8());
    if (names.size() > t.maxDepth) return refuse("a permutation is longer than maxDepth");
    uint8_t* row = &t.permutations[size_t{p} * (t.maxDepth + 1)];
    for (size_t j = 0; j < names.size(); ++j) {
      uint32_t number = componentNumber(t, names[j]);
      if (number == 0) return refuse("a permutation names an unknown component");
      // Numbers must rise strictly, so a repeated component is refused too. With "a" as 1 and "c"
      // as 3, "a.c" is stored as 1, 3 and then zeros, while "c.a" is refused.
      if (j > 0 && number <= row[j - 1]) return refuse("a permutation's components are not in ascending order");
      row[j] = static_cast<uint8_t>(number);
    }
    if (p > 0 && compareRow(permutationRow(t, p - 1), row, t.maxDepth + 1) >= 0)
      return refuse("permutations are not in ascending order");
  }
  return t;
}

Taxonomy readTaxonomy(const std::string& bundlePath) {
  Ref<MRData> data = MRData::dataWithContentsOfFile((bundlePath + "/Contents/taxonomy.plist").c_str());
  if (!data) return Taxonomy();
  Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, nullptr);
  if (!plist) return refuse("the file is not a property list");
  return taxonomyFromPlist(plist.get());
}

// The tokens may come in any order, since their numbers are sorted before the search: "c.a"
// becomes 3, then 1, 3, and finds the row of "a.c". A repeated token matches nothing, because the
// numbers in a stored row rise strictly.
uint16_t permutationIndex(const Taxonomy& t, const MRString* path) {
  if (!path || t.permutationCount == 0) return 0;
  std::vector<std::string> tokens = splitAtDots(path->utf8());
  if (tokens.size() > t.maxDepth) return 0;
  // maxDepth is at most kMaxPathTokens, so the buffer holds every token plus the closing zero that
  // compareRow reads.
  uint8_t numbers[kMaxPathTokens + 1] = {};
  for (size_t j = 0; j < tokens.size(); ++j) {
    uint32_t number = componentNumber(t, tokens[j]);
    if (number == 0) return 0;
    // Insertion into ascending order.
    size_t i = j;
    while (i > 0 && numbers[i - 1] > number) numbers[i] = numbers[i - 1], --i;
    numbers[i] = static_cast<uint8_t>(number);
  }
  uint32_t low = 0, high = t.permutationCount;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    int order = compareRow(permutationRow(t, mid), numbers, t.maxDepth + 1);
    if (order == 0) return static_cast<uint16_t>(mid + 1);
    if (order < 0) low = mid + 1;
    else high = mid;
  }
  return 0;
}

bool elementKey(const Taxonomy& t, const MRString* path, uint32_t flags, float scale, uint64_t* key, bool* hashed) {
  // The negated comparisons also turn away NaN, for which every comparison is false. On this
  // return neither *key nor *hashed is written.
  if (!(scale > 0.0f) || !(scale < kMaxElementScale)) {
    MRLog("ZRECreateElement: scale %f can not make a key\n", static_cast<double>(scale));
    return false;
  }
  uint16_t index = permutationIndex(t, path);
  *hashed = index == 0;
  // Bit 32 keeps the two kinds of key apart: without it, a hash ending in 5 would look like
  // permutation 5.
  uint64_t k = *hashed ? (path->hash() & 0xFFFFu) | (uint64_t{1} << 32) : index;
  k |= uint64_t{flags & 0xFFFFu} << 16;
  // The limit on the scale keeps the integer part within 18 bits, 15 for the eighths and 3 for the
  // remainder. Scale 10.25 stores 1 at bit 33, 2 at bit 48 and 250 at bit 51; the fraction is at
  // most 999 and fits its 13 bits.
  double whole = std::floor(static_cast<double>(scale));
  auto integer = static_cast<uint64_t>(whole);
  auto fraction = static_cast<uint64_t>((static_cast<double>(scale) - whole) * 1000.0);
  k |= (integer >> 3) << 33;
  k |= (integer & 7u) << 48;
  k |= fraction << 51;
  *key = k;
  return true;
}

int32_t depthFromCacheSetup(const std::string& text, int32_t current) {
  size_t start = 0;
  // Three line breaks must be passed to reach the fourth line. If one is missing, the current
  // depth is kept, though still raised to 10.
  for (int line = 0; line < 3; ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return current < 10 ? 10 : current;
    start = end + 1;
  }
  std::string fourth = text.substr(start, text.find('\n', start) - start);
  // strtol gives 0 when the line has no leading number, so an empty fourth line ends up as 10.
  // "250" is taken as it is, and "5000" is held at 1000.
  long depth = std::strtol(fourth.c_str(), nullptr, 10);
  if (depth < 10) depth = 10;
  if (depth > 1000) {
    MRLog("CacheSetup.txt depth %ld held at 1000\n", depth);
    depth = 1000;
  }
  return static_cast<int32_t>(depth);
}

}  // namespace uibundle
