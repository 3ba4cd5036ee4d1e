// Backing stores: the pixels a layer draws for itself, in shared-memory
// bitmaps that the render side shows without a copy. A store is double
// buffered: updates draw into the back buffer (only the dirty part, the
// rest copied forward from the front) and then swap it to the front. A
// back buffer still held by the render side is let go and a new one made,
// so a third buffer lives as long as the render side holds it. Idle
// buffers become purgeable after 0.35 s and back buffers are deleted after
// 10 s by the periodic collection.
//
// Coordinates of invalidated rectangles and update regions have their
// origin at the bottom-left corner of the store, as drawing contexts do.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "platform/boquel/type_registry.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/server/region.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/images/image.h"
#include "render/coding/shmem.h"

// Update flags.
enum : uint32_t {
  kLVBackingStoreOpaque = 0x1,     // buffers of format 3 ("BRGX8888") instead of 1 ("BGRA8888")
  kLVBackingStoreClear = 0x2,      // the redrawn area is filled with 0 first
  kLVBackingStoreMipmap = 0x4,     // levels down to both sides at most 8 pixels
  kLVBackingStoreDeriveLevels = 0x8,  // with 0x4: levels after the first are downsampled
};

// State flags.
enum : uint8_t {
  kLVBackingStoreVolatile = 0x01,
  kLVBackingStoreUpToDate = 0x02,
  kLVBackingStoreFullRedraw = 0x04,
};

class LVBackingStore : public MRObject, public BQTypeIdentified {
  MR_DECLARE_CLASS(LVBackingStore, MRObject)

 public:
  LVBackingStore() = default;
  ~LVBackingStore() override;

  BQTypeID bqTypeID() const override;
  // "<LVBackingStore %p>".
  Ref<MRString> description() const override;

  // Every field is guarded by the mutex.
  mutable std::mutex mutex;
  std::condition_variable cond;
  Ref<DXColorSpace> space;
  LVBackingStore *next = nullptr;
  LVBackingStore *previous = nullptr;
  Ref<LV::Render::Shmem> front;
  Ref<LV::Render::Shmem> back;
  Ref<DXColorSpace> front_space;
  Ref<DXColorSpace> back_space;
  Ref<LV::Render::Image> render_image;
  Ref<DXImage> dximage;
  DXSRegionRef dirty = nullptr;          // owned
  DXSRegionRef update_region = nullptr;  // owned
  double last_use = 0;
  std::thread::id updating;
  uint8_t countdown = 0;
  uint8_t flags = 0;
};

using LVBackingStoreRef = LVBackingStore *;

// Draws the part of the store being updated; the context's transform maps
// the store's pixels (bottom-left origin) and its clip is the region.
using LVBackingStoreDrawCallback = void (*)(DXContextRef context, void *info);

// A new store in the display's RGB space, on the global list; null when
// memory ran out.
Ref<LVBackingStore> LVBackingStoreCreate();
BQTypeID LVBackingStoreGetTypeID();
// Whether the object is a backing store.
bool LVBackingStoreIsBackingStore(const MRObject *object);
// True when the space changed (neither the same nor equal); the next
// update then redraws everything.
bool LVBackingStoreSetColorSpace(LVBackingStoreRef store, DXColorSpace *space);
DXColorSpace *LVBackingStoreGetColorSpace(LVBackingStoreRef store);
// Adds the rectangle (null: everything) to what the next update redraws.
void LVBackingStoreInvalidate(LVBackingStoreRef store, const DXRect *rect);
// Redraws what is needed at the size with the flags (see the
// implementation for the order of the work).
void LVBackingStoreUpdate(LVBackingStoreRef store, size_t width, size_t height, uint32_t flags,
                          LVBackingStoreDrawCallback callback, void *info);
// The render image over every level of the front buffer (cached; the store
// keeps its reference), or null while the store is volatile or has no
// front buffer.
LV::Render::Image *LVBackingStoreGetRenderImage(LVBackingStoreRef store);
// A 2D-graphics image over level 0 of the front buffer (cached), or null
// as above.
DXImage *LVBackingStoreGetDXImage(LVBackingStoreRef store);
// A copy of the region the last update redrew, read under the store's
// lock, for the caller to release; null after a full update or a new
// buffer.
DXSRegionRef LVBackingStoreCopyUpdateRegion(LVBackingStoreRef store);
bool LVBackingStoreIsVolatile(LVBackingStoreRef store);
// Marks the store volatile (its buffers may be purged once idle) or not;
// false when leaving the volatile state found the front buffer's pixels
// purged (they are dropped: the caller must redraw).
bool LVBackingStoreSetVolatile(LVBackingStoreRef store, bool is_volatile);
// The periodic collection at the media time: makes idle buffers purgeable,
// deletes back buffers idle for 10 s, and schedules the next collection.
void LVBackingStoreCollect(double now);

// The mip level count of a new buffer: 1, or with mipmaps one more per
// halving of both sides until both are at most 8.
uint32_t LVBackingStoreLevelCount(size_t width, size_t height, bool mipmapped);

// What the collection needs of the layer side, installed by it: running a
// function on the main thread at a media time, and queuing the command
// that tells a remote render server that a block it maps became volatile.
struct LVBackingStoreHooks {
  void (*call_at_time)(void (*function)(double time, void *info), double time, void *info);
  void (*shmem_did_become_volatile)(LV::Render::Shmem *shmem);
};
void LVBackingStoreSetHooks(const LVBackingStoreHooks *hooks);
// Whether a collection callback is scheduled (for tests).
bool LVBackingStoreCallbackPending();
// The number of stores alive (for tests).
size_t LVBackingStoreCount();
