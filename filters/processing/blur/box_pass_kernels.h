// The pass kernels of the box blur: one kernel-language template per
// family, each member (the number of pixels a pass sums) compiled on first
// use into a slot of its own and kept for the process.
#pragma once

#include <cstdint>
#include <string>

class JXKernel;

namespace box_blur {

enum class BoxFamily : int32_t {
  kHorizontalInit,      // horizontalBoxInit_k, k = 1 ... 9
  kHorizontalAdd,       // horizontalBoxAdd_k
  kVerticalInit,        // verticalBoxInit_k
  kVerticalAdd,         // verticalBoxAdd_k
  kFastHorizontalInit,  // fastBoxInitHorizontal_k, k = 1, 3 ... 17, 18
  kFastHorizontalAdd,   // fastBoxAddHorizontal_k
  kFastVerticalInit,    // fastBoxInitVertical_k
  kFastVerticalAdd,     // fastBoxAddVertical_k
  kCount,
};

// True when the family has a member summing count pixels.
bool hasMember(BoxFamily family, int32_t count);

// The kernel text of a member ("horizontalBoxInit_4"); empty when the
// family has none of that count.
std::string boxKernelSource(BoxFamily family, int32_t count);

// The compiled member; null when the family has none of that count.
JXKernel* boxKernel(BoxFamily family, int32_t count);

}  // namespace box_blur
