// Image queues, the producer side: a producer registers its buffers (pixel
// memory or Plexa surfaces) once, then inserts timed images into a shared
// block that the render side reads at every frame; it collects the images
// the render side is done with and gets a release callback for each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "helvin/HelvinExport.h"
#include "platform/plexa/plexa.h"
#include "platform/zandor/zandor.h"
#include "render/images/image_texture.h"

class MRObject;
typedef struct LZAreraQueueObject *LZAreraQueueRef;

// A release callback: (kind, image id, info).
typedef void (*LZAreraQueueReleaseCallback)(uint32_t kind, uint64_t image_id, void *info);

// What a release callback may read about the image being released.
struct LZAreraQueueReleasedImageInfo {
  uint32_t display_count;
  double display_time;
  bool flushed;
  uint64_t display_host_time;
};

// A refresh entry written by the render side.
struct LZAreraQueueVBLInfo {
  uint64_t host_time;
  uint64_t media_time;  // the double's bits
  float rate;
};

extern "C" {
HELVIN_EXPORT BQTypeID LZAreraQueueGetTypeID(void);
// capacity 0 means 16. Null when the shared block cannot be made.
HELVIN_EXPORT LZAreraQueueRef LZAreraQueueCreate(uint32_t width, uint32_t height, uint32_t capacity);
HELVIN_EXPORT void LZAreraQueueRelease(LZAreraQueueRef queue);
// The queue as an object (to set as a layer's contents).
HELVIN_EXPORT MRObject *LZAreraQueueGetObject(LZAreraQueueRef queue);
HELVIN_EXPORT uint32_t LZAreraQueueGetWidth(LZAreraQueueRef queue);
HELVIN_EXPORT uint32_t LZAreraQueueGetHeight(LZAreraQueueRef queue);
HELVIN_EXPORT uint32_t LZAreraQueueGetCapacity(LZAreraQueueRef queue);
HELVIN_EXPORT void LZAreraQueueSetSize(LZAreraQueueRef queue, uint32_t width, uint32_t height);
HELVIN_EXPORT uint32_t LZAreraQueueGetFlags(LZAreraQueueRef queue);
HELVIN_EXPORT void LZAreraQueueSetFlags(LZAreraQueueRef queue, uint32_t mask, uint32_t value);
HELVIN_EXPORT uint32_t LZAreraQueueGetDisplayMask(LZAreraQueueRef queue);
HELVIN_EXPORT void LZAreraQueueSetOwner(LZAreraQueueRef queue, void *owner);
HELVIN_EXPORT uint64_t LZAreraQueueRegisterPixelBuffer(LZAreraQueueRef queue, void *pixels, size_t size,
                                                       size_t rowbytes, uint32_t width, uint32_t height,
                                                       uint32_t pixel_format_type, BQDictionaryRef attachments);
HELVIN_EXPORT uint64_t LZAreraQueueRegisterBuffer(LZAreraQueueRef queue, void *pixels, size_t rowbytes,
                                                  uint32_t width, uint32_t height, uint32_t render_format);
HELVIN_EXPORT uint64_t LZAreraQueueRegisterPlexaBuffer(LZAreraQueueRef queue, PlexaRef surface);
HELVIN_EXPORT void LZAreraQueueDeleteBuffer(LZAreraQueueRef queue, uint64_t buffer_id);
HELVIN_EXPORT bool LZAreraQueueInsertImage(LZAreraQueueRef queue, uint32_t kind, uint64_t image_id, uint32_t flags,
                                           LZAreraQueueReleaseCallback callback, void *info, double time);
HELVIN_EXPORT uint32_t LZAreraQueueCollect(LZAreraQueueRef queue);
HELVIN_EXPORT uint32_t LZAreraQueueFlush(LZAreraQueueRef queue);
HELVIN_EXPORT void LZAreraQueueInvalidate(LZAreraQueueRef queue);
HELVIN_EXPORT void LZAreraQueueSetLatestCanonicalTime(LZAreraQueueRef queue, double time);
HELVIN_EXPORT double LZAreraQueueGetDisplayTime(LZAreraQueueRef queue);
HELVIN_EXPORT double LZAreraQueueGetLatestTime(LZAreraQueueRef queue);
HELVIN_EXPORT uint32_t LZAreraQueueGetUnconsumedImageCount(LZAreraQueueRef queue, double *earliest, double *latest);
HELVIN_EXPORT void LZAreraQueueGetTimeStamp(LZAreraQueueRef queue, const uint64_t *host_time, ZVTimeStamp *out);
HELVIN_EXPORT uint32_t LZAreraQueueGetVBLInfo(LZAreraQueueRef queue, LZAreraQueueVBLInfo *out, uint32_t max);
HELVIN_EXPORT uint32_t LZAreraQueueGetTimes(LZAreraQueueRef queue, double *out, uint32_t max);
HELVIN_EXPORT const LZAreraQueueReleasedImageInfo *LZAreraQueueGetReleasedImageInfo(void);
HELVIN_EXPORT void LZAreraQueueForeachShmem(LZAreraQueueRef queue, void (*function)(LV::Render::Shmem *, void *),
                                            void *info);
// The shared block (tests and tools).
HELVIN_EXPORT LV::Render::Shmem *LZAreraQueueGetShmem(LZAreraQueueRef queue);
}

// C++ answers (they return references) beside the C functions above.
// The texture of a registered buffer, or null.
HELVIN_EXPORT Ref<LV::Render::Texture> LZAreraQueueCopyTexture(LZAreraQueueRef queue, uint64_t buffer_id);
// The render-side queue for the context the calling thread commits
// (sending registered buffers to a remote one first), or null.
HELVIN_EXPORT Ref<LV::Render::Object> LZAreraQueueCopyRenderValue(LZAreraQueueRef queue);
