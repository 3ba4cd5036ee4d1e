// The image-queue shared block: a 176-byte header and 72-byte slots in
// the producer's byte order, shared by a producer (which may be another
// process) and the render side. The producer's functions are in
// layer/sources/; the render side's readers are here.
//
// The render side treats the block as hostile memory: every field it uses
// is read once into a private copy and checked before use, the slot count
// is bounded by the block it mapped, and only kinds 2, 3 and 4 are
// offered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/zandor/zandor.h"
#include "render/images/frame.h"

namespace LV::Render {

class Timing;

namespace queue_block {

inline constexpr uint32_t kMarker = 0x12345678;
inline constexpr size_t kHeaderSize = 176;
inline constexpr size_t kSlotSize = 72;
inline constexpr uint32_t kDefaultCapacity = 16;
inline constexpr uint32_t kNoGeneration = 0xFFFFFFFF;

// Header offsets.
enum : size_t {
  kMarkerOffset = 0,
  kTimingSeq1 = 4,
  kTimingSeq2 = 8,
  kGeneration = 12,
  kQueueFlags = 16,
  kCapacity = 20,
  kDisplayMask = 24,
  kCanonicalTime = 32,
  kCanonicalGeneration = 40,
  kVideoTimeScale = 44,
  kVideoTime = 48,
  kRefreshPeriod = 56,
  kRateScalar = 64,
  kRefreshCount = 72,
  kRefreshEntries = 80,
  kRefreshEntrySize = 24,
  kRefreshEntryCount = 4,
};

// Slot offsets.
enum : size_t {
  kSlotTime = 0,
  kSlotId = 8,
  kSlotDisplayTime = 16,
  kSlotDisplayHostTime = 24,
  kSlotState = 32,
  kSlotGeneration = 36,
  kSlotKind = 40,
  kSlotFlags = 44,
  kSlotWidth = 48,
  kSlotHeight = 52,
  kSlotDisplayCount = 56,
  kSlotSeed = 60,
  kSlotProducer = 64,
};

enum : uint32_t {
  kStateQueued = 0,
  kStateDisplayed = 0x11111111,
  kStateConsumed = 0x22222222,
  kStateFlushed = 0x33333333,
};

enum : uint32_t { kKindFree = 0, kKindSurface = 2, kKindBuffer = 3, kKindPlexa = 4 };

// Queue flags and image flags.
enum : uint32_t {
  kQueueAsync = 0x1,
  kQueueShowNextFuture = 0x2,
  kImageOpaque = 0x1,
  kImageNewGeneration = 0x2,
  kImageNextGeneration = 0x4,
  kImageFlipped = 0x8,
  kImagePassToSurface = 0x10,
};

inline size_t block_size(uint32_t capacity) { return kHeaderSize + kSlotSize * size_t(capacity); }

// Reads and writes of one 32- or 64-bit field, atomic, in the block's
// byte order (swapped when its marker reads the other way).
struct View {
  uint8_t *base;
  size_t size;
  bool swapped;

  // A view of a block, or one with base null when the block is too small
  // for the header or its marker is neither byte order.
  static View of(void *block, size_t size);
  bool valid() const { return base != nullptr; }
  // Slots that both the header claims and the block holds.
  uint32_t slot_count() const;
  uint8_t *slot(uint32_t index) const { return base + kHeaderSize + kSlotSize * index; }

  uint32_t load32(const uint8_t *p) const;
  void store32(uint8_t *p, uint32_t value) const;
  uint64_t load64(const uint8_t *p) const;
  void store64(uint8_t *p, uint64_t value) const;
  double load_double(const uint8_t *p) const;
  void store_double(uint8_t *p, double value) const;
  uint32_t fetch_add32(uint8_t *p, uint32_t value) const;
};

}  // namespace queue_block

// The image the render side selected.
struct ImageQueueInfo {
  uint32_t kind;
  uint32_t generation;
  uint32_t flags;
  uint32_t width;
  uint32_t height;
  uint64_t id;
  double time;
  bool late;
};

}  // namespace LV::Render

extern "C" {
// Picks the image to show at time t for the play direction of rate, marks
// older images consumed or flushed and the chosen one displayed, and fills
// the info; false when no image fits. size is the size of the block the
// caller mapped. pending (may be null) receives the future images, plus 1
// when no slot could be freed.
bool LVShmemImageQueueCopyImageInfo(void *header, size_t size, const LV::Render::FrameInfo *frame,
                                    LV::Render::ImageQueueInfo *info, uint32_t *pending, double t, float rate);
// Writes the timing of the next four display refreshes for the producer.
// timings: the layer's timing and its ancestors', innermost first.
void LVShmemImageQueueUpdate(void *header, size_t size, uint32_t display_mask, LV::Render::Timing *const *timings,
                             size_t timing_count, const LV::Render::FrameInfo *frame, uint32_t update_flags, float rate);
// The header's queue flags (0 for an unusable block).
uint32_t LVShmemImageQueueGetFlags(const void *header, size_t size);
// Prints the queue through the log.
void LVShmemImageQueueShow(const void *header, size_t size, uint32_t flags, int indent, uint32_t show_flags);
// Raises the generation by one in the writer's byte order.
void LVShmemImageQueueFlush(void *header, size_t size);
}
