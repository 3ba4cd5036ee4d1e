// The software context: construction and options, limits, destinations,
// textures and their loading from tiled bitmaps, unit state, the shared
// caches.

#include "image/cpu/sw_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/params.h"
#include "image/engine/system_queries.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "tests/image/engine/engine_test_util.h"

namespace {

// A software context released at the end of the scope.
struct Context {
  fe_context_struct *c;
  explicit Context(fe_params_struct *options = nullptr) : c(fe_context_sw_new(options)) {}
  ~Context() { fe_release(c); }
  // A copy would hold the same pointer, and both destructors would release it, so the context can
  // only be passed by reference.
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  // The cast is unchecked and holds because the constructor makes nothing but software contexts.
  fe_context_sw_struct *sw() const { return static_cast<fe_context_sw_struct *>(c); }
  const fe_context_class_struct *ops() const { return fe_context_class(c); }
};

using engine_test::Options;
using engine_test::number;

// The default cache size: an eighth of physical memory, at most 512 MiB. A machine with 2 GiB
// gives 256 MiB, one with 8 GiB gives the cap. The product is taken in float, so that rounding is
// part of the expected value.
uint64_t eighth_of_memory() {
  auto eighth = static_cast<uint64_t>(static_cast<float>(fe_system_physical_memory()) * 0.125f);
  return std::min<uint64_t>(eighth, 0x20000000);
}

// Fills a tile with the pixel value y * 256 + x of each texel's place in the
// whole bitmap (4-byte formats).
void fill_places(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *) {
  for (uint64_t j = 0; j < tile->height; j++)
    for (uint64_t i = 0; i < tile->width; i++) {
      // Addition binds tighter than the shift and the shift tighter than the bar, so the texel at
      // (9, 1) becomes 0xFF000109. Places stay distinct while x is below 256; the top byte keeps
      // each value different from zeroed memory.
      uint32_t v = static_cast<uint32_t>(0xFF000000u | (y + j) << 8 | (x + i));
      std::memcpy(static_cast<uint8_t *>(tile->data) + static_cast<int64_t>(j) * tile->rowbytes + i * 4, &v, 4);
    }
}

// Reads the raw 32 bits of a 4-byte format without a range check, so x and y must lie inside the
// bitmap and its data must exist. Rows are found by rowbytes, not width, because a borrowed part
// of a tile keeps the tile's longer rows.
uint32_t texel(const fe_bitmap_struct *b, uint64_t x, uint64_t y) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t *>(b->data) + static_cast<int64_t>(y) * b->rowbytes + x * 4, 4);
  return v;
}

}  // namespace

TEST(SoftwareContext, DefaultsFormatsAndFlags) {
  Context context;
  ASSERT_NE(context.c, nullptr);
  // One bit for each format code: 11, 12, 14, 19 to 25, 27 to 29, 32 and 34. These are the codes
  // fe_sw_texture_format_p accepts in the next test, so the two change together.
  EXPECT_EQ(context.c->texture_formats, 0x53BF85800ull);
  EXPECT_EQ(context.sw()->texture_cache_size, eighth_of_memory());
  // Wrap modes 0 to 3 are sampled natively, no others.
  EXPECT_EQ((context.c->flags >> FE_CONTEXT_WRAP_MODE_SHIFT) & 0xFF, 0x0Fu);
  // At the default version 7 the largest texture is 8 bytes per texel of
  // min(memory / 16, 16 Mi) texels.
  ASSERT_EQ(context.c->version, 7u);
  double size[2];
  uint64_t bytes = 0;
  context.ops()->texture_limits(context.c, size, &bytes);
  auto sixteenth = static_cast<uint64_t>(static_cast<float>(fe_system_physical_memory()) * 0.0625f);
  // From 256 MiB of memory upwards the 16 Mi cap decides, and the limit is 128 MiB.
  EXPECT_EQ(bytes, 8 * std::min<uint64_t>(sixteenth, 0x1000000));
  EXPECT_EQ(size[0], 32768);
  EXPECT_EQ(size[1], 32768);
  // The local variables lie inside the object, 16-byte aligned.
  auto locals = reinterpret_cast<uintptr_t>(context.sw()->local_variables);
  EXPECT_EQ(locals % 16, 0u);
  // The aligned pointer may start some bytes after the raw storage, never before it.
  EXPECT_GE(locals, reinterpret_cast<uintptr_t>(context.sw()->local_storage));
}

TEST(SoftwareContext, BufferAndTextureFormatSets) {
  Context context;
  const uint32_t buffers[] = {11, 12, 14, 19, 22, 23, 24, 25, 27, 28, 29, 32, 34};
  uint64_t mask = 0;
  // The 64-bit one is needed for codes 32 and 34, which a 32-bit shift cannot reach.
  for (uint32_t f : buffers) mask |= 1ull << f;
  // All 64 codes are tried, so that a format accepted by mistake fails as well as one that is
  // missing.
  for (uint32_t f = 0; f < 64; f++) {
    EXPECT_EQ(context.ops()->buffer_format_p(context.c, f), ((mask >> f) & 1) != 0) << f;
    // Codes 20 and 21 can be sampled but not drawn into.
    EXPECT_EQ(fe_sw_texture_format_p(f), (((mask | 1ull << 20 | 1ull << 21) >> f) & 1) != 0) << f;
  }
}

TEST(SoftwareContext, ConstructionOptions) {
  {
    // The size wins over the fraction when both are given.
    Options options;
    options.add("max_cache_size", number(12345678))
        .add("max_cache_fraction", number(0.5))
        .add("max_texture_size", number(4096));
    Context context(&options.list);
    EXPECT_EQ(context.sw()->texture_cache_size, 12345678u);
    EXPECT_EQ(context.sw()->max_texture_bytes, 4096.0f);
  }
  {
    Options options;
    options.add("max_cache_fraction", number(0.25)).add("version", number(5));
    Context context(&options.list);
    // A fraction given by the caller is not held to the 512 MiB cap of the default: with 8 GiB of
    // memory a quarter is 2 GiB. The product is also taken in double here, not in float.
    EXPECT_EQ(context.sw()->texture_cache_size,
              static_cast<uint64_t>(static_cast<double>(fe_system_physical_memory()) * 0.25));
    // Version 5: 16 Mi texels of 8 bytes.
    EXPECT_EQ(context.sw()->max_texture_bytes, 8.0f * 0x1000000);
  }
}

TEST(SoftwareContext, SetAndGetOptions) {
  Context context;
  Ref<MRString> fraction = MRString::stringWithUTF8String("max_cache_fraction");
  Ref<MRString> size = MRString::stringWithUTF8String("max_cache_size");
  Ref<MRString> other = MRString::stringWithUTF8String("no_such_key");
  Ref<MRNumber> quarter = MRNumber::numberWithDouble(0.25);
  EXPECT_TRUE(context.ops()->set(context.c, fraction.get(), quarter.get()));
  // The caller owns what get returns; adopting it lets the Ref give that reference up at the end
  // of the scope.
  Ref<MRObject> got = Ref<MRObject>::adopt(context.ops()->get(context.c, fraction.get()));
  // The cast gives null both for a missing value and for one of another kind, so the one check
  // below covers both.
  auto *number = dynamic_cast<MRNumber *>(got.get());
  ASSERT_NE(number, nullptr);
  EXPECT_NEAR(number->doubleValue(), 0.25, 1e-6);
  // A fraction that is not positive is handled and changes nothing.
  const uint64_t before = context.sw()->texture_cache_size;
  for (double v : {0.0, -1.0}) {
    Ref<MRNumber> value = MRNumber::numberWithDouble(v);
    EXPECT_TRUE(context.ops()->set(context.c, fraction.get(), value.get()));
    EXPECT_EQ(context.sw()->texture_cache_size, before);
  }
  Ref<MRNumber> bytes = MRNumber::numberWithInt(1 << 20);
  EXPECT_TRUE(context.ops()->set(context.c, size.get(), bytes.get()));
  Ref<MRObject> read = Ref<MRObject>::adopt(context.ops()->get(context.c, size.get()));
  ASSERT_NE(dynamic_cast<MRNumber *>(read.get()), nullptr);
  EXPECT_EQ(dynamic_cast<MRNumber *>(read.get())->intValue(), 1 << 20);
  // A size of the wrong kind falls back to the default size.
  EXPECT_TRUE(context.ops()->set(context.c, size.get(), other.get()));
  // A bad fraction keeps the current size, but a bad size drops the 1 MiB just set and goes back
  // to the default. The string is only a value of the wrong kind here; below it serves as an
  // unknown key.
  EXPECT_EQ(context.sw()->texture_cache_size, eighth_of_memory());
  // An unknown key is reported as not handled, and reading it gives null, so there is nothing to
  // release.
  EXPECT_FALSE(context.ops()->set(context.c, other.get(), bytes.get()));
  EXPECT_EQ(context.ops()->get(context.c, other.get()), nullptr);
}

TEST(SoftwareContext, ProgramLimitsFollowTheVersion) {
  struct Case {
    int version;
    int32_t insns;
  };
  for (Case k : {Case{5, 192}, Case{6, 1024}, Case{7, 1024}}) {
    Options options;
    options.add("version", number(k.version));
    Context context(&options.list);
    const int32_t *vertex = context.ops()->program_limits(context.c, 0);
    // Both tables are held at once and compared afterwards, so the second call must not overwrite
    // what the first returned.
    const int32_t *fragment = context.ops()->program_limits(context.c, 1);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    const int32_t want_vertex[12] = {128, 128, 128, 64, k.insns, k.insns, 0, 0, 12, 0, 0, 0};
    // The fragment limits differ from the vertex ones at indices 6, 7 and 9 only. In both, indices
    // 4 and 5 follow the version.
    const int32_t want_fragment[12] = {128, 128, 128, 64, k.insns, k.insns, 128, 128, 12, 16, 0, 0};
    for (int i = 0; i < 12; i++) {
      EXPECT_EQ(vertex[i], want_vertex[i]) << k.version << " " << i;
      EXPECT_EQ(fragment[i], want_fragment[i]) << k.version << " " << i;
    }
    // Kinds other than 0 and 1 have no table, so callers must be ready for null.
    EXPECT_EQ(context.ops()->program_limits(context.c, 2), nullptr);
  }
}

TEST(SoftwareContext, ExplicitDestination) {
  Context context;
  // The spare word keeps the whole bitmap inside the vector even when its data starts two bytes
  // late: 2 + 512 bytes of 516.
  std::vector<uint32_t> memory(16 * 8 + 1);
  fe_bitmap_struct bitmap{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), 64, 0, 16, 8, 1, FE_FORMAT_RGBA_8));
  const DXRect rect = DXRectMake(0.5, 1.25, 10, 6);
  // Data off the pixel size, and a format no buffer has, are refused.
  fe_bitmap_struct unaligned = bitmap;
  unaligned.data = reinterpret_cast<uint8_t *>(memory.data()) + 2;
  EXPECT_FALSE(fe_context_sw_set_dest(context.c, &unaligned, &rect));
  fe_bitmap_struct alpha = bitmap;
  alpha.format = FE_FORMAT_ALPHA_8;
  EXPECT_FALSE(fe_context_sw_set_dest(context.c, &alpha, &rect));
  // A refused call leaves no half-set destination behind.
  EXPECT_EQ(context.sw()->explicit_destination, nullptr);

  {
    // The context keeps its own description: the caller's may go.
    fe_bitmap_struct temporary = bitmap;
    ASSERT_TRUE(fe_context_sw_set_dest(context.c, &temporary, &rect));
    // Overwriting the caller's struct makes a context that kept the pointer fail the checks below.
    std::memset(&temporary, 0xAB, sizeof temporary);
  }
  ASSERT_NE(context.sw()->explicit_destination, nullptr);
  // Only the description is copied; the pixels are still the caller's memory, which must live
  // until the destination is unset.
  EXPECT_EQ(context.sw()->explicit_destination->data, memory.data());
  EXPECT_EQ(context.sw()->explicit_destination->data_size, 0u);
  const double *b = context.sw()->explicit_bounds;
  // Bounds round inwards to whole pixels. In x, 0.5 to 10.5 becomes 1 to 10, a width of 9; in y,
  // 1.25 to 7.25 becomes 2 to 7, a height of 5. Texture requests round outwards instead.
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(b[2], 9);
  EXPECT_EQ(b[3], 5);
  // A pending clear is carried out when the destination is removed.
  memory.assign(memory.size(), 0x01010101);
  fe_bitmap_clear(context.sw()->explicit_destination);
  fe_context_sw_unset_dest(context.c);
  EXPECT_EQ(context.sw()->explicit_destination, nullptr);
  // The first and last pixels both lie outside the explicit bounds, so this also shows that the
  // clear covers the whole bitmap.
  EXPECT_EQ(memory[0], 0u);
  EXPECT_EQ(memory[16 * 8 - 1], 0u);
}

// Reading back without an active destination is refused, not a crash.
TEST(SoftwareContext, GetBitmapNeedsADestination) {
  Context context;
  // The class table holds get_bitmap under another function type. It has to be cast to its real
  // signature before the call, since a call through the wrong type is undefined.
  auto get = reinterpret_cast<int (*)(fe_context_struct *, fe_bitmap_struct *, const DXRect *)>(
      context.ops()->get_bitmap);
  ASSERT_NE(get, nullptr);
  std::vector<uint32_t> memory(4, 7);
  fe_bitmap_struct out{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&out, memory.data(), 8, 0, 2, 2, 1, FE_FORMAT_BGRA_8));
  EXPECT_EQ(get(context.c, &out, nullptr), 0);
  // The sevens are a marker: a refused read must leave the caller's pixels as they were.
  EXPECT_EQ(memory[0], 7u);
}

TEST(SoftwareContext, UnitStateAndNullTextures) {
  Context context;
  context.ops()->wrap_mode(context.c, 3, FE_WRAP_PERIODIC);
  EXPECT_EQ(context.sw()->unit_wrap_modes[3], FE_WRAP_PERIODIC);
  uint32_t before[FE_FRAGMENT_TEXTURE_UNITS];
  std::memcpy(before, context.sw()->unit_wrap_modes, sizeof before);
  context.ops()->wrap_mode(context.c, 16, FE_WRAP_CLAMP);
  context.ops()->wrap_mode(context.c, -1, FE_WRAP_CLAMP);
  // Comparing the whole array also catches a bad unit number that is folded onto a valid one, such
  // as 16 landing on unit 0.
  EXPECT_EQ(std::memcmp(before, context.sw()->unit_wrap_modes, sizeof before), 0);

  fe_texture_object_struct *a = context.ops()->null_texture(context.c, FE_TARGET_2D);
  fe_texture_object_struct *b = context.ops()->null_texture(context.c, FE_TARGET_2D);
  fe_texture_object_struct *rect = context.ops()->null_texture(context.c, FE_TARGET_RECT);
  // There is one null texture for each target, handed out again on later calls. Each call still
  // gives the caller a reference, which is why a and b are both released at the end.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, rect);
  // Wrap and filter here both differ from what the null texture has, so a change to either would
  // show below.
  context.ops()->set_texture_modes(context.c, a, FE_TARGET_2D, FE_FORMAT_BGRA_8, FE_WRAP_BLACK, FE_FILTER_LINEAR);
  EXPECT_EQ(a->wrap, FE_WRAP_CLAMP);
  EXPECT_EQ(a->filter, FE_FILTER_NEAREST);
  // The format in the flags and the format of the sampled bitmap are separate facts, and here they
  // differ: ARGB_8 against BGRA_8 below.
  EXPECT_EQ(a->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_ARGB_8);
  EXPECT_EQ(a->width, 0u);
  auto *record = &static_cast<fe_sw_texture_struct *>(a)->record;
  ASSERT_NE(record->bitmap, nullptr);
  EXPECT_EQ(record->bitmap->format, FE_FORMAT_BGRA_8);
  // Although the texture reports width 0, its record has a bitmap with at least one readable
  // texel, which is transparent black.
  EXPECT_EQ(texel(record->bitmap, 0, 0), 0u);
  // Other textures take the modes.
  fe_sw_texture_struct *other = fe_sw_new_texture(context.c);
  // The new texture starts with black wrap and linear filter, so the clamp and nearest set next
  // are both real changes.
  EXPECT_EQ(other->wrap, FE_WRAP_BLACK);
  EXPECT_EQ(other->filter, FE_FILTER_LINEAR);
  context.ops()->set_texture_modes(context.c, other, FE_TARGET_2D, FE_FORMAT_BGRA_8, FE_WRAP_CLAMP, FE_FILTER_NEAREST);
  EXPECT_EQ(other->wrap, FE_WRAP_CLAMP);
  EXPECT_EQ(other->filter, FE_FILTER_NEAREST);
  context.ops()->bind_texture(context.c, other, 2);
  EXPECT_EQ(context.sw()->bound_textures[2], other);
  context.ops()->unbind_texture(context.c, 2, 0);
  EXPECT_EQ(context.sw()->bound_textures[2], nullptr);
  fe_release(other);
  fe_release(a);
  fe_release(b);
  fe_release(rect);
}

TEST(SoftwareContext, BlackValueByFormat) {
  EXPECT_EQ(fe_sw_black_value(FE_FORMAT_RGBA_14v0), 0.25f);
  float f = fe_sw_black_value(FE_FORMAT_RGBA_14);
  // The value is about 0.251, slightly above the 0.25 of RGBA_14v0. Comparing bits tells the two
  // apart and allows no rounding.
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x3E808323u);
  EXPECT_EQ(fe_sw_black_value(FE_FORMAT_BGRA_8), 0.0f);
  EXPECT_EQ(fe_sw_black_value(FE_FORMAT_RGBA_F), 0.0f);
}

// A request that is exactly one aligned tile of a sampleable format borrows
// it; one that spans tiles is a copy of the integer request.
TEST(SoftwareContext, TextureLoadingBorrowsOrCopies) {
  Context context;
  // Tiles of 8 by 8 put the seams at x = 8 and 16 and at y = 8; the last column and the last row
  // of tiles hold only 4 pixels of the bitmap.
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(20, 12, 8, 8, FE_FORMAT_BGRA_8, fill_places, nullptr, nullptr);
  ASSERT_NE(tiled, nullptr);
  const DXRect tile = DXRectMake(8, 0, 8, 8);
  auto *borrowed = static_cast<fe_sw_texture_struct *>(
      context.ops()->load_texture(context.c, tiled, &tile, FE_TARGET_RECT, FE_WRAP_CLAMP, FE_FILTER_NEAREST));
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(borrowed->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP, 0);
  EXPECT_NE(borrowed->record.bitmap, &borrowed->own_bitmap);
  // A borrowed texture does not free its pixels; its release function gives back a reference to
  // the tiled bitmap instead.
  EXPECT_EQ(borrowed->release, fe_tiled_bitmap_unref);
  EXPECT_EQ(borrowed->width, 8u);
  EXPECT_EQ(borrowed->height, 8u);
  EXPECT_EQ(borrowed->source, tiled);
  // Texel (0, 0) of the texture is pixel (8, 0) of the bitmap, the tile's corner.
  EXPECT_EQ(texel(borrowed->record.bitmap, 0, 0), 0xFF000008u);

  // Inside one tile: that part of the tile, borrowed in place at the
  // texture's own coordinates.
  const DXRect inside = DXRectMake(9, 1.5, 5, 4);  // integer request (9, 1) to (14, 6)
  auto *part = static_cast<fe_sw_texture_struct *>(
      context.ops()->load_texture(context.c, tiled, &inside, FE_TARGET_RECT, FE_WRAP_CLAMP, FE_FILTER_NEAREST));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP, 0);
  EXPECT_EQ(part->release, fe_tiled_bitmap_unref);
  EXPECT_EQ(part->width, 5u);
  EXPECT_EQ(part->height, 5u);
  ASSERT_EQ(part->record.bitmap->width, 5u);
  ASSERT_EQ(part->record.bitmap->height, 5u);
  // The row length stays that of the whole tile, since only the start moves: one row down and one
  // pixel right, from (8, 0) to (9, 1).
  EXPECT_EQ(part->record.bitmap->rowbytes, borrowed->record.bitmap->rowbytes);
  for (uint64_t y = 0; y < 5; y++)
    for (uint64_t x = 0; x < 5; x++)
      EXPECT_EQ(texel(part->record.bitmap, x, y), static_cast<uint32_t>(0xFF000000u | (1 + y) << 8 | (9 + x)))
          << x << "," << y;
  fe_release(part);

  // The request crosses both x = 8 and y = 8, so it touches four tiles, and no single tile could
  // be borrowed. The loop below reads across both seams of the joined copy.
  const DXRect across = DXRectMake(5.5, 6.25, 5, 4);  // integer request (5, 6) to (11, 11)
  auto *copied = static_cast<fe_sw_texture_struct *>(
      context.ops()->load_texture(context.c, tiled, &across, FE_TARGET_2D, FE_WRAP_BLACK, FE_FILTER_LINEAR));
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP);
  ASSERT_EQ(copied->record.bitmap, &copied->own_bitmap);
  EXPECT_EQ(copied->width, 6u);
  EXPECT_EQ(copied->height, 5u);
  EXPECT_EQ(copied->target, FE_TARGET_2D);
  EXPECT_EQ(copied->wrap, FE_WRAP_BLACK);
  EXPECT_EQ(copied->filter, FE_FILTER_LINEAR);
  EXPECT_EQ(copied->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_BGRA_8);
  for (uint64_t y = 0; y < 5; y++)
    for (uint64_t x = 0; x < 6; x++)
      EXPECT_EQ(texel(copied->record.bitmap, x, y), static_cast<uint32_t>(0xFF000000u | (6 + y) << 8 | (5 + x)))
          << x << "," << y;

  // Nothing of the bitmap inside the request: no texture.
  const DXRect outside = DXRectMake(40, 40, 4, 4);
  EXPECT_EQ(context.ops()->load_texture(context.c, tiled, &outside, FE_TARGET_RECT, 1, 1), nullptr);
  fe_release(borrowed);
  fe_release(copied);
  fe_release(tiled);
}

// Formats the back end does not sample are copied in a format it does.
TEST(SoftwareContext, UnsampledFormatsAreRaised) {
  Context context;
  std::vector<uint8_t> pixels(4 * 2, 0);
  pixels[0] = 255;
  fe_bitmap_struct bitmap{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, pixels.data(), 4, 0, 4, 2, 1, FE_FORMAT_ALPHA_8));
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, 4, 2);
  auto *texture = static_cast<fe_sw_texture_struct *>(
      context.ops()->load_texture(context.c, tiled, &whole, FE_TARGET_RECT, FE_WRAP_CLAMP, FE_FILTER_NEAREST));
  ASSERT_NE(texture, nullptr);
  // The request is the whole bitmap, which could be borrowed if its format were sampled; the
  // format alone forces the copy.
  ASSERT_EQ(texture->record.bitmap, &texture->own_bitmap);
  EXPECT_TRUE(fe_sw_texture_format_p(texture->own_bitmap.format));
  // The flags keep the source's format, while own_bitmap has the raised one. Code that reads
  // texels must go by the bitmap's format.
  EXPECT_EQ(texture->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_ALPHA_8);
  fe_release(texture);
  fe_release(tiled);
}

// The caller's user_info outlives the options it came in.
TEST(SoftwareContext, UserInfoIsRetained) {
  Ref<MRString> key = MRString::stringWithUTF8String("user_info");
  Ref<MRNumber> info = MRNumber::numberWithDouble(1234.5);
  // The count is taken before the options add their own reference, so it is the level to return to
  // at the end.
  const auto before = info->retainCount();
  {
    fe_params_struct options;
    fe_params_init(&options);
    fe_params_add(&options, key.get(), info.get());
    Context context(&options);
    // The options are freed while the context still lives, so the one extra reference counted
    // below can only be the context's.
    fe_params_free(&options);
    EXPECT_EQ(context.c->user_info, info.get());
    EXPECT_EQ(info->retainCount(), before + 1);
  }
  EXPECT_EQ(info->retainCount(), before);
}

// The active render buffer is drawn into in its orientation and read back
// by get_bitmap.
TEST(SoftwareContext, ActiveBufferAndReadBack) {
  Context context;
  const DXRect rect = DXRectMake(4, 6, 3, 2);
  fe_buffer_struct *buffer = fe_buffer_new(FE_FORMAT_BGRA_8, &rect);
  ASSERT_TRUE(fe_buffer_begin(context.c, buffer, 1, 1, false, FE_BUFFER_MODE_CLEAR));
  ASSERT_NE(context.sw()->active_destination, nullptr);
  // Drawing goes straight into the buffer's own bitmap, with no copy to write back at the end.
  EXPECT_EQ(context.sw()->active_destination, buffer->bitmap->bitmap);
  EXPECT_EQ(context.sw()->active_bounds[0], 4);
  EXPECT_EQ(context.sw()->active_bounds[1], 6);
  EXPECT_EQ(context.sw()->active_bounds[2], 3);
  EXPECT_EQ(context.sw()->active_bounds[3], 2);
  EXPECT_EQ(context.sw()->destination_format, FE_FORMAT_BGRA_8);
  fe_bitmap_struct *pixels = context.sw()->active_destination;
  // This must come before the writes below, which use the data pointer directly and need it to be
  // allocated.
  ASSERT_TRUE(fe_bitmap_ensure_data(pixels));
  for (uint64_t y = 0; y < 2; y++)
    for (uint64_t x = 0; x < 3; x++) {
      // The values are 1, 2, 3 and 17, 18, 19. Adding one keeps the first pixel from equalling the
      // zeros the output starts with.
      uint32_t v = static_cast<uint32_t>(y * 16 + x + 1);
      std::memcpy(static_cast<uint8_t *>(pixels->data) + static_cast<int64_t>(y) * pixels->rowbytes + x * 4, &v, 4);
    }
  auto get = reinterpret_cast<int (*)(fe_context_struct *, fe_bitmap_struct *, const DXRect *)>(
      context.ops()->get_bitmap);
  std::vector<uint32_t> memory(6, 0);
  fe_bitmap_struct out{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&out, memory.data(), 12, 0, 3, 2, 1, FE_FORMAT_BGRA_8));
  EXPECT_EQ(get(context.c, &out, nullptr), 1);
  // Rows come back in the order they were written, and tightly packed as the output's 12-byte rows
  // ask, whatever the row length of the buffer.
  EXPECT_EQ(memory, (std::vector<uint32_t>{1, 2, 3, 17, 18, 19}));
  std::vector<uint32_t> larger(8, 0);
  fe_bitmap_struct big{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&big, larger.data(), 16, 0, 4, 2, 1, FE_FORMAT_BGRA_8));
  // An output of 4 by 2 is larger than the 3 by 2 destination, and the read is refused instead of
  // filling a part of it.
  EXPECT_EQ(get(context.c, &big, nullptr), 0);
  fe_buffer_end(context.c, buffer);
  EXPECT_EQ(context.sw()->active_destination, nullptr);
  fe_release(buffer);
}

TEST(SoftwareContext, SharedCachesAreMadeOnce) {
  Context a;
  Context b;
  // Passing false only looks the cache up. It may be null or already there, because a context
  // elsewhere in the same process can have made it, so the check below accepts both.
  fe_texture_cache_struct *cache = a.ops()->texture_cache(a.c, false);
  fe_texture_cache_struct *made = a.ops()->texture_cache(a.c, true);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(cache == nullptr || cache == made);
  EXPECT_EQ(b.ops()->texture_cache(b.c, true), made);
  EXPECT_EQ(b.ops()->texture_cache(b.c, false), made);
  // The limits come from the (default) size of the context that made it.
  const uint64_t size = eighth_of_memory();
  // With the default size at its cap this is 512 + 256 = 768 MiB, and the second limit is 128 MiB.
  // Since the cache is made once, a context with another cache size that made it earlier in the
  // process would change these numbers.
  EXPECT_EQ(made->max_bytes, size + 0x10000000);
  EXPECT_EQ(made->second_limit, static_cast<uint64_t>(static_cast<float>(size) * 0.25f));
  EXPECT_EQ(made->max_count, 256u);
  EXPECT_EQ(made->level0_count, 128u);
  // The kernel table is shared between contexts too, so it does not belong to either and is not
  // released here.
  EXPECT_EQ(a.ops()->kernel_table(a.c), b.ops()->kernel_table(b.c));
  EXPECT_NE(a.ops()->kernel_table(a.c), nullptr);
}
