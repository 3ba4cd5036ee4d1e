#ifndef HELVIN_IMAGE_GPU_GL_GL_SW_QUADS_H
#define HELVIN_IMAGE_GPU_GL_GL_SW_QUADS_H

// Drawing the recorded quads of a kernel that runs on the CPU into the GL
// destination.

#include <cstdint>

#include "toolkit/list.h"

struct fe_context_gl_struct;

// Draws the quads (in order) with the current program entry's CPU programs;
// the caller frees them afterwards.
void fe_gl_sw_quads(fe_context_gl_struct *context, x_list *quads);
// The format the CPU renders in: BGRA_8 without a destination buffer or for
// a split target, else the destination's format with RGBA_H as RGBA_F.
uint32_t fe_gl_sw_working_format(const fe_context_gl_struct *context, bool split);

#endif
