#ifndef HELVIN_TOOLKIT_COLOR_H
#define HELVIN_TOOLKIT_COLOR_H

// The layer side's shared colour services: six well-known colour spaces made
// once and named by small numbers (the command stream sends a space as its
// number when it can), and a small cache of colour transforms for reading
// any colour as red, green, blue and alpha in a given space.

#include <cstdint>

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/color_transform.h"
#include "platform/dizuzi/pattern.h"

// Indices of the shared colour spaces; 0 is none.
enum : uint32_t {
  kLVColorSpaceDeviceGray = 1,
  kLVColorSpaceDeviceRGB = 2,
  kLVColorSpaceDisplayRGB = 3,
  kLVColorSpaceGenericGray = 4,
  kLVColorSpaceGenericRGB = 5,
  kLVColorSpaceSRGB = 6,
};

// The shared colour space of the index, made on first request and kept for
// the life of the process; null for 0 and indices above 6.
DXColorSpace *LVGetColorSpace(uint32_t index);

// The index (1 to 6) of a shared colour space, by identity; 0 for any other.
uint32_t LVGetColorSpaceName(const DXColorSpace *space);

// A transform to the space from the cache of the three made last; null when
// none can be made.
Ref<DXColorTransform> LVRetainColorTransform(DXColorSpace *space);

// The colour's components converted into the space, then its alpha. Without
// a transform the first three values are left as they were.
void LV_DXColorGetRGBComponents(DXColor *color, DXColorSpace *space, double out[4]);
void LV_DXColorGetRGBFloatComponents(DXColor *color, DXColorSpace *space, float out[4]);

// A colour of the pattern at full alpha; null without a pattern. Patterns
// here paint their cell's own colours, so a coloured and an uncoloured
// pattern give the same colour.
Ref<DXColor> LV_DXPatternColorCreate(DXPattern *pattern);

#endif
