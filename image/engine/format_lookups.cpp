/*
 * Maps codes and sizes through fixed arithmetic and switches, with no shared state; only the row
 * stride consults the format table. The two texture target functions are inverses for the five
 * known targets, while unknown input becomes the rectangle target one way and 0 the other.
 */
#include "image/engine/format_lookups.h"

#include "image/engine/format.h"

namespace {

enum : uint32_t {
  GL_TEXTURE_1D = 0x0DE0,
  GL_TEXTURE_2D = 0x0DE1,
  GL_TEXTURE_3D = 0x806F,
  GL_TEXTURE_RECTANGLE = 0x84F5,
  GL_TEXTURE_CUBE_MAP = 0x8513,
};

constexpr uint32_t kOSType2vuy = 0x32767579;  // '2vuy'
constexpr uint32_t kOSTypeYuvs = 0x79757673;  // 'yuvs'

}  // namespace

uint64_t fe_format_rowbytes(uint32_t format, uint64_t width) {
  // At 4 bytes per pixel, width 100 gives 400, then 448; width 128 gives 512, a power of two, so
  // 576.
  uint64_t bytes = width * (fe_format_bits_per_pixel(format) / 8u);
  bytes = (bytes + 63) & ~uint64_t(63);
  if (bytes >= 512 && (bytes & (bytes - 1)) == 0) bytes += 64;
  return bytes;
}

int32_t fe_format_gl_align(uint32_t, uint64_t stride) {
  if (stride & 1) return 1;
  if (stride & 2) return 2;
  if (stride & 4) return 4;
  // A stride of 0 also ends here, as do the multiples of 64 made by fe_format_rowbytes.
  return 8;
}

uint32_t fe_format_from_OSType(uint32_t code) {
  if (code == kOSType2vuy) return FE_FORMAT_CbYCrY_8;
  if (code == kOSTypeYuvs) return FE_FORMAT_YCbYCr_8;
  return FE_FORMAT_ARGB_8;
}

uint32_t fe_texture_target_gl_target(uint32_t target) {
  switch (target) {
    case FE_TEXTURE_1D: return GL_TEXTURE_1D;
    case FE_TEXTURE_2D: return GL_TEXTURE_2D;
    case FE_TEXTURE_3D: return GL_TEXTURE_3D;
    case FE_TEXTURE_CUBE_MAP: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_RECTANGLE;
  }
}

uint32_t fe_texture_target_from_gl_target(uint32_t gl_target) {
  switch (gl_target) {
    case GL_TEXTURE_3D: return FE_TEXTURE_3D;
    case GL_TEXTURE_1D: return FE_TEXTURE_1D;
    case GL_TEXTURE_2D: return FE_TEXTURE_2D;
    case GL_TEXTURE_RECTANGLE: return FE_TEXTURE_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP: return FE_TEXTURE_CUBE_MAP;
    default: return 0;
  }
}
