// The exported functions over render contexts, render objects and render
// images.

#include "helvin/LVRenderContext.h"
#include "platform/dizuzi/image.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/images/image_from_dximage.h"
#include "render/images/pixel_format.h"
#include "render/layers/layer.h"
#include "server/update/hit_test.h"
#include "toolkit/shape.h"

using LV::Render::Context;
using LV::Render::Image;

namespace {

// A C handle is the C++ object's own address under another type, so these casts change no
// reference count and check nothing. Null passes through as null, which is why the functions below
// test a handle before calling a member through it.
Context *cast(LVRenderContextRef c) { return reinterpret_cast<Context *>(c); }
LVRenderContextRef out(Context *c) { return reinterpret_cast<LVRenderContextRef>(c); }
Image *image_of(LVRenderImageRef i) { return reinterpret_cast<Image *>(i); }
// Taking the Ref by value and leaking it hands its reference to the C caller. With a plain pointer
// read instead, the Ref's destructor would drop that reference on return.
LVRenderImageRef out(Ref<Image> i) { return reinterpret_cast<LVRenderImageRef>(i.leak()); }

}  // namespace

extern "C" {

LVRenderContextRef LVRenderContextNew(const void *options) {
  // The const_cast is needed because BQDictionaryRef, which the constructor takes, does not accept
  // a pointer to const.
  auto *c = new Context(static_cast<BQDictionaryRef>(const_cast<void *>(options)));
  return out(c);
}

// The lookup's reference is leaked to the caller, who has to release it.
LVRenderContextRef LVRenderContextById(uint32_t id) { return out(Context::context_by_id(id).leak()); }
// A null context reads as 0 here and in the numeric getters below, and as null from the options
// getter.
uint32_t LVRenderContextGetId(LVRenderContextRef c) { return c ? cast(c)->id() : 0; }
uint32_t LVRenderContextGetServerPort(LVRenderContextRef c) { return c ? cast(c)->server_port() : 0; }
const void *LVRenderContextGetOptions(LVRenderContextRef c) { return c ? cast(c)->options() : nullptr; }
uint32_t LVRenderContextGetCommitSeed(LVRenderContextRef c) { return c ? cast(c)->commit_seed() : 0; }
uint32_t LVRenderContextGetGeometrySeed(LVRenderContextRef c) { return c ? cast(c)->geometry_seed() : 0; }

// The functions below that use lock_guard take this same lock again, so calling one between lock
// and unlock on one thread relies on the lock being recursive.
void LVRenderContextLock(LVRenderContextRef c) {
  if (c) cast(c)->lock();
}

void LVRenderContextUnlock(LVRenderContextRef c) {
  if (c) cast(c)->unlock();
}

void *LVRenderContextCopyOpaqueRegion(LVRenderContextRef c) {
  if (!c) return nullptr;
  // lock_guard works on the context itself through its lock() and unlock(). It unlocks on every
  // return path, and only after the return expression has been evaluated, so the region is copied
  // while the lock is held.
  std::lock_guard<Context> guard(*cast(c));
  const LV::Render::LayerNode *root = cast(c)->root_node();
  // No tree, no opaque shape and an empty shape all give null, so a caller cannot tell them apart.
  if (!root || !root->opaque_shape || root->opaque_shape->is_empty()) return nullptr;
  return root->opaque_shape->copy_region();
}

void *LVRenderContextCopyBoundsRegion(LVRenderContextRef c) {
  if (!c) return nullptr;
  std::lock_guard<Context> guard(*cast(c));
  return cast(c)->copy_bounds_region();
}

void *LVRenderContextHitTest(LVRenderContextRef c, double x, double y, uint32_t flags) {
  if (!c) return nullptr;
  std::lock_guard<Context> guard(*cast(c));
  LV::Render::LayerNode *node = LV::Render::hit_test(cast(c)->root_node(), DXPoint{x, y}, flags);
  // The result is the layer, not the node that was hit, and no reference is added for the caller
  // here.
  return node ? node->layer : nullptr;
}

void LVRenderContextInvalidateRect(LVRenderContextRef c, DXRect rect) {
  if (!c) return;
  std::lock_guard<Context> guard(*cast(c));
  cast(c)->invalidate(rect);
}

void LVRenderContextDestroy(LVRenderContextRef c) {
  if (c) cast(c)->destroy();
}

void *LVRenderRetain(void *object) {
  if (!object) return nullptr;
  // The void pointer is taken as an Object address without adjustment, so it must be exactly the
  // address of the object's Object base.
  return static_cast<LV::Render::Object *>(object)->ref();
}

void LVRenderRelease(void *object) {
  if (object) static_cast<LV::Render::Object *>(object)->unref();
}

void LVRenderShow(void *object) { LV::Render::show_object(static_cast<LV::Render::Object *>(object)); }
void LVRenderShowStatistics(void) { LV::Render::show_statistics(); }

LVRenderImageRef LVRenderImageNew(uint32_t format, uint32_t width, uint32_t height, void *pixels, size_t rowbytes,
                                  LVRenderImageReleaseFunction release, void *info) {
  // With one level, the address of the by-value rowbytes serves as a one-entry array. It is valid
  // only during this call, so new_image must not keep the pointer.
  return out(Image::new_image(format, width, height, 1, nullptr, pixels, &rowbytes, release, info));
}

LVRenderImageRef LVRenderImageNewMipmapped(uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                                           LVRenderColorSpaceRef space, void *pixels, const size_t *rowbytes,
                                           LVRenderImageReleaseFunction release, void *info) {
  return out(Image::new_image(format, width, height, levels, space, pixels, rowbytes, release, info));
}

LVRenderImageRef LVRenderImageNewWithDXImage(LVRenderDXImageRef image, LVRenderColorSpaceRef space, bool mipmap) {
  return out(LV::Render::copy_image(image, space, mipmap));
}

LVRenderDXImageRef LVRenderImageCopyDXImage(LVRenderImageRef image) {
  // The leaked reference belongs to the caller; a null image gives null.
  return image ? image_of(image)->copy_dximage().leak() : nullptr;
}

uint32_t LVRenderImageGetWidth(LVRenderImageRef image) { return image ? image_of(image)->width() : 0; }
uint32_t LVRenderImageGetHeight(LVRenderImageRef image) { return image ? image_of(image)->height() : 0; }
// From here on the functions take a format code, not an image, so they can be asked before any
// image exists.
const char *LVRenderImageFormatName(uint32_t format) { return LV::Render::format_name(format); }
bool LVRenderImageIsNative(uint32_t format) { return LV::Render::format_is_native(format); }
bool LVRenderImageHasAlpha(uint32_t format) { return LV::Render::format_has_alpha(format); }
int LVRenderImageBitsPerComponent(uint32_t format) { return int(LV::Render::format_bpc(format)); }
int LVRenderImageBitsPerPixel(uint32_t format) { return int(LV::Render::format_bpp(format)); }
uint32_t LVRenderImageDXBitmapInfo(uint32_t format) { return LV::Render::format_bitmap_info(format); }

}  // extern "C"
