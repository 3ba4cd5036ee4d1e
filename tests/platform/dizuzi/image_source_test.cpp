// Image sources: PNG, JPEG and TIFF pictures decoded to premultiplied RGBA,
// several pictures of a TIFF file, and refusals of what is too large or
// broken.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dizuzi/image_source.h"

// After <cstdio>: the JPEG header needs FILE and size_t.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes width * height * 4 bytes of straight, not premultiplied, RGBA. The first write has no
// buffer and only reports the size needed; the second fills the buffer and sets the size really
// used, to which the result is trimmed.
Bytes encodePNG(unsigned width, unsigned height, const Bytes& rgba) {
  png_image image;
  // libpng's simplified interface needs the structure zeroed, its opaque pointer above all, before
  // the version and size are filled in.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Fills the picture with one grey by giving red, green and blue the same value. The standard error
// handler ends the process on a fatal libjpeg error, so a bad size such as zero would stop the
// whole test program and not fail one test.
Bytes encodeJPEG(unsigned width, unsigned height, unsigned char grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A null buffer and zero size make libjpeg allocate the output and grow it as needed. The caller
  // then owns that memory.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that must be set first; the quality
  // comes after, as the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  Bytes row(width * 3, grey);
  while (info.next_scanline < height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer pointer and size are final only after jpeg_finish_compress. Destroying the
  // compressor does not free this buffer, hence the separate free.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// A TIFF file of one RGB picture per colour, each 3 x 2 pixels.
Bytes encodeTIFF(const std::vector<unsigned char>& reds) {
  // The process id keeps test programs running at the same time from writing over each other's
  // file.
  std::string path = (std::filesystem::temp_directory_path() / ("image-source-" + std::to_string(::getpid()) + ".tif"));
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  for (unsigned char red : reds) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two rows per strip puts the whole picture into strip 0: 3 pixels x 2 rows x 3 bytes is the
    // 18 bytes written below.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    unsigned char rows[18];
    for (int i = 0; i < 6; ++i) rows[3 * i] = red, rows[3 * i + 1] = 0, rows[3 * i + 2] = 0;
    TIFFWriteEncodedStrip(tiff, 0, rows, sizeof rows);
    // Ends the current picture and begins a new directory, so the fields must be set again for
    // each colour. Two reds therefore give a file with two pictures.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  // The file is read only after TIFFClose has written everything out, and it is in memory before
  // the file is removed.
  Ref<MRData> data = MRData::dataWithContentsOfFile(path.c_str());
  std::filesystem::remove(path);
  auto* b = static_cast<const unsigned char*>(data->bytes());
  return Bytes(b, b + data->length());
}

Ref<DXImageSource> sourceOf(const Bytes& bytes) {
  return DXImageSourceCreateWithData(MRData::dataWithBytes(bytes.data(), bytes.size()).get(), nullptr);
}

// The pointer belongs to the image's provider, so the image must be kept in a Ref while the bytes
// are read.
const unsigned char* pixels(DXImage* image) {
  return static_cast<const unsigned char*>(image->dataProvider()->bytes());
}

TEST(DXImageSource, PNGIsPremultipliedRGBA) {
  // The second pixel is white at alpha 128, and premultiplying gives 255 * 128 / 255 = 128 in each
  // colour. The opaque red pixel stays as it is.
  Bytes png = encodePNG(2, 1, {255, 0, 0, 255, 255, 255, 255, 128});
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(png.data(), png.size());
  Ref<DXImage> image = DXImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 2u);
  EXPECT_EQ(image->bitsPerPixel(), 32u);
  EXPECT_EQ(image->bitmapInfo() & kDXBitmapAlphaInfoMask, kDXImageAlphaPremultipliedLast);
  const unsigned char* p = pixels(image.get());
  EXPECT_EQ(std::vector<unsigned>(p, p + 8), (std::vector<unsigned>{255, 0, 0, 255, 128, 128, 128, 128}));
  EXPECT_EQ(DXImageSourceGetCount(sourceOf(png).get()), 1u);
}

TEST(DXImageSource, JPEGAndTIFF) {
  Ref<DXImageSource> jpeg = sourceOf(encodeJPEG(4, 3, 200));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->kind(), DXImageSourceKind::JPEG);
  Ref<DXImage> picture = DXImageSourceCreateImageAtIndex(jpeg.get(), 0, nullptr);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->height(), 3u);
  // JPEG is lossy even at quality 100, so the grey may be off by a little. Alpha is filled in as
  // 255, since the file has none.
  EXPECT_NEAR(pixels(picture.get())[0], 200, 2);
  EXPECT_EQ(pixels(picture.get())[3], 255);
  // The file holds one picture, so index 1 is past the end and gives null.
  EXPECT_FALSE(DXImageSourceCreateImageAtIndex(jpeg.get(), 1, nullptr));

  Ref<DXImageSource> tiff = sourceOf(encodeTIFF({10, 90}));
  ASSERT_TRUE(tiff);
  ASSERT_EQ(DXImageSourceGetCount(tiff.get()), 2u);
  Ref<DXImage> second = DXImageSourceCreateImageAtIndex(tiff.get(), 1, nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width(), 3u);
  // The value 90 belongs to the second picture; 10 would mean that the index was ignored.
  EXPECT_EQ(pixels(second.get())[0], 90);
  EXPECT_EQ(pixels(second.get())[3], 255);
}

TEST(DXImageSource, RefusesOversizedAndBrokenFiles) {
  // A PNG header claiming a picture beyond the size limit: refused before
  // its pixels are allocated.
  Bytes wide = encodePNG(1, 1, {0, 0, 0, 0});
  // Writes the high byte first, the order PNG uses for its integers.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wide[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  put32(16, 100000);  // width and height in IHDR, with its checksum made right
  put32(20, 100000);
  // The CRC-32 of a PNG chunk covers its type and data but not its length: 4 bytes of "IHDR" and
  // 13 of data, offsets 12 to 28, with the checksum itself at 29. Without this the file could be
  // refused for a bad checksum and the size limit would go untested.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 12; i < 29; ++i) {
    crc ^= wide[i];
    // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(29, ~crc);
  Ref<DXImageSource> huge = sourceOf(wide);
  // The source is still made for an oversized picture; the refusal comes when the image is asked
  // for.
  ASSERT_TRUE(huge);
  EXPECT_FALSE(DXImageSourceCreateImageAtIndex(huge.get(), 0, nullptr));

  // A whole picture one pixel wider than the limit.
  Ref<DXImageSource> wider = sourceOf(encodePNG(kDXImageSourceMaxSide + 1, 1, Bytes((kDXImageSourceMaxSide + 1) * 4)));
  ASSERT_TRUE(wider);
  EXPECT_FALSE(DXImageSourceCreateImageAtIndex(wider.get(), 0, nullptr));
  // The limit is inclusive: a side of exactly kDXImageSourceMaxSide still decodes.
  EXPECT_TRUE(DXImageSourceCreateImageAtIndex(sourceOf(encodePNG(kDXImageSourceMaxSide, 1, Bytes(kDXImageSourceMaxSide * 4))).get(), 0, nullptr));

  Bytes jpeg = encodeJPEG(8, 8, 10);
  jpeg.resize(jpeg.size() / 2);  // cut short: libjpeg warns and fills, never ends the process
  Ref<DXImageSource> cut = sourceOf(jpeg);
  ASSERT_TRUE(cut);
  // The result is ignored on purpose, as a partly filled image and null are both accepted. The
  // test is that the call returns.
  DXImageSourceCreateImageAtIndex(cut.get(), 0, nullptr);

  // Starts with the JPEG start-of-image marker, but no valid segment follows.
  Bytes notJpeg = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
  EXPECT_FALSE(DXImageSourceCreateImageAtIndex(sourceOf(notJpeg).get(), 0, nullptr));
  // A little-endian TIFF header ('*' is 42) whose first directory is said to be at 0x7FFFFFFF, far
  // beyond these eight bytes.
  Bytes notTiff = {'I', 'I', '*', 0, 0xFF, 0xFF, 0xFF, 0x7F};
  Ref<DXImageSource> tiff = sourceOf(notTiff);
  EXPECT_FALSE(DXImageSourceCreateImageAtIndex(tiff.get(), 0, nullptr));
  // Here it is the source itself that is null, unlike the oversized pictures above, which fail
  // only at the decode.
  EXPECT_FALSE(sourceOf(Bytes{'G', 'I', 'F'}));
  EXPECT_FALSE(DXImageSourceCreateWithURL(MRURL::fileURLWithPath("/nonexistent/picture.png").get(), nullptr));
}

}  // namespace
