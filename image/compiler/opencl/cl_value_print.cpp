/*
 * Writes one operand of an instruction as OpenCL C text. The lanes a destination writes decide how
 * many components its operands must show, so callers get a lane mask from the destination and pass
 * it to the masked printer. The whole-value and masked printers call each other to peel masks,
 * swizzles, scalars and negations down to a register, slot, attribute or constant. Kinds with no
 * spelling of their own here fall through to the general value printer. Nothing is kept between
 * calls except the stream's text.
 */
#include "image/compiler/opencl/cl_value_print.h"

#include <cmath>

#include "image/compiler/ir/register_tables.h"
#include "image/compiler/ir/value_print.h"
#include "toolkit/stream.h"

namespace {

const char lane_letters[] = "xyzw";

int lane_count(uint32_t lanes) {
  int n = 0;
  for (int k = 0; k < 4; k++)
    if (lanes & (1u << k)) n++;
  return n;
}

// The index of the first lane of the mask (0 for an empty mask).
int first_lane(uint32_t lanes) {
  for (int k = 0; k < 4; k++)
    if (lanes & (1u << k)) return k;
  return 0;
}

void print_letter(x_stream_struct *s, uint32_t c) {
  // A selector above 3 writes no letter, which keeps the index inside the four letters.
  if (c < 4) x_stream_write(s, &lane_letters[c], 1);
}

void print_attribute(x_stream_struct *s, const sl_value_struct *v, int mode) {
  // In the two row-end modes each attribute reads as the position at that end of the row, whatever
  // its number.
  if (mode == SL_CL_MODE_ROW_START)
    x_stream_printf(s, "loc_start");
  else if (mode == SL_CL_MODE_ROW_END)
    x_stream_printf(s, "loc_end");
  else
    x_stream_printf(s, "f%d", v->num - SL_ATTRIB_FRAGMENT_TEXCOORD0);
}

void print_float4(x_stream_struct *s, const float *f, uint32_t lanes) {
  int n = lane_count(lanes);
  if (n == 0) return;
  if (n == 1) return sl_stream_print_cl_float(s, f[first_lane(lanes)]);
  // Lanes x and z of the constant (1, 2, 3, 4), mask 5, come out as a float2 of 1 and 3; a single
  // lane has already left as a plain float.
  if (n == 4)
    x_stream_printf(s, "(float4)( ");
  else
    x_stream_printf(s, "(float%d)( ", n);
  bool first = true;
  for (int k = 0; k < 4; k++) {
    if (!(lanes & (1u << k))) continue;
    if (!first) x_stream_printf(s, ", ");
    sl_stream_print_cl_float(s, f[k]);
    first = false;
  }
  x_stream_printf(s, n == 4 ? " )" : ")");
}

}  // namespace

void sl_stream_print_cl_float(x_stream_struct *s, float f) {
  if (std::isnan(f))
    x_stream_printf(s, "NAN");
  else if (std::isinf(f))
    x_stream_printf(s, f > 0 ? "INFINITY" : "(-INFINITY)");
  else
    x_stream_printf(s, "%af", static_cast<double>(f));
}

uint32_t sl_cl_destination_lanes(const sl_value_struct *d) {
  if (!d) return 15;
  switch (sl_value_kind_of(d)) {
    case SL_VALUE_MASK:
      return d->wrap.arg & 15;
    case SL_VALUE_SCALAR:
      // Component 2 gives mask 4, lane z alone. A component number above 3 counts as all four
      // lanes.
      return d->wrap.arg < 4 ? 1u << d->wrap.arg : 15;
    default:
      return 15;
  }
}

void sl_stream_print_mask(x_stream_struct *s, uint32_t lanes) {
  x_stream_printf(s, ".");
  for (uint32_t k = 0; k < 4; k++)
    if (lanes & (1u << k)) print_letter(s, k);
}

void sl_stream_print_cl_value(x_stream_struct *s, const sl_value_struct *v, int mode) {
  if (!v) return;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG:
      x_stream_printf(s, "r%d", v->num);
      return;
    case SL_VALUE_ATTRIB:
      return print_attribute(s, v, mode);
    case SL_VALUE_LOCAL:
      x_stream_printf(s, "l%d", v->num);
      return;
    case SL_VALUE_OUTPUT:
      // The number counts from the first texture coordinate output, matching the f%d_start and
      // f%d_end variables that the row-loop kernel declares.
      x_stream_printf(s, "f%d%s", v->num - SL_OUTPUT_TEXCOORD0, mode == SL_CL_MODE_ROW_START ? "_start" : "_end");
      return;
    case SL_VALUE_FLOAT:
    case SL_VALUE_FLOAT4:
    case SL_VALUE_MASK:
    case SL_VALUE_SWIZZLE:
      // Whole, these read as for all four lanes; a scalar as for its one.
      return sl_stream_print_cl_value_for_mask(s, v, 15, mode);
    case SL_VALUE_SCALAR:
      return sl_stream_print_cl_value_for_mask(s, v, 1, mode);
    case SL_VALUE_NEGATE:
      x_stream_printf(s, "-");
      return sl_stream_print_cl_value(s, v->wrap.base, mode);
    default:
      return sl_stream_print_value(s, v);
  }
}

void sl_stream_print_cl_value_(x_stream_struct *s, const sl_value_struct *base, uint32_t lanes, int mode) {
  if (!base) return;
  int n = lane_count(lanes);
  // A scalar has only one component to offer, so it is repeated for each lane: component z over
  // two lanes ends in ".zz".
  if (sl_value_kind_of(base) == SL_VALUE_SCALAR) {
    sl_stream_print_cl_value(s, base->wrap.base, mode);
    x_stream_printf(s, ".");
    for (int k = 0; k < n; k++) print_letter(s, base->wrap.arg);
    return;
  }
  // The base is printed whole first, so a swizzled base gets two suffixes: wzyx narrowed to lanes
  // x and y reads ".wzyx.xy", which selects w and z.
  sl_stream_print_cl_value(s, base, mode);
  if (n != 4) sl_stream_print_mask(s, lanes);
}

void sl_stream_print_cl_value_for_mask(x_stream_struct *s, const sl_value_struct *v, uint32_t lanes, int mode) {
  if (!v) return;
  lanes &= 15;
  int n = lane_count(lanes);
  const char *slot_format = nullptr;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG: slot_format = "r%d"; break;
    case SL_VALUE_ATTRIB_SLOT: slot_format = "a%d"; break;
    case SL_VALUE_PARAM_SLOT: slot_format = "p%d"; break;
    case SL_VALUE_LOCAL: slot_format = "l%d"; break;
    case SL_VALUE_OUTPUT_SLOT: slot_format = "o%d"; break;
    case SL_VALUE_VIRTREG: slot_format = "v%d"; break;
    case SL_VALUE_ATTRIB:
      print_attribute(s, v, mode);
      if (n < 4) sl_stream_print_mask(s, lanes);
      return;
    case SL_VALUE_FLOAT: {
      float f4[4] = {v->f, v->f, v->f, v->f};
      // All four entries are equal, so for fewer than four lanes one plain float stands for them
      // all.
      return print_float4(s, f4, n < 4 ? 1u : 15u);
    }
    case SL_VALUE_FLOAT4:
      return print_float4(s, v->f4, lanes);
    case SL_VALUE_MASK:
      sl_stream_print_cl_value(s, v->wrap.base, mode);
      // A masked value shows its own lanes here, not the lanes that were asked for.
      return sl_stream_print_mask(s, v->wrap.arg);
    case SL_VALUE_SCALAR:
      sl_stream_print_cl_value(s, v->wrap.base, mode);
      x_stream_printf(s, ".");
      for (int k = 0; k < n; k++) print_letter(s, v->wrap.arg);
      return;
    case SL_VALUE_SWIZZLE:
      sl_stream_print_cl_value(s, v->swz.base, mode);
      x_stream_printf(s, ".");
      // Lane k takes the letter that the swizzle selects for it: wzyx under mask 5 (x and z) gives
      // ".wy".
      for (int k = 0; k < 4; k++)
        if (lanes & (1u << k)) print_letter(s, v->swz.sel[k]);
      return;
    case SL_VALUE_NEGATE:
      x_stream_printf(s, "-");
      return sl_stream_print_cl_value_(s, v->wrap.base, lanes, mode);
    default:
      return sl_stream_print_value(s, v);
  }
  // Only the kinds that set a format above get here; they share the number field and differ only
  // in their prefix letter.
  x_stream_printf(s, slot_format, v->num);
  if (n < 4) sl_stream_print_mask(s, lanes);
}

void sl_stream_print_cl_value_for_destination(x_stream_struct *s, const sl_value_struct *v,
                                              const sl_value_struct *destination, int mode) {
  sl_stream_print_cl_value_for_mask(s, v, sl_cl_destination_lanes(destination), mode);
}

void sl_stream_print_cl_mask_for_destination(x_stream_struct *s, const sl_value_struct *destination, int) {
  uint32_t lanes = sl_cl_destination_lanes(destination);
  if (lane_count(lanes) < 4) sl_stream_print_mask(s, lanes);
}
