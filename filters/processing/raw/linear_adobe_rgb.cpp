#include "filters/processing/raw/linear_adobe_rgb.h"

#include <atomic>
#include <cstring>

#include "platform/dizuzi/data_provider.h"

namespace raw_color {

namespace {

using Profile = std::array<uint8_t, 528>;

// Big-endian writers.
constexpr void put32(Profile& p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v >> 24);
  p[at + 1] = static_cast<uint8_t>(v >> 16);
  p[at + 2] = static_cast<uint8_t>(v >> 8);
  p[at + 3] = static_cast<uint8_t>(v);
}
constexpr void put16(Profile& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v);
}
constexpr void putText(Profile& p, size_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i) p[at + i] = static_cast<uint8_t>(text[i]);
}
constexpr uint32_t sig(const char* s) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}
// An XYZ tag of raw s15Fixed16 numbers.
constexpr void putXYZ(Profile& p, size_t at, uint32_t x, uint32_t y, uint32_t z) {
  put32(p, at, sig("XYZ "));
  put32(p, at + 8, x);
  put32(p, at + 12, y);
  put32(p, at + 16, z);
}

constexpr Profile makeProfile() {
  Profile p{};
  put32(p, 0, 528);
  put32(p, 4, sig("hlvn"));
  put32(p, 8, 0x02100000);
  put32(p, 12, sig("mntr"));
  put32(p, 16, sig("RGB "));
  put32(p, 20, sig("XYZ "));
  // 2000-08-11 19:51:59.
  put16(p, 24, 2000);
  put16(p, 26, 8);
  put16(p, 28, 11);
  put16(p, 30, 19);
  put16(p, 32, 51);
  put16(p, 34, 59);
  put32(p, 36, sig("acsp"));
  // The ICC registry has no signature for this platform: 0, "none given".
  put32(p, 40, 0);
  put32(p, 48, sig("none"));
  // D50 illuminant.
  put32(p, 68, 63190);
  put32(p, 72, 65536);
  put32(p, 76, 54061);
  put32(p, 80, sig("hlvn"));

  struct Tag {
    const char* signature;
    uint32_t offset, size;
  };
  const Tag tags[10] = {{"cprt", 252, 50}, {"desc", 304, 107}, {"wtpt", 412, 20}, {"bkpt", 432, 20},
                        {"rTRC", 452, 14}, {"gTRC", 452, 14},  {"bTRC", 452, 14}, {"rXYZ", 468, 20},
                        {"gXYZ", 488, 20}, {"bXYZ", 508, 20}};
  put32(p, 128, 10);
  for (size_t i = 0; i < 10; ++i) {
    put32(p, 132 + 12 * i, sig(tags[i].signature));
    put32(p, 136 + 12 * i, tags[i].offset);
    put32(p, 140 + 12 * i, tags[i].size);
  }
  // Text: 42 bytes ending in zero bytes.
  put32(p, 252, sig("text"));
  putText(p, 260, "Linear wide-gamut RGB, Helvin, public.");
  // Text description: ASCII count 17 with its text, empty Unicode and
  // ScriptCode parts, the 67-byte ScriptCode field left zero.
  put32(p, 304, sig("desc"));
  put32(p, 312, 17);
  putText(p, 316, "Adobe RGB (1998)");
  putXYZ(p, 412, 62289, 65536, 71372);
  putXYZ(p, 432, 0, 0, 0);
  // One curve of one entry, gamma 1.0, shared by the three channels.
  put32(p, 452, sig("curv"));
  put32(p, 460, 1);
  put16(p, 464, 0x0100);
  putXYZ(p, 468, 39960, 20389, 1276);
  putXYZ(p, 488, 13453, 41004, 3989);
  putXYZ(p, 508, 9777, 4143, 48796);
  return p;
}

constexpr Profile kProfile = makeProfile();

std::atomic<DXColorSpace*> sharedSpace{nullptr};

}  // namespace

const std::array<uint8_t, 528>& linearAdobeRGBProfile() { return kProfile; }

}  // namespace raw_color

DXColorSpace* CreateLinearAdobeRGB() {
  DXColorSpace* existing = raw_color::sharedSpace.load(std::memory_order_acquire);
  if (existing) return existing;
  const auto& bytes = raw_color::linearAdobeRGBProfile();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  Ref<DXColorSpace> space = DXColorSpaceCreateICCBased(3, nullptr, provider.get(), nullptr);
  if (!space) return nullptr;
  DXColorSpace* expected = nullptr;
  // The winner's reference is kept for the process; a loser's copy is
  // released when its Ref goes.
  if (raw_color::sharedSpace.compare_exchange_strong(expected, space.get(), std::memory_order_seq_cst))
    return space.leak();
  return expected;
}
