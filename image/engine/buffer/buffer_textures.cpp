#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/buffer_internal.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/cl/cl_texture.h"
#include "platform/dizuzi/geometry.h"

// The lists of all buffers and of invalid textures, and the textures made
// from buffers.

namespace {

// Guards the list of all buffers, every buffer's texture list and the
// invalid list; held only for list operations, never while calling out. (A
// mutex rather than a spin lock: list cells are allocated under it.)
std::mutex g_buffer_lock;
fe_buffer_struct *g_all_buffers;
x_list *g_invalid_textures;

// Moves the textures of the list owned by the context onto the front of
// the result.
x_list *remove_textures(x_list *result, x_list **place, fe_context_struct *context) {
  x_list **link = place;
  while (*link != nullptr) {
    x_list *cell = *link;
    auto *texture = static_cast<fe_texture_object_struct *>(cell->data);
    if (texture->context == context) {
      *link = cell->next;
      cell->next = result;
      result = cell;
    } else {
      link = &cell->next;
    }
  }
  return result;
}

// The texture of the list made for the context with these modes, or null.
fe_texture_object_struct *find_texture(fe_buffer_struct *buffer, fe_context_struct *context, int target, int wrap,
                                       int filter) {
  for (x_list *cell = buffer->textures; cell != nullptr; cell = cell->next) {
    auto *texture = static_cast<fe_texture_object_struct *>(cell->data);
    if (texture->context == context && texture->target == target && texture->wrap == wrap &&
        texture->filter == filter)
      return texture;
  }
  return nullptr;
}

// The free routine of a sub-bitmap's tiled bitmap: releases the buffer's
// tiled bitmap that it borrows its pixels from.
void release_parent(void *parent) { fe_release(static_cast<fe_tiled_bitmap_struct *>(parent)); }

fe_texture_object_struct *texture_from_bitmap(fe_context_struct *context, fe_buffer_struct *buffer, int target,
                                              int wrap, int filter) {
  fe_tiled_bitmap_struct *tiled;
  bool flipped;
  {
    std::lock_guard<std::mutex> lock(fe_buffer_mutex());
    if (!(buffer->flags & FE_BUFFER_BITMAP_CURRENT) && (buffer->gpu_copy == nullptr || (buffer->flags & FE_BUFFER_UPLOAD)))
      return nullptr;
    if (!fe_buffer_ensure_bitmap(buffer, FE_BUFFER_MODE_PRESERVE)) return nullptr;
    tiled = fe_retain(buffer->bitmap);
    flipped = (buffer->flags & FE_BUFFER_FLIPPED) != 0;
  }
  const uint64_t width = static_cast<uint64_t>(buffer->bounds.size.width);
  const uint64_t height = static_cast<uint64_t>(buffer->bounds.size.height);
  DXRect whole = DXRectMake(0, 0, static_cast<double>(width), static_cast<double>(height));
  fe_texture_object_struct *texture = nullptr;
  fe_bitmap_struct *bitmap = tiled->bitmap;
  if (!flipped && bitmap->width == width && bitmap->height == height) {
    texture = fe_context_texture_load(context, tiled, &whole, target, wrap, filter, nullptr);
  } else {
    // A flipped buffer is sampled upright through a flipped description of
    // its top-left width x height pixels.
    fe_bitmap_struct part;
    fe_bitmap_subrect(&part, bitmap, 0, 0, width, height);
    if (flipped) fe_bitmap_flip(&part);
    fe_tiled_bitmap_struct *wrapper = fe_tiled_bitmap_new_with_bitmap(&part, release_parent, fe_retain(tiled));
    if (wrapper != nullptr) {
      texture = fe_context_texture_load(context, wrapper, &whole, target, wrap, filter, nullptr);
      fe_release(wrapper);
    } else {
      fe_release(tiled);  // the reference meant for the wrapper
    }
  }
  fe_release(tiled);
  return texture;
}

}  // namespace

void fe_buffer_remember(fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  buffer->next = g_all_buffers;
  g_all_buffers = buffer;
}

void fe_buffer_forget(fe_buffer_struct *buffer) {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  g_invalid_textures = x_list_concat(g_invalid_textures, buffer->textures);
  buffer->textures = nullptr;
  for (fe_buffer_struct **link = &g_all_buffers; *link != nullptr; link = &(*link)->next) {
    if (*link == buffer) {
      *link = buffer->next;
      break;
    }
  }
  buffer->next = nullptr;
}

void fe_buffer_invalidate(fe_buffer_struct *buffer, bool discard) {
  {
    std::lock_guard<std::mutex> lock(g_buffer_lock);
    g_invalid_textures = x_list_concat(g_invalid_textures, buffer->textures);
    buffer->textures = nullptr;
  }
  if (discard) {
    fe_object_struct *gpu_copy = static_cast<fe_object_struct *>(buffer->gpu_copy);
    buffer->gpu_copy = nullptr;
    fe_release(gpu_copy);
    fe_buffer_release_cl_buffer(buffer);
    buffer->byte_count = FE_BUFFER_BYTES_UNKNOWN;
    if (buffer->bitmap != nullptr) fe_context_dirty_bitmap(buffer->bitmap->bitmap, nullptr);
  } else if (buffer->bitmap != nullptr) {
    fe_bitmap_set_volatile(buffer->bitmap->bitmap, true);
  }
}

fe_texture_object_struct *fe_buffer_texture(fe_context_struct *context, fe_buffer_struct *buffer, int target,
                                            int wrap, int filter) {
  {
    std::lock_guard<std::mutex> lock(g_buffer_lock);
    if (fe_texture_object_struct *found = find_texture(buffer, context, target, wrap, filter))
      return fe_retain(found);
  }
  fe_texture_object_struct *texture = nullptr;
  // A GPU copy that holds the contents is sampled where it is.
  if ((context->flags & FE_CONTEXT_ACCELERATED) != 0 && buffer->gpu_copy != nullptr &&
      !(buffer->flags & FE_BUFFER_UPLOAD))
    texture = fe_context_texture_accel(context, static_cast<fe_object_struct *>(buffer->gpu_copy), target, wrap,
                                       filter);
  // So is the OpenCL copy on an OpenCL context.
  if (texture == nullptr && fe_context_opencl_p(context) && buffer->cl_buffer != nullptr &&
      !(buffer->flags & FE_BUFFER_BITMAP_CURRENT))
    texture = fe_cl_texture_buffer(context, buffer, target, wrap, filter);
  if (texture == nullptr) texture = texture_from_bitmap(context, buffer, target, wrap, filter);
  if (texture == nullptr) return nullptr;
  fe_retain(texture);  // the list's reference
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  x_list *longer = x_list_prepend_(buffer->textures, texture, nullptr);
  if (longer != buffer->textures)
    buffer->textures = longer;
  else
    fe_release(texture);  // not remembered: only the caller holds it
  return texture;
}

bool fe_buffer_has_texture_p(fe_buffer_struct *buffer, fe_texture_object_struct *texture) {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  return x_list_find(buffer->textures, texture) != nullptr;
}

fe_buffer_struct *fe_buffer_texture_inverse(fe_texture_object_struct *texture) {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  for (fe_buffer_struct *buffer = g_all_buffers; buffer != nullptr; buffer = buffer->next) {
    // A dying buffer (count 0) is on its way off the list.
    if (x_list_find(buffer->textures, texture) != nullptr && (fe_retain_count(buffer) & FE_COUNT_MASK) != 0)
      return fe_retain(buffer);
  }
  return nullptr;
}

x_list *fe_buffer_take_context_textures(fe_context_struct *context, bool all) {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  if (g_invalid_textures == nullptr && (!all || g_all_buffers == nullptr)) return nullptr;
  x_list *removed = remove_textures(nullptr, &g_invalid_textures, context);
  if (all)
    for (fe_buffer_struct *buffer = g_all_buffers; buffer != nullptr; buffer = buffer->next)
      removed = remove_textures(removed, &buffer->textures, context);
  return removed;
}

int32_t fe_buffer_invalid_texture_count() {
  std::lock_guard<std::mutex> lock(g_buffer_lock);
  return x_list_length(g_invalid_textures);
}
