#ifndef HELVIN_IMAGE_GPU_GL_GL_SW_QUADS_H
#define HELVIN_IMAGE_GPU_GL_GL_SW_QUADS_H

// Drawing the recorded quads of a kernel that runs on the CPU into the GL
// destination.

#include <cstdint>

#include "platform/dizuzi/gl/dxl.h"
#include "toolkit/list.h"

struct fe_bitmap_struct;
struct fe_context_gl_struct;
struct fe_texture_object_struct;

// Draws the quads (in order) with the current program entry's CPU programs;
// the caller frees them afterwards.
void fe_gl_sw_quads(fe_context_gl_struct *context, x_list *quads);
// The format the CPU renders in: BGRA_8 without a destination buffer or for
// a split target, else the destination's format with RGBA_H as RGBA_F.
uint32_t fe_gl_sw_working_format(const fe_context_gl_struct *context, bool split);

// Reads the GL texture bound on the unit back into a new bitmap of its
// width, height and (for a 3-D texture) its own depth; false when it can't.
bool fe_gl_sw_read_texture(fe_context_gl_struct *context, DXLContextObj gl_context,
                           fe_texture_object_struct *texture, int unit, fe_bitmap_struct *out);

#endif
