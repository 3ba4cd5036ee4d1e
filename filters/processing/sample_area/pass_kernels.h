// The pass kernels of the sample-area operations: one kernel-language
// template per family, each member (the number of points k it samples)
// compiled on first use into a slot of its own and kept for the process.
#pragma once

#include <cstdint>
#include <string>

class JXKernel;

namespace sample_area {

enum class PassFamily : int32_t {
  kConvolutionInit,
  kConvolutionAdd,
  kMorphologyInitMin,
  kMorphologyAddMin,
  kMorphologyInitMax,
  kMorphologyAddMax,
  kBilateralInit,
  kBilateralAdd,
  kCount,
};

// Every family has the members k = 1 to 9.
constexpr int32_t kMaxPassPoints = 9;

// The kernel text of one member, named after the family and k
// ("convolutionInit_5"); empty for k outside 1 to 9.
std::string passKernelSource(PassFamily family, int32_t k);

// The compiled member; null for k outside 1 to 9.
JXKernel* passKernel(PassFamily family, int32_t k);

}  // namespace sample_area
