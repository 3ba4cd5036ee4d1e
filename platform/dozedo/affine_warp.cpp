// Affine warps through pixman: the source as an image with the inverse
// transform and a bilinear or good filter, composited with the source
// operator onto the destination.

#include "platform/dozedo/affine_warp.h"

#include <pixman.h>

#include <climits>
#include <cmath>

namespace {

// Pixman takes sizes and strides as int, hence the INT_MAX limits. Padding counts towards the
// stride: an 8-bit buffer 5 pixels wide needs rowBytes of at least 8, since 5 is not a multiple of
// 4.
bool usable(const DozedoBuffer *b, size_t bytes_per_pixel) {
  return b && b->data && b->width > 0 && b->height > 0 && b->width <= INT_MAX && b->height <= INT_MAX &&
         b->rowBytes >= b->width * bytes_per_pixel && b->rowBytes % 4 == 0 && b->rowBytes <= INT_MAX;
}

// Row strides must be whole 32-bit words, as pixman images need them.
int32_t warp(const DozedoBuffer *source, const DozedoBuffer *destination, const DozedoAffineTransform *t,
             uint32_t flags, pixman_format_code_t format, size_t bytes_per_pixel) {
  if (!t || !usable(source, bytes_per_pixel) || !usable(destination, bytes_per_pixel))
    return kDozedoInvalidParameter;
  // The inverse: destination coordinates to source coordinates.
  const double det = t->a * t->d - t->b * t->c;
  // A zero determinant flattens the plane onto a line or point, so no inverse exists to sample
  // through.
  if (!std::isfinite(det) || det == 0) return kDozedoInvalidParameter;
  const double ia = t->d / det, ib = -t->b / det, ic = -t->c / det, id = t->a / det;
  // The inverse also has to undo the translation. With a = d = 2, b = c = 0 and tx = 10, det is 4,
  // ia is 0.5 and itx is -5, so destination x = 10 reads source x = 0.
  const double itx = -(ia * t->tx + ic * t->ty);
  const double ity = -(ib * t->tx + id * t->ty);
  const double m[3][3] = {{ia, ic, itx}, {ib, id, ity}, {0, 0, 1}};
  pixman_transform_t transform;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double v = m[r][c];
      // Pixman's 16.16 fixed point holds magnitudes below 32768. The limit applies to the inverse,
      // so a scale of 1/40000 is refused because ia would be 40000.
      if (!std::isfinite(v) || std::fabs(v) > 32767) return kDozedoInvalidParameter;
      transform.matrix[r][c] = pixman_double_to_fixed(v);
    }
  }

  // Both images wrap the callers' memory without copying, so compositing writes straight into the
  // destination and the unrefs leave the pixels alone.
  pixman_image_t *src =
      pixman_image_create_bits(format, int(source->width), int(source->height),
                               static_cast<uint32_t *>(source->data), int(source->rowBytes));
  pixman_image_t *dst =
      pixman_image_create_bits(format, int(destination->width), int(destination->height),
                               static_cast<uint32_t *>(destination->data), int(destination->rowBytes));
  if (!src || !dst) {
    // One image may exist although the other failed.
    if (src) pixman_image_unref(src);
    if (dst) pixman_image_unref(dst);
    return kDozedoMemoryAllocationError;
  }
  // Pixman maps destination to source, which is why the inverse is set here.
  pixman_image_set_transform(src, &transform);
  pixman_image_set_filter(src, (flags & kDozedoHighQualityResampling) ? PIXMAN_FILTER_GOOD : PIXMAN_FILTER_BILINEAR,
                          nullptr, 0);
  // Without edge extension, the source operator overwrites uncovered destination pixels with zero.
  pixman_image_set_repeat(src, (flags & kDozedoEdgeExtend) ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, int(destination->width),
                           int(destination->height));
  pixman_image_unref(src);
  pixman_image_unref(dst);
  return kDozedoNoError;
}

}  // namespace

int32_t DozedoAffineWarp_ARGB8888(const DozedoBuffer *source, const DozedoBuffer *destination,
                                  const DozedoAffineTransform *transform, uint32_t flags) {
  return warp(source, destination, transform, flags, PIXMAN_a8r8g8b8, 4);
}

int32_t DozedoAffineWarp_Planar8(const DozedoBuffer *source, const DozedoBuffer *destination,
                                 const DozedoAffineTransform *transform, uint32_t flags) {
  return warp(source, destination, transform, flags, PIXMAN_a8, 1);
}
