// Shared-memory blocks: pixel data and other large payloads that travel
// beside the command stream without being copied. A block is either pages
// that this library allocated in a shared memory file (read-write
// shareable), or caller memory wrapped with a release callback. Shareable
// blocks cross to the render server as memory-entry ports, which it maps;
// other blocks travel as data.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/dizuzi/server/region.h"
#include "platform/mach/mach_types.h"
#include "render/coding/coder.h"
#include "render/objects/object.h"

namespace LV::Render {

class Decoder;
class Shmem;

// Called first by a block's destructor when set (the client context that
// sent the block forgets it).
using ShmemInvalidate = void (*)(Shmem *shmem, LV::Context *owner);

// The layout of a bitmap with its mipmap levels inside a block: a header of
// 256 bytes shared with the render server, then the pixels of every level,
// level 0 first, rows top row first.
struct ShmemBitmap {
  static constexpr uint32_t kHeaderSize = 256;
  static constexpr uint32_t kMaxLevels = 32;

  std::atomic<uint32_t> use_count;  // images made over the bitmap
  uint32_t seed;                    // change counter, copied into images
  uint32_t volatile_word;           // all ones while the block is volatile
  uint32_t data_offset;             // offset of level 0: 256
  uint32_t format;                  // render pixel format code
  uint32_t width;                   // level 0 size in pixels
  uint32_t height;
  uint32_t levels;
  uint32_t reserved[56];

  uint32_t lod_width(uint32_t level) const;
  uint32_t lod_height(uint32_t level) const;
  size_t lod_rowbytes(uint32_t level) const;
  // Header address + data offset + the bytes of all larger levels.
  uint8_t *lod_data(uint32_t level);
  const uint8_t *lod_data(uint32_t level) const;
  // The bytes of the header and every level, or 0 when the description is
  // unusable (unknown format, zero size or level count, more than 32
  // levels, or a size that overflows).
  size_t total_size() const;
  // Whether the header describes a bitmap that lies inside size bytes.
  bool fits(size_t size) const;

  // Writes the pixel value into every pixel of every level, or only inside
  // the region (origin at the bottom-left of level 0; at level i near edges
  // shift right by i and far edges round up). An empty region does nothing.
  void fill_pixels(uint32_t pixel, DXSRegionRef region);
  // Copies the region's pixels level by level from the source; nothing for
  // a null or empty region or when formats or level counts differ.
  void copy_pixels(const ShmemBitmap *source, DXSRegionRef region);
};

static_assert(sizeof(ShmemBitmap) == ShmemBitmap::kHeaderSize);

class Shmem : public Object {
 public:
  // Object flags (also the int16 that starts the wire record).
  enum : uint16_t {
    kFlagShareable = 0x01,          // pages of this library, read-write shareable
    kFlagReadOnlyShareable = 0x02,  // caller pages that may be shared read-only
    kFlagVolatile = 0x04,           // purgeable contents may be discarded
    kFlagBitmap = 0x08,             // the block holds a ShmemBitmap
    kFlagPurgeable = 0x10,          // purgeable pages owned by this block
    kFlagImageBytes = 0x20,         // counted in the image-byte statistic
    kFlagTaskPort = 0x40,           // on the wire: sender's task port and address
  };

  // Fresh shareable pages for size bytes (flags 0x11); logs and returns
  // null when they cannot be had.
  static Ref<Shmem> new_shmem(size_t size);
  // Wraps caller memory (null for no data or size 0). Flag bits 2, 4 and 5
  // are cleared; with bits 0 and 1 clear, memory mapped read-only gets
  // bit 1.
  static Ref<Shmem> new_shmem(void *data, size_t size, uint16_t flags, ReleaseFunction release, void *info);
  // The receiving side of a shareable block: maps the memory entry (or
  // finds the block already made for it). owned: the caller's right passes
  // to the block (or is deallocated when an existing block is reused).
  static Ref<Shmem> new_shmem(mach_port_t port, size_t size, size_t offset, bool owned, uint16_t flags);
  // A block holding a bitmap of the format with the levels (flags 0x08 and
  // 0x20 added, its size counted in the image bytes); null when the
  // description is unusable or the pages cannot be had.
  static Ref<Shmem> new_bitmap(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);
  // Reads a block record (after its type byte); null on error.
  static Ref<Shmem> decode(Decoder &decoder);

  size_t size() const { return size_; }
  void *data() const { return data_; }
  // The bitmap header, or null when the block holds none.
  ShmemBitmap *bitmap() const;
  // data modulo the page size.
  size_t offset() const;
  // The memory-entry port of the pages covering the block, made on first
  // use (read-write with flag bit 0, else read-only); 0 when none can be
  // made.
  mach_port_t port();

  bool is_volatile() const;
  // Makes the block volatile or not; see the implementation for the
  // answers.
  bool set_volatile(bool make_volatile);

  LV::Context *owner() const { return owner_.load(std::memory_order_relaxed); }
  ShmemInvalidate invalidate() const { return invalidate_.load(std::memory_order_relaxed); }
  // The owner and its callback; the caller holds the shared-memory context
  // lock. The destructor reads them without it (the callback looks at the
  // owner again under the lock), hence the atomics.
  void set_owner(LV::Context *owner, ShmemInvalidate invalidate) {
    owner_.store(owner, std::memory_order_relaxed);
    invalidate_.store(invalidate, std::memory_order_relaxed);
  }

  Type type() const override { return kTypeShmem; }
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override { function(this, info); }
  void show(int indent, uint32_t flags) const override;

 protected:
  ~Shmem() override;

 private:
  // Wraps memory; the protection of memory whose flags have neither share
  // bit is looked up when asked.
  static Ref<Shmem> wrap(void *data, size_t size, uint16_t flags, ReleaseFunction release, void *info,
                         bool look_up_protection);

  Shmem(uint64_t size, void *data, uint16_t flags, ReleaseFunction release, void *info)
      : Object(kTypeShmem, flags), size_(size), data_(data), release_(release), info_(info) {}

  uint64_t size_;
  void *data_;
  std::atomic<mach_port_t> port_{MACH_PORT_NULL};
  ReleaseFunction release_;
  void *info_;
  std::atomic<ShmemInvalidate> invalidate_{nullptr};
  std::atomic<LV::Context *> owner_{nullptr};
};

// Release callbacks of blocks and of what is made over them.
// Deallocates the pages covering a block (info is the block).
void release_deallocate(void *data, void *info);
// Unreferences the block given as info, after its bytes were sent as data.
void release_object(void *data, void *info);
// Unreferences the block given as info (memory made over a block).
void release_shmem(void *data, void *info);
// Gives back one use of the bitmap whose header is info.
void release_shmem_bitmap(void *data, void *info);

// Whether the kernel can make the pages covering the range volatile (true)
// or non-volatile (false): the answer of a purgeable-state change. Linux
// cannot purge shared memory files, so the default answer is that the
// change failed; a kernel interface that can is installed here.
using PurgeableControl = bool (*)(void *address, size_t size, bool make_volatile, bool *was_discarded);
void set_purgeable_control(PurgeableControl control);

}  // namespace LV::Render
