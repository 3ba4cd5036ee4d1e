// Whole second-generation widgets as pixels: the showcase widget of each of
// the eight shape types and of the custom outline (outside shadow, button,
// gradient, stripes, highlight, outline and figure), asked for at 100 and
// 200 ppi and drawn with its centre at its cell's, against the reference picture
// (within 3 levels of 255). One widget is drawn again by the pixel test
// that the fragment interpreter also runs, so both back ends are held to
// the same picture. HELVIN_WRITE_REFERENCE=1 writes the picture anew.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/widget_recipe.h"
#include "tests/uibundle/filters/generator_test_support.h"
#include "tests/uibundle/gen2/gen2_test_support.h"

namespace {

// The eight shape types and the custom outline (type 8).
constexpr int kTypes = 9, kCustomOutline = 8;
constexpr int kCellWidth = 72, kCellHeight = 56;  // at 100 ppi
constexpr int kWidth = kTypes * kCellWidth * 2, kHeight = kCellHeight * 3;

// Where a cell of the picture lies: the 100 ppi row on top (half size),
// the 200 ppi row below.
struct Cell {
  int x, y, scale;
};
Cell cellOf(int type, float ppi) {
  return ppi < 150 ? Cell{type * kCellWidth, 0, 1} : Cell{type * kCellWidth * 2, kCellHeight, 2};
}

// The widget of the type at the density, premultiplied 0xAARRGGBB words of
// its cell, top row first; empty when nothing was made.
std::vector<uint32_t> widgetCell(int type, float ppi) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/widgets.bundle").get());
  widget_recipe::make(b.get(), type);
  const float s = ppi / 100;
  const DXPoint centre{widget_recipe::kCenterX * s, widget_recipe::kCenterY * s};
  Ref<JXImage> widget =
      b->buttonResultForPPI_centerX_Y(ppi, static_cast<float>(centre.x), static_cast<float>(centre.y));
  if (!widget) return {};
  const int w = kCellWidth * static_cast<int>(s), h = kCellHeight * static_cast<int>(s);
  // A custom outline lies where its file puts it: its cell is centred on
  // the widget's extent instead.
  DXPoint origin{0, 0};
  if (type == kCustomOutline) {
    const DXRect e = widget->extent();
    origin = {std::round(e.origin.x + e.size.width / 2) - w / 2, std::round(e.origin.y + e.size.height / 2) - h / 2};
  }
  const generator_test::Render r = generator_test::renderIn(widget.get(), DXRectMake(origin.x, origin.y, w, h));
  if (r.empty()) return {};
  std::vector<uint32_t> words(size_t(w) * h);
  auto level = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const generator_test::Pixel p = r.at(col, h - 1 - row);
      words[size_t(row) * w + col] = level(p[3]) << 24 | level(p[0]) << 16 | level(p[1]) << 8 | level(p[2]);
    }
  return words;
}

std::string referencePath() { return std::string(HELVIN_TEST_DATA) + "/uibundle/widgets.png"; }

struct Reference {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(referencePath().c_str());
  ~Reference() { cairo_surface_destroy(surface); }
  bool ok() const {
    return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface) == kWidth &&
           cairo_image_surface_get_height(surface) == kHeight;
  }
  uint32_t at(int col, int row) const {
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(surface) + row * cairo_image_surface_get_stride(surface) + col * 4, 4);
    return v;
  }
};

// The largest difference of the cell from its place in the reference, in
// levels of 255; 256 when the cell is missing.
int worstError(const Reference& ref, int type, float ppi, const std::vector<uint32_t>& words) {
  const Cell c = cellOf(type, ppi);
  const int w = kCellWidth * c.scale, h = kCellHeight * c.scale;
  if (words.size() != size_t(w) * h) return 256;
  int worst = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const uint32_t got = words[size_t(row) * w + col], want = ref.at(c.x + col, c.y + row);
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
    }
  return worst;
}

TEST(JXUIBundle2Widgets, EveryTypeAt100And200PPIMatchesTheReference) {
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight, 0);
  std::vector<std::vector<uint32_t>> cells;
  for (float ppi : {100.0f, 200.0f})
    for (int type = 0; type < kTypes; ++type) {
      cells.push_back(widgetCell(type, ppi));
      const Cell c = cellOf(type, ppi);
      const int w = kCellWidth * c.scale;
      const std::vector<uint32_t>& words = cells.back();
      for (size_t k = 0; k < words.size(); ++k)
        picture[size_t(c.y + int(k) / w) * kWidth + c.x + int(k) % w] = words[k];
    }
  if (std::getenv("HELVIN_WRITE_REFERENCE")) {
    cairo_surface_t* out = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.data()),
                                                               CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_surface_write_to_png(out, referencePath().c_str());
    cairo_surface_destroy(out);
  }
  Reference ref;
  ASSERT_TRUE(ref.ok()) << referencePath();
  size_t k = 0;
  for (float ppi : {100.0f, 200.0f})
    for (int type = 0; type < kTypes; ++type) {
      const std::vector<uint32_t>& words = cells[k++];
      EXPECT_LE(worstError(ref, type, ppi, words), 3) << "type " << type << " at " << ppi << " ppi";
      // Something was drawn: the widget covers the middle of its cell.
      if (!words.empty()) {
        const Cell c = cellOf(type, ppi);
        const int w = kCellWidth * c.scale, h = kCellHeight * c.scale;
        EXPECT_GT(words[size_t(h / 2) * w + w / 2] >> 24, 200u) << "type " << type << " at " << ppi << " ppi";
      }
    }
}

TEST(JXUIBundle2WidgetPixels, OneWidgetMatchesTheReference) {
  Reference ref;
  ASSERT_TRUE(ref.ok()) << referencePath();
  EXPECT_LE(worstError(ref, 2, 200, widgetCell(2, 200)), 3);
}

}  // namespace
