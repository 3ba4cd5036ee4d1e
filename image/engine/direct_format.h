#ifndef HELVIN_IMAGE_ENGINE_DIRECT_FORMAT_H
#define HELVIN_IMAGE_ENGINE_DIRECT_FORMAT_H

#include <cstdint>

#include "platform/dizuzi/color_space.h"

// Which engine format, if any, lays its pixels out exactly as a 2D-graphics
// image does, so that the image's pixels can be used without conversion.

// The colour-space type: 0 device grey, 1 device RGB, 3 calibrated grey, 4
// calibrated RGB, 6 ICC-based; -1 for none.
int32_t fe_color_space_type(DXColorSpaceRef space);

// True for colour spaces of the RGB model and for monochrome spaces of
// type 0.
bool fe_color_space_supported_p(DXColorSpaceRef space);

// The pixel layout of a 2D-graphics image.
struct fe_image_layout {
  DXColorSpaceRef color_space;
  uint32_t bits_per_component;
  uint32_t bits_per_pixel;
  uint32_t bitmap_info;  // byte order in bits 12-14, 0x100 float, alpha information in bits 0-4
  bool has_mask;         // a mask or masking colours
};

// The format code of the layout, or 0. The premultiplied flag (written only
// when the pointer is not null, and not for a masked image or an unsupported
// colour space) tells whether the pixels are premultiplied by alpha.
uint32_t fe_direct_format_for_layout(const fe_image_layout &layout, bool *premultiplied);

#endif
