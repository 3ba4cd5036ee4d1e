#ifndef HELVIN_COMPOSITOR_CONTEXT_RESOURCES_H
#define HELVIN_COMPOSITOR_CONTEXT_RESOURCES_H

// Records of the resources a renderer keeps across frames: offscreen
// surfaces and cached offscreen groups.

#include <cstdint>

#include "toolkit/bounds.h"

namespace LV::OGL {

// An offscreen render target. Made and finalized by the back end; pooled
// by the context while released.
struct Surface {
  int32_t use_count = 0;  // the pool's countdown while pooled
  Surface *next = nullptr;
  LV::Bounds bounds;
  bool clear_pending = false;
  bool is_clear = false;
  uint32_t width = 0, height = 0;
  uint32_t target = 0, texture = 0, framebuffer = 0;
  uint32_t last_used = 0;
  uint16_t min_filter = 0x2601, mag_filter = 0x2601;  // linear
  uint8_t image_kind = 0;
  uint8_t volatility = 0;
};

// One retained offscreen group.
struct CacheItem {
  CacheItem *newer = nullptr;
  CacheItem *older = nullptr;
  Surface *surface = nullptr;
  uint32_t key = 0;
  uint32_t fetched = 0;  // id of the update that last fetched it
};

}  // namespace LV::OGL

#endif
