/*
 * Keeps the list of live contexts and handles their teardown, their purging and the hand-over of
 * dead images to their texture caches. When an image is finalised, its pointer is recorded in each
 * listed context; the next collection takes that list and has the matching textures invalidated.
 * One mutex guards both the context list and the per-context image lists. It is held only for list
 * work and let go before caches are touched.
 */
#include "image/engine/context.h"

#include <cstring>
#include <mutex>

#include "image/engine/context_internal.h"
#include "image/engine/context_profile.h"
#include "image/engine/page_cache.h"
#include "image/engine/texture_cache.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/runtime/object.h"
#include "toolkit/list.h"

namespace {

// Every constructed context, most recent first, guarded by the context mutex.
x_list *g_all_contexts;

// Unlinking comes first: once off the list, the context gets no more finalised images, so its list
// can be freed below without the lock. The purge follows while the fields are still set, since it
// calls into the back end.
void context_finalize(fe_object_struct *object) {
  auto *context = static_cast<fe_context_struct *>(object);
  bool last;
  {
    std::lock_guard<std::mutex> lock(fe_context_mutex());
    g_all_contexts = x_list_remove_(g_all_contexts, context, nullptr);
    // Decided under the lock, but acted on at the very end, after this context's own caches have
    // been purged.
    last = g_all_contexts == nullptr;
  }
  fe_context_purge(context);
  if (context->working_color_space != nullptr) context->working_color_space->release();
  context->working_color_space = nullptr;
  if (context->output_color_space != nullptr) context->output_color_space->release();
  context->output_color_space = nullptr;
  x_list_free_(context->finalized_images, nullptr);
  context->finalized_images = nullptr;
  context->n_finalized_images = 0;
  // The profile's header names the context by its user info.
  fe_profile_finalize(context);
  if (context->user_info != nullptr) context->user_info->release();
  context->user_info = nullptr;
  context->accel_vtable = nullptr;
  if (last) fe_tiled_bitmap_purge();
}

const fe_class_struct kContextClass = {
    "fe-context", sizeof(fe_class_struct), sizeof(fe_context_struct), context_finalize, nullptr,
    nullptr,      nullptr,                 0,                         nullptr,
};

}  // namespace

// The mutex is not recursive: code holding it must not call the functions here that lock it, such
// as fe_context_finalized_images.
std::mutex &fe_context_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Does not lock; the caller must hold the context mutex while it uses the list.
x_list *fe_context_list() { return g_all_contexts; }

bool fe_context_list_add(fe_context_struct *context) {
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  x_list *longer = x_list_prepend_(g_all_contexts, context, nullptr);
  // A successful prepend returns a new head, so an unchanged pointer means the cell could not be
  // allocated. This also holds for the first context, where both are null.
  if (longer == g_all_contexts) return false;
  g_all_contexts = longer;
  return true;
}

FE_DEFINE_TYPE_ID(fe_context_type_id, kContextClass, fe_object_type_id())

const fe_context_class_struct *fe_context_class(const fe_context_struct *context) {
  // A record no larger than the base class record, such as that of plain "fe-context", has no
  // operations to read. The cast below relies on base being the first member.
  const fe_class_struct *klass = fe_object_class(context);
  if (klass->record_size < sizeof(fe_context_class_struct)) return nullptr;
  return reinterpret_cast<const fe_context_class_struct *>(klass);
}

// Stores the pointer as an identity only: it is neither retained nor read through here.
void fe_context_image_finalized(fe_image_struct *image) {
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  for (x_list *cell = g_all_contexts; cell != nullptr; cell = cell->next) {
    auto *context = static_cast<fe_context_struct *>(cell->data);
    // A full context is skipped, not the whole walk, so the others still record the image.
    if (context->n_finalized_images >= FE_CONTEXT_MAX_FINALIZED) continue;
    x_list *longer = x_list_prepend_(context->finalized_images, image, nullptr);
    if (longer == context->finalized_images) continue;  // no memory: not recorded
    context->finalized_images = longer;
    context->n_finalized_images++;
  }
}

x_list *fe_context_finalized_images(fe_context_struct *context) {
  // List and count are reset under the same lock, so the limit starts afresh for images finalised
  // from now on.
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  x_list *list = context->finalized_images;
  context->finalized_images = nullptr;
  context->n_finalized_images = 0;
  return list;
}

void fe_context_gc_texture_cache(fe_context_struct *context) {
  // Taken even if no cache exists, so the list is emptied either way. Freeing it later frees the
  // cells, not the images.
  x_list *images = fe_context_finalized_images(context);
  const fe_context_class_struct *ops = fe_context_class(context);
  fe_texture_cache_struct *cache =
      ops != nullptr && ops->texture_cache != nullptr ? ops->texture_cache(context, false) : nullptr;
  if (cache != nullptr && images != nullptr) fe_texture_cache_inval(cache, images);
  x_list_free_(images, nullptr);
  if (cache != nullptr) fe_texture_cache_trim(cache);
}

void fe_context_pre_render(fe_context_struct *context) {
  context->timestamp = static_cast<float>(fe_read_timer());
  fe_context_gc_texture_cache(context);
}

void fe_context_abort(fe_context_struct *context) { context->abort_flag = 1; }

void fe_context_purge(fe_context_struct *context) {
  // Forgets the cached promotions, so formats are worked out again on the next request.
  std::memset(context->promoted_formats, 0, sizeof context->promoted_formats);
  fe_context_update_buffers(context, true);
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->purge != nullptr) ops->purge(context);
  fe_context_purge_cached_colors(context);
  // Takes no context: its effect is not limited to this one.
  fe_vm_purge();
}
