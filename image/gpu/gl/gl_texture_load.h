#ifndef HELVIN_IMAGE_GPU_GL_GL_TEXTURE_LOAD_H
#define HELVIN_IMAGE_GPU_GL_GL_TEXTURE_LOAD_H

// Loading part of a tiled bitmap as a GL texture for a kernel to sample.

#include "helvin/DXGeometry.h"

struct fe_buffer_struct;
struct fe_context_struct;
struct fe_texture_object_struct;
struct fe_tiled_bitmap_struct;

// A new reference to a texture holding the rectangle of the bitmap, or null.
// The rectangle is replaced by the texture's bounds when a tile texture is
// returned or black wrapping widens it to whole tiles. When buffer_out is
// given, a buffer drawn into is handed over (the caller owns it).
fe_texture_object_struct *fe_gl_texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *tiled,
                                             DXRect *rect, int target, int wrap, int filter,
                                             fe_buffer_struct **buffer_out);
// The load_texture operation, whose caller places the texture at its own
// rectangle: the same load without the changes of the rectangle (a tile
// texture only when it is exactly the rectangle, no widening for black
// wrapping).
fe_texture_object_struct *fe_gl_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *tiled,
                                             const DXRect *rect, int target, int wrap, int filter);

#endif
