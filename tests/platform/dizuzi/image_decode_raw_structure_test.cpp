// The TIFF structure check in front of LibRaw: sound files pass, each kind
// of malformed structure is refused, and files that are no TIFF are left
// alone; a refused file reaches no RAW decoding through an image source.

#include "platform/dizuzi/image_decode_raw_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "examples/dng_writer.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/string.h"
#include "tests/platform/dizuzi/raw_test_files.h"

namespace {

using dx::RawStructure;

struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// TIFF bytes built IFD by IFD; values are written as given (inline values
// or offsets), so that every field can be made wrong.
class Tiff {
 public:
  explicit Tiff(bool big = false) : big_(big) {
    b_ = big ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    put32(8);
  }
  // Appends an IFD (entry count as given unless overridden) and returns
  // its offset.
  uint32_t ifd(const std::vector<Entry>& entries, uint32_t next = 0, int count = -1) {
    const auto at = static_cast<uint32_t>(b_.size());
    put16(static_cast<uint16_t>(count < 0 ? entries.size() : static_cast<size_t>(count)));
    for (const Entry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      if (e.type == 3 && e.count <= 2 && !big_) {
        put32(e.value);
      } else if (e.type == 3 && e.count <= 2) {  // inline shorts keep their own order
        put16(static_cast<uint16_t>(e.value));
        put16(static_cast<uint16_t>(e.value >> 16));
      } else {
        put32(e.value);
      }
    }
    put32(next);
    return at;
  }
  void pad(size_t n) { b_.resize(b_.size() + n, 0); }
  void set32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b_[at + k] = static_cast<uint8_t>(big_ ? v >> (24 - 8 * k) : v >> (8 * k));
  }
  // The value field of entry i of the IFD at offset.
  static size_t valueField(uint32_t ifd, size_t i) { return ifd + 2 + 12 * i + 8; }
  uint32_t size() const { return static_cast<uint32_t>(b_.size()); }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  void put16(uint16_t v) {
    if (big_) {
      b_.push_back(static_cast<uint8_t>(v >> 8));
      b_.push_back(static_cast<uint8_t>(v));
    } else {
      b_.push_back(static_cast<uint8_t>(v));
      b_.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  void put32(uint32_t v) {
    b_.resize(b_.size() + 4);
    set32(b_.size() - 4, v);
  }
  bool big_;
  std::vector<uint8_t> b_;
};

RawStructure check(const std::vector<uint8_t>& b, std::string* why = nullptr) {
  return dx::checkRawTIFFStructure(b.data(), b.size(), why);
}

const Entry kWidth{256, 4, 1, 16};

TEST(RawTIFFStructure, SoundFilesPass) {
  dng_writer::Picture p;
  p.width = 16;
  p.height = 12;
  p.orientation = 6;
  dng_writer::paint(&p, [](uint32_t x, uint32_t, double* rgb) { rgb[0] = rgb[1] = rgb[2] = x / 16.0; });
  EXPECT_EQ(check(dng_writer::write(p)), RawStructure::Sound);
  for (bool big : {false, true}) {
    // A chain of two IFDs, the first with a sub-IFD and an Exif IFD that
    // has an interoperability IFD, and a 6 x 6 CFA pattern announced.
    Tiff t(big);
    t.pad(36);  // the CFA pattern's values at 8
    const uint32_t sub = t.ifd({kWidth});
    const uint32_t interop = t.ifd({{1, 2, 4, 0}});
    const uint32_t exif = t.ifd({{40965, 4, 1, interop}});
    const uint32_t second = t.ifd({kWidth});
    const uint32_t first =
        t.ifd({kWidth, {330, 13, 1, sub}, {33421, 3, 2, 6 | 6 << 16}, {33422, 1, 36, 8}, {34665, 4, 1, exif}}, second);
    t.set32(4, first);
    std::string why;
    EXPECT_EQ(check(t.bytes(), &why), RawStructure::Sound) << big << ": " << why;
  }
}

TEST(RawTIFFStructure, OtherFilesAreLeftAlone) {
  const std::vector<std::vector<uint8_t>> cases = {
      {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0, 0, 0, 0},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'},
      {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'},  // camera heap
      {'I', 'I', 'I', 'I', 0, 0, 0, 8},                                  // Phase One
      {'I'},
      {},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(check(cases[i]), RawStructure::NotTIFF) << i;
}

TEST(RawTIFFStructure, MalformedStructuresAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const Tiff& t) { cases.push_back({name, t.bytes()}); };
  cases.push_back({"short header", {'I', 'I', 42, 0, 8, 0}});
  {
    Tiff t;
    t.ifd({kWidth});
    t.set32(4, 0);
    add("no first IFD", t);
  }
  {
    Tiff t;
    t.ifd({kWidth});
    t.set32(4, 1u << 30);
    add("first IFD outside the file", t);
  }
  {
    Tiff t;
    t.ifd({kWidth}, 0, 513);
    t.pad(12 * 513);
    add("too many entries", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, kWidth}, 0, 9);
    add("entries past the end", t);
  }
  {
    Tiff t;
    t.ifd({kWidth}, 8);
    add("chain loop", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, {330, 4, 1, 8}});
    add("sub-IFD loop", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, {330, 4, 1, 0x7fffffff}});
    add("sub-IFD outside the file", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, {34665, 3, 1, 8}});
    add("Exif pointer of type SHORT", t);
  }
  for (uint16_t type : {0, 14}) {
    Tiff t;
    t.ifd({kWidth, {271, type, 1, 0}});
    add(type == 0 ? "type 0" : "type 14", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, {271, 2, 40, 8}});
    add("value past the end", t);
  }
  {
    Tiff t;
    t.ifd({kWidth, {50721, 12, 0x20000001, 8}});  // 8 x count wraps in 32 bits
    add("size overflow", t);
  }
  {
    Tiff t;
    t.pad(36);
    t.set32(4, t.ifd({kWidth, {33421, 3, 2, 2 | 2 << 16}, {33422, 1, 36, 8}}));
    add("36-entry CFA pattern announced as 2 x 2", t);
  }
  {
    Tiff t;
    t.pad(36);
    t.set32(4, t.ifd({kWidth, {64777, 1, 36, 8}}));
    add("36-entry maker CFA pattern", t);
  }
  {
    Tiff t;
    t.set32(4, t.ifd({kWidth, {50740, 4, 1, 0x7fffffff}}));
    add("private data pointer outside a file that is no DNG", t);
  }
  {
    // Sub-IFDs nested one deeper than allowed.
    Tiff t;
    uint32_t inner = t.ifd({kWidth});
    for (unsigned d = 0; d <= dx::kRawMaxIFDDepth; ++d) inner = t.ifd({{330, 4, 1, inner}});
    t.set32(4, inner);
    add("nested too deep", t);
  }
  {
    Tiff t;
    std::vector<uint32_t> subs;
    for (unsigned i = 0; i < dx::kRawMaxIFDs; ++i) subs.push_back(t.ifd({kWidth}));
    const uint32_t list = t.size();
    t.pad(4 * subs.size());
    for (size_t i = 0; i < subs.size(); ++i) t.set32(list + 4 * i, subs[i]);
    t.set32(4, t.ifd({kWidth, {330, 4, static_cast<uint32_t>(subs.size()), list}}));
    add("too many IFDs", t);
  }
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(check(c.bytes, &why), RawStructure::Refused) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(RawTIFFStructure, RefusedFilesReachNoRawDecoding) {
  for (uint16_t tag : {33422, 64777}) {
    std::vector<unsigned char> b = raw_test_files::dngWith36EntryPattern(tag);
    ASSERT_EQ(check(b), RawStructure::Refused) << tag;
    Ref<MRData> data = MRData::dataWithBytes(b.data(), b.size());
    testing::internal::CaptureStderr();
    Ref<DXImageSource> source = DXImageSourceCreateWithData(data.get(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("RAW image source: refused a malformed TIFF structure: a 36-entry CFA pattern"),
              std::string::npos)
        << log;
    // Still a TIFF file, read as one if libtiff takes it; never a RAW one.
    if (source) {
      EXPECT_STRNE(DXImageSourceGetType(source.get())->UTF8String(), "helvin.raw-image");
    }
  }
}

}  // namespace
