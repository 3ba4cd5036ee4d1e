// Render images: level layouts, data sizes, sub-images, the wire record and
// its checks, shared memory for large images, and resampling.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/animation/interpolator.h"
#include "render/images/image.h"
#include "render/images/image_layout.h"
#include "render/images/pixel_format.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::RecordingContext;

// A one-level image over malloc'd pixels that counts its release.
struct Pixels {
  // Images point straight into this storage, so it must not be resized or refilled by image_over
  // while one of them is alive.
  std::vector<uint8_t> bytes;
  int released = 0;
  // info is the Pixels given as the last argument of new_image. Counting, rather than setting a
  // flag, also catches a second release.
  static void release(void *, void *info) { ++static_cast<Pixels *>(info)->released; }
};

// The image borrows p's bytes and calls back into p when it lets them go, so p must outlive every
// image made from it, sub-images included.
Ref<Image> image_over(Pixels &p, uint32_t format, uint32_t w, uint32_t h) {
  // Rows are padded: 10 BGRA pixels take 40 bytes and get 64, and 20 take 80 and get 128. The
  // offsets expected in the tests below rest on this.
  const size_t rb = format_rowbytes(format, w);
  p.bytes.assign(rb * h, 0);
  return Image::new_image(format, w, h, 1, nullptr, p.bytes.data(), &rb, Pixels::release, &p);
}

TEST(RenderImage, MipmapLevelLayouts) {
  size_t rowbytes[32];
  size_t total = 0;
  // Sides halve and round down: 100 × 50, 50 × 25, 25 × 12, 12 × 6. A further 6 × 3 level is not
  // made.
  EXPECT_EQ(compute_image_levels(100, 50, kFormatBGRA8888, true, rowbytes, &total), 4u);
  // 100 pixels of 4 bytes are 400, rounded up to a multiple of 64. Level 3 has 12 pixels, 48
  // bytes, which become 64.
  EXPECT_EQ(rowbytes[0], 448u);
  EXPECT_EQ(rowbytes[3], 64u);
  // Each level adds its height times its padded row length, with the last row counted in full.
  EXPECT_EQ(total, 50 * 448u + 25 * 256u + 12 * 128u + 6 * 64u);
  EXPECT_EQ(compute_image_levels(8, 8, kFormatBGRA8888, true, rowbytes, &total), 1u);
  EXPECT_EQ(total, 8 * 64u);
  EXPECT_EQ(compute_image_levels(100, 50, kFormatBGRA8888, false, rowbytes, &total), 1u);
  // This format gets a single level even when mipmaps are asked for.
  EXPECT_EQ(compute_image_levels(100, 50, kFormatCbYCrY8, true, rowbytes, &total), 1u);
  // One side of 9 or more keeps halving.
  EXPECT_EQ(compute_image_levels(2, 40, kFormatA8, true, rowbytes, &total), 3u);
}

TEST(RenderImage, LevelsAndDataSize) {
  Pixels p;
  Ref<Image> image = image_over(p, kFormatARGB8888, 10, 2);
  ASSERT_TRUE(image);
  // The last row counts without its padding: 64 + 10 × 4 = 104.
  EXPECT_EQ(image->data_size(), 104u);
  EXPECT_EQ(image->format(), uint32_t(kFormatARGB8888));
  EXPECT_FALSE(image->flags() & Texture::kFlagOpaque);
  EXPECT_EQ(image->content_seed(), 1u);
  EXPECT_EQ(image->pixel_aspect(), 1.0f);

  size_t rowbytes[32];
  size_t total = 0;
  const uint32_t n = compute_image_levels(100, 50, kFormatBRGX8888, true, rowbytes, &total);
  std::vector<uint8_t> bytes(total);
  // With no release function the image merely borrows the vector, which has to stay alive as long
  // as the image does.
  Ref<Image> mip = Image::new_image(kFormatBRGX8888, 100, 50, n, nullptr, bytes.data(), rowbytes, nullptr, nullptr);
  ASSERT_TRUE(mip);
  EXPECT_TRUE(mip->implicitly_opaque());
  EXPECT_TRUE(mip->flags() & Texture::kFlagOpaque);
  EXPECT_EQ(mip->width(3), 12u);
  EXPECT_EQ(mip->height(3), 6u);
  // Levels lie back to back, so level 1 starts after the 50 rows of 448 bytes of level 0.
  EXPECT_EQ(mip->data(1), bytes.data() + 50 * 448);
  // There are four levels, 0 to 3; asking for one past the end gives nullptr.
  EXPECT_EQ(mip->data(4), nullptr);
  // The total counts the last row of the last level as 64 bytes, while the data size takes just
  // its 12 pixels of 4 bytes.
  EXPECT_EQ(mip->data_size(), total - 64 + 12 * 4);
}

TEST(RenderImage, UnusableDescriptionsMakeNoImage) {
  std::vector<uint8_t> bytes(4096);
  const size_t rb = 64;
  const size_t short_rows = 16;
  EXPECT_FALSE(Image::new_image(kFormatBGRA8888, 0, 2, 1, nullptr, bytes.data(), &rb, nullptr, nullptr));
  EXPECT_FALSE(Image::new_image(kFormatBGRA8888, 2, 2, 1, nullptr, bytes.data(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(Image::new_image(14, 2, 2, 1, nullptr, bytes.data(), &rb, nullptr, nullptr));
  // 10 pixels of 4 bytes need 40 bytes a row, more than the 16 given.
  EXPECT_FALSE(Image::new_image(kFormatBGRA8888, 10, 2, 1, nullptr, bytes.data(), &short_rows, nullptr, nullptr));
  // A size of 0 means failure. rb is a single value, so the level count has to be refused before
  // any row lengths beyond the first are read.
  EXPECT_EQ(image_layout_size(kFormatBGRA8888, 10, 2, 33, &rb), 0u);
}

TEST(RenderImage, ReleaseRunsOnceAfterTheLastDataUse) {
  Pixels p;
  Ref<Image> image = image_over(p, kFormatBGRA8888, 20, 10);
  Ref<Image> sub = image->copy_subimage(0, 2, 3, 100, 100, true);
  ASSERT_TRUE(sub);
  image = nullptr;
  EXPECT_EQ(p.released, 0);  // the sub-image still uses the pixels
  sub = nullptr;
  // Exactly 1: the sub-image keeps the parent's pixels alive but must not add a release of its
  // own.
  EXPECT_EQ(p.released, 1);
}

TEST(RenderImage, ImagesMixIntoACrossFade) {
  // A contents animation between two images shows both, by the fraction.
  Pixels p, q;
  Ref<Image> a = image_over(p, kFormatBGRA8888, 4, 4), b = image_over(q, kFormatBGRA8888, 8, 2);
  // The result holds both images and the fraction; it does not blend pixels, so the differing
  // sizes, 4 × 4 and 8 × 2, are no obstacle.
  Ref<Object> half = mix_objects(a.get(), b.get(), 0.25f);
  ASSERT_TRUE(half);
  ASSERT_EQ(half->type(), kTypeInterpolator);
  auto *in = static_cast<Interpolator *>(half.get());
  EXPECT_EQ(in->from(), a.get());
  EXPECT_EQ(in->to(), b.get());
  EXPECT_FLOAT_EQ(in->factor(), 0.25f);
  // At fraction 1 the target itself comes back, with no interpolator around it.
  EXPECT_EQ(mix_objects(a.get(), b.get(), 1).get(), b.get());
  // A fade already under way is taken at the image it moves towards.
  Ref<Object> again = mix_objects(half.get(), a.get(), 0.5f);
  ASSERT_TRUE(again);
  EXPECT_EQ(static_cast<Interpolator *>(again.get())->from(), b.get());
}

TEST(RenderImage, SubimagesAreClipped) {
  Pixels p;
  Ref<Image> image = image_over(p, kFormatBGRA8888, 20, 10);
  Ref<Image> top = image->copy_subimage(0, 2, 3, 100, 100, true);
  ASSERT_TRUE(top);
  // The requested 100 × 100 is cut to what is left from the origin: 20 − 2 = 18 across and 10 − 3
  // = 7 down.
  EXPECT_EQ(top->width(), 18u);
  EXPECT_EQ(top->height(), 7u);
  // The sub-image points into the parent's pixels, 3 rows of 128 bytes and 2 pixels of 4 bytes in,
  // and copies nothing.
  EXPECT_EQ(top->data(0), p.bytes.data() + 3 * 128 + 2 * 4);
  Ref<Image> bottom = image->copy_subimage(0, 0, 0, 4, 4, false);
  ASSERT_TRUE(bottom);
  // A false last argument measures y from the bottom, so 4 rows at y = 0 begin at row 10 − 0 − 4 =
  // 6.
  EXPECT_EQ(bottom->data(0), p.bytes.data() + 6 * 128);
  // Column 20 is one past the last, so nothing is left after clipping, and an empty result is no
  // image. The cases below do the same for the row, a level that does not exist and a zero width.
  EXPECT_FALSE(image->copy_subimage(0, 20, 0, 4, 4, true));
  EXPECT_FALSE(image->copy_subimage(0, 0, 10, 4, 4, true));
  EXPECT_FALSE(image->copy_subimage(1, 0, 0, 4, 4, true));
  EXPECT_FALSE(image->copy_subimage(0, 0, 0, 0, 4, true));
}

TEST(RenderImage, Show) {
  Pixels p;
  Ref<Image> image = image_over(p, kFormatA8, 7, 3);
  EXPECT_EQ(render_test::captured_log([&] { show_object(image.get(), 0, 0); }), "(image [7 3] [1] A8)");
}

class ImageStream : public testing::Test {
 protected:
  Ref<RecordingContext> context = RecordingContext::make();
  // Built from context, so it must stay declared after it: members are initialised in the order of
  // declaration.
  Encoder encoder{nullptr, 0, nullptr, context->id()};
  // Takes the encoder's bytes and length as they are at the call, so call it once everything has
  // been encoded.
  Decoder decoder() { return Decoder(nullptr, context->server_port(), encoder.bytes(), encoder.length(), nullptr, 0); }
};

TEST_F(ImageStream, InlineRoundTrip) {
  Pixels p;
  Ref<Image> image = image_over(p, kFormatBGRA8888, 10, 2);
  // The image reads p.bytes in place, so filling them after it was made still changes what is
  // encoded. Different values in each byte show up any shift.
  for (size_t i = 0; i < p.bytes.size(); ++i) p.bytes[i] = uint8_t(i);
  const uint8_t insets[4] = {1, 2, 3, 4};
  image->set_clean_insets(insets);
  image->set_pixel_aspect(2.5f);
  encoder.encode_object(image.get());
  Decoder d = decoder();
  Ref<Object> back = d.decode_object(kTypeImage);
  ASSERT_TRUE(back);
  EXPECT_FALSE(d.error());
  // The decoder must consume the whole record; bytes left over would be taken for the start of the
  // next object.
  EXPECT_TRUE(d.at_end());
  auto *b = static_cast<Image *>(back.get());
  EXPECT_EQ(b->width(), 10u);
  EXPECT_EQ(b->format(), uint32_t(kFormatBGRA8888));
  EXPECT_EQ(b->pixel_aspect(), 2.5f);
  EXPECT_EQ(b->clean_insets()[3], 4);
  // Compares 104 of the 128 bytes, since the padding after the last row is not part of the image's
  // data.
  EXPECT_EQ(std::memcmp(b->data(0), p.bytes.data(), 104), 0);
}

// Writes an image record by hand: the levels and row bytes given, then
// inline pixels of the given size.
void write_record(Encoder &e, uint32_t format, uint32_t w, uint32_t h, uint32_t levels,
                  const std::vector<uint64_t> &rowbytes, size_t bytes) {
  // The order and width of these fields have to match what the decoder reads, or a case would fail
  // for a reason other than the one it names.
  e.encode_int8(kTypeImage);
  // The format sits above the low 6 bits, which are left 0 here.
  e.encode_int16(uint16_t(format << 6));
  e.encode_int32(w);
  e.encode_int32(h);
  e.encode_color_space(nullptr);
  e.encode_int32(levels);
  for (uint64_t rb : rowbytes) e.encode_int64(rb);
  // 0 says that the pixels follow inline. The shared record in the test further down writes 1 and
  // then a block id.
  e.encode_int8(0);
  std::vector<uint8_t> pixels(bytes);
  e.encode_data(pixels.data(), pixels.size());
  e.encode_int32(0x3F800000);
  for (int i = 0; i < 4; ++i) e.encode_int8(0);
}

TEST_F(ImageStream, PeerRecordsAreChecked) {
  struct Case {
    const char *what;
    uint32_t format, w, h, levels;
    std::vector<uint64_t> rowbytes;
    size_t bytes;
    bool ok;
  };
  // One row length for each of the 33 levels, so that the record is complete and just the level
  // count is at fault.
  const std::vector<uint64_t> many(33, 64);
  // Each later case departs from the valid one in a single respect, and some by the least step:
  // rows need 40 bytes and get 39, the data needs 104 and gets 103. In the huge case two rows come
  // to nearly 2^64 bytes, which must not pass as a small size.
  const Case cases[] = {
      {"valid", kFormatBGRA8888, 10, 2, 1, {64}, 104, true},
      {"33 levels", kFormatBGRA8888, 10, 2, 33, many, 104, false},
      {"no levels", kFormatBGRA8888, 10, 2, 0, {}, 104, false},
      {"short rows", kFormatBGRA8888, 10, 2, 1, {39}, 104, false},
      {"too few bytes", kFormatBGRA8888, 10, 2, 1, {64}, 103, false},
      {"huge rows", kFormatBGRA8888, 10, 2, 1, {~uint64_t(0) / 2}, 104, false},
      {"unknown format", 14, 10, 2, 1, {64}, 104, false},
      {"zero width", kFormatBGRA8888, 0, 2, 1, {64}, 104, false},
  };
  for (const Case &c : cases) {
    Encoder e{nullptr, 0, nullptr, context->id()};
    write_record(e, c.format, c.w, c.h, c.levels, c.rowbytes, c.bytes);
    Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
    Ref<Object> back = d.decode_object(kTypeImage);
    EXPECT_EQ(bool(back), c.ok) << c.what;
    // A refused record must also set the decoder's error, not just return null.
    EXPECT_EQ(d.error(), !c.ok) << c.what;
  }
}

// A record that names a shared-memory block by id: only a bitmap block the
// context knows, holding the pixels, makes an image; the use the writer
// added for the message is given back.
TEST_F(ImageStream, SharedRecordsNameKnownBlocks) {
  Ref<Shmem> block = Shmem::new_bitmap(kFormatBGRA8888, 10, 2, 1);
  ASSERT_TRUE(block);
  block->bitmap()->use_count.store(1);  // the writer's use
  const uint64_t id = 77;
  // The context gets a reference of its own under id 77; block stays usable here for checking the
  // counts.
  context->set_object(id, Ref<Object>(block.get()), 0);
  // Builds a record as write_record does, but names a block where the pixels would be, and returns
  // both the object and the error state.
  auto record = [&](uint64_t named, uint32_t height) {
    Encoder e{nullptr, 0, nullptr, context->id()};
    e.encode_int8(kTypeImage);
    e.encode_int16(uint16_t(kFormatBGRA8888 << 6));
    e.encode_int32(10);
    e.encode_int32(height);
    e.encode_color_space(nullptr);
    e.encode_int32(1);
    e.encode_int64(64);
    e.encode_int8(1);
    e.encode_int64(named);
    e.encode_int32(0x3F800000);
    for (int i = 0; i < 4; ++i) e.encode_int8(0);
    Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
    Ref<Object> back = d.decode_object(kTypeImage);
    return std::make_pair(back, d.error());
  };
  auto [image, failed] = record(id, 2);
  ASSERT_TRUE(image);
  EXPECT_FALSE(failed);
  // The image uses the block's memory directly; no pixels are copied.
  EXPECT_EQ(static_cast<Image *>(image.get())->data(0), block->bitmap()->lod_data(0));
  // The count began at 1 for the writer. The image, still held here, adds one and the message's
  // use is dropped, which leaves 1.
  EXPECT_EQ(block->bitmap()->use_count.load(), 1u);  // the image's own use
  EXPECT_TRUE(record(78, 2).second);                 // an unknown id
  // The block's bitmap has 2 rows, and the record claims 3.
  EXPECT_TRUE(record(id, 3).second);                 // not the block's bitmap
}

TEST(RenderImageShmem, LargeImagesGetSharedMemory) {
  struct Seen {
    int count = 0;
    static void f(Shmem *, void *info) { ++static_cast<Seen *>(info)->count; }
  };
  std::vector<uint8_t> bytes(64 * 64);
  size_t rb = 64;
  // Width 63, height 64: 63 × 64 + 63 = 4095 bytes.
  Ref<Image> small = Image::new_image(kFormatA8, 63, 64, 1, nullptr, bytes.data(), &rb, nullptr, nullptr);
  ASSERT_EQ(small->data_size(), 4095u);
  Seen seen;
  small->foreach_shmem(Seen::f, &seen);
  EXPECT_EQ(seen.count, 0);
  EXPECT_FALSE(small->shmem());
  Ref<Image> large = Image::new_image(kFormatA8, 64, 64, 1, nullptr, bytes.data(), &rb, nullptr, nullptr);
  // One more pixel than the small image: 63 × 64 + 64 = 4096 bytes, the first size that gets
  // shared memory.
  ASSERT_EQ(large->data_size(), 4096u);
  large->foreach_shmem(Seen::f, &seen);
  EXPECT_EQ(seen.count, 1);
  ASSERT_TRUE(large->shmem());
  // The block covers the caller's pixels where they lie, so they are not copied into new memory.
  EXPECT_EQ(large->shmem()->data(), bytes.data());
  // Without a block there is nothing to make volatile, so the request fails; asking for the state
  // it is already in succeeds.
  EXPECT_FALSE(small->set_data_volatile(true));
  EXPECT_TRUE(small->set_data_volatile(false));
}

TEST(RenderImageShmem, ImagesOverABitmapBlockCountTheirUses) {
  Ref<Shmem> block = Shmem::new_bitmap(kFormatBGRA8888, 20, 10, 2);
  ASSERT_TRUE(block);
  ShmemBitmap *bitmap = block->bitmap();
  // Row lengths come from the bitmap itself, so the image describes the levels just as the block
  // lays them out.
  size_t rb[2] = {bitmap->lod_rowbytes(0), bitmap->lod_rowbytes(1)};
  Ref<Image> image = Image::new_image(kFormatBGRA8888, 20, 10, 2, nullptr, block.get(), rb);
  ASSERT_TRUE(image);
  EXPECT_EQ(bitmap->use_count.load(), 1u);
  EXPECT_EQ(image->data(1), bitmap->lod_data(1));
  // The block has two levels and rb two entries, so a third level must be refused before its row
  // length is read.
  EXPECT_FALSE(Image::new_image(kFormatBGRA8888, 20, 10, 3, nullptr, block.get(), rb));
  image = nullptr;
  // Back to 0 also shows that the refused image above left no use behind.
  EXPECT_EQ(bitmap->use_count.load(), 0u);
}

TEST(RenderImageShmem, PlainBlocksMustHoldThePixels) {
  std::vector<uint8_t> bytes(200);
  Ref<Shmem> block = Shmem::new_shmem(bytes.data(), bytes.size(), 0, nullptr, nullptr);
  size_t rb = 64;
  // Two rows need 64 + 40 = 104 of the 200 bytes.
  EXPECT_TRUE(Image::new_image(kFormatBGRA8888, 10, 2, 1, nullptr, block.get(), &rb));
  // Four rows need 3 × 64 + 40 = 232 bytes, past the end of the block.
  EXPECT_FALSE(Image::new_image(kFormatBGRA8888, 10, 4, 1, nullptr, block.get(), &rb));
}

TEST(RenderImageResample, HalvingAveragesAndClampsToAlpha) {
  // A 2 × 2 source of BGRA pixels halved into one pixel.
  alignas(16) uint8_t source[2 * 64] = {};
  const uint8_t px[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  std::memcpy(source, px[0], 4);
  std::memcpy(source + 4, px[1], 4);
  // Rows are 64 bytes apart, so the second row's two pixels go to offsets 64 and 68.
  std::memcpy(source + 64, px[2], 4);
  std::memcpy(source + 68, px[3], 4);
  alignas(16) uint8_t destination[64] = {};
  LVDownsampleImage(kFormatBGRA8888, source, 64, 2, 2, destination, 64, 0, 0, 0, 1, 1);
  // Two of the four pixels have 255 in this byte and two have 0, which averages to 127.5; the
  // tolerance leaves the rounding open.
  EXPECT_NEAR(destination[0], 128, 2);
  EXPECT_NEAR(destination[2], 128, 2);
  EXPECT_EQ(destination[3], 255);

  // Colour above alpha is clamped unless flag 1 is given.
  uint8_t bad[64] = {200, 200, 200, 100};
  uint8_t out[64] = {};
  LVDownsampleImage(kFormatBGRA8888, bad, 64, 1, 1, out, 64, 0, 0, 0, 1, 1);
  // The colour 200 is above the alpha of 100 and is brought down to it.
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[3], 100);
  LVDownsampleImage(kFormatBGRA8888, bad, 64, 1, 1, out, 64, 1, 0, 0, 1, 1);
  EXPECT_EQ(out[0], 200);
  // The same bytes read with alpha first are alpha 200 and colours 200, 200 and 100. None is above
  // alpha, so nothing is clamped.
  LVDownsampleImage(kFormatARGB8888, bad, 64, 1, 1, out, 64, 0, 0, 0, 1, 1);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 200);  // alpha is the first byte here
}

TEST(RenderImageResample, MipmapLevelsOfAFlatImageStayFlat) {
  size_t rowbytes[32];
  size_t total = 0;
  const uint32_t n = compute_image_levels(40, 20, kFormatA8, true, rowbytes, &total);
  // The levels are 40 × 20, 20 × 10 and 10 × 5.
  ASSERT_EQ(n, 3u);
  std::vector<uint8_t> bytes(total, 0);
  // Only level 0 is filled. The others start at 0, so a 77 found in them must have been written by
  // create_image_levels.
  std::memset(bytes.data(), 77, 20 * rowbytes[0]);
  create_image_levels(40, 20, n, kFormatA8, bytes.data(), rowbytes);
  // Skips the 20 rows of level 0 and the 10 rows of level 1.
  const uint8_t *last = bytes.data() + 20 * rowbytes[0] + 10 * rowbytes[1];
  EXPECT_EQ(last[0], 77);
  EXPECT_EQ(last[9], 77);
  // The last pixel of the last row, row 4 and column 9: the edges must not mix in anything from
  // outside the image.
  EXPECT_EQ(last[4 * rowbytes[2] + 9], 77);
}

TEST(RenderImageResample, OtherFormatsAreSampledToo) {
  // RGBAf 2 × 2 halved: the average of the four pixels.
  alignas(16) float source[2][16] = {};
  const float values[4] = {0, 1, 2, 3};
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 4; ++c) source[r][4 * x + c] = values[2 * r + x];
  alignas(16) float out[16] = {};
  LVDownsampleImage(kFormatRGBAf, source, 64, 2, 2, out, 64, 0, 0, 0, 1, 1);
  // (0 + 1 + 2 + 3) / 4 = 1.5, the same in every channel because each pixel repeats its value four
  // times.
  EXPECT_FLOAT_EQ(out[0], 1.5f);
  EXPECT_FLOAT_EQ(out[3], 1.5f);
  // Little-endian 5-bit: a flat colour stays flat; flag 4 draws nothing.
  uint16_t packed[32] = {};
  // The three 5-bit fields hold different values, so channels that were swapped or ran into each
  // other would change the result.
  for (int i = 0; i < 4; ++i) packed[i] = uint16_t(10 << 10 | 20 << 5 | 30);
  uint16_t packed_source[64] = {};
  std::memcpy(packed_source, packed, 8);
  // Index 32 of 16-bit pixels is 64 bytes in, the start of the second row.
  std::memcpy(packed_source + 32, packed, 8);
  uint16_t half[32] = {};
  LVDownsampleImage(kFormatBGRX5551, packed_source, 64, 4, 2, half, 64, 0, 0, 0, 2, 1);
  EXPECT_EQ(half[1], packed[0]);
  uint16_t untouched[32] = {};
  LVDownsampleImage(kFormatBGRX5551, packed_source, 64, 4, 2, untouched, 64, 4, 0, 0, 2, 1);
  // The source colour is not 0, so any drawing would have changed this pixel.
  EXPECT_EQ(untouched[0], 0);
}

}  // namespace
