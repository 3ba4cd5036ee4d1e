#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

struct Tiff {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ABGR words, rows bottom first (libtiff's RGBA reader)
};

bool read_tiff(const std::string& path, Tiff* out) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return false;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &out->width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &out->height);
  out->pixels.resize(size_t(out->width) * out->height);
  const bool ok = TIFFReadRGBAImage(tiff, out->width, out->height, out->pixels.data(), 0) != 0;
  TIFFClose(tiff);
  return ok;
}

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + name + std::to_string(getpid()) + ".tiff";
}

}  // namespace

// A colour (infinite extent) is written as 1024 x 1024; a bitmap image at
// its own size with its pixels.
TEST(JXImageTIFF, WritesTheRenderedImage) {
  MRAutoreleasePool pool;
  const std::string colour_path = temp_path("colour");
  Ref<JXImage> colour = JXImage::imageWithColor(JXColor::colorWithRed(0, 0, 1, 1).get());
  colour->writeToTIFF(S(colour_path.c_str()).get());
  Tiff t;
  ASSERT_TRUE(read_tiff(colour_path, &t));
  EXPECT_EQ(t.width, 1024u);
  EXPECT_EQ(t.height, 1024u);
  EXPECT_EQ(TIFFGetA(t.pixels[0]), 255u);
  EXPECT_GT(TIFFGetB(t.pixels[0]), 200u);
  EXPECT_LT(TIFFGetR(t.pixels[0]), 60u);
  unlink(colour_path.c_str());

  const std::string bitmap_path = temp_path("bitmap");
  Ref<JXImage> image = api_test::image(6, 4);
  image->writeToTIFF(S(bitmap_path.c_str()).get());
  ASSERT_TRUE(read_tiff(bitmap_path, &t));
  EXPECT_EQ(t.width, 6u);
  EXPECT_EQ(t.height, 4u);
  EXPECT_EQ(TIFFGetA(t.pixels[5]), 255u);
  unlink(bitmap_path.c_str());

  // A path that cannot be written reports nothing and writes nothing.
  image->writeToTIFF(S("/nonexistent-folder/x.tiff").get());
  image->writeToTIFF(nullptr);
}

// An image with a node describes its node; "{JXImage}" is only for none.
TEST(JXImageTIFF, Description) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(3, 3);
  EXPECT_NE(api_test::text(image->description().get()), "{JXImage}");
  Ref<JXImage> none = MRMake<JXImage>();
  EXPECT_EQ(api_test::text(none->description().get()), "{JXImage}");
}
