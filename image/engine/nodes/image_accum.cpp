#include "image/engine/nodes/image_accum.h"

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/buffer/tiled_buffer.h"
#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/format.h"
#include "image/engine/graph/tree.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/params_holder.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "toolkit/allocator.h"
#include "toolkit/heap.h"

namespace {

constexpr size_t kRenderBlocks = 8192;
constexpr size_t kRenderFirstBlock = 4096;

struct update_record {
  fe_image_struct *image;  // retained
  DXRect rect;             // integral
  DXAffineTransform transform;
  uint32_t sequence;
};

// The provider of a current image's bitmap: its buffers come from the data
// object's tiled buffer, brought up to the sequence the image was made at.
struct accum_provider {
  fe_bitmap_provider_struct base;
  fe_image_accum_data_struct *owner;  // retained
  uint32_t sequence;
};

struct render_job {
  fe_image_accum_data_struct *data;
  update_record *record;
  fe_buffer_struct *buffer;
};

// The provider of an image over a copy of accumulated pixels: one render
// buffer holding the whole bitmap.
struct copy_provider {
  fe_bitmap_provider_struct base;
  fe_buffer_struct *buffer;  // retained
};

void update_release(update_record *record) {
  fe_release(record->image);
  x_free(record);
}

void image_accum_data_finalize(fe_object_struct *object) {
  auto *data = static_cast<fe_image_accum_data_struct *>(object);
  for (x_list *cell = data->pending; cell != nullptr; cell = cell->next)
    update_release(static_cast<update_record *>(cell->data));
  x_list_free_(data->pending, nullptr);
  data->pending = nullptr;
  fe_release(data->tiled_buffer);
  if (data->color_space != nullptr) data->color_space->release();
  pthread_mutex_destroy(&data->mutex);
}

void image_accum_finalize(fe_object_struct *object) {
  auto *accum = static_cast<fe_image_accum_struct *>(object);
  fe_release(accum->image);
  fe_release(accum->data);
}

const fe_class_struct kAccumClass = {
    "fe-image-accum", sizeof(fe_class_struct), sizeof(fe_image_accum_struct), image_accum_finalize, nullptr,
    nullptr,          nullptr,                 0,                             nullptr,
};
const fe_class_struct kAccumDataClass = {
    "fe-image-accum-data", sizeof(fe_class_struct), sizeof(fe_image_accum_data_struct), image_accum_data_finalize,
    nullptr,               nullptr,                 nullptr,                            0,
    nullptr,
};

fe_image_accum_data_struct *data_new(const DXRect &extent, uint32_t format, DXColorSpace *color_space,
                                     uint8_t flags) {
  auto *data = static_cast<fe_image_accum_data_struct *>(fe_new(fe_image_accum_data_type_id()));
  if (data == nullptr) return nullptr;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&data->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  data->extent = extent;
  data->format = format;
  if (color_space != nullptr) color_space->retain();
  data->color_space = color_space;
  data->flags = flags;
  return data;
}

void image_accum_setup(fe_context_struct *context, void *info, uint32_t) {
  auto *job = static_cast<render_job *>(info);
  // Preserved and composited over: the update is drawn source-over onto
  // what the tile holds (on a back end that cannot, the drawn image holds
  // a copy of those pixels underneath it; see image_accum_render).
  fe_buffer_begin(context, job->buffer, static_cast<int>(job->data->tile_target), 2, false,
                  FE_BUFFER_MODE_PRESERVE | FE_BUFFER_MODE_OVER);
}

void image_accum_finish(fe_context_struct *context, void *info) {
  fe_buffer_end(context, static_cast<render_job *>(info)->buffer);
}

void *copy_provide_buffer(fe_bitmap_provider_struct *base, fe_bitmap_struct *, void *rect, void *) {
  auto *provider = reinterpret_cast<copy_provider *>(base);
  const DXRect bounds = fe_buffer_bounds(provider->buffer);
  *static_cast<DXRect *>(rect) = DXRectMake(0, 0, bounds.size.width, bounds.size.height);
  return fe_retain(provider->buffer);
}

void copy_provider_release(void *info) {
  auto *provider = static_cast<copy_provider *>(info);
  fe_release(provider->buffer);
  x_free(provider);
}

// A buffer holding a copy of the accumulated pixels inside the integral
// rectangle r of the extent; null when it cannot be made.
fe_buffer_struct *copy_pixels(fe_context_struct *context, fe_tiled_buffer_struct *tiled, const DXRect &r) {
  fe_buffer_struct *buffer = fe_buffer_new(tiled->format, &r);
  if (buffer == nullptr) return nullptr;
  if (!fe_buffer_begin(context, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR)) {
    fe_release(buffer);
    return nullptr;
  }
  fe_tiled_buffer_copy(context, tiled, nullptr, nullptr, tiled->format, &r);
  fe_buffer_end(context, buffer);
  return buffer;
}

// The tile that an update is being rendered into on this thread, or null.
// Its textures are made before the tile is begun, so the buffer stack does
// not show it yet.
thread_local const fe_buffer_struct *t_drawn_tile = nullptr;

// Whether the buffer is being drawn into: the tile of the update being
// rendered, or a buffer on the context's stack.
bool drawn_into_p(const fe_context_struct *context, const fe_buffer_struct *buffer) {
  if (buffer == t_drawn_tile) return true;
  for (const fe_buffer_struct *b = context->current_buffer; b != nullptr; b = b->below)
    if (b == buffer) return true;
  return false;
}

// A buffer image over the provider's bitmap of the extent's size in the
// format, placed at the extent's origin, in the accumulator's colour space
// (none: not matched), not flipped; null (the release routine called) when
// it cannot be made.
fe_image_struct *provided_image(fe_image_accum_data_struct *data, fe_bitmap_provider_struct *provider,
                                const DXRect &extent, uint32_t format, void (*release)(void *info), void *info) {
  fe_bitmap_struct bitmap{};
  fe_bitmap_init_with_provider(&bitmap, provider, static_cast<uint64_t>(extent.size.width),
                               static_cast<uint64_t>(extent.size.height), 1, format);
  fe_params_holder options;
  Ref<MRString> no = MRString::stringWithUTF8String("no");
  options.add("color_space", data->color_space != nullptr ? static_cast<MRObject *>(data->color_space) : MRNull::null());
  options.add("flipped", no.get());
  fe_image_struct *image = fe_image_new_with_bitmap(&bitmap, release, info, options.get());
  if (image == nullptr) {
    release(info);
    return nullptr;
  }
  image->extent.origin = extent.origin;
  return image;
}

// An image over a copy of the accumulated pixels inside the integral
// rectangle r of the extent; null when it cannot be made.
fe_image_struct *accumulated_copy(fe_context_struct *context, fe_image_accum_data_struct *data, const DXRect &r) {
  fe_tiled_buffer_struct *tiled = data->tiled_buffer;
  fe_buffer_struct *buffer = copy_pixels(context, tiled, r);
  if (buffer == nullptr) return nullptr;
  auto *provider = static_cast<copy_provider *>(x_calloc(1, sizeof(copy_provider)));
  if (provider == nullptr) {
    fe_release(buffer);
    return nullptr;
  }
  provider->base.buffer = copy_provide_buffer;
  provider->buffer = buffer;
  return provided_image(data, &provider->base, r, tiled->format, copy_provider_release, provider);
}

// Renders one update into one tile of the tiled buffer.
void image_accum_render(fe_context_struct *context, fe_buffer_struct *tile, bool first, void *info) {
  auto *job = static_cast<render_job *>(info);
  const DXRect r = DXRectIntersection(fe_buffer_bounds(tile), job->record->rect);
  if (first) fe_buffer_clear(tile);
  // A back end that cannot composite onto the tile draws the update over a
  // copy of the pixels it covers, which the tile then takes as they come.
  fe_image_struct *drawn = fe_retain(job->record->image);
  const DXAffineTransform *transform = &job->record->transform;
  if (!fe_context_draws_over_buffers_p(context) && !first) {
    fe_image_struct *under = accumulated_copy(context, job->data, r);
    fe_image_struct *placed = under != nullptr ? fe_image_operator_new(drawn, FE_OPERATOR_MATRIX, transform) : nullptr;
    fe_image_struct *over = placed != nullptr ? fe_image_operator_new(placed, FE_OPERATOR_SOURCE_OVER, under) : nullptr;
    if (over != nullptr) {
      fe_release(drawn);
      drawn = over;
      transform = nullptr;
    }
    fe_release(placed);
    fe_release(under);
  }
  alignas(16) unsigned char block[kRenderFirstBlock];
  x_heap *heap = x_heap_new_with_ptr(kRenderBlocks, block, sizeof block);
  fe_tree_context_struct *tree = heap != nullptr ? fe_tree_context_new(context, 0, heap) : nullptr;
  if (tree != nullptr) {
    fe_tree_context_set_dest(tree, tile);
    const DXRect render = DXRectInset(r, -1, -1);
    fe_shape shape{nullptr, r, 0};
    job->buffer = tile;
    const DXAffineTransform identity = DXAffineTransformIdentity;
    const fe_buffer_struct *outer = t_drawn_tile;
    t_drawn_tile = tile;
    fe_tree_render_image(tree, drawn, &shape, job->data->color_space, FE_FORMAT_RGBA_F, true, &render,
                         transform != nullptr ? transform : &identity, image_accum_setup, image_accum_finish, job);
    t_drawn_tile = outer;
    fe_tree_context_free(tree);
  }
  if (heap != nullptr) x_heap_free(heap);
  fe_release(drawn);
}

// Renders, oldest first, the queued updates up to the sequence.
void image_accum_sync(fe_context_struct *context, fe_image_accum_data_struct *data, uint32_t sequence) {
  pthread_mutex_lock(&data->mutex);
  // Made once, also when two threads synchronise the same data at once.
  if (data->tiled_buffer == nullptr) {
    data->tile_target = 1;
    data->tiled_buffer = fe_tiled_buffer_new(data->format, &data->extent);
  }
  if (data->tiled_buffer == nullptr) {
    pthread_mutex_unlock(&data->mutex);
    return;
  }
  x_list **link = &data->pending;
  while (*link != nullptr && static_cast<update_record *>((*link)->data)->sequence > sequence) link = &(*link)->next;
  x_list *taken = *link;
  *link = nullptr;
  pthread_mutex_unlock(&data->mutex);
  if (taken == nullptr) return;

  taken = x_list_reverse(taken);
  const bool abortable = (data->flags & FE_IMAGE_ACCUM_ABORTABLE) != 0;
  for (x_list *cell = taken; cell != nullptr; cell = cell->next) {
    auto *record = static_cast<update_record *>(cell->data);
    if (!abortable) context->abort_suppression++;
    render_job job{data, record, nullptr};
    fe_tiled_buffer_foreach(context, data->tiled_buffer, image_accum_render, &job, &record->rect);
    if (!abortable) context->abort_suppression--;
    update_release(record);
    cell->data = nullptr;
  }

  pthread_mutex_lock(&data->mutex);
  // Updates older than the sequence that another synchronisation left
  // behind are out of date.
  for (link = &data->pending; *link != nullptr;) {
    auto *record = static_cast<update_record *>((*link)->data);
    if (record->sequence >= sequence) {
      link = &(*link)->next;
      continue;
    }
    x_list *cell = *link;
    *link = cell->next;
    update_release(record);
    x_list_free_1_(cell, nullptr);
  }
  x_list_free_(taken, nullptr);
  pthread_mutex_unlock(&data->mutex);
}

void *image_accum_provide_buffer(fe_bitmap_provider_struct *base, fe_bitmap_struct *, void *rect, void *context) {
  auto *provider = reinterpret_cast<accum_provider *>(base);
  auto *engine = static_cast<fe_context_struct *>(context);
  fe_image_accum_data_struct *data = provider->owner;
  image_accum_sync(engine, data, provider->sequence);
  if (data->tiled_buffer == nullptr) return nullptr;
  auto *wanted = static_cast<DXRect *>(rect);
  const DXRect asked = *wanted;
  fe_buffer_struct *buffer = fe_tiled_buffer_ref(engine, data->tiled_buffer, wanted, 1, 2);
  if (buffer == nullptr || !drawn_into_p(engine, buffer)) return buffer;
  // An update that reads the accumulator's own image reads the tile it is
  // drawn into: it is handed a copy of the pixels it asked for instead, so
  // that what it reads does not change under it.
  fe_release(buffer);
  const DXRect &b = data->tiled_buffer->bounds;
  const DXRect r = DXRectIntersection(DXRectOffset(asked, b.origin.x, b.origin.y), b);
  if (DXRectIsEmpty(r)) return nullptr;
  buffer = copy_pixels(engine, data->tiled_buffer, r);
  if (buffer != nullptr) *wanted = DXRectOffset(r, -b.origin.x, -b.origin.y);
  return buffer;
}

void provider_release(void *info) {
  auto *provider = static_cast<accum_provider *>(info);
  fe_release(provider->owner);
  x_free(provider);
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_image_accum_type_id, kAccumClass, fe_object_type_id())
FE_DEFINE_TYPE_ID(fe_image_accum_data_type_id, kAccumDataClass, fe_object_type_id())

fe_image_accum_struct *fe_image_accum_new(uint32_t format, const fe_params_struct *options, const DXRect *extent) {
  DXColorSpace *color_space = fe_default_working_color_space();
  uint8_t flags = 0;
  if (options != nullptr) {
    if (MRObject *value = fe_params_get(options, "color_space")) color_space = dynamic_cast<DXColorSpace *>(value);
    if (fe_params_get_bool(options, "abortable", false)) flags |= FE_IMAGE_ACCUM_ABORTABLE;
  }
  auto *accum = static_cast<fe_image_accum_struct *>(fe_new(fe_image_accum_type_id()));
  if (accum == nullptr) return nullptr;
  accum->data = data_new(DXRectIntegral(*extent), format, color_space, flags);
  if (accum->data == nullptr) {
    fe_release(accum);
    return nullptr;
  }
  return accum;
}

DXRect fe_image_accum_get_extent(const fe_image_accum_struct *accum) { return accum->data->extent; }

uint32_t fe_image_accum_get_format(const fe_image_accum_struct *accum) { return accum->data->format; }

void fe_image_accum_set_image(fe_image_accum_struct *accum, fe_image_struct *image, const DXRect *rect,
                              const DXAffineTransform *transform) {
  fe_image_accum_data_struct *data = accum->data;
  pthread_mutex_lock(&data->mutex);
  if (image != nullptr && rect != nullptr && !DXRectIsEmpty(*rect)) {
    auto *record = static_cast<update_record *>(x_calloc(1, sizeof(update_record)));
    if (record != nullptr) {
      record->image = fe_retain(image);
      record->rect = DXRectIntegral(*rect);
      record->transform = transform != nullptr ? *transform : DXAffineTransformIdentity;
      record->sequence = data->count + 1;
      x_list *longer = x_list_prepend_(data->pending, record, nullptr);
      if (longer != data->pending) {
        data->pending = longer;
        data->count = record->sequence;
      } else {
        update_release(record);
      }
    }
  }
  fe_image_struct *current = accum->image;
  accum->image = nullptr;
  pthread_mutex_unlock(&data->mutex);
  fe_release(current);
}

fe_image_struct *fe_image_accum_get_image(fe_image_accum_struct *accum) {
  fe_image_accum_data_struct *data = accum->data;
  pthread_mutex_lock(&data->mutex);
  if (accum->image == nullptr) {
    auto *provider = static_cast<accum_provider *>(x_calloc(1, sizeof(accum_provider)));
    if (provider != nullptr) {
      provider->base.buffer = image_accum_provide_buffer;
      provider->owner = fe_retain(data);
      provider->sequence = data->count;
      const uint32_t format = data->tiled_buffer != nullptr ? fe_tiled_buffer_format(data->tiled_buffer) : data->format;
      accum->image = provided_image(data, &provider->base, data->extent, format, provider_release, provider);
    }
  }
  fe_image_struct *image = fe_retain(accum->image);
  pthread_mutex_unlock(&data->mutex);
  return image;
}

void fe_image_accum_sync(fe_context_struct *context, fe_image_accum_struct *accum) {
  fe_image_accum_data_struct *data = accum->data;
  pthread_mutex_lock(&data->mutex);
  const uint32_t sequence = data->count;
  pthread_mutex_unlock(&data->mutex);
  image_accum_sync(context, data, sequence);
}

void fe_image_accum_clear(fe_image_accum_struct *accum) {
  fe_image_accum_data_struct *old = accum->data;
  fe_image_accum_data_struct *fresh = data_new(old->extent, old->format, old->color_space, old->flags);
  if (fresh == nullptr) return;
  accum->data = fresh;
  fe_image_struct *current = accum->image;
  accum->image = nullptr;
  fe_release(old);
  fe_release(current);
}
