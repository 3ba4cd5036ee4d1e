// The taxonomy of a bundle (Contents/taxonomy.plist) and the 64-bit keys of
// its elements. The taxonomy numbers every valid element path whatever the
// order of its tokens: components are listed in ascending byte order and
// numbered from 1, and a permutation is the ascending string of its
// components' numbers; both tables are searched by bisection, so a file
// that breaks the order or the sizes is refused whole.
//
// Key bits: 0-15 the permutation's 1-based index (or the low 16 bits of the
// path's hash), 16-31 the low 16 bits of the flags, 32 set for a hashed
// path, 33-47 the integer part of the scale divided by 8, 48-50 the integer
// part modulo 8, 51-63 the fraction times 1000, truncated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/razador/string.h"

namespace uibundle {

// The longest path, in tokens, that can name a permutation.
inline constexpr uint32_t kMaxPathTokens = 103;
// The largest integer part of a scale the key can hold.
inline constexpr float kMaxElementScale = 262144.0f;

struct Taxonomy {
  std::vector<uint8_t> permutations;  // permutationCount rows of maxDepth + 1 bytes
  std::vector<char> components;       // componentCount rows of maxLength + 1 bytes
  uint32_t permutationCount = 0, componentCount = 0, maxLength = 0, maxDepth = 0;
};

// Reads <bundle>/Contents/taxonomy.plist; a missing file gives empty tables,
// a file that breaks the rules empty tables and a log line.
Taxonomy readTaxonomy(const std::string& bundlePath);
// The same from a property-list dictionary (null: empty tables).
Taxonomy taxonomyFromPlist(const MRObject* plist);

// The 1-based index of the path's permutation, or 0 when it has none.
uint16_t permutationIndex(const Taxonomy& taxonomy, const MRString* path);

// The key of an element; false (with a log line) for a scale that is not a
// finite number above 0 and below kMaxElementScale.
bool elementKey(const Taxonomy& taxonomy, const MRString* path, uint32_t flags, float scale, uint64_t* key,
                bool* hashed);

// The queue depth that a "/CacheSetup.txt" text gives: its fourth line's
// integer, raised to 10 and held at 1000; the current depth when the text
// has fewer than four lines.
int32_t depthFromCacheSetup(const std::string& text, int32_t current);

}  // namespace uibundle
