// The one float-to-integer conversion of the built-in filters: truncates
// toward zero and saturates, so NaN gives 0 and values beyond the 32-bit
// range give its nearest end, never undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace filter_support {

inline int32_t saturatingInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace filter_support
