#ifndef HELVIN_TOOLKIT_ROUND_RECT_PATH_H
#define HELVIN_TOOLKIT_ROUND_RECT_PATH_H

// The rounded-rectangle path of the layer side's 2D-graphics drawing.

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/context.h"

extern "C" {

// Appends a subpath to the context's path: the rectangle with corners
// rounded by the radius (not limited to half a side), or the plain
// rectangle for a radius of 0 or less.
void LV_DXContextAddRoundRect(DXContextRef context, double radius, DXRect rect);

}  // extern "C"

#endif
