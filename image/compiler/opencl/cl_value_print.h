// Values in the notation of the OpenCL C writer: registers "r%d", locals
// "l%d", texture coordinates "f%d", slots "p%d", "a%d", "o%d", constants as
// hexadecimal floats, component selections as vector swizzles.
#pragma once

#include <cstdint>

#include "image/compiler/ir/value.h"

struct x_stream_struct;

// Emission modes: the program's own statements, the vertex part evaluated at
// the row start and at the row end.
enum sl_cl_mode : int {
  SL_CL_MODE_PROGRAM = 0,
  SL_CL_MODE_ROW_START = 1,
  SL_CL_MODE_ROW_END = 2,
};

// The value whole.
void sl_stream_print_cl_value(x_stream_struct *stream, const sl_value_struct *value, int mode);
// The value for the lanes of a 4-bit mask (bit 0 x .. bit 3 w).
void sl_stream_print_cl_value_for_mask(x_stream_struct *stream, const sl_value_struct *value, uint32_t lanes,
                                       int mode);
// The value for the lanes that the destination writes.
void sl_stream_print_cl_value_for_destination(x_stream_struct *stream, const sl_value_struct *value,
                                              const sl_value_struct *destination, int mode);
// The destination's lane suffix: empty for four lanes, else "." and letters.
void sl_stream_print_cl_mask_for_destination(x_stream_struct *stream, const sl_value_struct *destination,
                                             int mode);
// "." and the letters of the mask's lanes.
void sl_stream_print_mask(x_stream_struct *stream, uint32_t lanes);
// The base of a negate for the lanes of a mask (the "-" is written by the
// caller).
void sl_stream_print_cl_value_(x_stream_struct *stream, const sl_value_struct *base, uint32_t lanes, int mode);

// The lanes a destination writes: its mask, the one component of a scalar,
// all four otherwise.
uint32_t sl_cl_destination_lanes(const sl_value_struct *destination);
// One float as an OpenCL C constant: hexadecimal with the single-precision
// suffix, or INFINITY, -INFINITY, NAN.
void sl_stream_print_cl_float(x_stream_struct *stream, float f);
