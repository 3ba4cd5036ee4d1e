// The second-generation parameter table: for each of the 2044 ids its key,
// its type and the place of its field in WidgetResolutionData. Built once
// from the families of parameters (bundle2_table.cpp), so that readers and
// writers share one map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/razador/string.h"

namespace uibundle {

inline constexpr int32_t kWidgetParameterCount = 2044;

struct WidgetParameter {
  Ref<MRString> key;
  int32_t type;   // kJXUIParam... of bundle_base.h
  size_t offset;  // byte offset of the field in WidgetResolutionData
};

// The table in id order (kWidgetParameterCount entries).
const std::vector<WidgetParameter>& widgetParameters();

}  // namespace uibundle
