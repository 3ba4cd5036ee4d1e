// Contents gravity: the names a layer's contentsGravity takes and the codes
// the layer stores (and the render copy carries).
#pragma once

#include <cstdint>

class MRString;

// 0 center, 1 top, 2 bottom, 3 left, 4 right, 5 topLeft, 6 topRight,
// 7 bottomLeft, 8 bottomRight, 9 resize, 10 resizeAspect, 11 resizeAspectFill.
inline constexpr uint32_t kLVGravityCodeCount = 12;

// The code of a gravity name; 0 (center) for null or a name not in the table.
uint32_t LVGravityFromString(const MRString* name);
// The name of a code (a shared string, not retained); center for codes
// beyond the table.
const MRString* LVStringFromGravity(uint32_t code);
