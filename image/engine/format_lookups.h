#ifndef HELVIN_IMAGE_ENGINE_FORMAT_LOOKUPS_H
#define HELVIN_IMAGE_ENGINE_FORMAT_LOOKUPS_H

#include <cstdint>

// Row strides, upload alignment, video pixel-format codes and texture
// targets, beside the column lookups of the format table (format.h).

// Bytes per row of a bitmap: width times whole bytes per pixel, taken up to a
// multiple of 64, plus 64 more when that is a power of two of at least 512
// (strides of large powers of two make rows collide in the caches).
uint64_t fe_format_rowbytes(uint32_t format, uint64_t width);

// The OpenGL unpack alignment (1, 2, 4 or 8) for rows of that stride or at
// that address; the format is not used.
int32_t fe_format_gl_align(uint32_t format, uint64_t stride);

// '2vuy' gives "CbYCrY_8", 'yuvs' "YCbYCr_8", any other code "ARGB_8".
uint32_t fe_format_from_OSType(uint32_t code);

// Texture targets: 1 rectangle, 2 one-dimensional, 3 two-dimensional, 4
// three-dimensional, 5 cube map.
enum : uint32_t {
  FE_TEXTURE_RECTANGLE = 1,
  FE_TEXTURE_1D = 2,
  FE_TEXTURE_2D = 3,
  FE_TEXTURE_3D = 4,
  FE_TEXTURE_CUBE_MAP = 5,
};

// The OpenGL target of a texture target; anything unknown gives the
// rectangle target.
uint32_t fe_texture_target_gl_target(uint32_t target);
// The texture target of an OpenGL target; 0 (unsupported) for any other.
uint32_t fe_texture_target_from_gl_target(uint32_t gl_target);

#endif
