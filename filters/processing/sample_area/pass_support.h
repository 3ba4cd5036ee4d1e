// What the chained passes of the sample-area operations and the box blur
// share: samplers by filter mode, one pass applied with its domain, user
// info and the preserve-format flag, and the radius limit's log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/selector.h"

class JXKernel;

namespace sample_area {

// A sampler over the image with "filter_mode" = mode ("nearest" or
// "linear"); null for a null image.
Ref<JXSampler> samplerWithMode(JXImage* image, const char* mode);

// The kernel applied to the arguments in order, with "definition" =
// domain, "user_info" = userInfo and "preserve_format" = "yes", the region
// callback given by selector. A pass whose result another pass reads
// (sums) keeps the running values in 32-bit float, so that partial sums
// are neither rounded to the source's depth nor clipped to [0, 1].
Ref<JXImage> applyPass(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                       JXFilterShape* domain, MRObject* userInfo, MRSelector region);

// The radius clamped to limit in magnitude (sign kept); the first clamp of
// the process under each name writes one log line.
float clampRadius(float radius, float limit, const char* filterName, std::atomic<bool>* logged);

}  // namespace sample_area
