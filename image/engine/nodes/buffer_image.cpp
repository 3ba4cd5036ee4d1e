// Buffer images over 2D-graphics images, and the options every buffer image
// reads.

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "image/engine/context.h"
#include "image/engine/direct_format.h"
#include "image/engine/format.h"
#include "image/engine/nodes/buffer_image_ops.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/engine/params.h"
#include "image/engine/region_object.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/razador/number.h"
#include "toolkit/list.h"

namespace {

// Creates and destroys buffer images and collects the pixels of idle ones. The constructors set
// defaults from the source, let the options override them, and put the image on a global list
// last, so that a list walker meets only finished images. The list holds plain pointers, guarded
// with its count by a spin lock, while each image's own mutex guards its cached pixels. The
// collector drops pixels that can be made again from the source image.
constexpr float kDefaultGcDelay = 60.0f;

// Every live buffer image, most recent first.
sys::SpinLock g_image_buffer_lock;
// The cells hold no reference; buffer_finalize takes an image off before its memory goes.
x_list *g_image_buffers;
int32_t g_image_buffer_count;

void buffer_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  x_list *removed = nullptr;
  {
    std::lock_guard<sys::SpinLock> lock(g_image_buffer_lock);
    // Walks the links rather than the cells, so removing the head needs no special case.
    for (x_list **link = &g_image_buffers; *link != nullptr; link = &(*link)->next) {
      if ((*link)->data == image) {
        removed = *link;
        *link = removed->next;
        break;
      }
    }
    g_image_buffer_count--;
  }
  // The cell is freed outside the spin lock: the allocator may take locks.
  if (removed != nullptr) x_list_free_1_(removed, nullptr);
  // From here the image is off the list and the collector can no longer reach it, so its members
  // can be torn down.
  fe_context_image_finalized(image);
  if (image->dximage != nullptr) image->dximage->release();
  if (image->color_space != nullptr) image->color_space->release();
  if (image->cache != nullptr) {
    fe_tiled_bitmap_destroy(image->cache);
    fe_release(image->cache);
  }
  pthread_mutex_destroy(&image->cache_mutex);
  DXSReleaseRegion(image->opaque_region);
  // The last buffer image gone, the cached free tiles serve nobody.
  if (fe_image_buffer_count() == 0) fe_tiled_bitmap_purge();
}

void buffer_get_shape(fe_image_struct *object, int kind, fe_shape *out) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // With no flags set the region is lent, not given: it belongs to the image and lasts until the
  // image dies or its opaque shape is replaced. Kinds other than 0 ask for the opaque part, and an
  // image with no opaque region answers with the null rectangle.
  out->flags = 0;
  out->region = nullptr;
  if (kind == 0) {
    out->rect = image->extent;
  } else if (image->opaque_region != nullptr) {
    out->region = image->opaque_region;
  } else {
    out->rect = DXRectNull;
  }
}

DXColorSpaceRef buffer_get_color_space(fe_context_struct *, fe_image_struct *object) {
  return static_cast<fe_image_buffer_struct *>(object)->color_space;
}

// Four (low, high) ranges in the order red, green, blue, alpha from the
// source's decode array, which holds one pair per colour component of its
// colour space: a gray pair serves red, green and blue, an RGB space gives
// three pairs, other spaces and alpha keep (0, 1). True unless every range
// is (0, 1).
bool buffer_get_decode(fe_image_struct *object, float decode[8]) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  for (int i = 0; i < 4; i++) decode[2 * i] = 0.0f, decode[2 * i + 1] = 1.0f;
  DXImage *source = image->dximage;
  const double *values = source != nullptr ? source->decode() : nullptr;
  if (values == nullptr) return false;
  switch (DXColorSpaceGetModel(source->colorSpace())) {
    case kDXColorSpaceModelMonochrome:
      // A gray pair of (1, 0) fills red, green and blue with (1, 0), leaves alpha at (0, 1) and
      // makes the result true.
      for (int c = 0; c < 3; c++)
        decode[2 * c] = static_cast<float>(values[0]), decode[2 * c + 1] = static_cast<float>(values[1]);
      break;
    case kDXColorSpaceModelRGB:
      // Six values cover entries 0 to 5; entries 6 and 7, the alpha range, keep their defaults.
      for (int i = 0; i < 6; i++) decode[i] = static_cast<float>(values[i]);
      break;
    default:
      break;
  }
  // Tests the values, not the presence of an array, so a source that spells out (0, 1) throughout
  // still returns false.
  for (int i = 0; i < 4; i++)
    if (decode[2 * i] != 0.0f || decode[2 * i + 1] != 1.0f) return true;
  return false;
}

// The operations cast to fe_image_gl_op_fn have differing signatures, so a caller has to cast each
// back to its real type before the call.
const fe_image_class_struct kBufferClass = {
    {"fe-image-buffer", sizeof(fe_image_class_struct), sizeof(fe_image_buffer_struct), buffer_finalize, nullptr,
     nullptr, nullptr, 0, nullptr},
    image_buffer_texture_ref,
    image_buffer_get_DXImage,
    buffer_get_shape,
    buffer_get_color_space,
    buffer_get_decode,
    reinterpret_cast<fe_image_gl_op_fn>(image_buffer_wait_dma),
    reinterpret_cast<fe_image_gl_op_fn>(image_buffer_test_dma),
    image_buffer_invalidate,
    image_buffer_texture_tilable_p,
    reinterpret_cast<fe_image_gl_op_fn>(image_buffer_texture_tile_map),
    image_buffer_set_shape,
    reinterpret_cast<fe_image_gl_op_fn>(image_buffer_get_bitmap),
};


}  // namespace

FE_DEFINE_TYPE_ID(fe_image_buffer_type_id, kBufferClass.base, fe_image_type_id())

int32_t fe_image_buffer_count() {
  std::lock_guard<sys::SpinLock> lock(g_image_buffer_lock);
  return g_image_buffer_count;
}

// Zero means that the source's layout matches no engine format and its pixels have to be drawn.
// premultiplied may be null when the caller wants the format alone.
uint32_t direct_image_format(DXImage *image, bool *premultiplied) {
  fe_image_layout layout;
  layout.color_space = image->colorSpace();
  layout.bits_per_component = static_cast<uint32_t>(image->bitsPerComponent());
  layout.bits_per_pixel = static_cast<uint32_t>(image->bitsPerPixel());
  layout.bitmap_info = image->bitmapInfo();
  layout.has_mask = image->isMask();
  return fe_direct_format_for_layout(layout, premultiplied);
}

void get_common_options(fe_image_buffer_struct *image, const fe_params_struct *options) {
  // The constructors call this after filling in their defaults, so an option that is absent leaves
  // the default alone and one given twice takes its last value.
  image->gc_delay = kDefaultGcDelay;
  if (options == nullptr) return;
  char buffer[256];
  for (int32_t i = 0; i < options->n_params; i++) {
    const char *key = fe_params_key(options, i, buffer, sizeof buffer);
    MRObject *value = options->params[i].value;
    if (strcmp(key, "color_space") == 0) {
      if (image->color_space != nullptr) image->color_space->release();
      auto *space = dynamic_cast<DXColorSpace *>(value);
      // A value of another type casts to null and leaves the image with no colour space, the
      // earlier one being already released.
      image->color_space = space;
      if (space != nullptr) space->retain();
    } else if (strcmp(key, "flipped") == 0) {
      fe_set_flag_bit(&image->format, FE_IMAGE_FLIPPED, fe_bool_value(value, false));
    } else if (strcmp(key, "gc_delay") == 0) {
      // Zero or a negative delay keeps the image out of collection altogether.
      image->gc_delay = fe_BQNumber_to_float(value);
    } else if (strcmp(key, "infinite_roi") == 0) {
      fe_set_flag_bit(&image->flags, FE_IMAGE_INFINITE_ROI, fe_bool_value(value, false));
    } else if (strcmp(key, "opaque") == 0) {
      fe_set_flag_bit(&image->flags, FE_IMAGE_OPAQUE, fe_bool_value(value, false));
    } else if (strcmp(key, "opaque_shape") == 0) {
      DXSReleaseRegion(image->opaque_region);
      image->opaque_region = fe_region_value(value);
    } else if (strcmp(key, "origin") == 0) {
      // Moves the image without resizing it: the size stays that of the pixels.
      image->extent.origin = fe_BQArray_to_DXPoint(value);
    } else if (strcmp(key, "premultiplied") == 0) {
      // The stored bit has the opposite sense of the option, hence the negation; an unreadable
      // value counts as premultiplied.
      fe_set_flag_bit(&image->format, FE_IMAGE_NOT_PREMULTIPLIED, !fe_bool_value(value, true));
    }
  }
}

namespace {

// A reference to an image on the list unless its last one is already gone
// (it is then being finalised and leaves the list once the lock is free).
bool retain_if_alive(fe_image_buffer_struct *image) {
  std::atomic_ref<uint32_t> count = fe_atomic(image->count);
  uint32_t old = count.load();
  // A failed exchange reloads old, so the zero test runs again on the fresh count and a count that
  // has reached zero is never raised.
  do {
    if ((old & FE_COUNT_MASK) == 0) return false;
  } while (!count.compare_exchange_weak(old, old + 1));
  return true;
}

// Puts a new buffer image at the head of the global list.
void add_to_list(fe_image_buffer_struct *image) {
  // The cell is allocated before the spin lock is taken, as the allocator may take locks.
  x_list *cell = x_list_prepend_(nullptr, image, nullptr);
  std::lock_guard<sys::SpinLock> lock(g_image_buffer_lock);
  if (cell != nullptr) {
    cell->next = g_image_buffers;
    g_image_buffers = cell;
  }
  // Counted even when no cell could be made, because buffer_finalize takes one off whether or not
  // it finds a cell. Such an image works but is not seen by the collector.
  g_image_buffer_count++;
}

}  // namespace

fe_image_struct *fe_image_new(DXImage *dximage, const fe_params_struct *options) {
  if (dximage == nullptr) return nullptr;
  auto *image = static_cast<fe_image_buffer_struct *>(fe_new(fe_image_buffer_type_id()));
  if (image == nullptr) return nullptr;
  pthread_mutex_init(&image->cache_mutex, nullptr);
  dximage->retain();
  image->dximage = dximage;
  image->extent = DXRectMake(0, 0, static_cast<double>(dximage->width()), static_cast<double>(dximage->height()));
  image->format = FE_IMAGE_FLIPPED;

  uint32_t alpha = dximage->bitmapInfo() & kDXBitmapAlphaInfoMask;
  bool has_alpha = alpha != kDXImageAlphaNone && alpha != kDXImageAlphaNoneSkipLast &&
                   alpha != kDXImageAlphaNoneSkipFirst;
  // An image mask has no alpha channel, yet its samples are coverage, so it is not marked opaque.
  if (!has_alpha && !dximage->isMask()) image->flags |= FE_IMAGE_OPAQUE;

  bool premultiplied = true;
  uint32_t format = direct_image_format(dximage, &premultiplied);
  DXColorSpaceRef space = dximage->colorSpace();
  // The source's bytes can serve as they are, so the image describes them exactly: their own
  // colour space, alpha state and decode array.
  if (format != 0) {
    if (!premultiplied) image->format |= FE_IMAGE_NOT_PREMULTIPLIED;
    if (dximage->decode() != nullptr) image->flags |= FE_IMAGE_HAS_DECODE;
    if (space != nullptr) space->retain();
    image->color_space = space;
  } else {
    // The pixels will be drawn into one of two RGB formats, floating point for a floating-point
    // source. A source space that is not RGB cannot describe them, so generic RGB stands in.
    format = (dximage->bitmapInfo() & kDXBitmapFloatComponents) ? FE_FORMAT_RGBA_F : FE_FORMAT_ARGB_8;
    if (space != nullptr && DXColorSpaceGetModel(space) == kDXColorSpaceModelRGB) {
      space->retain();
      image->color_space = space;
    } else {
      image->color_space = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB).leak();
    }
  }
  // Replaces the format code and keeps the flag bits that share the byte.
  image->format = static_cast<uint8_t>((image->format & ~FE_IMAGE_FORMAT_MASK) | (format & FE_IMAGE_FORMAT_MASK));
  get_common_options(image, options);

  add_to_list(image);
  return image;
}

fe_image_struct *fe_image_new_with_tiled_bitmap(fe_tiled_bitmap_struct *tiled, const fe_params_struct *options) {
  if (tiled == nullptr) return nullptr;
  auto *image = static_cast<fe_image_buffer_struct *>(fe_new(fe_image_buffer_type_id()));
  if (image == nullptr) return nullptr;
  pthread_mutex_init(&image->cache_mutex, nullptr);
  // With no source image these pixels could not be made again, and the collector passes over
  // images whose dximage is null.
  image->cache = fe_retain(tiled);
  image->extent = DXRectMake(0, 0, static_cast<double>(fe_tiled_bitmap_width(tiled)),
                             static_cast<double>(fe_tiled_bitmap_height(tiled)));
  image->format = static_cast<uint8_t>(FE_IMAGE_FLIPPED | (fe_tiled_bitmap_format(tiled) & FE_IMAGE_FORMAT_MASK));
  get_common_options(image, options);
  add_to_list(image);
  return image;
}

fe_image_struct *fe_image_new_with_bitmap(const fe_bitmap_struct *bitmap, void (*free_routine)(void *info),
                                          void *info, const fe_params_struct *options) {
  if (bitmap == nullptr) return nullptr;
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(bitmap, free_routine, info);
  if (tiled == nullptr) return nullptr;
  fe_image_struct *image = fe_image_new_with_tiled_bitmap(tiled, options);
  // The image took its own reference, so the one from creation is dropped. If no image was made,
  // this gives up the bitmap as well.
  fe_release(tiled);
  return image;
}

void fe_context_gc_image_buffers(fe_context_struct *) {
  const int32_t count = fe_image_buffer_count();
  if (count <= 0) return;
  const double now = fe_read_timer();
  // The list of idle images is sized before the spin lock is taken, since
  // the allocator may take locks; images added meanwhile wait for the next
  // collection.
  std::vector<fe_image_buffer_struct *> idle;
  idle.reserve(static_cast<size_t>(count));
  // Collection is optional work, so a busy list means giving up until the next call rather than
  // spinning.
  if (!g_image_buffer_lock.try_lock()) return;
  for (x_list *cell = g_image_buffers; cell != nullptr; cell = cell->next) {
    auto *image = static_cast<fe_image_buffer_struct *>(cell->data);
    // The conversion count is read under the image's own mutex below.
    if (image->gc_delay > 0 && image->dximage != nullptr && image_buffer_has_cache(image) &&
        now - image->gc_delay > image_buffer_last_use(image) && idle.size() < idle.capacity() &&
        retain_if_alive(image))
      idle.push_back(image);
  }
  g_image_buffer_lock.unlock();
  for (fe_image_buffer_struct *image : idle) {
    // An image whose mutex is held is in use right now, so it is skipped rather than waited for.
    if (pthread_mutex_trylock(&image->cache_mutex) == 0) {
      fe_tiled_bitmap_struct *dropped = image->use_count == 0 ? image->cache : nullptr;
      if (dropped != nullptr) image_buffer_set_cache(image, nullptr);
      pthread_mutex_unlock(&image->cache_mutex);
      // The pixels are released after the unlock, so freeing them does not hold up a thread that
      // wants the image.
      fe_release(dropped);
    }
    // This may be the last reference. The finalizer then takes the list lock and destroys
    // cache_mutex, so neither may be held here.
    fe_release(image);
  }
}
