#ifndef HELVIN_IMAGE_ENGINE_TEXTURE_GL_READ_TEXTURE_H
#define HELVIN_IMAGE_ENGINE_TEXTURE_GL_READ_TEXTURE_H

#include <cstdint>

// Reading a client's OpenGL texture back into memory.

struct fe_bitmap_struct;
struct fe_context_struct;

// Reads the client's rectangle texture of that name, in the OpenGL context,
// into the "BGRA_8" bitmap (its width and height; row 0 the texture's row
// 0). False, the bitmap as it was, when the texture cannot be read.
bool fe_gl_read_texture(fe_context_struct *context, void *gl_context, uint32_t name, fe_bitmap_struct *bitmap);

#endif
