// The first-generation parameter table: for each of the 148 ids its key,
// its type, and how and where its value is kept in ButtonResolutionData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/razador/string.h"

namespace uibundle {

inline constexpr int32_t kButtonParameterCount = 148;

enum class ButtonStorage : uint8_t { Flag, Integer, Float, Path };

struct ButtonParameter {
  Ref<MRString> key;
  int32_t type;           // kJXUIParam... of bundle_base.h
  ButtonStorage storage;  // differs from the type for "figureFillWithColor"
  size_t offset;          // in ButtonResolutionData; unused for paths
};

const std::vector<ButtonParameter>& buttonParameters();

}  // namespace uibundle
