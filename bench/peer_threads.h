// The thread count every side of an image benchmark runs on: the engine's
// processor count (which JX_CPU_COUNT bounds), given to libvips once (with
// its operation cache off, so every iteration computes) and to OpenCV at
// every call, as other benchmarks of the run set OpenCV to theirs.
#pragma once

#include <vips/vips8>

#include <cstdint>
#include <opencv2/core.hpp>

#include "image/engine/system_queries.h"

namespace bench {

inline int32_t peer_threads() {
  static const int32_t n = [] {
    const int32_t count = fe_system_processor_count();
    if (VIPS_INIT("helvin-bench") == 0) {
      vips_concurrency_set(count);
      vips_cache_set_max(0);
    }
    return count;
  }();
  cv::setNumThreads(n);
  return n;
}

}  // namespace bench
