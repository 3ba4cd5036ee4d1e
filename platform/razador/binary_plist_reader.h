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
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/razador/plist_validate.h"

namespace mr {

class BinaryPlistReader {
 public:
  enum class Kind : uint8_t { Bool, Integer, Real, Date, Data, String, Uid, Array, Dict };
  using Index = uint64_t;

  struct Object {
    Kind kind = Kind::Bool;
    uint64_t count = 0;         // bytes of data and strings (UTF-8), items of arrays, pairs of dictionaries
    const uint8_t* at = nullptr;  // data bytes, string bytes (UTF-8) or the first reference
    uint64_t bits = 0;          // integer (two's complement), uid, bool (0 or 1)
    double real = 0;            // real, or a date's seconds since 2001-01-01
  };

  BinaryPlistReader() = default;
  BinaryPlistReader(const BinaryPlistReader&) = delete;
  BinaryPlistReader& operator=(const BinaryPlistReader&) = delete;

  // Checks the bytes, which must stay unchanged while the reader is used; on
  // failure false, and `reason` says why.
  bool open(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason);

  Index top() const { return top_; }
  // An object reachable from the top one.
  const Object& object(Index index) const { return objects_[slot(index)]; }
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
  std::string_view text(Index index) const {
    const Object& o = object(index);
    return {reinterpret_cast<const char*>(o.at), static_cast<size_t>(o.count)};
  }
  // The value of a dictionary under a string key (the first such key), or
  // false when it has none.
  bool find(const Object& dict, std::string_view key, Index& value) const;

 private:
  // Records of the objects met, in the order met; an object's record is
  // found by its number through a table (a map when the offset table is
  // longer than any list the limits let through, so that memory follows the
  // objects read, not the table's claim).
  uint32_t slot(Index index) const { return dense_ ? denseSlots_[index] - 1 : sparseSlots_.find(index)->second; }
  // The record of an object; false when it has not been met.
  bool findSlot(Index index, uint32_t& record) const;
  uint32_t addSlot(Index index);
  bool parse(Index index, Object& o, std::string& reason);

  const uint8_t* bytes_ = nullptr;
  uint64_t offsetTable_ = 0;
  unsigned offsetSize_ = 0, refSize_ = 0;
  Index count_ = 0, top_ = 0;
  std::vector<Object> objects_;
  bool dense_ = true;
  std::vector<uint32_t> denseSlots_;  // record + 1, 0 when not met
  std::unordered_map<Index, uint32_t> sparseSlots_;
  std::deque<std::string> converted_;  // UTF-8 of UTF-16 strings
};

}  // namespace mr
