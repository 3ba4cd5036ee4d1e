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
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/selector.h"

class JXKernel;

namespace sample_area {

// A sampler over the image with "filter_mode" = mode ("nearest" or
// "linear"); null for a null image.
Ref<JXSampler> samplerWithMode(JXImage* image, const char* mode);

// How a pass keeps its result: at the format the engine derives from the
// source (a minimum or maximum is always one of the source's values), or
// in 32-bit float (weighted sums, whose running values must be neither
// rounded to the source's depth nor clipped to [0, 1]).
enum class Sums { kSourceFormat, kFloat };

// The kernel applied to the arguments in order, with "definition" =
// domain, "user_info" = userInfo and "preserve_format" = "yes" (and
// "format" = kJXFormatRGBAf for float sums), the region callback given by
// selector (none: the kernel's own). A null userInfo sets no "user_info".
Ref<JXImage> applyPass(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                       JXFilterShape* domain, MRObject* userInfo, MRSelector region, Sums sums);

// The weights of one pass appended to a kernel's arguments in groups of
// four as vectors (a last group of three or two as a shorter vector, a last
// single weight as the number itself); the vectors made are kept in held.
// False when a weight is not a number.
bool appendPackedWeights(const MRArray* weights, std::vector<MRObject*>* arguments, std::vector<Ref<JXVector>>* held);

// True when every entry is a number that is finite in single precision.
bool finiteWeights(const MRArray* weights);

// The entries first .. first + count - 1 as a new array.
Ref<MRArray> slice(const MRArray* list, size_t first, size_t count);

// The radius clamped to limit in magnitude (sign kept); the first clamp of
// the process under each name writes one log line.
float clampRadius(float radius, float limit, const char* filterName, std::atomic<bool>* logged);

}  // namespace sample_area
