/*
 * Frees what renders leave behind, at three strengths. A nested pass only releases waiting
 * textures, an outermost pass or plain collect also runs the collectors, and a purge empties the
 * texture cache, tiled bitmaps and page cache as well. All of these go through
 * fe_context_collect_. Bitmap changes are passed on to the OpenGL tiles.
 */
#include <mutex>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/context_internal.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/page_cache.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture_cache.h"
#include "image/engine/shape.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/gl/gl_tiles.h"

// Collection and purging of the caches that renders leave behind.

namespace {

fe_texture_cache_struct *existing_texture_cache(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  // Passing false asks for the cache without creating one just to empty it.
  return ops != nullptr && ops->texture_cache != nullptr ? ops->texture_cache(context, false) : nullptr;
}

}  // namespace

void fe_context_collect_(fe_context_struct *context, bool purge, bool full) {
  if (purge) {
    if (fe_texture_cache_struct *cache = existing_texture_cache(context)) fe_texture_cache_purge(cache);
    fe_tiled_bitmap_purge();
  }
  if (full) {
    fe_context_gc_texture_cache(context);
    fe_context_gc_image_buffers(context);
    fe_tiled_bitmap_collect();
    fe_context_update_buffers(context, false);
    const fe_context_class_struct *ops = fe_context_class(context);
    if (ops != nullptr && ops->collect != nullptr) ops->collect(context);
  } else {
    fe_context_update_buffers(context, false);
  }
  // Comes last, after the steps above have let go of their bitmaps and textures.
  if (purge) fe_vm_purge();
}

void fe_context_collect(fe_context_struct *context, bool purge) { fe_context_collect_(context, purge, true); }

void fe_context_post_render_pass(fe_context_struct *context, bool outermost) {
  // A nested pass thus does no more than fe_context_update_buffers(context, false).
  fe_context_collect_(context, false, outermost);
}

void fe_context_update_buffers(fe_context_struct *context, bool all) {
  // The list arrives with its references, which are released here before the cells are freed.
  x_list *removed = fe_buffer_take_context_textures(context, all);
  for (x_list *cell = removed; cell != nullptr; cell = cell->next)
    fe_release(static_cast<fe_object_struct *>(cell->data));
  x_list_free_(removed, nullptr);
}

x_list *fe_context_copy_context_list() {
  // Copying and retaining share one hold of the lock; callers can then walk the copy without it.
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  x_list *copy = x_list_copy_(fe_context_list(), nullptr);
  for (x_list *cell = copy; cell != nullptr; cell = cell->next)
    fe_retain(static_cast<fe_object_struct *>(cell->data));
  return copy;
}

// The OpenGL back end keeps uploaded copies of bitmaps as texture tiles:
// writes mark them stale, discarding a bitmap forgets them.
void fe_context_dirty_bitmap(fe_bitmap_struct *bitmap, const DXRect *rect) {
  // A null shape stands for the whole bitmap.
  if (rect == nullptr) {
    fe_gl_dirty_bitmap(bitmap, nullptr);
    return;
  }
  fe_shape shape{nullptr, *rect, 0};
  fe_gl_dirty_bitmap(bitmap, &shape);
}
void fe_context_purge_bitmap(fe_bitmap_struct *bitmap) { fe_gl_purge_bitmap(bitmap); }
