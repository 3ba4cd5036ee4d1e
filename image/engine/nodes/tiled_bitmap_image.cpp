/*
 * Makes images over a tiled bitmap and supplies the operations the engine calls through their
 * class record. The constructor wraps a bitmap description, keeps the reference it gets and turns
 * the options into format and flag bits; the finaliser gives the references back. Texture requests
 * and invalidations arrive as working-space rectangles and are moved into the bitmap's rows before
 * they reach the tiled bitmap, and a texture's rectangle is moved back afterwards.
 */
#include "image/engine/nodes/tiled_bitmap_image.h"

#include "image/engine/context.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_operations.h"
#include "image/engine/params.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"

namespace {

void tiled_bitmap_image_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_image_tiled_bitmap_struct *>(object);
  fe_context_image_finalized(image);
  if (image->bitmap != nullptr) fe_tiled_bitmap_destroy(image->bitmap);
  // The image is itself being finalised here, so if this was the last reference, the tiled bitmap
  // normally waits on the thread's list until the image's block is freed.
  fe_release(image->bitmap);
  if (image->color_space != nullptr) image->color_space->release();
}

// A rectangle of working space into the bitmap's rows, or back (the same
// move both ways): the origin taken away, and a flipped image's rows
// counted from the other end.
DXRect bitmap_space(const fe_image_struct *image, DXRect rect) {
  // The origin goes first because the flip counts rows within the extent. In a flipped image with
  // origin y 20 and height 100, a rectangle at y 50 of height 10 moves to 30, then to 100 - 10 -
  // 30 = 60.
  rect.origin.x -= image->extent.origin.x;
  rect.origin.y -= image->extent.origin.y;
  if (image->format & FE_IMAGE_FLIPPED) rect.origin.y = image->extent.size.height - rect.size.height - rect.origin.y;
  return rect;
}
DXRect working_space(const fe_image_struct *image, DXRect rect) {
  // Undoes bitmap_space in reverse order: y 60 flips back to 30, then gains the origin's 20 to
  // give 50.
  if (image->format & FE_IMAGE_FLIPPED) rect.origin.y = image->extent.size.height - rect.size.height - rect.origin.y;
  rect.origin.x += image->extent.origin.x;
  rect.origin.y += image->extent.origin.y;
  return rect;
}

fe_texture_object_struct *tiled_bitmap_image_texture_ref(fe_context_struct *context, fe_image_struct *object,
                                                         DXRect *rect, int target, int wrap, int filter,
                                                         void **handle) {
  auto *image = static_cast<fe_image_tiled_bitmap_struct *>(object);
  DXRect local = bitmap_space(image, *rect);
  // The load gets local by pointer, and the way back uses the height found there afterwards.
  // Flipped in 100 rows, a request at y 10 of height 20 becomes y 70; if local came back as y 64
  // of height 32, the caller would get y 4 of height 32.
  fe_texture_object_struct *texture =
      fe_context_texture_load(context, image->bitmap, &local, target, wrap, filter, handle);
  *rect = working_space(image, local);
  return texture;
}

// Adds no reference: the image keeps its own until it is finalised. Null when no colour space was
// given.
DXColorSpaceRef tiled_bitmap_image_color_space(fe_context_struct *, fe_image_struct *object) {
  return static_cast<fe_image_tiled_bitmap_struct *>(object)->color_space;
}

void tiled_bitmap_image_invalidate(fe_image_struct *object, const fe_shape *shape) {
  auto *image = static_cast<fe_image_tiled_bitmap_struct *>(object);
  // The rectangle is used only when the shape has no region; otherwise a null rectangle is passed
  // on in place of bounds.
  if (shape == nullptr || shape->region != nullptr) {
    fe_tiled_bitmap_invalidate(image->bitmap, nullptr);
    return;
  }
  const DXRect local = bitmap_space(image, shape->rect);
  fe_tiled_bitmap_invalidate(image->bitmap, &local);
}

void tiled_bitmap_image_wait_dma(fe_context_struct *context, fe_image_struct *object) {
  fe_tiled_bitmap_wait_dma(context, static_cast<fe_image_tiled_bitmap_struct *>(object)->bitmap);
}

bool tiled_bitmap_image_test_dma(fe_context_struct *context, fe_image_struct *object) {
  return fe_tiled_bitmap_test_dma(context, static_cast<fe_image_tiled_bitmap_struct *>(object)->bitmap);
}

fe_bitmap_struct *tiled_bitmap_image_get_bitmap(fe_image_struct *object) {
  // Starts as null so that a provider call that sets nothing yields null.
  fe_bitmap_struct *bitmap = nullptr;
  fe_tiled_bitmap_provider(static_cast<fe_image_tiled_bitmap_struct *>(object)->bitmap, &bitmap);
  return bitmap;
}

const fe_image_class_struct kTiledBitmapImageClass = [] {
  fe_image_class_struct klass = {};
  klass.base = {"fe-image-tiled-bitmap",
                sizeof(fe_image_class_struct),
                sizeof(fe_image_tiled_bitmap_struct),
                tiled_bitmap_image_finalize,
                nullptr,
                nullptr,
                nullptr,
                0,
                nullptr};
  klass.texture_ref = tiled_bitmap_image_texture_ref;
  klass.get_color_space = tiled_bitmap_image_color_space;
  // These slots share one generic function type, so a caller must cast back to the exact signature
  // before calling.
  klass.wait_dma = reinterpret_cast<fe_image_gl_op_fn>(tiled_bitmap_image_wait_dma);
  klass.test_dma = reinterpret_cast<fe_image_gl_op_fn>(tiled_bitmap_image_test_dma);
  klass.invalidate = tiled_bitmap_image_invalidate;
  klass.get_bitmap = reinterpret_cast<fe_image_gl_op_fn>(tiled_bitmap_image_get_bitmap);
  return klass;
}();

}  // namespace

FE_DEFINE_TYPE_ID(fe_image_tiled_bitmap_type_id, kTiledBitmapImageClass.base, fe_image_type_id())

fe_image_struct *fe_image_new_over_bitmap(const fe_bitmap_struct *bitmap, fe_tiled_bitmap_free_fn free_routine,
                                          void *info, const fe_params_struct *options) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(bitmap, free_routine, info);
  if (tiled == nullptr) return nullptr;
  auto *image = static_cast<fe_image_tiled_bitmap_struct *>(fe_new(fe_image_tiled_bitmap_type_id()));
  if (image == nullptr) {
    // The caller keeps what the free routine would have released.
    tiled->free_routine = nullptr;
    fe_release(tiled);
    return nullptr;
  }
  // Takes over the reference from creation without another retain; the finaliser releases it.
  image->bitmap = tiled;
  image->extent = DXRectMake(0, 0, static_cast<double>(bitmap->width), static_cast<double>(bitmap->height));
  image->format = static_cast<uint8_t>(bitmap->format & FE_IMAGE_FORMAT_MASK);
  if (options != nullptr) {
    // A missing option or a value of another class casts to null and leaves the zero-filled field
    // null. The list does not retain its values, hence the retain.
    if (auto *space = dynamic_cast<DXColorSpace *>(fe_params_get(options, "color_space"))) {
      space->retain();
      image->color_space = space;
    }
    fe_set_flag_bit(&image->format, FE_IMAGE_FLIPPED, fe_params_get_bool(options, "flipped", false));
    fe_set_flag_bit(&image->flags, FE_IMAGE_OPAQUE, fe_params_get_bool(options, "opaque", false));
    fe_set_flag_bit(&image->flags, FE_IMAGE_INFINITE_ROI, fe_params_get_bool(options, "infinite_roi", false));
    // The option is positive but the bit is negative, so a missing "premultiplied" reads as true
    // and asks for a clear bit.
    fe_set_flag_bit(&image->format, FE_IMAGE_NOT_PREMULTIPLIED,
                    !fe_params_get_bool(options, "premultiplied", true));
  }
  return image;
}
