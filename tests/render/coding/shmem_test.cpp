// Shared-memory blocks: bitmaps and their levels, volatility, wrapped
// memory, receiving by memory-entry port, filling and copying by region.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "helvin/LVDebug.h"
#include "platform/mach/mach.h"
#include "render/images/pixel_format.h"
#include "render/coding/shmem.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;

TEST(RenderShmem, FreshBlocksAreShareablePurgeablePages) {
  Ref<Shmem> block = Shmem::new_shmem(10000);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->flags(), Shmem::kFlagShareable | Shmem::kFlagPurgeable);
  EXPECT_EQ(block->size(), 10000u);
  EXPECT_EQ(block->offset(), 0u);
  EXPECT_FALSE(block->is_volatile());
  EXPECT_NE(block->port(), MACH_PORT_NULL);
  EXPECT_EQ(block->port(), block->port()) << "made once";
  EXPECT_EQ(render_test::captured_log([&] { block->show(0, 0); }), "(shmem 10000 bytes)");
  const std::string log = render_test::captured_log([] { EXPECT_FALSE(Shmem::new_shmem(size_t(0))); });
  EXPECT_EQ(log, "Lumavis: failed to allocate 0 bytes\n");
}

TEST(RenderShmem, ABitmapOfThreeLevelsOfFiveByThree) {
  // The counter covers the whole process, so the test compares differences from this value and not
  // absolute numbers.
  const int64_t bytes_before = LVGetCurrentImageBytes();
  {
    Ref<Shmem> block = Shmem::new_bitmap(kFormatBGRA8888, 5, 3, 3);
    // A row of 5 pixels at 4 bytes is 20 bytes, rounded up to 64. With the 256 bytes before the
    // pixels, the sum is 256 + 192 + 64 + 64 = 576.
    ASSERT_TRUE(block);
    // Level sizes: 5 × 3, 2 × 1, 1 × 1, each row rounded to 64 bytes.
    EXPECT_EQ(block->size(), 256u + 3 * 64 + 64 + 64);
    EXPECT_EQ(block->flags(), Shmem::kFlagShareable | Shmem::kFlagPurgeable | Shmem::kFlagBitmap |
                                  Shmem::kFlagImageBytes);
    // The count takes in the whole block, including the 256 bytes in front of the pixels.
    EXPECT_EQ(LVGetCurrentImageBytes(), bytes_before + 576);
    ShmemBitmap *header = block->bitmap();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->data_offset, 256u);
    EXPECT_EQ(header->levels, 3u);
    // Each level halves the size, rounding down but never below 1: width goes 5, 2, 1, and height
    // goes 3, 1, 1.
    EXPECT_EQ(header->lod_width(1), 2u);
    EXPECT_EQ(header->lod_height(1), 1u);
    EXPECT_EQ(header->lod_width(2), 1u);
    EXPECT_EQ(header->lod_rowbytes(0), 64u);
    const auto *base = reinterpret_cast<uint8_t *>(header);
    EXPECT_EQ(header->lod_data(0) - base, 256);
    EXPECT_EQ(header->lod_data(1) - base, 256 + 192);
    EXPECT_EQ(header->lod_data(2) - base, 256 + 192 + 64);
    EXPECT_TRUE(header->fits(block->size()));
    // The last level ends exactly at byte 576, so a block one byte shorter must be refused.
    EXPECT_FALSE(header->fits(block->size() - 1));
    EXPECT_EQ(header->use_count.load(), 0u);
  }
  // Leaving the scope dropped the last reference, and the destroyed block took its 576 bytes off
  // the count again.
  EXPECT_EQ(LVGetCurrentImageBytes(), bytes_before);
  EXPECT_FALSE(Shmem::new_bitmap(14, 5, 3, 1)) << "unknown format";
  EXPECT_FALSE(Shmem::new_bitmap(kFormatA8, 0, 3, 1));
  EXPECT_FALSE(Shmem::new_bitmap(kFormatA8, 5, 3, 33));
}

// A kernel that can purge: records calls and reports discarded contents.
int g_purge_calls = 0;
bool g_discard = false;
// The return value says whether the request was carried out; the out parameter separately says
// whether the contents were lost. A successful call can therefore still report a discard.
bool fake_purge(void *, size_t, bool, bool *was_discarded) {
  ++g_purge_calls;
  *was_discarded = g_discard;
  return true;
}

TEST(RenderShmem, Volatility) {
  Ref<Shmem> block = Shmem::new_bitmap(kFormatA8, 4, 4, 1);
  ASSERT_TRUE(block);
  // This system cannot purge shared memory: the block stays non-volatile.
  EXPECT_FALSE(block->set_volatile(true));
  EXPECT_FALSE(block->is_volatile());
  // Asking for the state the block is already in succeeds, even where purging is not available.
  EXPECT_TRUE(block->set_volatile(false));

  // The replacement is not tied to one block, so the test puts the default back with a null
  // pointer before it ends.
  set_purgeable_control(fake_purge);
  g_purge_calls = 0;
  g_discard = false;
  const int64_t bytes = LVGetCurrentImageBytes();
  EXPECT_TRUE(block->set_volatile(true));
  EXPECT_TRUE(block->is_volatile());
  // The state is also written into the bitmap header, all ones while volatile and 0 otherwise,
  // where it can be read through the shared pages.
  EXPECT_EQ(block->bitmap()->volatile_word, ~0u);
  // Volatile memory does not count as image bytes. Here the drop is 256 + 4 rows of 64 = 512.
  EXPECT_EQ(LVGetCurrentImageBytes(), bytes - int64_t(block->size()));
  EXPECT_TRUE(block->set_volatile(true));
  EXPECT_EQ(g_purge_calls, 1) << "the second call does not reach the kernel";
  g_discard = true;
  // False here means lost pixels, not a failed change: the flag, the header word and the byte
  // count all return to the non-volatile state. A caller has to draw the contents again.
  EXPECT_FALSE(block->set_volatile(false)) << "the contents were discarded meanwhile";
  EXPECT_FALSE(block->flags() & Shmem::kFlagVolatile);
  EXPECT_EQ(block->bitmap()->volatile_word, 0u);
  EXPECT_EQ(LVGetCurrentImageBytes(), bytes);
  set_purgeable_control(nullptr);

  std::vector<uint8_t> caller(100);
  Ref<Shmem> wrapped = Shmem::new_shmem(caller.data(), caller.size(), 0, nullptr, nullptr);
  EXPECT_FALSE(wrapped->set_volatile(true)) << "not purgeable";
  EXPECT_TRUE(wrapped->set_volatile(false));
}

int g_released = 0;
void count_release(void *, void *) { ++g_released; }

TEST(RenderShmem, WrappedCallerMemory) {
  std::vector<uint8_t> caller(100);
  EXPECT_FALSE(Shmem::new_shmem(nullptr, 10, 0, nullptr, nullptr));
  EXPECT_FALSE(Shmem::new_shmem(caller.data(), 0, 0, nullptr, nullptr));
  g_released = 0;
  {
    // 0x3C sets bits 2 to 5. After the clearing only bit 3, 0x08, is left, which is the bitmap
    // flag.
    Ref<Shmem> wrapped = Shmem::new_shmem(caller.data(), caller.size(), 0x3C, count_release, nullptr);
    EXPECT_EQ(wrapped->flags(), Shmem::kFlagBitmap) << "bits 2, 4 and 5 are cleared";
  }
  // The release callback runs once, when the last reference goes, and not earlier.
  EXPECT_EQ(g_released, 1);

  void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  // The flags passed are 0, so the flag expected below is derived from the protection of the
  // mapping itself.
  Ref<Shmem> read_only = Shmem::new_shmem(page, 4096, 0, nullptr, nullptr);
  EXPECT_EQ(read_only->flags(), Shmem::kFlagReadOnlyShareable) << "memory mapped read-only may be shared";
  // The block has no release callback and does not own the page, so it is dropped before the page
  // is unmapped.
  read_only = nullptr;
  munmap(page, 4096);
}

TEST(RenderShmem, ABlockReceivedTwiceByTheSamePortIsOneBlock) {
  vm_address_t pages = 0;
  // The pages are allocated purgeable, which is why the received block carries that flag although
  // the caller passes only the shareable one.
  ASSERT_EQ(vm_allocate(mach_task_self(), &pages, 8192, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE), KERN_SUCCESS);
  reinterpret_cast<uint8_t *>(pages)[4096 + 10] = 0x77;
  memory_object_size_t size = 8192;
  mach_port_t entry = MACH_PORT_NULL;
  ASSERT_EQ(mach_make_memory_entry_64(mach_task_self(), &size, pages, VM_PROT_READ | VM_PROT_WRITE, &entry, 0),
            KERN_SUCCESS);
  // Making the entry gave one send right. Two calls below take over a right each, so a second one
  // is added under the same name.
  mach_port_mod_refs(mach_task_self(), entry, MACH_PORT_RIGHT_SEND, 1);  // a second received right

  Ref<Shmem> first = Shmem::new_shmem(entry, 4000, 100, true, Shmem::kFlagShareable);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->offset(), 100u);
  EXPECT_EQ(first->flags(), Shmem::kFlagShareable | Shmem::kFlagPurgeable);
  Ref<Shmem> second = Shmem::new_shmem(entry, 4000, 100, true, Shmem::kFlagShareable);
  // Same port, same size and same offset find the live block instead of mapping the pages again.
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(first->refcount(), 2u);
  // Passing false leaves the send right with the caller, so this block does not disturb the count
  // of rights checked at the end.
  Ref<Shmem> other_size = Shmem::new_shmem(entry, 5000, 100, false, Shmem::kFlagShareable);
  ASSERT_TRUE(other_size);
  EXPECT_NE(other_size.get(), first.get());
  // Block data begins at the offset, so byte 4106 of the entry is index 4006 here. That lies past
  // the end of the 4000-byte block, hence the larger size.
  EXPECT_EQ(static_cast<uint8_t *>(other_size->data())[4096 + 10 - 100], 0x77);

  // Sizes and offsets that do not fit the entry are refused.
  const std::string log = render_test::captured_log([&] {
    // The entry holds 8192 bytes.
    EXPECT_FALSE(Shmem::new_shmem(entry, 9000, 0, false, Shmem::kFlagShareable));
  });
  EXPECT_EQ(log, "Lumavis: failed to map 9000 bytes\n");
  // These ten bytes lie inside the entry, but an offset of a whole page is refused all the same;
  // the accepted offset above was 100.
  EXPECT_FALSE(Shmem::new_shmem(entry, 10, 4096, false, Shmem::kFlagShareable));
  // SIZE_MAX + 10 wraps around to 9, so a check on the plain sum would let this through.
  EXPECT_FALSE(Shmem::new_shmem(entry, SIZE_MAX, 10, false, Shmem::kFlagShareable));
  first = nullptr;
  second = nullptr;
  mach_port_type_t type = 0;
  // The lookup fails because the name no longer exists in this task.
  EXPECT_NE(mach_port_type(mach_task_self(), entry, &type), KERN_SUCCESS) << "both received rights were given up";
  vm_deallocate(mach_task_self(), pages, 8192);
}

// Whether the pixel at (x, y), counted from the bottom-left, of a level
// holds the value.
bool filled(const ShmemBitmap *b, uint32_t level, uint32_t x, uint32_t y, uint32_t value) {
  // Rows are stored from the top down while y counts from the bottom. With a height of 5, y = 1 is
  // stored row 3.
  const uint8_t *row = b->lod_data(level) + (b->lod_height(level) - 1 - y) * b->lod_rowbytes(level);
  uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  return v == value;
}

TEST(RenderShmem, FillPixelsByRegionOnThreeLevels) {
  Ref<Shmem> block = Shmem::new_bitmap(kFormatBGRA8888, 5, 5, 3);
  ShmemBitmap *b = block->bitmap();
  DXSRegionRef region = DXSNewRegionWithRect(1, 1, 3, 3);
  b->fill_pixels(0xFF00FF00u, region);
  // Smaller levels cover every pixel the region touches. Columns 1 to 3 halve to the span 0.5 to
  // 2, which gives pixels 0 and 1; on the 1 × 1 level only pixel 0 is left.
  const uint32_t last[3] = {3, 1, 0};
  const uint32_t first[3] = {1, 0, 0};
  for (uint32_t level = 0; level < 3; ++level) {
    for (uint32_t y = 0; y < b->lod_height(level); ++y) {
      for (uint32_t x = 0; x < b->lod_width(level); ++x) {
        const bool inside = x >= first[level] && x <= last[level] && y >= first[level] && y <= last[level];
        EXPECT_TRUE(filled(b, level, x, y, inside ? 0xFF00FF00u : 0)) << level << " " << x << " " << y;
      }
    }
  }
  DXSReleaseRegion(region);

  DXSRegionRef empty = DXSNewEmptyRegion();
  // An empty region and a null one are opposites: empty writes nothing, null means the whole
  // bitmap on every level.
  b->fill_pixels(0x11111111u, empty);
  EXPECT_TRUE(filled(b, 0, 0, 0, 0));
  DXSReleaseRegion(empty);
  b->fill_pixels(0x22222222u, nullptr);
  EXPECT_TRUE(filled(b, 0, 0, 0, 0x22222222u));
  EXPECT_TRUE(filled(b, 2, 0, 0, 0x22222222u));

  // A region reaching beyond the bitmap only writes inside it.
  DXSRegionRef big = DXSNewRegionWithRect(-100, -100, 1000, 1000);
  b->fill_pixels(0x33333333u, big);
  EXPECT_TRUE(filled(b, 0, 4, 4, 0x33333333u));
  DXSReleaseRegion(big);
}

TEST(RenderShmem, CopyPixelsByRegion) {
  Ref<Shmem> from = Shmem::new_bitmap(kFormatBGRA8888, 4, 4, 2);
  Ref<Shmem> to = Shmem::new_bitmap(kFormatBGRA8888, 4, 4, 2);
  from->bitmap()->fill_pixels(0xABCDEF01u, nullptr);
  // Two pixels wide and one high at the bottom left. On level 1 this shrinks to the single pixel
  // (0, 0), so (1, 0) there must stay zero.
  DXSRegionRef region = DXSNewRegionWithRect(0, 0, 2, 1);
  to->bitmap()->copy_pixels(from->bitmap(), region);
  EXPECT_TRUE(filled(to->bitmap(), 0, 0, 0, 0xABCDEF01u));
  EXPECT_TRUE(filled(to->bitmap(), 0, 1, 0, 0xABCDEF01u));
  EXPECT_TRUE(filled(to->bitmap(), 0, 2, 0, 0));
  EXPECT_TRUE(filled(to->bitmap(), 0, 0, 1, 0));
  EXPECT_TRUE(filled(to->bitmap(), 1, 0, 0, 0xABCDEF01u));
  EXPECT_TRUE(filled(to->bitmap(), 1, 1, 0, 0));

  Ref<Shmem> other = Shmem::new_bitmap(kFormatBGRA8888, 4, 4, 1);
  other->bitmap()->copy_pixels(from->bitmap(), region);  // level counts differ
  EXPECT_TRUE(filled(other->bitmap(), 0, 0, 0, 0));
  DXSReleaseRegion(region);
}

TEST(RenderPixelFormat, Table) {
  // Rows round up to 64 bytes: 10 × 4 = 40 gives 64, 10 × 16 = 160 gives 192, and 65 × 1 gives
  // 128.
  EXPECT_EQ(format_rowbytes(kFormatARGB8888, 10), 64u);
  EXPECT_EQ(format_rowbytes(kFormatRGBAf, 10), 192u);
  EXPECT_EQ(format_rowbytes(kFormatA8, 65), 128u);
  EXPECT_STREQ(format_name(3), "BRGX8888");
  EXPECT_STREQ(format_name(14), "UNKNOWN");
  EXPECT_EQ(format_bpp(14), 0u);
  EXPECT_EQ(format_opaque_format(kFormatBGRA8888), int32_t(kFormatBRGX8888));
  EXPECT_EQ(pixel_format_type_format(0x32767579), int32_t(kFormatCbYCrY8));
  // -1 reports an unknown type, so the result is signed and the format constants are cast for
  // comparison.
  EXPECT_EQ(pixel_format_type_format(0x12345678), -1);
  EXPECT_TRUE(pixel_format_type_has_alpha(0x62363461));
  EXPECT_FALSE(pixel_format_type_has_alpha(0x10));
}

}  // namespace
