/*
 * Covers the life of a bitmap: allocation, lazy clearing, flipping, subrectangles, volatility,
 * providers and resizing. Much of it rests on flags: fe_bitmap_clear records a request,
 * fe_bitmap_ensure_data carries it out or fetches from a provider, and fe_bitmap_mark_dirty says
 * that the pixels have changed. A nonzero data_size marks memory the bitmap owns, and freed blocks
 * go to a page cache from which later bitmaps are served. Several tests look at that cache or at
 * resident pages to see work that was skipped or memory that was returned.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"
#include "platform/libsystem/page_memory.h"

namespace {

// The cache is shared by the whole process, so it is emptied around each test; otherwise a
// recycled block could arrive where fresh zero pages are expected.
class BitmapOps : public ::testing::Test {
 protected:
  void SetUp() override { fe_vm_purge(); }
  void TearDown() override { fe_vm_purge(); }

  // Works for flipped bitmaps too, since the signed stride then steps towards lower addresses.
  static uint8_t *row(const fe_bitmap_struct &b, uint64_t y) {
    return static_cast<uint8_t *>(b.data) + static_cast<int64_t>(y) * b.rowbytes;
  }
  // Resident pages of a block (the memory has been written when they are).
  static size_t resident_pages(const void *p, size_t size) {
    // mincore fills one byte per page and its low bit means resident. The address must be page
    // aligned and the size a multiple of the page size, as they are for an unflipped bitmap's
    // block.
    std::vector<unsigned char> v(size / sys::page_size());
    EXPECT_EQ(mincore(const_cast<void *>(p), size, v.data()), 0);
    size_t n = 0;
    for (unsigned char c : v) n += c & 1;
    return n;
  }
};

TEST_F(BitmapOps, InitGivesRowStridesAndFreshZeroMemory) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 128, 10, 1, FE_FORMAT_BGRA_8));
  // The pixels need 128 * 4 = 512 bytes, but the stride is larger, so code must step by rowbytes
  // and not by width. Ten rows make 5760 bytes, which are then rounded up to whole pages.
  EXPECT_EQ(b.rowbytes, 576);
  EXPECT_EQ(b.imagebytes, 5760);
  EXPECT_EQ(b.data_size, sys::page_round(5760));
  EXPECT_TRUE(b.flags & FE_BITMAP_KNOWN_ZERO);
  fe_bitmap_free(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.rowbytes, 0);
  EXPECT_EQ(b.width, 128u);  // sizes stay

  // A reused block is not known to be zero.
  ASSERT_TRUE(fe_bitmap_init(&b, 128, 10, 1, FE_FORMAT_BGRA_8));
  EXPECT_FALSE(b.flags & FE_BITMAP_KNOWN_ZERO);
  fe_bitmap_free(&b);

  // The row size in bytes would overflow 64 bits; the call must fail and leave no data pointer
  // behind.
  EXPECT_FALSE(fe_bitmap_init(&b, UINT64_MAX / 2, 2, 1, FE_FORMAT_RGBA_F));
  EXPECT_EQ(b.data, nullptr);
  // A negative stride is refused at creation; flipping is a separate step on a finished bitmap.
  EXPECT_FALSE(fe_bitmap_init_(&b, -64, 640, 16, 10, 1, FE_FORMAT_BGRA_8));
}

TEST_F(BitmapOps, ClearIsLazyAndSkipsKnownZeroMemory) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 256, 256, 1, FE_FORMAT_BGRA_8));
  fe_bitmap_clear(&b);
  EXPECT_EQ(b.flags & (FE_BITMAP_CLEARED | FE_BITMAP_PENDING_CLEAR),
            FE_BITMAP_CLEARED | FE_BITMAP_PENDING_CLEAR);
  ASSERT_TRUE(fe_bitmap_ensure_data(&b));
  EXPECT_FALSE(b.flags & FE_BITMAP_PENDING_CLEAR);
  // Fresh pages were never written.
  EXPECT_EQ(resident_pages(b.data, b.data_size), 0u);

  // A second clear of a cleared bitmap asks for nothing.
  fe_bitmap_clear(&b);
  EXPECT_FALSE(b.flags & FE_BITMAP_PENDING_CLEAR);

  // Dirty memory is zeroed by the next clear.
  fe_bitmap_mark_dirty(&b);
  std::memset(b.data, 0x77, static_cast<size_t>(b.imagebytes));
  fe_bitmap_clear(&b);
  ASSERT_TRUE(fe_bitmap_ensure_data(&b));
  EXPECT_TRUE(b.flags & FE_BITMAP_KNOWN_ZERO);
  // Last pixel byte of the last row: 256 * 4 - 1 = 1023.
  EXPECT_EQ(row(b, 255)[1023], 0);
  fe_bitmap_free(&b);
}

// These formats clear to a nonzero word, so memory known to be zero still has to be written.
TEST_F(BitmapOps, Rgba14ClearValues) {
  struct Case {
    uint32_t format;
    uint16_t value;
  } cases[] = {{FE_FORMAT_RGBA_14, 0x4041}, {FE_FORMAT_RGBA_14v0, 0x3FFF}};
  for (const Case &c : cases) {
    fe_bitmap_struct b;
    ASSERT_TRUE(fe_bitmap_init(&b, 7, 3, 2, c.format));  // fresh memory, known zero
    fe_bitmap_clear(&b);
    ASSERT_TRUE(fe_bitmap_ensure_data(&b));
    for (uint64_t s = 0; s < 2; s++) {
      for (uint64_t y = 0; y < 3; y++) {
        auto *words = reinterpret_cast<uint16_t *>(row(b, y) + s * b.imagebytes);
        for (int k = 0; k < 7 * 4; k++) ASSERT_EQ(words[k], c.value) << s << " " << y << " " << k;
        // A row has 7 * 4 = 28 words of pixels, so word 28 is the first one of padding.
        EXPECT_EQ(words[7 * 4], 0);  // the row's padding is not part of the pixels
      }
    }
    // The fill made the memory nonzero. If the flag survived, the clear after the resize would be
    // skipped and old words would show through.
    EXPECT_FALSE(b.flags & FE_BITMAP_KNOWN_ZERO);
    // Reused for another format, the memory is zeroed by the next clear.
    ASSERT_TRUE(fe_bitmap_resize(&b, 7, 3, 1, FE_FORMAT_BGRA_8));
    fe_bitmap_clear(&b);
    ASSERT_TRUE(fe_bitmap_ensure_data(&b));
    EXPECT_EQ(row(b, 0)[0], 0);
    fe_bitmap_free(&b);
  }
}

TEST_F(BitmapOps, FlipAndFree) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 10, 5, 1, FE_FORMAT_RGBA_8));
  void *start = b.data;
  const int64_t stride = b.rowbytes;
  fe_bitmap_flip(&b);
  EXPECT_TRUE(fe_bitmap_flipped_p(&b));
  // With five rows, the first logical row is now the fifth in memory, four strides up.
  EXPECT_EQ(b.data, static_cast<uint8_t *>(start) + 4 * stride);
  EXPECT_EQ(fe_bitmap_lowest_address(&b), start);
  // Sets a state rather than toggling it, so a repeated call must not negate the stride again.
  fe_bitmap_set_flipped(&b, true);  // already flipped
  EXPECT_EQ(b.rowbytes, -stride);
  fe_bitmap_flip(&b);
  EXPECT_EQ(b.data, start);
  EXPECT_EQ(b.rowbytes, stride);
  fe_bitmap_set_flipped(&b, true);
  fe_bitmap_free(&b);
  fe_vm_entry entries[4];
  uint32_t index;
  fe_vm_cache_state(entries, &index);
  // The cache received the start of the block, not the flipped data pointer, which lay four rows
  // into it.
  EXPECT_EQ(entries[0].address, reinterpret_cast<uintptr_t>(start));
  fe_bitmap_flip(&b);  // no data: nothing happens
  EXPECT_EQ(b.data, nullptr);
}

TEST_F(BitmapOps, Subrect) {
  fe_bitmap_struct b, r;
  ASSERT_TRUE(fe_bitmap_init(&b, 10, 6, 1, FE_FORMAT_BGRA_8));
  fe_bitmap_subrect(&r, &b, 0, 0, 10, 6);
  EXPECT_EQ(r.data, b.data);
  // Even a subrectangle covering the whole bitmap is a view: a size of zero keeps fe_bitmap_free
  // from releasing the parent's memory.
  EXPECT_EQ(r.data_size, 0u);
  fe_bitmap_subrect(&r, &b, 2, 3, 4, 2);
  // Three rows down and two pixels of four bytes across, hence the 8.
  EXPECT_EQ(r.data, row(b, 3) + 8);
  EXPECT_EQ(r.width, 4u);
  EXPECT_EQ(r.height, 2u);
  EXPECT_EQ(r.rowbytes, b.rowbytes);
  EXPECT_EQ(r.data_size, 0u);
  fe_bitmap_flip(&b);
  fe_bitmap_subrect(&r, &b, 0, 1, 2, 2);
  // Coordinates follow the logical rows, and the view inherits the negative stride.
  EXPECT_EQ(r.data, row(b, 1));  // logical row 1 of the flipped bitmap
  EXPECT_LT(r.rowbytes, 0);
  fe_bitmap_free(&r);  // owns nothing: the memory stays
  EXPECT_NE(b.data, nullptr);
  fe_bitmap_free(&b);
}

TEST_F(BitmapOps, Volatility) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 16, 16, 1, FE_FORMAT_BGRA_8));
  std::memset(b.data, 9, 64);
  // While volatile, the contents may be discarded by the system. The result of switching back
  // tells whether they survived.
  EXPECT_TRUE(fe_bitmap_set_volatile(&b, true));
  EXPECT_TRUE(b.flags & FE_BITMAP_VOLATILE);
  EXPECT_TRUE(fe_bitmap_set_volatile(&b, true));
  EXPECT_TRUE(fe_bitmap_set_volatile(&b, false));  // nothing was lost
  EXPECT_EQ(static_cast<uint8_t *>(b.data)[0], 9);
  // Volatility applies to whole pages from the block's start, so the call has to work from the
  // lowest address and not from the data pointer.
  fe_bitmap_flip(&b);  // the data pointer now lies inside the block
  EXPECT_TRUE(fe_bitmap_set_volatile(&b, true));
  // Forces the discard that would otherwise depend on memory pressure.
  sys::page_empty_volatile();
  EXPECT_FALSE(fe_bitmap_set_volatile(&b, false));  // emptied: the owner must refill it
  // The bitmap is usable again although the call returned false; just its contents are gone.
  EXPECT_FALSE(b.flags & FE_BITMAP_VOLATILE);
  EXPECT_EQ(fe_bitmap_lowest_address(&b)[0], 0);
  fe_bitmap_free(&b);

  unsigned char caller[64];
  fe_bitmap_struct c;
  fe_bitmap_init_with_data(&c, caller, 16, 64, 4, 4, 1, FE_FORMAT_BGRA_8);
  // Caller memory is already non-volatile, so this request succeeds, but it cannot be made
  // volatile.
  EXPECT_TRUE(fe_bitmap_set_volatile(&c, false));
  EXPECT_FALSE(fe_bitmap_set_volatile(&c, true));
}

struct TestProvider {
  // Must stay the first member, because fetch casts the base pointer back to TestProvider.
  fe_bitmap_provider_struct base;
  fe_bitmap_struct description;
  int fetches;
};

fe_bitmap_struct *fetch(fe_bitmap_provider_struct *p) {
  auto *t = reinterpret_cast<TestProvider *>(p);
  t->fetches++;
  // The description stays inside the provider, which must therefore outlive the bitmap's use of
  // it.
  return &t->description;
}

TEST_F(BitmapOps, ProviderFetchesOnce) {
  uint8_t pixels[4 * 16];
  std::memset(pixels, 0x42, sizeof pixels);
  TestProvider provider{};
  provider.base.fetch = fetch;
  fe_bitmap_init_with_data(&provider.description, pixels, 16, 64, 4, 4, 1, FE_FORMAT_BGRA_8);
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init_with_provider(&b, &provider.base, 4, 4, 1, FE_FORMAT_BGRA_8));
  EXPECT_EQ(fe_bitmap_provider(&b), &provider.base);
  // Creation does not call the provider; the fetch waits for fe_bitmap_ensure_data.
  EXPECT_EQ(b.data, nullptr);
  fe_bitmap_clear(&b);
  ASSERT_TRUE(fe_bitmap_ensure_data(&b));
  EXPECT_EQ(b.data, pixels);
  EXPECT_EQ(b.provider, &provider.base);
  EXPECT_EQ(b.rowbytes, 16);
  // The adopted description's flags replace the pending clear.
  EXPECT_EQ(pixels[0], 0x42);
  ASSERT_TRUE(fe_bitmap_ensure_data(&b));
  // The second call finds the data already present and does not fetch again.
  EXPECT_EQ(provider.fetches, 1);
  EXPECT_TRUE(fe_bitmap_aligned_p(&b));

  fe_bitmap_struct none;
  fe_bitmap_provider_struct empty{};
  fe_bitmap_init_with_provider(&none, &empty, 4, 4, 1, FE_FORMAT_BGRA_8);
  // With no fetch function there is nothing to adopt, so the call fails and the bitmap stays
  // without data.
  EXPECT_FALSE(fe_bitmap_ensure_data(&none));
  EXPECT_FALSE(fe_bitmap_aligned_p(&none));
}

TEST_F(BitmapOps, Resize) {
  fe_bitmap_struct b;
  ASSERT_TRUE(fe_bitmap_init(&b, 64, 64, 1, FE_FORMAT_BGRA_8));  // 320 x 64 bytes
  void *start = b.data;
  fe_bitmap_clear(&b);
  fe_bitmap_flip(&b);
  // Smaller in another format: the memory is reused, rows of a multiple of 32.
  ASSERT_TRUE(fe_bitmap_resize(&b, 10, 20, 1, FE_FORMAT_RGBA_16));
  EXPECT_EQ(fe_bitmap_lowest_address(&b), start);
  EXPECT_TRUE(fe_bitmap_flipped_p(&b));
  // Ten pixels of 8 bytes take 80 bytes, rounded up to 96; the sign stays negative because a
  // resize keeps the flip.
  EXPECT_EQ(b.rowbytes, -96);
  EXPECT_EQ(b.imagebytes, 96 * 20);
  EXPECT_EQ(b.format, FE_FORMAT_RGBA_16);
  // The old contents are not valid pixels in the new layout, so the cleared state is dropped.
  EXPECT_FALSE(b.flags & FE_BITMAP_CLEARED);
  // Larger: made anew with the format's row strides.
  ASSERT_TRUE(fe_bitmap_resize(&b, 300, 300, 1, FE_FORMAT_RGBA_F));
  // Rows are 300 * 16 = 4800 bytes, and 300 of them far exceed the block made for 320 * 64 bytes.
  EXPECT_EQ(b.rowbytes, -4800);
  EXPECT_TRUE(fe_bitmap_flipped_p(&b));
  EXPECT_GE(b.data_size, 4800u * 300);
  fe_bitmap_free(&b);
}

}  // namespace
