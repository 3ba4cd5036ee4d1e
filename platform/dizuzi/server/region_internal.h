#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_REGION_INTERNAL_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_REGION_INTERNAL_H

// The region record shared by the files of the region stand-in.

#include <pixman.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/dizuzi/server/region.h"

struct DXSRegion {
  std::atomic<int32_t> refs{1};
  pixman_region32_t region;
  // Band words, made on first request; regions never change after creation.
  std::once_flag data_once;
  std::vector<int32_t> data;
  bool data_ok = false;

  DXSRegion() { pixman_region32_init(&region); }
  ~DXSRegion() { pixman_region32_fini(&region); }
  DXSRegion(const DXSRegion &) = delete;
  DXSRegion &operator=(const DXSRegion &) = delete;
};

// The pixels a rectangle touches, by the rules of the region operations;
// false when it has none.
bool dxs_box_of_rect(const DXRect *rect, pixman_box32_t *box);

#endif
