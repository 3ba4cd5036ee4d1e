// Figures from PDF files: the page placed and scaled into its rectangle,
// the recolouring ramp, and the files and sizes that give no figure.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "uibundle/bundle_base.h"

namespace {

// A 20 x 10 page: its left half black, its right half white.
const char* kHalves = HELVIN_TEST_DATA "/uibundle/element.bundle/Contents/Resources/halves.pdf";

// Renders into a tightly packed buffer of w * 4 bytes per row. The vector starts as zeros, so a
// pixel that nothing writes keeps alpha 0 and fails the expected 255.
std::vector<uint8_t> draw(JXImage* image, int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({
      {MRSTR(kJXContextWorkingColorSpace).get(), MRNull::null()},
      {MRSTR(kJXContextUseOpenCLContext).get(), MRNumber::numberWithInt(0).get()},
  });
  DXRect bounds{{0, 0}, {double(w), double(h)}};
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(pixels.data(), w * 4, bounds, kJXFormatRGBA8, options.get());
  context->render(image);
  return pixels;
}

// Takes the row width in pixels, not bytes: column 17 of row 5 at width 20 starts at byte (5 * 20
// + 17) * 4 = 468. The pointer is good only while the vector lives unchanged.
const uint8_t* at(const std::vector<uint8_t>& p, int w, int x, int y) { return &p[(static_cast<size_t>(y) * w + x) * 4]; }

TEST(FigurePDF, PlainAndRecoloured) {
  struct Case {
    const char* name;
    bool fill;
    uint8_t left[4], right[4];
  } cases[] = {
      {"plain", false, {0, 0, 0, 255}, {255, 255, 255, 255}},
      // Black becomes the B colour (red), white the W colour (blue).
      {"recoloured", true, {255, 0, 0, 255}, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rectangle has the page's own 20 x 10 size and (10, 5) is its centre, so the halves
    // should meet at column 10. The last six numbers are the B colour, then the W colour; the
    // plain case gets them too and must ignore them.
    Ref<JXImage> image = JXUIBundleBase::imageWithPDF(MRSTR(kHalves).get(), 20, 0, DXPoint{10, 5},
                                                      DXRect{{0, 0}, {20, 10}}, c.fill, 1, 0, 0, 0, 0, 1);
    // Leaves the whole test, so the second case does not run if the first gives no image.
    ASSERT_TRUE(image);
    std::vector<uint8_t> pixels = draw(image.get(), 20, 10);
    for (int i = 0; i < 4; ++i) {
      // Columns 2 and 17 lie well away from the seam, where smoothing could mix the halves. One
      // step of 255 is allowed for rounding.
      EXPECT_NEAR(at(pixels, 20, 2, 5)[i], c.left[i], 1) << i;
      EXPECT_NEAR(at(pixels, 20, 17, 5)[i], c.right[i], 1) << i;
    }
  }
}

// Each row spoils one thing in a call that otherwise resembles the working one: the name, the
// file, the size or the rectangle. The huge rectangle would need 1e24 pixels, so it has to be
// turned down rather than attempted.
TEST(FigurePDF, NoFigure) {
  struct Case {
    const char* name;
    const char* path;
    float size;
    DXRect rect;
  } cases[] = {
      {"not a .pdf name", HELVIN_TEST_DATA "/uibundle/sample.bundle/Contents/Resources/a.png", 20, {{0, 0}, {20, 10}}},
      {"missing file", "/nonexistent/figure.pdf", 20, {{0, 0}, {20, 10}}},
      {"unreadable file", HELVIN_TEST_DATA "/uibundle/sample.bundle/Contents/Resources/arrow.pdf", 20, {{0, 0}, {20, 10}}},
      {"NaN size", kHalves, NAN, {{0, 0}, {20, 10}}},
      {"negative size", kHalves, -4, {{0, 0}, {20, 10}}},
      {"NaN rectangle", kHalves, 20, {{0, 0}, {NAN, 10}}},
      {"negative rectangle", kHalves, 20, {{0, 0}, {-20, 10}}},
      {"huge rectangle", kHalves, 20, {{0, 0}, {1e12, 1e12}}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(JXUIBundleBase::imageWithPDF(MRSTR(c.path).get(), c.size, 0, DXPoint{10, 5}, c.rect, false, 0, 0, 0,
                                              1, 1, 1))
        << c.name;
}

}  // namespace
