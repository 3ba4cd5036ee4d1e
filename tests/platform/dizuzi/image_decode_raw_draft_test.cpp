// Subsampled RAW decodes: a draft equals the full-size decode reduced by a
// box of its factor, whatever the levels and byte order of the file; noise
// reduction keeps the size; a mosaic layout that does not fit its buffer
// gives nothing.

#include "platform/dizuzi/image_decode_raw_draft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "examples/dng_writer.h"
#include "platform/dizuzi/image_decode_raw.h"

namespace {

struct Scene {
  uint32_t width = 70, height = 54;  // not a multiple of any factor
  float black = 0;
  uint32_t white = 65535;
  double top = 1.0;  // the brightest colour, as a share of the range
  bool bigEndian = false;
};

// Red and blue even, green rising from left to right, written straight
// into the mosaic between the file's black and white levels. A draft takes
// each colour from its own photosites of a block, so only colours that do
// not change across a block compare with the full decode exactly; green is
// the colour whose two photosites a draft must both read.
std::vector<unsigned char> sceneDNG(const Scene& s) {
  dng_writer::Picture p;
  p.width = s.width;
  p.height = s.height;
  p.blackLevel = s.black;
  p.whiteLevel = s.white;
  p.bigEndian = s.bigEndian;
  p.asShotNeutral[0] = 0.6f;
  const float cm[9] = {1.1f, -0.2f, -0.1f, -0.3f, 1.2f, 0.1f, 0.0f, -0.1f, 0.9f};
  std::copy(cm, cm + 9, p.colorMatrix);
  p.cfa.resize(size_t{s.width} * s.height);
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x) {
      const double rgb[3] = {0.5, 0.1 + 0.9 * x / s.width, 0.7};
      const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
      p.cfa[size_t{y} * s.width + x] = static_cast<uint16_t>(s.black + rgb[c] * s.top * (s.white - s.black) + 0.5);
    }
  return dng_writer::write(p);
}

// The largest difference of a colour sample between the draft and the
// full decode averaged over factor x factor blocks.
int boxDifference(const dx::RawPixels& full, const dx::RawPixels& draft, int factor) {
  int worst = 0;
  for (size_t y = 0; y < draft.height; ++y)
    for (size_t x = 0; x < draft.width; ++x)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += full.rgba[((y * factor + dy) * full.width + x * factor + dx) * 4 + c];
        const int mean = static_cast<int>(std::lround(sum / (factor * factor)));
        worst = std::max(worst, std::abs(mean - draft.rgba[(y * draft.width + x) * 4 + c]));
      }
  return worst;
}

TEST(RawDraft, EqualsTheFullDecodeReducedByABox) {
  const struct {
    int factor;
    bool neutral;
    Scene scene;
  } kCases[] = {
      {2, false, {}},
      {4, true, {}},
      {8, true, {}},
      // The brightest photosite within the white's top quarter: the range
      // is stretched to it, in the draft as in the full decode.
      {4, true, {70, 54, 0, 65535, 0.85, false}},
      {4, true, {70, 54, 2048, 60000, 0.9, false}},
      {2, true, {70, 54, 1024, 16383, 0.5, true}},
      {8, false, {70, 54, 0, 65535, 1.0, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " black " << c.scene.black << " white "
                                    << c.scene.white << " top " << c.scene.top << " big-endian "
                                    << c.scene.bigEndian);
    const std::vector<unsigned char> b = sceneDNG(c.scene);
    dx::RawRequest request;
    request.version = 1;
    request.hasNeutral = c.neutral;
    request.neutral[0] = 0.6;
    dx::RawPixels full, draft;
    ASSERT_TRUE(dx::decodeRaw(b.data(), b.size(), request, &full));
    request.factor = c.factor;
    ASSERT_TRUE(dx::decodeRaw(b.data(), b.size(), request, &draft));
    ASSERT_EQ(draft.width, c.scene.width / c.factor);
    ASSERT_EQ(draft.height, c.scene.height / c.factor);
    // Bilinear demosaicking at the picture's edges and rounding of each
    // pass keep the two a little apart; a shift by one photosite row of a
    // colour, or a missed level, is several times this.
    EXPECT_LE(boxDifference(full, draft, c.factor), 160);
  }
}

// Noise reduction is LibRaw's development, at half size for a draft: the
// image keeps the size of the decode without it (a full-size one was once
// read as half of its rows at half their length) and barely changes.
TEST(RawDraft, NoiseReductionKeepsTheSize) {
  const std::vector<unsigned char> b = sceneDNG({});
  for (int factor : {1, 4}) {
    dx::RawRequest request;
    request.factor = factor;
    dx::RawPixels plain, reduced;
    ASSERT_TRUE(dx::decodeRaw(b.data(), b.size(), request, &plain)) << factor;
    request.noiseReduction = 0.001;
    ASSERT_TRUE(dx::decodeRaw(b.data(), b.size(), request, &reduced)) << factor;
    ASSERT_EQ(reduced.width, plain.width) << factor;
    ASSERT_EQ(reduced.height, plain.height) << factor;
    int worst = 0;
    for (size_t i = 0; i < plain.rgba.size(); ++i) worst = std::max(worst, std::abs(plain.rgba[i] - reduced.rgba[i]));
    EXPECT_LE(worst, 1024) << factor;
  }
}

// A layout a child process hands over is checked against its buffer.
TEST(RawDraft, LayoutsThatDoNotFitGiveNothing) {
  constexpr size_t kWidth = 16, kHeight = 12;
  std::vector<unsigned char> buffer(kWidth * kHeight * 2, 0x40);
  dx::RawMosaicLayout good;
  good.width = kWidth;
  good.height = kHeight;
  good.pitch = kWidth * 2;
  const double camToXYZ[9] = {0.4, 0.35, 0.18, 0.21, 0.72, 0.07, 0.02, 0.12, 0.95};
  dx::RawPixels out;
  ASSERT_TRUE(dx::draftFromMosaic(buffer.data(), buffer.size(), good, 4, camToXYZ, &out));
  EXPECT_EQ(out.width, 4u);
  EXPECT_EQ(out.height, 3u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto with = [&](auto change) {
    dx::RawMosaicLayout l = good;
    change(l);
    return l;
  };
  const dx::RawMosaicLayout kBad[] = {
      with([](dx::RawMosaicLayout& l) { l.offset = 2; }),
      with([](dx::RawMosaicLayout& l) { l.offset = std::numeric_limits<size_t>::max(); }),
      with([](dx::RawMosaicLayout& l) { l.height = kHeight + 1; }),
      with([](dx::RawMosaicLayout& l) { l.width = kWidth + 1; }),
      with([](dx::RawMosaicLayout& l) { l.pitch = 0; }),
      with([](dx::RawMosaicLayout& l) { l.pitch = std::numeric_limits<size_t>::max(); }),
      with([](dx::RawMosaicLayout& l) { l.width = l.height = 0; }),
      with([](dx::RawMosaicLayout& l) { l.colour[3] = 1; }),
      with([](dx::RawMosaicLayout& l) { l.colour[0] = -1; }),
      with([](dx::RawMosaicLayout& l) { l.white = 0; }),
      with([&](dx::RawMosaicLayout& l) { l.white = nan; }),
      with([&](dx::RawMosaicLayout& l) { l.gain[2] = nan; }),
      with([&](dx::RawMosaicLayout& l) { l.black[1] = nan; }),
  };
  for (size_t i = 0; i < std::size(kBad); ++i)
    EXPECT_FALSE(dx::draftFromMosaic(buffer.data(), buffer.size(), kBad[i], 4, camToXYZ, &out)) << i;
  for (int factor : {0, 1, 3, 16})
    EXPECT_FALSE(dx::draftFromMosaic(buffer.data(), buffer.size(), good, factor, camToXYZ, &out)) << factor;
  // A picture smaller than one block of the factor gives nothing.
  EXPECT_FALSE(dx::draftFromMosaic(buffer.data(), buffer.size(), with([](dx::RawMosaicLayout& l) { l.height = 4; }), 8,
                                   camToXYZ, &out));
}

}  // namespace
