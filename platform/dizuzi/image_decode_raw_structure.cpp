// The bounded TIFF structure check of RAW files (image_decode_raw_structure.h).

#include "platform/dizuzi/image_decode_raw_structure.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dx {

namespace {

// Tag numbers that the walk acts on; an entry with another tag only has its type and the place of
// its value checked.
constexpr uint16_t kTagSubIFDs = 330;
constexpr uint16_t kTagCFARepeatPatternDim = 33421;
constexpr uint16_t kTagCFAPattern = 33422;
constexpr uint16_t kTagExifIFD = 34665;
constexpr uint16_t kTagGPSIFD = 34853;
constexpr uint16_t kTagInteroperabilityIFD = 40965;
constexpr uint16_t kTagDNGVersion = 50706;
constexpr uint16_t kTagDNGPrivateData = 50740;
constexpr uint16_t kTagMakerIFD = 61440;      // a table IFD some makers point at
constexpr uint16_t kTagMakerCFAPattern = 64777;  // another maker's CFA pattern
constexpr uint16_t kTypeShort = 3, kTypeLong = 4, kTypeIFD = 13;

// Bytes of one value of each entry type (1 ... 13).
constexpr uint8_t kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

// Walks the IFDs depth first: chain() takes the top level, ifd() checks one table, and pointers()
// leads from an entry back into ifd(). They share visited_, so the limit on tables and the repeat
// test hold for the whole file. The first failure sets why_ and ends the walk, as its false passes
// up through the callers.
class Walker {
 public:
  Walker(const unsigned char* b, size_t n, bool bigEndian) : b_(b), n_(n), big_(bigEndian) {}

  // The IFD chain from the header's first offset.
  bool chain(uint32_t offset) {
    if (offset == 0) return fail("the header names no IFD");
    // An offset of 0 ends the chain. Malformed input cannot keep the loop going, since ifd()
    // refuses an offset it has seen and any table beyond kRawMaxIFDs.
    while (offset != 0) {
      uint32_t next = 0;
      if (!ifd(offset, 0, &next)) return false;
      offset = next;
    }
    return true;
  }

  const std::string& why() const { return why_; }

 private:
  // Records the reason and returns false, so that a check can refuse in one statement. The default
  // position UINT64_MAX leaves the byte position out of the text.
  bool fail(const char* text, uint64_t at = UINT64_MAX) {
    char buffer[160];
    if (at == UINT64_MAX)
      std::snprintf(buffer, sizeof buffer, "%s", text);
    else
      std::snprintf(buffer, sizeof buffer, "%s (at byte %llu)", text, static_cast<unsigned long long>(at));
    why_ = buffer;
    return false;
  }

  // Testing offset first keeps n_ - offset from wrapping. With n_ = 100, offset 96 passes with
  // size 4 and fails with size 5; offset 100 passes with size 0 only.
  bool within(uint64_t offset, uint64_t size) const { return offset <= n_ && size <= n_ - offset; }

  // Neither this nor u32() checks bounds: the caller must have put the bytes through within()
  // first.
  uint16_t u16(size_t at) const {
    return big_ ? static_cast<uint16_t>(b_[at] << 8 | b_[at + 1]) : static_cast<uint16_t>(b_[at] | b_[at + 1] << 8);
  }
  uint32_t u32(size_t at) const {
    return big_ ? uint32_t{b_[at]} << 24 | uint32_t{b_[at + 1]} << 16 | uint32_t{b_[at + 2]} << 8 | b_[at + 3]
                : uint32_t{b_[at + 3]} << 24 | uint32_t{b_[at + 2]} << 16 | uint32_t{b_[at + 1]} << 8 | b_[at];
  }

  // One IFD at offset and every IFD its entries point at; *next gets the
  // offset of the next IFD of a chain (null for IFDs that have none).
  bool ifd(uint32_t offset, unsigned depth, uint32_t* next) {
    if (depth > kRawMaxIFDDepth) return fail("IFDs nested too deep", offset);
    // Offsets are never taken off visited_, so two entries that share one IFD are refused even
    // where they form no loop.
    for (uint32_t seen : visited_)
      if (seen == offset) return fail("an IFD is reached twice", offset);
    if (visited_.size() >= kRawMaxIFDs) return fail("too many IFDs", offset);
    visited_.push_back(offset);
    if (!within(offset, 2)) return fail("an IFD lies outside the file", offset);
    const unsigned count = u16(offset);
    if (count > kRawMaxIFDEntries) return fail("an IFD has too many entries", offset);
    const uint64_t table = uint64_t{offset} + 2;
    // Only an IFD of the chain needs room for the 4-byte link after its entries. With 3 entries at
    // offset 8 the table starts at 10 and takes 36 + 4 bytes, so the file must have at least 50.
    if (!within(table, uint64_t{count} * 12 + (next ? 4 : 0))) return fail("an IFD's entries run past the file", offset);
    bool sixBySix = false;
    for (unsigned i = 0; i < count; ++i) {
      const size_t e = static_cast<size_t>(table) + size_t{i} * 12;
      const uint16_t tag = u16(e), type = u16(e + 2);
      const uint32_t values = u32(e + 4);
      // This range also keeps the index into kTypeSize within its 14 elements.
      if (type < 1 || type > 13) return fail("an entry has no valid type", e);
      const uint64_t size = uint64_t{kTypeSize[type]} * values;
      // A value of up to 4 bytes sits in the entry itself, a larger one at the offset stored
      // there: two SHORTs are read at e + 8, three (6 bytes) elsewhere.
      const uint64_t at = size > 4 ? u32(e + 8) : e + 8;
      if (!within(at, size)) return fail("an entry's value lies outside the file", e);
      switch (tag) {
        case kTagCFARepeatPatternDim:
          // The type and count tests must come first: they prove that within() covered the 4 bytes
          // that the two reads take.
          sixBySix = type == kTypeShort && values == 2 && u16(static_cast<size_t>(at)) == 6 &&
                     u16(static_cast<size_t>(at) + 2) == 6;
          break;
        case kTagCFAPattern:
          if (values == 36 && !sixBySix) return fail("a 36-entry CFA pattern is not announced as 6 x 6", e);
          break;
        case kTagMakerCFAPattern:
          if (values == 36) return fail("a 36-entry CFA pattern is not announced as 6 x 6", e);
          break;
        case kTagDNGVersion:
          // Stays set for the rest of the walk, later IFDs included. A private data entry met
          // before this one is still followed as a pointer.
          dng_ = true;
          break;
        case kTagDNGPrivateData:
          // Outside a DNG file LibRaw reads this entry as an IFD pointer.
          if (!dng_ && !pointers(type, values, at, depth, e)) return false;
          break;
        case kTagSubIFDs:
        case kTagExifIFD:
        case kTagGPSIFD:
        case kTagInteroperabilityIFD:
        case kTagMakerIFD:
          if (!pointers(type, values, at, depth, e)) return false;
          break;
        default:
          break;
      }
    }
    if (next) *next = u32(static_cast<size_t>(table) + size_t{count} * 12);
    return true;
  }

  // The IFDs that an entry's values point at.
  bool pointers(uint16_t type, uint32_t values, uint64_t at, unsigned depth, size_t entry) {
    if (type != kTypeLong && type != kTypeIFD) return fail("an IFD pointer is not of type LONG or IFD", entry);
    if (values > kRawMaxIFDs) return fail("too many IFDs", entry);
    // Both accepted types are 4 bytes wide, so within() has already covered each offset read here.
    // An entry with no values passes.
    for (uint32_t k = 0; k < values; ++k)
      if (!ifd(u32(static_cast<size_t>(at) + size_t{k} * 4), depth + 1, nullptr)) return false;
    return true;
  }

  const unsigned char* b_;
  size_t n_;
  bool big_;
  bool dng_ = false;
  std::vector<uint32_t> visited_;
  std::string why_;
};

}  // namespace

RawStructure checkRawTIFFStructure(const void* bytes, size_t length, std::string* why) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (b == nullptr || length < 2) return RawStructure::NotTIFF;
  const bool little = b[0] == 'I' && b[1] == 'I', big = b[0] == 'M' && b[1] == 'M';
  if (!little && !big) return RawStructure::NotTIFF;
  // The camera heap format and Phase One files share the mark; LibRaw
  // reads them with parsers of their own.
  if (length >= 14 && std::memcmp(b + 6, "HEAPCCDR", 8) == 0) return RawStructure::NotTIFF;
  if (length >= 4 && (std::memcmp(b, "IIII", 4) == 0 || std::memcmp(b, "MMMM", 4) == 0)) return RawStructure::NotTIFF;
  auto refuse = [why](const std::string& text) {
    if (why) *why = text;
    return RawStructure::Refused;
  };
  // Walker relies on this test: the first IFD offset is read from bytes 4 to 7 before any within()
  // call.
  if (length < 8) return refuse("the file is shorter than a TIFF header");
  Walker walker(b, length, big);
  const uint32_t first = big ? uint32_t{b[4]} << 24 | uint32_t{b[5]} << 16 | uint32_t{b[6]} << 8 | b[7]
                             : uint32_t{b[7]} << 24 | uint32_t{b[6]} << 16 | uint32_t{b[5]} << 8 | b[4];
  if (!walker.chain(first)) return refuse(walker.why());
  return RawStructure::Sound;
}

}  // namespace dx
