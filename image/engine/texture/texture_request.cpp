/*
 * Answers requests for textures by looking up the matching operation of an image or a context and
 * forwarding the call, with a fallback where that operation is absent. Depending on the request,
 * the fallback is the null texture, a null pointer, false or no call at all. Tiled requests
 * deliver their results through a callback instead of a return value. A tiled bitmap backed by a
 * render buffer takes a path of its own: it becomes one texture made from that buffer and is
 * reported as not tilable.
 */
#include "image/engine/texture/texture_request.h"

#include "image/engine/bitmap.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"

namespace {

// The region of a shape, owned by the caller: a copy of its region, or one
// made from its rectangle; null for an infinite rectangle.
DXSRegionRef shape_region(const fe_shape *shape) {
  if (shape->region != nullptr) return DXSCopyRegion(shape->region);
  // There is no finite region to subtract from here, so fe_texture_tile_map sees the null and
  // skips its subtraction.
  if (DXRectIsInfinite(shape->rect)) return nullptr;
  return fe_region_with_rect(&shape->rect);
}

// The provider's buffer routine of a single-bitmap tiled bitmap, or null.
fe_bitmap_provider_struct *buffer_provider(fe_tiled_bitmap_struct *tiled, fe_bitmap_struct **bitmap) {
  // The bitmap argument may be null when the caller only wants to know whether there is a buffer
  // routine.
  fe_bitmap_provider_struct *provider = fe_tiled_bitmap_provider(tiled, bitmap);
  return provider != nullptr && provider->buffer != nullptr ? provider : nullptr;
}

}  // namespace

fe_texture_object_struct *fe_image_texture_ref(fe_context_struct *context, fe_image_struct *image, DXRect *rect,
                                               int target, int wrap, int filter, void **handle) {
  *rect = DXRectIntersection(*rect, image->extent);
  if (handle != nullptr) *handle = nullptr;
  // Answered before the operations are looked up, so an empty request gives the null texture even
  // for an image kind without texture_ref, where a non-empty one gives a null pointer.
  if (DXRectIsEmpty(*rect)) return fe_context_null_texture(context, target);
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops == nullptr || ops->texture_ref == nullptr) return nullptr;
  return ops->texture_ref(context, image, rect, target, wrap, filter, handle);
}

bool fe_image_texture_tilable_p(fe_context_struct *context, fe_image_struct *image, int target) {
  const fe_image_class_struct *ops = fe_image_class(image);
  return ops != nullptr && ops->texture_tilable_p != nullptr && ops->texture_tilable_p(context, image, target);
}

void fe_image_texture_tile_map(fe_context_struct *context, fe_image_struct *image, const fe_shape *shape,
                               int target, int filter, fe_texture_tile_fn routine, void *info) {
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops == nullptr || ops->texture_tile_map == nullptr) return;
  // The slot holds the function under a general type; the call is defined only if the stored
  // function really has the signature of this alias.
  reinterpret_cast<fe_image_texture_tile_map_fn>(ops->texture_tile_map)(context, image, shape, target, filter,
                                                                         routine, info);
}

void fe_texture_tile_map(fe_context_struct *context, const fe_texture_struct *texture, const fe_shape *shape,
                         int filter, fe_texture_tile_fn routine, void *info) {
  fe_image_struct *image = texture->image;
  fe_shape restricted;
  // The restricted shape borrows the caller's region and starts without the ownership flag.
  // Intersecting may give it a region of its own, which the flag then marks for the release at the
  // end.
  fe_shape_init_with_shape(&restricted, shape);
  if (restricted.region == nullptr)
    restricted.rect = DXRectIntersection(restricted.rect, image->extent);
  else
    _fe_shape_intersect_rect(&restricted, &image->extent);

  fe_image_texture_tile_map(context, image, &restricted, texture->target, filter, routine, info);

  // Part of the shape lies outside the image. For a shape (0, 0, 100, 100) over an extent (0, 0,
  // 60, 100), the image's tiles cover the first 60 columns and the routine gets the null texture
  // for columns 60 to 99.
  if (!fe_shape_contains_shape_p(&restricted, shape)) {
    fe_texture_object_struct *null_texture = fe_context_null_texture(context, texture->target);
    DXSRegionRef whole = shape_region(shape);
    DXSRegionRef covered = shape_region(&restricted);
    DXSRegionRef rest = nullptr;
    // An infinite shape has a null region, so no null-texture tiles are made for it.
    if (whole != nullptr && covered != nullptr && DXSDiffRegion(whole, covered, &rest) == 0 && rest != nullptr) {
      DXSRegionEnumeratorRef enumerator = DXSRegionEnumerator(rest);
      if (enumerator != nullptr) {
        for (const DXRect *r = DXSNextRect(enumerator); r != nullptr; r = DXSNextRect(enumerator))
          routine(null_texture, info, r);
        DXSReleaseRegionEnumerator(enumerator);
      }
    }
    DXSReleaseRegion(rest);
    DXSReleaseRegion(covered);
    DXSReleaseRegion(whole);
    // The routine was only lent the null texture; this drops the reference taken above, after the
    // last call.
    fe_release(null_texture);
  }
  if (restricted.region != nullptr && (restricted.flags & FE_SHAPE_OWNS_REGION)) DXSReleaseRegion(restricted.region);
}

fe_texture_object_struct *fe_context_texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                                  DXRect *rect, int target, int wrap, int filter,
                                                  void **handle) {
  // A compile-only context needs no pixels, so neither the provider nor the back end is asked for
  // them.
  if (context->flags & FE_CONTEXT_COMPILE_ONLY) return fe_context_null_texture(context, target);
  if (handle != nullptr) *handle = nullptr;
  fe_bitmap_struct *single = nullptr;
  if (fe_bitmap_provider_struct *provider = buffer_provider(bitmap, &single)) {
    auto *buffer = static_cast<fe_buffer_struct *>(provider->buffer(provider, single, rect, context));
    if (buffer == nullptr) return fe_context_null_texture(context, target);
    fe_texture_object_struct *texture = fe_buffer_texture(context, buffer, target, wrap, filter);
    // The buffer reference from the provider belongs to this function, so it is dropped whether or
    // not a texture was made.
    fe_release(buffer);
    return texture;
  }
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops == nullptr || ops->load_texture == nullptr) return fe_context_null_texture(context, target);
  return ops->load_texture(context, bitmap, rect, target, wrap, filter);
}

bool fe_context_texture_tilable_p(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, int target) {
  // fe_context_texture_load makes one texture of such a bitmap through its provider, so the
  // context's own tiling test is not consulted.
  if (buffer_provider(bitmap, nullptr) != nullptr) return false;
  fe_context_texture_tilable_fn tilable = fe_context_texture_tilable_slot(context);
  return tilable != nullptr && tilable(context, bitmap, target);
}

void fe_context_texture_tile_map(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, const fe_shape *shape,
                                 int target, int filter, fe_texture_tile_fn routine, void *info,
                                 const DXAffineTransform *transform) {
  fe_context_texture_tile_map_fn map = fe_context_texture_tile_map_slot(context);
  // Without the slot the routine is not called, and the caller has no result to tell it so.
  if (map != nullptr) map(context, bitmap, shape, target, filter, routine, info, transform);
}

fe_texture_object_struct *fe_context_texture_plexa(fe_context_struct *context, void *surface, int target, int wrap,
                                                   int filter, uint32_t width, uint32_t height) {
  fe_context_texture_surface_fn make = fe_context_texture_surface_slot(context);
  return make != nullptr ? make(context, surface, target, wrap, filter, width, height) : nullptr;
}

fe_texture_object_struct *fe_context_texture_accel(fe_context_struct *context, fe_object_struct *accel_buffer,
                                                   int target, int wrap, int filter) {
  fe_context_texture_accel_fn make = fe_context_texture_accel_slot(context);
  // A null buffer is stopped here, so the back end's function does not have to expect one.
  return make != nullptr && accel_buffer != nullptr ? make(context, accel_buffer, target, wrap, filter) : nullptr;
}

fe_texture_object_struct *fe_context_texture_wrap(fe_context_struct *context, uint32_t name, uint32_t format,
                                                  int target, int wrap, int filter, const DXRect *rect) {
  fe_context_texture_wrap_fn make = fe_context_texture_wrap_slot(context);
  return make != nullptr ? make(context, name, format, target, wrap, filter, rect) : nullptr;
}

bool fe_texture_is_buffer_p(fe_context_struct *context, fe_texture_object_struct *texture,
                            fe_buffer_struct *buffer) {
  // The buffer's own record can settle the matter without the back end. The back end is asked only
  // about a texture that is not null, but it may be given a null buffer.
  if (buffer != nullptr && fe_buffer_has_texture_p(buffer, texture)) return true;
  if (texture == nullptr) return false;
  fe_context_texture_is_buffer_fn is_buffer = fe_context_texture_is_buffer_slot(context);
  return is_buffer != nullptr && is_buffer(context, texture, buffer);
}

void fe_shape_init_with_shape(fe_shape *shape, const fe_shape *source) {
  // Only the pointer is taken, so the source must keep its region while this shape is in use. The
  // ownership bit is cleared and the other flags stay; with the bit left set, fe_texture_tile_map
  // would release a region that belongs to its caller.
  shape->region = source->region;
  shape->rect = source->rect;
  shape->flags = static_cast<uint8_t>(source->flags & ~FE_SHAPE_OWNS_REGION);
}
