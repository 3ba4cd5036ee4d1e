// OpenCL textures: loading from tiled bitmaps (borrowing a tile that holds
// the whole area, copying otherwise), the null textures, textures over
// rendered buffers, texture modes, the samplers and reading the active
// destination back into a bitmap.

#include "image/gpu/cl/cl_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/tiles/tile_gather.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "platform/libsystem/log.h"

namespace {

// The downcast is unchecked: every context passed in here must really be an OpenCL one.
fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

// Hands a borrowed tile back through the callback stored by cl_first_tile(). Both fields are
// cleared so that a second call releases nothing.
void drop_texels(fe_cl_texture_struct *texture) {
  if (texture->release != nullptr) texture->release(texture->release_argument);
  texture->release = nullptr;
  texture->release_argument = fe_tile_handle{fe_tile_handle::NONE, nullptr};
}

void cl_texture_finalize(fe_object_struct *object) {
  auto *texture = static_cast<fe_cl_texture_struct *>(object);
  // The image goes before the texels, because it was created with CL_MEM_USE_HOST_PTR and may
  // still refer to the tile or bitmap memory released below.
  fe_release(texture->buffer);
  texture->buffer = nullptr;
  drop_texels(texture);
  // Only a copied texture carries this flag. A borrowed tile is given back by drop_texels(), and a
  // null texture's own_bitmap merely describes static memory, which must not be freed.
  if (texture->texture_flags & FE_CL_TEXTURE_OWNS_BITMAP) fe_bitmap_free(&texture->own_bitmap);
  texture->texture_flags = 0;
  texture->bitmap = nullptr;
}

const fe_class_struct kTextureClass = {
    "fe-cl-texture", sizeof(fe_class_struct), sizeof(fe_cl_texture_struct), cl_texture_finalize, nullptr,
    nullptr,         nullptr,                 0,                            nullptr,
};

// The four zero bytes every null texture reads.
uint32_t g_null_texel = 0;

// The copy format of a tile: its own, raised until the context takes it as
// a texture; BGRA_8 when none is.
uint32_t copy_format(fe_context_struct *context, uint32_t format) {
  // The step limit ends the loop even if raising never reaches zero or an accepted format.
  for (int steps = 0; steps < 64 && format != 0 && !fe_cl_texture_format_p(context, format); steps++)
    format = fe_format_raise(format);
  // The format is tested again because the loop can also stop on its step limit, with a format the
  // context still refuses.
  return format != 0 && fe_cl_texture_format_p(context, format) ? format : FE_FORMAT_BGRA_8;
}

// The image over the texture's bitmap at the byte offset.
bool make_image(fe_context_struct *context, fe_cl_texture_struct *texture, uint32_t format, size_t offset) {
  cl_image_format image_format;
  // The fallback converts no pixels: the same bytes are simply described to the device as ARGB_8.
  // Only when that format is refused too does the load fail.
  if (!fe_cl_create_format(context, format, &image_format)) {
    x_log("We tried to create a CL image format which isn't supported. This _will_ create rendering artifacts.\n");
    if (!fe_cl_create_format(context, FE_FORMAT_ARGB_8, &image_format)) return false;
  }
  fe_bitmap_struct *bitmap = texture->bitmap;
  // The image starts at the area's first pixel but steps by the bitmap's full row pitch, so it can
  // be a window into a larger tile. With CL_MEM_USE_HOST_PTR these pixels must outlive the buffer.
  auto *pixels = static_cast<uint8_t *>(bitmap->data) + offset;
  texture->buffer = fe_cl_context_create_buffer(context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, &image_format,
                                                texture->width, texture->height, bitmap->depth,
                                                static_cast<uint64_t>(bitmap->rowbytes), pixels);
  if (texture->buffer == nullptr) return false;
  // fe_cl_quad() passes this flag on when it asks for a sampler, which then takes normalized
  // coordinates instead of pixel ones.
  if (bitmap->depth > 1) texture->texture_flags |= FE_CL_TEXTURE_NORMALIZED;
  return true;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_cl_texture_type_id, kTextureClass, fe_texture_object_type_id())

fe_cl_texture_struct *fe_cl_new_texture(fe_context_struct *context) {
  auto *texture = static_cast<fe_cl_texture_struct *>(fe_new(fe_cl_texture_type_id()));
  if (texture == nullptr) return nullptr;
  texture->context = context;
  // Wrap 1 and filter 2 give a valid sampler index (clamp, linear), so a texture is usable before
  // its modes are set.
  texture->wrap = 1;
  texture->filter = 2;
  return texture;
}

namespace {

// The first tile of a gather into an OpenCL texture.
struct cl_gather {
  fe_context_struct *context;
  fe_cl_texture_struct *texture;
  fe_tile_area area;
  // The position of the bitmap's first pixel, in the same coordinates as the area. It starts as
  // the area's corner, which is right for a copy; borrowing replaces it with the tile's corner.
  int64_t origin_x, origin_y;
};

// Decides from the first tile how the gather goes on: borrow keeps the tile's memory, copy
// supplies a bitmap through into, and stop abandons the load. Either success sets texture->bitmap,
// which fe_cl_load_texture() checks afterwards.
fe_tile_gather_start cl_first_tile(void *info, fe_bitmap_struct *tile, uint64_t tx, uint64_t ty,
                                   fe_tile_handle handle, fe_bitmap_struct **into) {
  auto *g = static_cast<cl_gather *>(info);
  fe_cl_texture_struct *texture = g->texture;
  // Ends are exclusive. A 64-pixel-wide tile at tx 0 has right 64 and so holds an area from x 10
  // to 64, but not one reaching 65.
  const auto right = static_cast<int64_t>(tx + tile->width), bottom = static_cast<int64_t>(ty + tile->height);
  // A tile that holds the whole area in a format the device reads is
  // sampled where it lies (an image cannot run its rows backwards).
  if (static_cast<int64_t>(tx) <= g->area.x0 && static_cast<int64_t>(ty) <= g->area.y0 && right >= g->area.x1 &&
      bottom >= g->area.y1 && tile->rowbytes > 0 && fe_bitmap_aligned_p(tile) &&
      fe_cl_texture_format_p(g->context, tile->format & 63)) {
    texture->bitmap = tile;
    // The tile's handle is kept for the texture's whole life and given back when the texture is
    // finalized, since the image reads the tile in place.
    texture->release = fe_tiled_bitmap_unref;
    texture->release_argument = handle;
    g->origin_x = static_cast<int64_t>(tx);
    g->origin_y = static_cast<int64_t>(ty);
    return fe_tile_gather_start::borrow;
  }
  const uint32_t own_format = copy_format(g->context, tile->format & 63);
  if (!fe_bitmap_init(&texture->own_bitmap, texture->width, texture->height, tile->depth, own_format) ||
      !fe_bitmap_ensure_data(&texture->own_bitmap))
    return fe_tile_gather_start::stop;
  // Set only once the pixels exist; from here on finalization frees own_bitmap.
  texture->texture_flags |= FE_CL_TEXTURE_OWNS_BITMAP;
  texture->bitmap = &texture->own_bitmap;
  *into = &texture->own_bitmap;
  return fe_tile_gather_start::copy;
}

}  // namespace

fe_texture_object_struct *fe_cl_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                             const DXRect *rect, int target, int wrap, int filter) {
  if (bitmap == nullptr || rect == nullptr) return nullptr;
  fe_tile_area area;
  if (!fe_tile_area_of(bitmap, *rect, &area)) return nullptr;
  const int64_t x0 = area.x0, y0 = area.y0;

  fe_cl_texture_struct *texture = fe_cl_new_texture(context);
  if (texture == nullptr) return nullptr;
  texture->source = fe_retain(static_cast<fe_object_struct *>(bitmap));
  // The whole area, its last column and row included.
  texture->width = static_cast<uint32_t>(area.x1 - x0);
  texture->height = static_cast<uint32_t>(area.y1 - y0);
  texture->target = static_cast<uint8_t>(target);
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);

  cl_gather gather{context, texture, area, x0, y0};
  const bool had_pixels = fe_tiled_bitmap_gather(bitmap, area, cl_first_tile, &gather);
  // Read only after the gather, since cl_first_tile() may have moved the origin to the borrowed
  // tile's corner.
  const int64_t origin_x = gather.origin_x, origin_y = gather.origin_y;
  if (!had_pixels || texture->bitmap == nullptr) {
    // Releasing the half-built texture runs its finalizer, which also returns a tile already
    // borrowed or a bitmap already allocated.
    fe_release(texture);
    return nullptr;
  }
  // The format of the pixels the image reads: the tile's when borrowed, the
  // copy's otherwise.
  const uint32_t format = texture->bitmap->format & 63;
  texture->flags = static_cast<uint8_t>(format & FE_TEXTURE_OBJECT_FORMAT_MASK);
  // For a copy the origin equals the area's corner and the offset is 0. For a tile borrowed at (0,
  // 0) with an area at (10, 2), 32 bits per pixel and 256 bytes per row, it is 4 * 10 + 2 * 256 =
  // 552.
  const size_t offset = static_cast<size_t>(fe_format_bits_per_pixel(format) / 8) * static_cast<size_t>(x0 - origin_x) +
                        static_cast<size_t>(y0 - origin_y) * static_cast<size_t>(texture->bitmap->rowbytes);
  if (!make_image(context, texture, format, offset)) {
    fe_release(texture);
    return nullptr;
  }
  return texture;
}

// Each target's null texture is made on first use and kept in the context. A target out of range
// shares slot 0.
fe_texture_object_struct *fe_cl_null_texture(fe_context_struct *context, int target) {
  if (target < 0 || target >= FE_CL_TARGETS) target = 0;
  fe_context_cl_struct *c = cl_of(context);
  if (c->null_textures[target] == nullptr) {
    fe_cl_texture_struct *texture = fe_cl_new_texture(context);
    if (texture == nullptr) return nullptr;
    fe_bitmap_describe(&texture->own_bitmap, &g_null_texel, 4, 4, 1, 1, 1, FE_FORMAT_BGRA_8, nullptr);
    texture->bitmap = &texture->own_bitmap;  // describes static memory: not owned
    // The texture reports an empty size although the image behind it is one texel, as the create
    // call below passes 1 by 1.
    texture->width = texture->height = 0;
    texture->target = static_cast<uint8_t>(target);
    texture->wrap = 2;
    texture->filter = 3;
    texture->flags = FE_FORMAT_ARGB_8;
    cl_image_format format;
    if (fe_cl_create_format(context, FE_FORMAT_ARGB_8, &format))
      texture->buffer = fe_cl_context_create_buffer(context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, &format, 1, 1,
                                                    1, 4, &g_null_texel);
    // Reached both when the format is refused and when the image cannot be created. Nothing has
    // been cached yet, so a later call tries again.
    if (texture->buffer == nullptr) {
      fe_release(texture);
      return nullptr;
    }
    c->null_textures[target] = texture;
  }
  // The cache keeps the reference from creation; the caller gets one of its own to release.
  return fe_retain(c->null_textures[target]);
}

// Copies no pixels: the texture shares the image the buffer was rendered into, so it has no bitmap
// and nothing for drop_texels() to give back.
fe_texture_object_struct *fe_cl_texture_buffer(fe_context_struct *context, fe_buffer_struct *buffer, int target,
                                               int wrap, int filter) {
  if (buffer == nullptr || buffer->cl_buffer == nullptr) return nullptr;
  fe_cl_texture_struct *texture = fe_cl_new_texture(context);
  if (texture == nullptr) return nullptr;
  const DXRect bounds = fe_buffer_bounds(buffer);
  texture->width = static_cast<uint32_t>(bounds.size.width);
  texture->height = static_cast<uint32_t>(bounds.size.height);
  texture->target = static_cast<uint8_t>(target);
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
  texture->flags = static_cast<uint8_t>(fe_buffer_format(buffer) & FE_TEXTURE_OBJECT_FORMAT_MASK);
  // This reference is the one the finalizer drops, and it keeps the image alive even if the render
  // buffer lets go of it first.
  texture->buffer = fe_retain(static_cast<fe_cl_buffer_struct *>(buffer->cl_buffer));
  return texture;
}

// Only records the modes. The sampler is looked up from them at launch, where a wrap mode set on
// the unit takes precedence over the texture's.
void fe_cl_set_texture_modes(fe_context_struct *, fe_texture_object_struct *texture, int, uint32_t, int wrap,
                             int filter) {
  if (texture == nullptr) return;
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
}

// Maps the modes to one of twelve cache slots, or -1 when a mode is outside 1 to 3. Normalized,
// wrap 2, filter 3 gives 6 + 3 + 1 = 10. Filters 1 and 2 share a slot because both sample
// linearly.
int fe_cl_sampler_index(bool normalized, int wrap, int filter) {
  if (wrap < 1 || wrap > 3 || filter < 1 || filter > 3) return -1;
  return (normalized ? 6 : 0) + (filter == 3 ? 3 : 0) + (wrap - 1);
}

// The sampler returned stays in the context's cache and is handed out again for the same modes, so
// callers must not release it. Null means bad modes, no OpenCL context or a failed creation.
cl_sampler fe_cl_create_sampler(fe_context_struct *context, bool normalized, int wrap, int filter) {
  const int index = fe_cl_sampler_index(normalized, wrap, filter);
  if (index < 0) return nullptr;
  fe_context_cl_struct *c = cl_of(context);
  if (c->samplers[index] != nullptr) return c->samplers[index];
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr || c->cl_ctx == nullptr) return nullptr;
  // Indexed by wrap - 1; the order must match the slots fe_cl_sampler_index() assigns.
  const cl_addressing_mode addressing[3] = {CL_ADDRESS_CLAMP, CL_ADDRESS_CLAMP_TO_EDGE, CL_ADDRESS_REPEAT};
  cl_int error = CL_SUCCESS;
  cl_sampler sampler = cl->clCreateSampler(c->cl_ctx, normalized ? CL_TRUE : CL_FALSE, addressing[wrap - 1],
                                           filter == 3 ? CL_FILTER_NEAREST : CL_FILTER_LINEAR, &error);
  // A failure leaves the slot null, so the next request tries to create it again.
  c->samplers[index] = error == CL_SUCCESS ? sampler : nullptr;
  return c->samplers[index];
}

// Returns 1 when the bitmap was filled and 0 otherwise. The rectangle is ignored: the extent read
// is the bitmap's own width and height.
int fe_cl_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *) {
  fe_context_cl_struct *c = cl_of(context);
  if (bitmap == nullptr || c->active_buffer == nullptr) return 0;
  cl_image_format wanted;
  if (!fe_cl_create_format(context, bitmap->format & 63, &wanted)) return 0;
  // The row pitch is passed on as unsigned, so a negative one would turn into a huge stride.
  if (!fe_bitmap_ensure_data(bitmap) || bitmap->rowbytes <= 0) return 0;
  const cl_image_format &have = c->active_buffer->format;
  // With equal channel order and type the device writes straight into the bitmap, with no
  // conversion and no second allocation.
  if (wanted.image_channel_order == have.image_channel_order &&
      wanted.image_channel_data_type == have.image_channel_data_type)
    return fe_cl_context_read_buffer(context, c->active_buffer, bitmap->width, bitmap->height,
                                     static_cast<uint64_t>(bitmap->rowbytes), bitmap->data)
               ? 1
               : 0;
  // Otherwise the pixels are read in the buffer's own format and then converted. Zero-initialised
  // so that the free on the failure path below sees defined fields even if the init gave up early.
  fe_bitmap_struct temporary{};
  if (!fe_bitmap_init(&temporary, bitmap->width, bitmap->height, bitmap->depth,
                      fe_format_from_cl_format(context, &have)) ||
      !fe_bitmap_ensure_data(&temporary)) {
    x_log("unhandled buffer format: %d\n", static_cast<int>(bitmap->format));
    fe_bitmap_free(&temporary);
    return 0;
  }
  const bool read = fe_cl_context_read_buffer(context, c->active_buffer, bitmap->width, bitmap->height,
                                              static_cast<uint64_t>(temporary.rowbytes), temporary.data);
  // Converts into the caller's format only after a complete read, so a failed one leaves no
  // partial pixels in the bitmap.
  if (read) fe_bitmap_copy(bitmap, &temporary, bitmap->width, bitmap->height, bitmap->depth, false);
  fe_bitmap_free(&temporary);
  return read ? 1 : 0;
}
