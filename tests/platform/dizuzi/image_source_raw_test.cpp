// RAW image sources: properties, decoding options and refusals, over DNG
// files the test writer makes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/dizuzi/image_decode_raw.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "examples/dng_writer.h"

namespace {

// The result owns the string, so a pointer taken with S(...).get() is good only until the end of
// the full expression it appears in.
Ref<MRString> S(const char* t) { return MRString::stringWithUTF8String(t); }

// Gives every pixel the same red, green and blue level. The size is stored before paint is called,
// because paint receives nothing but the picture and the colour callback.
dng_writer::Picture flat(uint32_t w, uint32_t h, double level) {
  dng_writer::Picture p;
  p.width = w;
  p.height = h;
  dng_writer::paint(&p, [&](uint32_t, uint32_t, double* rgb) { rgb[0] = rgb[1] = rgb[2] = level; });
  return p;
}

Ref<MRData> bytesOf(const std::vector<unsigned char>& b) { return MRData::dataWithBytes(b.data(), b.size()); }

// A null dictionary yields null, so lookups can be nested: when a dynamic_cast to MRDictionary
// fails, the next lookup returns null instead of dereferencing it. The result is a plain pointer,
// so callers keep the dictionary in a Ref while they use it.
MRObject* entry(const MRDictionary* d, const char* key) { return d ? d->objectForKey(S(key).get()) : nullptr; }

Ref<DXImageSource> sourceOf(const dng_writer::Picture& p) {
  std::vector<unsigned char> bytes = dng_writer::write(p);
  return DXImageSourceCreateWithData(bytesOf(bytes).get(), nullptr);
}

TEST(DXImageSourceRaw, PropertiesOfADNG) {
  dng_writer::Picture p = flat(48, 32, 0.25);
  p.orientation = 6;
  p.asShotNeutral[0] = 0.5f;
  p.asShotNeutral[2] = 0.75f;
  Ref<DXImageSource> source = sourceOf(p);
  ASSERT_TRUE(source);
  EXPECT_STREQ(DXImageSourceGetType(source.get())->UTF8String(), "helvin.raw-image");
  Ref<MRDictionary> props = DXImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
  ASSERT_TRUE(props);
  EXPECT_EQ(static_cast<MRNumber*>(entry(props.get(), "PixelWidth"))->longValue(), 48);
  EXPECT_EQ(static_cast<MRNumber*>(entry(props.get(), "PixelHeight"))->longValue(), 32);
  EXPECT_EQ(static_cast<MRNumber*>(entry(props.get(), "Orientation"))->longValue(), 6);
  auto* raw = dynamic_cast<MRDictionary*>(entry(props.get(), "{Raw}"));
  ASSERT_NE(raw, nullptr);
  // No options were passed, so this is the default method version. The list checked below offers
  // "1" and "2" as strings, while the version reported here is a number.
  EXPECT_EQ(static_cast<MRNumber*>(entry(raw, "version"))->longValue(), 2);
  EXPECT_NE(entry(raw, "wx"), nullptr);
  EXPECT_NE(entry(raw, "wy"), nullptr);
  EXPECT_EQ(entry(raw, "filters"), nullptr);
  auto* rec = dynamic_cast<MRDictionary*>(entry(props.get(), kDXImageSourceRawReconstructionOptions));
  auto* versions = dynamic_cast<MRArray*>(entry(rec, kDXImageSourceRawReconstructionMethodVersions));
  ASSERT_NE(versions, nullptr);
  ASSERT_EQ(versions->count(), 2u);
  EXPECT_STREQ(static_cast<MRString*>(versions->objectAtIndex(0))->UTF8String(), "1");
  EXPECT_STREQ(static_cast<MRString*>(versions->objectAtIndex(1))->UTF8String(), "2");
  // The method version asked for is the one reported.
  Ref<MRDictionary> v1 = MRDictionary::dictionaryWithPairs({{S(kDXImageSourceShouldUseMethodVersion).get(), S("1").get()}});
  // The option carries the string "1" and the dictionary reports the number 1. The same source is
  // asked again, so the version follows the options of each call and is not fixed when the source
  // is made.
  Ref<MRDictionary> props1 = DXImageSourceCopyPropertiesAtIndex(source.get(), 0, v1.get());
  EXPECT_EQ(static_cast<MRNumber*>(entry(dynamic_cast<MRDictionary*>(entry(props1.get(), "{Raw}")), "version"))->longValue(), 1);
}

TEST(DXImageSourceRaw, SubsampleFactorsGiveSmallerImages) {
  Ref<DXImageSource> source = sourceOf(flat(64, 48, 0.25));
  ASSERT_TRUE(source);
  // Factors 2, 4 and 8 divide both sides, so 64 x 48 at factor 4 gives 16 x 12. Factor 3 is not
  // honoured and gives the full 64 x 48 image without failing.
  const struct {
    int factor;
    size_t width, height;
  } kCases[] = {{1, 64, 48}, {2, 32, 24}, {4, 16, 12}, {8, 8, 6}, {3, 64, 48}};
  for (const auto& c : kCases) {
    Ref<MRDictionary> o =
        MRDictionary::dictionaryWithPairs({{S(kDXImageSourceSubsampleFactor).get(), MRNumber::numberWithInt(c.factor).get()}});
    Ref<DXImage> image = DXImageSourceCreateImageAtIndex(source.get(), 0, o.get());
    ASSERT_TRUE(image) << c.factor;
    EXPECT_EQ(image->width(), c.width) << c.factor;
    EXPECT_EQ(image->height(), c.height) << c.factor;
    // Four 16-bit components make the 64 bits of a pixel, whatever the factor.
    EXPECT_EQ(image->bitsPerComponent(), 16u);
    EXPECT_EQ(image->bitsPerPixel(), 64u);
  }
  // One decode for each of the five cases: making the source adds none, and the two full-size
  // requests (factors 1 and 3) each decode again. A cache of decoded images, or a decode while the
  // source is made, would change this count.
  EXPECT_EQ(source->rawDecodeCount(), 5u);
}

TEST(DXImageSourceRaw, TypesOfExtensions) {
  // The upper-case spelling shows that the lookup ignores case here. An unknown or null extension
  // gives a null type.
  EXPECT_STREQ(DXImageSourceGetTypeWithExtension(S("DNG").get())->UTF8String(), "helvin.raw-image");
  EXPECT_STREQ(DXImageSourceGetTypeWithExtension(S("png").get())->UTF8String(), "helvin.png");
  EXPECT_FALSE(DXImageSourceGetTypeWithExtension(S("xyz").get()));
  EXPECT_FALSE(DXImageSourceGetTypeWithExtension(nullptr));
}

// Files from outside: none of these crashes; each gives no source, or a
// source whose decode is refused or gives a bounded image.
TEST(DXImageSourceRaw, BadInputIsRefused) {
  std::vector<unsigned char> good = dng_writer::write(flat(32, 24, 0.5));
  ASSERT_FALSE(good.empty());
  std::vector<std::vector<unsigned char>> cases;
  cases.push_back(std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2));  // truncated
  // Sixteen bytes hold the 8-byte TIFF header and little else, so the directory it points to
  // cannot be complete.
  cases.push_back(std::vector<unsigned char>(good.begin(), good.begin() + 16));
  std::vector<unsigned char> corrupt = good;
  std::mt19937 rng(7);
  // Writes land on offsets 8 to 407, which leaves the 8-byte header whole so that damage is met
  // further into the parser. The good file must therefore be at least 408 bytes long. The fixed
  // seed makes the same damage on every run.
  for (int i = 0; i < 64; ++i) corrupt[8 + rng() % 400] = static_cast<unsigned char>(rng());
  cases.push_back(corrupt);
  std::vector<unsigned char> noise(4096);
  for (auto& b : noise) b = static_cast<unsigned char>(rng());
  cases.push_back(noise);
  for (size_t i = 0; i < cases.size(); ++i) {
    Ref<DXImageSource> source = DXImageSourceCreateWithData(bytesOf(cases[i]).get(), nullptr);
    // Having no source is an accepted outcome. The loop asserts only that an image, if one comes
    // out, stays within the pixel limit.
    if (!source) continue;
    Ref<DXImage> image = DXImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    if (image) {
      EXPECT_LE(image->width() * image->height(), dx::kRawMaxPixels) << i;
    }
  }
}

TEST(DXImageSourceRaw, HugeClaimedSizeIsRefused) {
  dng_writer::Picture p = flat(32, 24, 0.5);
  std::vector<unsigned char> bytes = dng_writer::write(p);
  // The same file claiming 100000 x 100000 photosites with the strip of
  // the small one.
  dng_writer::Picture huge;
  huge.width = 100000;
  huge.height = 100000;
  huge.cfa.clear();
  // Write only the header: patch the small file's width and height tags.
  bool patched = false;
  // Looks for 12-byte little-endian TIFF directory entries: tag, type, count, value. Tags 256 and
  // 257 are the width and height, types 3 and 4 are 16-bit and 32-bit integers, and a count of 1
  // is required to avoid most chance matches. Stepping by two is enough because TIFF directories
  // start on even offsets.
  for (size_t i = 8; i + 12 <= bytes.size(); i += 2) {
    uint16_t tag = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
    uint16_t type = static_cast<uint16_t>(bytes[i + 2] | bytes[i + 3] << 8);
    if ((tag == 256 || tag == 257) && (type == 3 || type == 4) && bytes[i + 4] == 1 && bytes[i + 5] == 0) {
      // The type becomes 32-bit because 100000 does not fit in 16 bits (at most 65535). The value
      // is then stored low byte first, as A0 86 01 00.
      bytes[i + 2] = 4;
      bytes[i + 3] = 0;
      uint32_t v = 100000;
      for (int k = 0; k < 4; ++k) bytes[i + 8 + k] = static_cast<unsigned char>(v >> (8 * k));
      patched = true;
    }
  }
  // Without a patched tag the file would still be a good one, and the refusal below would test
  // nothing.
  ASSERT_TRUE(patched);
  Ref<DXImageSource> source = DXImageSourceCreateWithData(bytesOf(bytes).get(), nullptr);
  // The claim may be refused when the source is made or when the image is asked for; both pass.
  if (source) {
    EXPECT_FALSE(DXImageSourceCreateImageAtIndex(source.get(), 0, nullptr));
  }
}

TEST(DXImageSourceRaw, OnlyFileURLsAreRead) {
  std::vector<unsigned char> bytes = dng_writer::write(flat(32, 24, 0.5));
  std::string path = ::testing::TempDir() + "helvin_raw_source.dng";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the buffered bytes, so the whole file is on disk before the URL is opened.
  std::fclose(f);
  EXPECT_TRUE(DXImageSourceCreateWithURL(MRURL::fileURLWithPath(path.c_str()).get(), nullptr));
  // Each scheme here is refused when the source is created. These checks and the one above are
  // EXPECT, not ASSERT, so a failure still reaches the remove below and leaves no file behind.
  for (const char* url : {"http://localhost/a.dng", "ftp://localhost/a.dng", "data:,abc"})
    EXPECT_FALSE(DXImageSourceCreateWithURL(MRURL::URLWithUTF8String(url).get(), nullptr)) << url;
  std::remove(path.c_str());
}

}  // namespace
