// One whole button of each type, with every layer and a figure in each
// blend mode, against the reference picture (within 2 levels of 255).
// The pixel tests run again through the fragment interpreter, so both back
// ends are held to the same picture. HELVIN_WRITE_REFERENCE=1 writes the
// picture anew.

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dizuzi/geometry.h"
#include "tests/uibundle/filters/full_button/full_button_test_support.h"

namespace {

using namespace full_button_test;

const int kCell = 96, kHeight = 48, kWidth = kCell * 7;

// The radius each geometry of geometryOf draws with.
double radiusOf(int type) {
  const double radii[] = {18, 14, 10, 8, 8, 8, 10};
  return radii[type];
}

// The whole strip, premultiplied 0xAARRGGBB words, top row first.
std::vector<uint32_t> strip() {
  std::vector<uint32_t> words(size_t(kWidth) * kHeight, 0);
  // A light diamond, the figure, about the middle of each cell.
  Picture glyph = picture(16, 16, [](double x, double y) {
    const double d = std::fabs(x - 8) + std::fabs(y - 8);
    const double a = std::clamp(6.5 - d, 0.0, 1.0);
    return Pixel{0.9 * a, 0.85 * a, 0.6 * a, a};
  });
  Ref<JXImage> figure = glyph.image->imageByApplyingTransform(DXAffineTransformMakeTranslation(40, 16));
  for (int type = 0; type <= 6; type++) {
    Ref<JXFilter> f = button(geometryOf(type));
    const double R = radiusOf(type);
    set(f.get(), {{"inputShowHighlight", n(1)}, {"inputHighlightOpacity", n(0.5)},
                  {"inputShowOutsideShadow", n(1)}, {"inputOutsideShadowOffset", v2(0, 2)},
                  {"inputOutsideShadowBlurRadius", n(2)}, {"inputInsideShadowOffset", v2(0, -1.5)},
                  {"inputOutlineMaxRadius", n(R)}, {"inputOutlineThickness", n(0.2)}, {"inputInlayRadius", n(R + 4)},
                  {"inputInlayThickness", n(0.35)}, {"inputShowFigure", n(1)},
                  {"inputFigure", Ref<MRObject>(figure)}, {"inputFigureBlendMode", n(type % 5)},
                  {"inputFigureOpacity", n(0.9)}});
    Output out = read(f.get());
    Render r = render(out.image(), kCell, kHeight);
    if (r.empty()) continue;
    for (int row = 0; row < kHeight; row++)
      for (int col = 0; col < kCell; col++) {
        const Pixel p = r.at(col, kHeight - 1 - row);
        auto level = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        words[size_t(row) * kWidth + type * kCell + col] =
            level(p[3]) << 24 | level(p[0]) << 16 | level(p[1]) << 8 | level(p[2]);
      }
  }
  return words;
}

TEST(FullButtonPixels, WholeButtonsMatchTheReference) {
  std::vector<uint32_t> words = strip();
  const std::string path = std::string(HELVIN_TEST_DATA) + "/uibundle/full_button.png";
  if (std::getenv("HELVIN_WRITE_REFERENCE")) {
    cairo_surface_t* out = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                               CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
  }
  cairo_surface_t* reference = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(reference), kWidth);
  ASSERT_EQ(cairo_image_surface_get_height(reference), kHeight);
  cairo_surface_flush(reference);
  const unsigned char* data = cairo_image_surface_get_data(reference);
  const int stride = cairo_image_surface_get_stride(reference);
  int worst = 0;
  for (int row = 0; row < kHeight; row++)
    for (int col = 0; col < kWidth; col++) {
      uint32_t want;
      std::memcpy(&want, data + row * stride + col * 4, 4);
      const uint32_t got = words[size_t(row) * kWidth + col];
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
    }
  cairo_surface_destroy(reference);
  EXPECT_LE(worst, 2);
}

}  // namespace
