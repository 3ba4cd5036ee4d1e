// Provider images: the provider record, the engine's callbacks into it and
// the constructors.
#include "image/api/jx_image_provider.h"

#include <pthread.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>

#include "image/api/jx_vector.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/context_kind.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

// Ties a provider object to an engine image through a heap-allocated ProviderRecord. The
// constructor asks which selectors the provider answers and installs matching callbacks, either in
// the block of a whole bitmap or as the fill routine of a tiled one, and the engine hands the
// record back to them later. Whole-image fetches fill one cached bitmap under the record's mutex;
// tiles are filled directly in their own buffers. The record ends in release_record, called by the
// engine once it has accepted the record and by the constructor when it has not.
const char* const kJXImageProviderTileSize = "tile_size";
const char* const kJXImageProviderUserInfo = "user_info";

namespace {

// These four functions serve both the respondsToSelector tests and the sends, so the two cannot
// drift apart. The argument lists in the sends must match the signatures in the header.
MRSelector data_selector() { return MR_SELECTOR("provideImageData:bytesPerRow:origin::size::userInfo:"); }
MRSelector texture_selector() { return MR_SELECTOR("provideImageTexture:bounds:userInfo:"); }
MRSelector delete_selector() { return MR_SELECTOR("deleteImageTexture:name:userInfo:"); }
MRSelector destination_selector() { return MR_SELECTOR("textureIsDestination:name:userInfo:"); }

// The engine's provider block comes first, so the engine's pointer to it
// is a pointer to the record.
struct ProviderRecord {
  fe_bitmap_provider_struct block;
  // Held by the two fetch routines while they test, allocate and fill cached.
  pthread_mutex_t mutex;
  // Holds only size and format at first, with null data; non-null data means the image has been
  // asked for. Unused for tiled images.
  fe_bitmap_struct cached;
  MRObject* provider;   // retained
  MRObject* user_info;  // retained, or null
};

// Runs a message to the provider: whatever it raises is caught, and the
// request then answers what it answers for nothing.
template <class F>
void guarded(F&& send) {
  // The callers store the answer in a variable of their own, so after a raise it keeps its
  // starting value: 0 for a texture name, false for the destination test.
  try {
    send();
  } catch (const MRException&) {
  } catch (const std::exception&) {
  }
}

void send_data(ProviderRecord* r, void* pixels, uint64_t row, uint64_t x, uint64_t y, uint64_t w, uint64_t h) {
  guarded([&] { MRSend<void>(r->provider, data_selector(), pixels, row, x, y, w, h, r->user_info); });
}

// Uses neither cached nor the mutex. x and y give the tile's place in the image, and the width and
// height are the tile's own.
void fill_tile(uint64_t x, uint64_t y, fe_bitmap_struct* tile, void* info) {
  auto* r = static_cast<ProviderRecord*>(info);
  send_data(r, tile->data, static_cast<uint64_t>(tile->rowbytes), x, y, tile->width, tile->height);
}

// The whole image, allocated and asked for once.
bool allocate_cached(ProviderRecord* r) {
  if (r->cached.data != nullptr) return true;
  // Copied first because fe_bitmap_init writes to the same struct that supplies the size and
  // format.
  const fe_bitmap_struct shape = r->cached;
  return fe_bitmap_init(&r->cached, shape.width, shape.height, shape.depth, shape.format) &&
         r->cached.data != nullptr;
}

fe_bitmap_struct* fetch_with_data(fe_bitmap_provider_struct* block) {
  auto* r = reinterpret_cast<ProviderRecord*>(block);
  // The mutex stays held while the provider's method runs: a second thread waits and then gets the
  // filled bitmap. The method must therefore not fetch this same image, as the thread would lock a
  // mutex it already holds.
  pthread_mutex_lock(&r->mutex);
  // The data pointer doubles as the "asked" mark. A provider that raises is not asked again, and
  // the bitmap is answered with whatever it holds by then.
  if (r->cached.data == nullptr && allocate_cached(r))
    send_data(r, r->cached.data, static_cast<uint64_t>(r->cached.rowbytes), 0, 0, r->cached.width,
              r->cached.height);
  // Null when the allocation failed. Otherwise the pointer leads into the record and is good only
  // as long as the record.
  fe_bitmap_struct* answer = r->cached.data != nullptr ? &r->cached : nullptr;
  pthread_mutex_unlock(&r->mutex);
  return answer;
}

// A provider without pixel data: opaque white in 8-bit formats.
fe_bitmap_struct* fetch_white(fe_bitmap_provider_struct* block) {
  auto* r = reinterpret_cast<ProviderRecord*>(block);
  pthread_mutex_lock(&r->mutex);
  // Fills whole rows, padding included, and only on the first fetch.
  if (r->cached.data == nullptr && allocate_cached(r))
    std::memset(r->cached.data, 0xFF, static_cast<size_t>(r->cached.rowbytes) * r->cached.height);
  fe_bitmap_struct* answer = r->cached.data != nullptr ? &r->cached : nullptr;
  pthread_mutex_unlock(&r->mutex);
  return answer;
}

// (provider, bitmap, bounds rectangle, engine context, GL context, pixel
// format, target)
void* provide_texture(fe_bitmap_provider_struct* block, ...) {
  auto* r = reinterpret_cast<ProviderRecord*>(block);
  va_list args;
  va_start(args, block);
  // The arguments carry no type information, so the order and types read here must match the
  // engine's call exactly.
  auto* bitmap = va_arg(args, fe_bitmap_struct*);
  auto* rect = va_arg(args, const DXRect*);
  auto* context = va_arg(args, fe_context_struct*);
  auto gl = va_arg(args, DXLContextObj);
  void* pixel_format = va_arg(args, void*);
  const unsigned target = va_arg(args, unsigned);
  va_end(args);
  // Without a bitmap or an OpenGL context the provider is not asked at all.
  if (bitmap == nullptr || !fe_context_opengl_p(context)) return nullptr;
  // The info struct lives on this stack frame, so the provider may read it only during the
  // message.
  const JXImageProviderTextureInfoStruct info{bitmap->width, bitmap->height, gl, pixel_format, target};
  uint32_t name = 0;
  guarded([&] { name = MRSend<uint32_t>(r->provider, texture_selector(), &info, rect, r->user_info); });
  // The name travels inside the pointer value and is not an address; name 0 becomes a null
  // pointer, meaning no texture.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(name));
}

// The arguments of the deletion and the destination test: (bitmap,
// texture name, engine context, then a GL context or a destination buffer).
struct NamedTextureArgs {
  fe_bitmap_struct* bitmap;
  uint32_t name;
  fe_context_struct* context;
  // Its meaning depends on the callback: delete_texture casts it to a GL context,
  // texture_is_destination only tests it for null.
  void* last;
};

// Reads from the caller's list, after which the caller may do nothing with it but va_end.
NamedTextureArgs named_texture_args(va_list args) {
  NamedTextureArgs a{};
  a.bitmap = va_arg(args, fe_bitmap_struct*);
  a.name = va_arg(args, uint32_t);
  a.context = va_arg(args, fe_context_struct*);
  a.last = va_arg(args, void*);
  return a;
}

void delete_texture(fe_bitmap_provider_struct* block, ...) {
  auto* r = reinterpret_cast<ProviderRecord*>(block);
  va_list args;
  va_start(args, block);
  const NamedTextureArgs a = named_texture_args(args);
  va_end(args);
  if (a.bitmap == nullptr || !fe_context_opengl_p(a.context)) return;
  const JXImageProviderTextureInfoStruct info{a.bitmap->width, a.bitmap->height, static_cast<DXLContextObj>(a.last),
                                              nullptr, 0};
  guarded([&] { MRSend<void>(r->provider, delete_selector(), &info, a.name, r->user_info); });
}

// Asked only when the engine has no destination buffer of its own.
bool texture_is_destination(fe_bitmap_provider_struct* block, ...) {
  auto* r = reinterpret_cast<ProviderRecord*>(block);
  va_list args;
  va_start(args, block);
  const NamedTextureArgs a = named_texture_args(args);
  va_end(args);
  if (a.bitmap == nullptr || a.last != nullptr || !fe_context_opengl_p(a.context)) return false;
  const JXImageProviderTextureInfoStruct info{a.bitmap->width, a.bitmap->height, nullptr, nullptr, 0};
  bool answer = false;
  guarded([&] { answer = MRSend<bool>(r->provider, destination_selector(), &info, a.name, r->user_info); });
  return answer;
}

// Takes a void pointer so that it can serve as the engine's release routine. It must run exactly
// once for each record.
void release_record(void* info) {
  auto* r = static_cast<ProviderRecord*>(info);
  if (r->provider != nullptr) r->provider->release();
  if (r->user_info != nullptr) r->user_info->release();
  // For a tiled image, or one never fetched, there is no pixel memory to free.
  if (r->cached.data != nullptr) fe_bitmap_free(&r->cached);
  pthread_mutex_destroy(&r->mutex);
  delete r;
}

// The tile size of the option, or (-1, -1) for none.
void tile_size(MRObject* value, float* width, float* height) {
  *width = *height = -1;
  if (value == nullptr) return;
  // Anything but a number becomes -1, and one such dimension is enough to have the image provided
  // whole.
  auto as_float = [](MRObject* v) {
    return v != nullptr && v->isKindOfClass(MRNumber::classRecord()) ? static_cast<MRNumber*>(v)->floatValue()
                                                                      : -1.0f;
  };
  if (value->isKindOfClass(MRArray::classRecord())) {
    auto* array = static_cast<MRArray*>(value);
    // An array that is too short leaves both sizes at -1, as if the option were absent.
    if (array->count() < 2) return;
    *width = as_float(array->objectAtIndex(0));
    *height = as_float(array->objectAtIndex(1));
  } else if (value->isKindOfClass(MRNumber::classRecord())) {
    *width = *height = as_float(value);
  } else if (value->isKindOfClass(JXVector::classRecord())) {
    auto* vector = static_cast<JXVector*>(value);
    *width = static_cast<float>(vector->X());
    *height = static_cast<float>(vector->Y());
  }
}

// A tile dimension as a pixel count limited to the image's dimension; 0 for
// a dimension that is not above 0 (NaN included).
uint64_t tile_pixels(float size, uint64_t limit) {
  if (!(size > 0)) return 0;
  // Compared before the cast, because converting a float beyond the integer's range is undefined.
  // With a limit of 256, 300 gives 256 and 64.7 gives 64.
  if (!(size < static_cast<float>(limit))) return limit;
  return static_cast<uint64_t>(size);
}

}  // namespace

Ref<JXImage> JXImageWithImageProvider(MRObject* provider, uint64_t width, uint64_t height, int32_t format,
                                      DXColorSpace* colorSpace, const MRDictionary* options) {
  if (provider == nullptr) return Ref<JXImage>();
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  Ref<MRString> space_key = MRString::stringWithUTF8String("color_space");
  // The entry is added even without a colour space, with the null object as its value.
  fe_params_add(&list, space_key.get(),
                colorSpace != nullptr ? static_cast<MRObject*>(colorSpace) : MRNull::null());
  Ref<MRString> tile_key = MRString::stringWithUTF8String(kJXImageProviderTileSize);
  Ref<MRString> info_key = MRString::stringWithUTF8String(kJXImageProviderUserInfo);
  float tile_w = -1, tile_h = -1;
  tile_size(options != nullptr ? options->objectForKey(tile_key.get()) : nullptr, &tile_w, &tile_h);

  // The braces zero the record, so callbacks not installed below stay null and cached starts
  // without data.
  auto* r = new ProviderRecord{};
  r->provider = provider;
  provider->retain();
  r->user_info = options != nullptr ? options->objectForKey(info_key.get()) : nullptr;
  if (r->user_info != nullptr) r->user_info->retain();
  pthread_mutex_init(&r->mutex, nullptr);

  const bool has_data = provider->respondsToSelector(data_selector());
  const uint32_t code = static_cast<uint32_t>(format);
  fe_image_struct* node = nullptr;
  // An empty image is never tiled: there is nothing to divide.
  if (tile_w > 0 && tile_h > 0 && has_data && width > 0 && height > 0) {
    // The record goes along as the info pointer: fill_tile receives it for each tile and
    // release_record at the end. A 512 by 512 tile size on a 1000 by 300 image is passed as 512 by
    // 300.
    fe_tiled_bitmap_struct* tiled = fe_tiled_bitmap_new(width, height, tile_pixels(tile_w, width),
                                                        tile_pixels(tile_h, height), code, fill_tile,
                                                        release_record, r);
    if (tiled == nullptr) {
      // No tiled bitmap exists to release the record, so it is done here.
      release_record(r);
      fe_params_free(&list);
      return Ref<JXImage>();
    }
    // Should this give null, the release below still lets go of the tiled bitmap, so
    // release_record is not called here.
    node = fe_image_new_with_tiled_bitmap(tiled, &list);
    fe_release(tiled);  // the node holds it; the record goes with it
  } else {
    // A fetch routine is set in every case; the three texture callbacks only when the provider
    // answers their selectors.
    r->block.fetch = has_data ? fetch_with_data : fetch_white;
    if (provider->respondsToSelector(texture_selector())) r->block.provide_texture = provide_texture;
    if (provider->respondsToSelector(delete_selector())) r->block.delete_texture = delete_texture;
    if (provider->respondsToSelector(destination_selector())) r->block.texture_is_buffer = texture_is_destination;
    fe_bitmap_struct bitmap{};
    fe_bitmap_init_with_provider(&bitmap, &r->block, width, height, 1, code);
    // Gives cached its size and format without pixels, which allocate_cached reads on the first
    // fetch; it must happen before the node can be rendered.
    fe_bitmap_describe(&r->cached, nullptr, 0, 0, width, height, 1, code, nullptr);
    node = fe_image_new_with_bitmap(&bitmap, release_record, r, &list);
    // A node that was made calls release_record itself, so calling it here as well would free the
    // record twice.
    if (node == nullptr) release_record(r);
  }
  fe_params_free(&list);
  Ref<JXImage> image = JXImage::_imageWithfeImage(node);
  if (image) image->setCacheHint(true);
  return image;
}

Ref<JXImage> JXImageWithImageProvider(MRObject* provider, MRObject* userInfo, DXSize size, int32_t format,
                                      bool flipped, DXColorSpace* colorSpace) {
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  Ref<MRString> flipped_key = MRString::stringWithUTF8String("flipped");
  Ref<MRString> flag = MRString::stringWithUTF8String(flipped ? "yes" : "no");
  options->setObject(flag.get(), flipped_key.get());
  if (userInfo != nullptr) {
    Ref<MRString> info_key = MRString::stringWithUTF8String(kJXImageProviderUserInfo);
    options->setObject(userInfo, info_key.get());
  }
  auto dimension = [](double v) -> uint64_t {
    // The range is tested before the cast: 640.9 gives 640, while negative values, NaN and
    // anything from 2^64 up give 0.
    return v >= 0 && v < 18446744073709551616.0 ? static_cast<uint64_t>(v) : 0;
  };
  return JXImageWithImageProvider(provider, dimension(size.width), dimension(size.height), format,
                                  colorSpace, options.get());
}
