// The facts of a frame update that render-side image sources read and
// write, handed down by the update (which lives above the render tree).
#pragma once

#include <cstdint>

#include "platform/zandor/zandor.h"

namespace LV::Render {

// What the render side knows of the frame update being prepared.
struct FrameInfo {
  double time = 0;
  uint32_t seed = 0;
  uint32_t retired_seed = 0;
  const ZVTimeStamp *timestamp = nullptr;
  // The update's flags word (bit 0x2: content missing), or null.
  uint32_t *update_flags = nullptr;
};

}  // namespace LV::Render
