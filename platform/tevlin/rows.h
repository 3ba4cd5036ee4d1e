// Rows of pixels to and from colours of four floats.
#pragma once

#include <cstdint>

#include "platform/tevlin/layout.h"

namespace tvg {

// Unpacks n pixels into 4n floats; x0 is the column of the first pixel
// (even for YCbCr) and row_width the row's width, so that the last pixel
// of an odd YCbCr row is read as the half pair it is.
void unpack_row(const Layout &layout, const uint8_t *pixels, float *colours, uint32_t n,
                uint32_t x0, uint32_t row_width);
void pack_row(const Layout &layout, const float *colours, uint8_t *pixels, uint32_t n,
              uint32_t x0, uint32_t row_width);

// The same for four-component 8-bit layouts and with vector instructions;
// false (nothing done) for any other layout or without them.
bool unpack_row_vector(const Layout &layout, const uint8_t *pixels, float *colours, uint32_t n);
bool pack_row_vector(const Layout &layout, const float *colours, uint8_t *pixels, uint32_t n);

// YCbCr 4:2:2 rows.
void unpack_ycbcr(const Layout &layout, const uint8_t *pixels, float *colours, uint32_t n,
                  uint32_t x0, uint32_t row_width);
void pack_ycbcr(const Layout &layout, const float *colours, uint8_t *pixels, uint32_t n,
                uint32_t x0, uint32_t row_width);

// Channel rules shared by every path.
inline float clamp_unit(float c) {
  float v = c > 0.0f ? c : 0.0f;  // NaN gives 0
  return v < 1.0f ? v : 1.0f;
}

}  // namespace tvg
