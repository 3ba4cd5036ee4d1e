// A real first-generation widget through the element API: the push button
// of the test bundle folder (button_bundle.h) rendered by the whole-button
// filter, cut into nine pieces, stored in the artwork cache and mapped back.
// Its pixels, pieces put together again, must not be empty and must match
// the reference picture within 3 levels of 255. HELVIN_WRITE_REFERENCE=1
// writes the picture anew.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/uibundle/button_bundle.h"
#include "uibundle/element_api_internal.h"

namespace {

struct Whole {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, top row first
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// The element's pieces put back together.
Whole assemble(ZREElementRef e) {
  Whole w;
  w.width = static_cast<int>(e->width), w.height = static_cast<int>(e->height);
  w.rgba.assign(size_t(w.width) * w.height * 4, 0);
  ZREDimension d = ZREElementGetDimension(e);
  int y0 = 0;
  for (int64_t r = 0; r < d.rows; ++r) {
    int x0 = 0, rowHeight = 0;
    for (int64_t c = 0; c < d.columns; ++c) {
      DXImage* image = ZREElementGetImage(e, r, c);
      if (!image) continue;
      const auto* px = static_cast<const uint8_t*>(image->dataProvider()->bytes());
      const int pw = static_cast<int>(image->width()), ph = static_cast<int>(image->height());
      for (int y = 0; y < ph && y0 + y < w.height; ++y)
        std::memcpy(&w.rgba[(size_t(y0 + y) * w.width + x0) * 4], px + size_t(y) * pw * 4,
                    size_t(std::min(pw, w.width - x0)) * 4);
      x0 += pw;
      rowHeight = ph;
    }
    y0 += rowHeight;
  }
  return w;
}

class ButtonElementTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/helvin-button-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    cacheFolder = pattern;
    zre::setArtworkCache(DXSArtworkCacheCreateAtPath((cacheFolder + "/cache").c_str(), 0));
    bundle = zre::openBundleWithKind(MRURL::fileURLWithPath(folder.path().c_str(), true).get(),
                                     MRMake<JXUIBundle1>());
    ASSERT_TRUE(bundle);
  }
  void TearDown() override {
    ZRECloseBundle(bundle);
    std::filesystem::remove_all(cacheFolder);
  }
  button_bundle::Folder folder;
  std::string cacheFolder;
  ZREBundleRef bundle = nullptr;
};

TEST_F(ButtonElementTest, RendersThePushButtonAsTheReference) {
  ZREElementRef e = ZRECreateElement(bundle, MRSTR(button_bundle::kElementPath).get(), 0, 0, 1.0f);
  ASSERT_TRUE(e);
  ZREDimension d = ZREElementGetDimension(e);
  EXPECT_EQ(d.rows, 3);
  EXPECT_EQ(d.columns, 3);
  Whole w = assemble(e);
  ZREReleaseElement(e);
  ASSERT_GT(w.width, 40);
  ASSERT_GT(w.height, 20);

  // Not empty: the body is opaque in the middle, the corners (pad) are
  // clear, and the face is not one flat colour.
  EXPECT_EQ(w.at(w.width / 2, w.height / 2)[3], 255);
  EXPECT_EQ(w.at(0, 0)[3], 0);
  EXPECT_EQ(w.at(w.width - 1, w.height - 1)[3], 0);
  int distinct = 0;
  for (int x = w.width / 4; x < 3 * w.width / 4; ++x)
    if (std::memcmp(w.at(x, w.height / 2), w.at(w.width / 2, w.height / 4), 4) != 0) ++distinct;
  EXPECT_GT(distinct, 0);

  std::vector<uint32_t> words(size_t(w.width) * w.height);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* p = &w.rgba[i * 4];
    words[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  const std::string path = std::string(HELVIN_TEST_DATA) + "/uibundle/button_element.png";
  if (std::getenv("HELVIN_WRITE_REFERENCE")) {
    cairo_surface_t* out = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                               CAIRO_FORMAT_ARGB32, w.width, w.height, w.width * 4);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
  }
  cairo_surface_t* reference = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(reference), w.width);
  ASSERT_EQ(cairo_image_surface_get_height(reference), w.height);
  cairo_surface_flush(reference);
  const unsigned char* data = cairo_image_surface_get_data(reference);
  const int stride = cairo_image_surface_get_stride(reference);
  int worst = 0;
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) {
      uint32_t want;
      std::memcpy(&want, data + y * stride + x * 4, 4);
      const uint32_t got = words[size_t(y) * w.width + x];
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
    }
  cairo_surface_destroy(reference);
  EXPECT_LE(worst, 3);
}

}  // namespace
