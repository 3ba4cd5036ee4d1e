#include "platform/razador/binary_plist_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/razador/string_encoding.h"

namespace mr {

namespace {

uint64_t readBigEndian(const uint8_t* p, unsigned size) {
  uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

// Offset tables longer than this keep the records of the objects met in a
// map: a table may claim far more objects than a list within the limits can
// reach.
constexpr uint64_t kDenseSlots = uint64_t{1} << 16;

}  // namespace

BinaryPlistReader::Object& BinaryPlistReader::record(Index index) {
  return dense_ ? objects_[index] : sparse_[index];
}

// Reads the object's marker and what follows it into `o`, checking that it
// lies within the object area and holds a value this reader keeps as
// written.
bool BinaryPlistReader::parse(Index index, Object& o, std::string& reason) {
  const uint64_t offset = readBigEndian(bytes_ + offsetTable_ + index * offsetSize_, offsetSize_);
  if (offset < 8 || offset >= offsetTable_) { reason = "object offset out of range"; return false; }
  auto pos = static_cast<size_t>(offset);
  const uint8_t marker = bytes_[pos++];
  const unsigned type = marker >> 4;
  uint64_t n = marker & 0x0F;
  // The count that follows a marker whose low nibble is 0xF: an integer
  // object of 1, 2, 4 or 8 bytes.
  auto extendedCount = [&]() {
    if (n != 0xF) return true;
    if (pos >= offsetTable_) { reason = "object count runs past the object area"; return false; }
    const uint8_t m = bytes_[pos++];
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) { reason = "malformed object count"; return false; }
    const unsigned size = 1u << (m & 0x0F);
    if (offsetTable_ - pos < size) { reason = "object count runs past the object area"; return false; }
    n = readBigEndian(bytes_ + pos, size);
    pos += size;
    return true;
  };
  uint64_t payload = 0;  // bytes that follow the marker (and count)
  switch (type) {
  case 0x0:
    // Of the one-byte objects only the booleans are values; null and fill
    // are not read.
    if (n == 0 || n == 0xF) { reason = "null or fill object"; return false; }
    if (n != 8 && n != 9) { reason = "unknown object marker"; return false; }
    o.kind = Kind::Bool;
    break;
  case 0x1:
    if (n > 4) { reason = "integer of unsupported size"; return false; }
    o.kind = Kind::Integer;
    payload = uint64_t{1} << n;
    if (n == 4 && payload <= offsetTable_ - pos) {
      // Sixteen bytes: read as the signed 64-bit value of its low half, so
      // the high half must only extend that value's sign.
      const uint64_t high = readBigEndian(bytes_ + pos, 8), low = readBigEndian(bytes_ + pos + 8, 8);
      if (high != ((low >> 63) ? UINT64_MAX : 0)) { reason = "integer out of range"; return false; }
    }
    break;
  case 0x2:
    if (n != 2 && n != 3) { reason = "real of unsupported size"; return false; }
    o.kind = Kind::Real;
    payload = uint64_t{1} << n;
    break;
  case 0x3:
    if (n != 3) { reason = "malformed date"; return false; }
    o.kind = Kind::Date;
    payload = 8;
    break;
  case 0x8:
    if (n > 7) { reason = "uid of unsupported size"; return false; }
    o.kind = Kind::Uid;
    payload = n + 1;
    break;
  case 0x4: case 0x5: case 0x6:
    if (!extendedCount()) return false;
    o.kind = type == 0x4 ? Kind::Data : Kind::String;
    if (type == 0x6) {
      if (n > (offsetTable_ - pos) / 2) { reason = "string longer than the data"; return false; }
      payload = n * 2;
    } else {
      payload = n;
    }
    break;
  case 0xA: case 0xC: case 0xD: {
    if (!extendedCount()) return false;
    // A set is read as an array of its members.
    o.kind = type == 0xD ? Kind::Dict : Kind::Array;
    if (type == 0xD && n > UINT64_MAX / 2) { reason = "dictionary larger than the data"; return false; }
    const uint64_t refs = type == 0xD ? n * 2 : n;
    if (refs > (offsetTable_ - pos) / refSize_) { reason = "container larger than the data"; return false; }
    payload = refs * refSize_;
    break;
  }
  default:
    reason = "unknown object marker";
    return false;
  }
  if (payload > offsetTable_ - pos) { reason = "object runs past the object area"; return false; }
  const uint8_t* p = bytes_ + pos;
  o.at = p;
  o.count = static_cast<uint32_t>(n);  // no more than the bytes, which are fewer than 2^31
  switch (o.kind) {
  case Kind::Bool:
    o.bits = marker == 0x09;
    break;
  case Kind::Integer:
    o.bits = readBigEndian(p + (payload > 8 ? payload - 8 : 0), static_cast<unsigned>(std::min<uint64_t>(payload, 8)));
    break;
  case Kind::Real:
    if (payload == 4) {
      const auto bits = static_cast<uint32_t>(readBigEndian(p, 4));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      const double d = f;
      std::memcpy(&o.bits, &d, sizeof d);
    } else {
      o.bits = readBigEndian(p, 8);
    }
    break;
  case Kind::Date:
    o.bits = readBigEndian(p, 8);
    if (!plistDateSecondsValid(o.real(), reason)) return false;
    break;
  case Kind::Uid:
    // A uid numbers an entry of an object table, which never holds 2^32.
    o.bits = readBigEndian(p, static_cast<unsigned>(payload));
    if (o.bits > UINT32_MAX) { reason = "uid out of range"; return false; }
    break;
  case Kind::String:
    if (type == 0x5) {
      // Zero characters would cut the text short where it is read as C text.
      if (std::memchr(p, 0, static_cast<size_t>(n))) { reason = "string with a zero character"; return false; }
      break;
    }
    {
      // A high surrogate must be followed by a low one, and a low one follow
      // a high one.
      std::u16string units(static_cast<size_t>(n), u'\0');
      bool afterHigh = false;
      for (uint64_t k = 0; k < n; ++k) {
        const auto unit = static_cast<char16_t>(p[2 * k] << 8 | p[2 * k + 1]);
        if (unit == 0) { reason = "string with a zero character"; return false; }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (afterHigh != low) { reason = "string with an unpaired surrogate"; return false; }
        afterHigh = high;
        units[k] = unit;
      }
      if (afterHigh) { reason = "string with an unpaired surrogate"; return false; }
      std::string& utf8 = converted_.emplace_front();
      utf16ToUTF8Lenient(units.data(), units.size(), utf8);
      o.at = reinterpret_cast<const uint8_t*>(utf8.data());
      o.count = static_cast<uint32_t>(utf8.size());
    }
    break;
  default:
    break;
  }
  return true;
}

bool BinaryPlistReader::open(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason) {
  objects_.clear();
  sparse_.clear();
  converted_.clear();
  // Counts are kept in 32 bits: a string's UTF-8 may take 1.5 times the
  // bytes of its UTF-16.
  if (length > limits.maxBytes || length >= (size_t{1} << 31)) { reason = "property list too large"; return false; }
  if (length < 8 + 32 || !plistLooksBinary(bytes, length)) { reason = "not a binary property list"; return false; }
  const uint8_t* trailer = bytes + length - 32;
  bytes_ = bytes;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  count_ = readBigEndian(trailer + 8, 8);
  top_ = readBigEndian(trailer + 16, 8);
  offsetTable_ = readBigEndian(trailer + 24, 8);
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) { reason = "malformed trailer"; return false; }
  const size_t tableLimit = length - 32;
  if (count_ == 0 || top_ >= count_ || offsetTable_ < 9 || offsetTable_ > tableLimit ||
      count_ > (tableLimit - offsetTable_) / offsetSize_) {
    reason = "malformed trailer";
    return false;
  }
  dense_ = count_ <= std::max<uint64_t>(kDenseSlots, limits.maxNodes);
  if (dense_) objects_.resize(static_cast<size_t>(count_));

  // Depth-first walk with an explicit stack that reads every object once.
  // A container met again while it is on the current path is a cycle; one
  // met again after its walk ended brings what was found below it: its
  // height (containers with references on its longest path down) and the
  // number of nodes it expands to (a leaf is one node of height 0). The list
  // is refused as the walk that expands every shared object once per
  // reference would refuse it: when some path holds more containers than
  // the depth limit, or the expansion more nodes than the node limit. During
  // the walk a container's `bits` number its entry of `meta`.
  struct Meta {
    uint64_t nodes = 1;
    uint32_t height = 0;
    bool onPath = true;
  };
  std::vector<Meta> meta;
  struct Frame {
    Object* container;  // records stay in place: the vector is sized, map nodes do not move
    uint64_t next, refs;
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  const uint64_t maxNodes = limits.maxNodes;
  // Takes in a finished object below the top frame.
  auto gather = [&](uint64_t nodes, uint32_t height) -> bool {
    Meta& parent = meta[static_cast<size_t>(stack.back().container->bits)];
    parent.height = std::max(parent.height, height + 1);
    parent.nodes += nodes;
    if (parent.nodes > maxNodes) { reason = "property list expands to too many objects"; return false; }
    return true;
  };
  // Meets the object `index`; true when the walk goes on.
  auto visit = [&](Index index, bool mustBeString) -> bool {
    if (index >= count_) { reason = "object reference out of range"; return false; }
    Object& o = record(index);
    if (o.kind != Kind::None) {
      if (mustBeString && o.kind != Kind::String) { reason = "dictionary key that is not a string"; return false; }
      if (o.kind != Kind::Array && o.kind != Kind::Dict) return gather(1, 0);
      const Meta& done = meta[static_cast<size_t>(o.bits)];
      if (done.onPath) { reason = "object references itself"; return false; }
      if (stack.size() + done.height > limits.maxDepth) { reason = "property list nested too deeply"; return false; }
      return gather(done.nodes, done.height);
    }
    if (!parse(index, o, reason)) {
      o.kind = Kind::None;
      return false;
    }
    if (mustBeString && o.kind != Kind::String) { reason = "dictionary key that is not a string"; return false; }
    const bool container = o.kind == Kind::Array || o.kind == Kind::Dict;
    if (container) {
      // Empty containers are leaves, but keep an entry so that every
      // container found again finds one.
      o.bits = meta.size();
      meta.emplace_back();
    }
    const uint64_t refs = o.kind == Kind::Dict ? uint64_t{o.count} * 2 : o.kind == Kind::Array ? o.count : 0;
    if (refs > 0) {
      if (stack.size() >= limits.maxDepth) { reason = "property list nested too deeply"; return false; }
      stack.push_back({&o, 0, refs});
      return true;
    }
    if (container) meta.back().onPath = false;
    if (stack.empty()) {
      if (maxNodes < 1) { reason = "property list expands to too many objects"; return false; }
      return true;
    }
    return gather(1, 0);
  };
  if (!visit(top_, false)) return false;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.refs) {
      Meta& done = meta[static_cast<size_t>(top.container->bits)];
      stack.pop_back();
      done.onPath = false;
      if (!stack.empty() && !gather(done.nodes, done.height)) return false;
      continue;
    }
    const Object& container = *top.container;
    const uint64_t i = top.next++;
    const bool key = container.kind == Kind::Dict && i < container.count;
    if (!visit(reference(container, i), key)) return false;
  }
  return true;
}

bool BinaryPlistReader::find(const Object& dict, std::string_view key, Index& value) const {
  for (uint64_t i = 0; i < dict.count; ++i) {
    const Object& k = object(reference(dict, i));
    if (k.count == key.size() && (key.empty() || std::memcmp(k.at, key.data(), key.size()) == 0)) {
      value = reference(dict, dict.count + i);
      return true;
    }
  }
  return false;
}

bool validateBinaryPlist(const uint8_t* bytes, size_t length, const PlistLimits& limits, std::string& reason) {
  BinaryPlistReader reader;
  return reader.open(bytes, length, limits, reason);
}

}  // namespace mr
