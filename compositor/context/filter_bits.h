#ifndef HELVIN_COMPOSITOR_CONTEXT_FILTER_BITS_H
#define HELVIN_COMPOSITOR_CONTEXT_FILTER_BITS_H

// Which geometry flags (compositor/context/image.h: edges off the pixel
// grid, shrinking, growing) a transform gives contents drawn through it;
// contents with none of them are sampled pixel-exactly.

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

namespace LV::OGL {

uint32_t transform_filter_bits(LVTransform3D const &m, bool translation_only);
// The same, and whether the rectangle's corners land off the pixel grid.
uint32_t rect_transform_filter_bits(DXRect const &r, LVTransform3D const &m, bool translation_only);

}  // namespace LV::OGL

#endif
