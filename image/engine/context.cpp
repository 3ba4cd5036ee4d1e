#include "image/engine/context.h"

#include <cstring>
#include <mutex>

#include "image/engine/context_internal.h"
#include "image/engine/texture_cache.h"

namespace {

// Every constructed context, most recent first, guarded by the context mutex.
struct ContextCell {
  fe_context_struct *context;
  ContextCell *next;
};
ContextCell *g_all_contexts;

void context_finalize(fe_object_struct *object) {
  auto *context = static_cast<fe_context_struct *>(object);
  {
    std::lock_guard<std::mutex> lock(fe_context_mutex());
    for (ContextCell **link = &g_all_contexts; *link != nullptr; link = &(*link)->next) {
      if ((*link)->context == context) {
        ContextCell *cell = *link;
        *link = cell->next;
        delete cell;
        break;
      }
    }
  }
  fe_context_purge(context);
  fe_color_space_release(context->working_color_space);
  context->working_color_space = nullptr;
  fe_color_space_release(context->output_color_space);
  context->output_color_space = nullptr;
  fe_image_list_free(context->finalized_images);
  context->finalized_images = nullptr;
  context->n_finalized_images = 0;
}

const fe_class_struct kContextClass = {
    "fe-context", sizeof(fe_class_struct), sizeof(fe_context_struct), context_finalize, nullptr,
    nullptr,      nullptr,                 0,                         nullptr,
};

}  // namespace

std::mutex &fe_context_mutex() {
  static std::mutex mutex;
  return mutex;
}

void fe_context_list_add(fe_context_struct *context) {
  auto *cell = new ContextCell{context, nullptr};
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  cell->next = g_all_contexts;
  g_all_contexts = cell;
}

FE_DEFINE_TYPE_ID(fe_context_type_id, kContextClass, fe_object_type_id())

const fe_context_class_struct *fe_context_class(const fe_context_struct *context) {
  const fe_class_struct *klass = fe_object_class(context);
  if (klass->record_size < sizeof(fe_context_class_struct)) return nullptr;
  return reinterpret_cast<const fe_context_class_struct *>(klass);
}

void fe_image_list_free(fe_image_list_cell *list) {
  while (list != nullptr) {
    fe_image_list_cell *next = list->next;
    delete list;
    list = next;
  }
}

void fe_context_image_finalized(fe_image_struct *image) {
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  for (ContextCell *cell = g_all_contexts; cell != nullptr; cell = cell->next) {
    fe_context_struct *context = cell->context;
    if (context->n_finalized_images >= FE_CONTEXT_MAX_FINALIZED) continue;
    context->finalized_images = new fe_image_list_cell{image, context->finalized_images};
    context->n_finalized_images++;
  }
}

fe_image_list_cell *fe_context_finalized_images(fe_context_struct *context) {
  std::lock_guard<std::mutex> lock(fe_context_mutex());
  fe_image_list_cell *list = context->finalized_images;
  context->finalized_images = nullptr;
  context->n_finalized_images = 0;
  return list;
}

void fe_context_gc_texture_cache(fe_context_struct *context) {
  fe_image_list_cell *images = fe_context_finalized_images(context);
  const fe_context_class_struct *ops = fe_context_class(context);
  fe_texture_cache_struct *cache =
      ops != nullptr && ops->texture_cache != nullptr ? ops->texture_cache(context, false) : nullptr;
  if (cache != nullptr && images != nullptr) fe_texture_cache_inval(cache, images);
  fe_image_list_free(images);
  if (cache != nullptr) fe_texture_cache_trim(cache);
}

void fe_context_pre_render(fe_context_struct *context) {
  context->timestamp = static_cast<float>(fe_read_timer());
  fe_context_gc_texture_cache(context);
}

void fe_context_abort(fe_context_struct *context) { context->abort_flag = 1; }

void fe_context_purge(fe_context_struct *context) {
  std::memset(context->promoted_formats, 0, sizeof context->promoted_formats);
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->purge != nullptr) ops->purge(context);
}
