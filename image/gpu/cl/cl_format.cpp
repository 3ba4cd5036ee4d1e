// The engine's pixel formats as OpenCL image formats and back, their sizes,
// and the formats a context takes as textures and as render destinations.

#include "image/engine/format.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"

namespace {

struct format_row {
  uint32_t format;
  cl_channel_order order;
  cl_channel_type type;
  uint8_t needs;  // a flag of the context (FE_CL_RGBX_8, ...), 0 for none
  bool half;      // only with the half-float switch
};

const format_row kRows[] = {
    {FE_FORMAT_INTEN_8, CL_INTENSITY, CL_UNORM_INT8, 0, false},
    {FE_FORMAT_INTEN_H, CL_INTENSITY, CL_HALF_FLOAT, 0, false},
    {FE_FORMAT_INTEN_F, CL_INTENSITY, CL_FLOAT, 0, false},
    {FE_FORMAT_RGB_8, CL_RGBx, CL_UNORM_INT8, FE_CL_RGBX_8, false},
    {FE_FORMAT_BGRA_8, CL_BGRA, CL_UNORM_INT8, 0, false},
    {FE_FORMAT_ARGB_8, CL_ARGB, CL_UNORM_INT8, 0, false},
    {FE_FORMAT_RGBA_8, CL_RGBA, CL_UNORM_INT8, 0, false},
    {FE_FORMAT_RGB_16, CL_RGBx, CL_UNORM_INT16, FE_CL_RGBX_16, false},
    {FE_FORMAT_RGBA_16, CL_RGBA, CL_UNORM_INT16, 0, false},
    {FE_FORMAT_RGBA_14, CL_RGBA, CL_SFIXED14_DUZIDE, FE_CL_RGBA_14, false},
    {FE_FORMAT_RGBA_H, CL_RGBA, CL_HALF_FLOAT, 0, true},
    {FE_FORMAT_RGBA_F, CL_RGBA, CL_FLOAT, 0, false},
};

uint8_t flags_of(fe_context_struct *context) {
  return fe_context_cl_p(context) ? static_cast<fe_context_cl_struct *>(context)->cl_flags : 0;
}

bool row_allowed(fe_context_struct *context, const format_row &row) {
  if (row.needs != 0 && (flags_of(context) & row.needs) == 0) return false;
  if (row.half && !fe_cl_environment_switches().half_float) return false;
  return true;
}

// Whether the context's device holds the pair as an image. A context that
// could not list its formats is taken at its word.
bool device_holds(fe_context_struct *context, cl_channel_order order, cl_channel_type type) {
  if (!fe_context_cl_p(context)) return true;
  auto *c = static_cast<fe_context_cl_struct *>(context);
  if (c->n_image_formats == 0) return true;
  for (uint32_t i = 0; i < c->n_image_formats; i++)
    if (c->image_formats[i].image_channel_order == order && c->image_formats[i].image_channel_data_type == type)
      return true;
  return false;
}

bool listed(uint32_t format, bool as_texture) {
  switch (format) {
    case FE_FORMAT_INTEN_8:
    case FE_FORMAT_INTEN_16:
    case FE_FORMAT_INTEN_F:
    case FE_FORMAT_BGRA_8:
    case FE_FORMAT_ARGB_8:
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_F:
      return true;
    case FE_FORMAT_RGBA_8:
      return as_texture;
    case FE_FORMAT_RGB_8:
    case FE_FORMAT_RGB_16:
    case FE_FORMAT_RGBA_14:
    case FE_FORMAT_RGBA_H:
      return true;  // under the conditions of the format table
    default:
      return false;
  }
}

}  // namespace

bool fe_cl_create_format(fe_context_struct *context, uint32_t format, cl_image_format *out) {
  for (const format_row &row : kRows) {
    if (row.format != format) continue;
    if (!row_allowed(context, row) || !device_holds(context, row.order, row.type)) return false;
    if (out != nullptr) *out = cl_image_format{row.order, row.type};
    return true;
  }
  return false;
}

uint32_t fe_format_from_cl_format(fe_context_struct *context, const cl_image_format *format) {
  if (format == nullptr) return 0;
  for (const format_row &row : kRows)
    if (row.order == format->image_channel_order && row.type == format->image_channel_data_type &&
        row_allowed(context, row))
      return row.format;
  switch (format->image_channel_data_type) {
    case CL_UNORM_INT8:
      return FE_FORMAT_ARGB_8;
    case CL_UNORM_INT16:
      return FE_FORMAT_RGBA_16;
    case CL_HALF_FLOAT:
      return FE_FORMAT_RGBA_H;
    case CL_FLOAT:
      return FE_FORMAT_RGBA_F;
    default:
      return 0;
  }
}

uint32_t fe_cl_format_get_num_bits_for_format(fe_context_struct *context, const cl_image_format *format) {
  if (format == nullptr) return 0;
  const cl_channel_type type = format->image_channel_data_type;
  const uint8_t flags = flags_of(context);
  switch (format->image_channel_order) {
    case CL_INTENSITY:
    case CL_LUMINANCE:
      if (type == CL_UNORM_INT8) return 8;
      if (type == CL_UNORM_INT16 || type == CL_HALF_FLOAT) return 16;
      if (type == CL_FLOAT) return 32;
      return 0;
    case CL_RGBx:
      if (type == CL_UNORM_INT16 && (flags & FE_CL_RGBX_16)) return 48;
      if (type == CL_UNORM_INT8 && (flags & FE_CL_RGBX_8)) return 24;
      return 0;
    case CL_RGBA:
    case CL_BGRA:
    case CL_ARGB:
      if (type == CL_UNORM_INT8) return 32;
      if (type == CL_UNORM_INT16 || type == CL_HALF_FLOAT) return 64;
      if (type == CL_FLOAT) return 128;
      if (type == CL_SFIXED14_DUZIDE && (flags & FE_CL_RGBA_14)) return 64;
      return 0;
    default:
      return 0;
  }
}

// A format is taken only when it also has an OpenCL image format on the
// context's device: one without would be read and written as another.
bool fe_cl_texture_format_p(fe_context_struct *context, uint32_t format) {
  return listed(format, true) && fe_cl_create_format(context, format, nullptr);
}

bool fe_cl_buffer_format_p(fe_context_struct *context, uint32_t format) {
  return listed(format, false) && fe_cl_create_format(context, format, nullptr);
}
