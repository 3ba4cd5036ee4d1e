#ifndef HELVIN_COMPOSITOR_SOFTWARE_SCANLINE_H
#define HELVIN_COMPOSITOR_SOFTWARE_SCANLINE_H

// The span callback of the software rasteriser: samples up to three
// textures, combines them with the colour by the texture function, blends
// the result into the target by the blend function and writes the
// target's pixel format.

#include <cstdint>

#include "compositor/software/sw_texture.h"

namespace LV::OGL {

// A drawing target: a colour plane, an alpha plane, or both.
struct SWTarget {
  uint8_t *color = nullptr;  // pixel of the first column in the first row
  uint8_t *alpha = nullptr;
  int64_t color_stride = 0;  // bytes from one row to the next
  int64_t alpha_stride = 0;
  uint32_t bytes_per_pixel = 0;  // 4, 2, or 0 with only an alpha plane
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// What every span of one draw reads.
struct SWScanInfo {
  SWTarget const *target = nullptr;
  SWTexture textures[3];
  uint32_t flat_color = 0;  // 0xAARRGGBB
  uint32_t image_mask = 0;  // (1 << image count) - 1
  uint8_t function = 0;
  uint8_t blend = 0;  // function in bits 0 to 3, blending on in bit 4
  uint8_t lookup_mode[3] = {0, 0, 0};
  int32_t mix = 0;  // the mix fraction as a factor of 0 to 256
  // The texels of the last row copied whole from image 0 and that row: the
  // next row's copy runs the way both the target's and the texture's rows
  // run.
  mutable uint32_t const *copied_texels = nullptr;
  mutable int copied_y = 0;
};

void sw_scanline(int x, int y, int n, ogl_poly_vert *values, ogl_poly_vert *dx, ogl_poly_vert *dy,
                 ogl_poly_vert *dxy, unsigned mask, void *info);

// A run of rows of one span (see ogl_poly_rows_function): unblended
// copies of image 0 are worked out once for the run, every other draw
// goes to sw_scanline row by row.
void sw_scanline_rows(int x, int y, int n, int rows, ogl_poly_vert *values, ogl_poly_vert *dx,
                      ogl_poly_vert const *step, unsigned mask, void *info);

// Blends n result pixels into n destination pixels by a blend function.
void sw_blend(unsigned function, uint32_t const *source, uint32_t *destination, unsigned n);

}  // namespace LV::OGL

#endif
