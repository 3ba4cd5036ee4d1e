#pragma once
// A reader of binary property lists ("bplist00") that reads the objects in
// place, without building a tree of nodes: what the keyed unarchiver reads.
//
// Opening checks every object reachable from the top one in a single walk
// that visits each object once: the offset table and every offset within the
// file, references in range, no container that holds itself (directly or
// through others), the sizes of integers, reals and dates, string, data and
// container lengths (counts times the reference size included) within the
// object area, strings without a zero character or an unpaired UTF-16
// surrogate, dates that are dates, uids of at most 8 bytes and 32 bits, dictionary keys
// that are strings, no null or fill objects (only the booleans among the
// one-byte objects), nesting no deeper than the limit and a
// list that would expand (shared objects counted once per reference) to no
// more nodes than the limit. These are the checks of validateBinaryPlist,
// which is this walk; the time is linear in the objects and references.
//
// After a successful open, the objects reachable from the top one can be
// read by their number; references read from them are in range.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/razador/plist_validate.h"

namespace mr {

class BinaryPlistReader {
 public:
  // None: an object not read (not reachable from the top one).
  enum class Kind : uint8_t { None, Bool, Integer, Real, Date, Data, String, Uid, Array, Dict };
  using Index = uint64_t;

  struct Object {
    const uint8_t* at = nullptr;  // data bytes, string bytes (UTF-8) or the first reference
    uint64_t bits = 0;            // integer (two's complement), uid, bool (0 or 1), real or date (a double's bits); of no use in containers
    uint32_t count = 0;           // bytes of data and strings (UTF-8), items of arrays, pairs of dictionaries
    Kind kind = Kind::None;
    // A real's value, or a date's seconds since 2001-01-01.
    double real() const {
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
  };

  BinaryPlistReader() = default;
  BinaryPlistReader(const BinaryPlistReader&) = delete;
  BinaryPlistReader& operator=(const BinaryPlistReader&) = delete;

  // Checks the bytes, which must stay unchanged while the reader is used; on
  // failure false, and `reason` says why.
  bool open(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason);

  Index top() const { return top_; }
  // An object reachable from the top one.
  const Object& object(Index index) const { return dense_ ? objects_[index] : sparse_.find(index)->second; }
  Kind kind(Index index) const { return object(index).kind; }

  // The reference at position i of an array (0 <= i < count), or of a
  // dictionary's keys (0 <= i < count) and values (count <= i < 2 count).
  Index reference(const Object& container, uint64_t i) const {
    const uint8_t* p = container.at + i * refSize_;
    Index v = 0;
    for (unsigned k = 0; k < refSize_; ++k) v = (v << 8) | p[k];
    return v;
  }
  // The text of a string object (UTF-8; an ASCII string's bytes as written).
  static std::string_view text(const Object& o) { return {reinterpret_cast<const char*>(o.at), o.count}; }
  std::string_view text(Index index) const { return text(object(index)); }
  // The value of a dictionary under a string key (the first such key), or
  // false when it has none.
  bool find(const Object& dict, std::string_view key, Index& value) const;

 private:
  // The record of an object, made (of kind None) when it has not been met.
  Object& record(Index index);
  bool parse(Index index, Object& o, std::string& reason);

  const uint8_t* bytes_ = nullptr;
  uint64_t offsetTable_ = 0;
  unsigned offsetSize_ = 0, refSize_ = 0;
  Index count_ = 0, top_ = 0;
  // The records by object number; in a map when the offset table is longer
  // than any list the limits let through, so that memory follows the objects
  // read, not the table's claim.
  bool dense_ = true;
  std::vector<Object> objects_;
  std::unordered_map<Index, Object> sparse_;
  std::forward_list<std::string> converted_;  // UTF-8 of UTF-16 strings
};

}  // namespace mr
