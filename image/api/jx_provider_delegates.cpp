// The provider methods of the video-buffer and renderer delegates.
#include "image/api/jx_provider_delegates.h"

#include "image/api/jx_image_provider.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

// At namespace scope const alone would make these names private to this file; the extern
// declarations in the included header give them external linkage.
const char* const kJXZZAreraBuffer = "JXZZAreraBuffer";
const char* const kJXZZAreraTextureCacheOptions = "JXZZAreraTextureCacheOptions";

namespace {

// Null information, information that is not a dictionary and a missing key all come back as null,
// so callers test one result for every case.
MRObject* info_value(MRObject* info, const char* key) {
  if (info == nullptr || !info->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  Ref<MRString> name = MRString::stringWithUTF8String(key);
  return static_cast<MRDictionary*>(info)->objectForKey(name.get());
}

// The class is checked before the cast, so a foreign object under the key gives a null buffer
// instead of a misread one. The buffer is borrowed: the box holds the reference, so it lasts as
// long as the user information keeps the box.
ZZAreraBufferRef buffer_in(MRObject* info) {
  MRObject* box = info_value(info, kJXZZAreraBuffer);
  if (box == nullptr || !box->isKindOfClass(JXZZAreraBufferBox::classRecord())) return nullptr;
  return static_cast<JXZZAreraBufferBox*>(box)->buffer();
}

void provide_data(ZZAreraBufferRef buffer, void* pixels, uint64_t row, uint64_t x, uint64_t y, uint64_t w,
                  uint64_t h) {
  ZZAreraBufferProvideImageData(buffer, pixels, row, x, y, w, h);
}

// Returns the texture name, or 0 when there is no texture description; GL never hands out 0 as a
// generated name. The cache options are looked up anew for each request and are null when the
// caller gave none.
uint32_t provide_texture(ZZAreraBufferRef buffer, const JXImageProviderTextureInfoStruct* t, const DXRect* bounds,
                         MRObject* info) {
  if (t == nullptr) return 0;
  return ZZAreraBufferProvideImageTexture(buffer, t->context, t->width, t->height, t->pixelFormat, t->target,
                                          bounds, info_value(info, kJXZZAreraTextureCacheOptions));
}

// Reads the cache options under the same key as provide_texture, so a caller that passes the same
// user information to both has the texture deleted with the options it was made with.
void delete_texture(ZZAreraBufferRef buffer, const JXImageProviderTextureInfoStruct* t, uint32_t name,
                    MRObject* info) {
  if (t == nullptr) return;
  ZZAreraBufferDeleteImageTexture(buffer, t->context, name, info_value(info, kJXZZAreraTextureCacheOptions));
}

// The video methods keep no state in the delegate: the buffer is found in the user information of
// each request, so one delegate can serve many buffers.
void video_data(MRObject*, MRSelector, void* pixels, uint64_t row, uint64_t x, uint64_t y, uint64_t w, uint64_t h,
                MRObject* info) {
  provide_data(buffer_in(info), pixels, row, x, y, w, h);
}
uint32_t video_texture(MRObject*, MRSelector, const JXImageProviderTextureInfoStruct* t, const DXRect* bounds,
                       MRObject* info) {
  return provide_texture(buffer_in(info), t, bounds, info);
}
void video_delete(MRObject*, MRSelector, const JXImageProviderTextureInfoStruct* t, uint32_t name, MRObject* info) {
  delete_texture(buffer_in(info), t, name, info);
}

// The cast holds because the methods that call this are registered on JXRenderProviderDelegate
// alone. Whichever of them runs first triggers the rendering.
ZZAreraBufferRef rendered(MRObject* self) {
  auto* d = static_cast<JXRenderProviderDelegate*>(self);
  return d->_getRenderedBufferWithContext(nullptr);
}
void render_data(MRObject* self, MRSelector, void* pixels, uint64_t row, uint64_t x, uint64_t y, uint64_t w,
                 uint64_t h, MRObject*) {
  provide_data(rendered(self), pixels, row, x, y, w, h);
}
// The buffer comes from the delegate here; the user information is used for the texture cache
// options only.
uint32_t render_texture(MRObject* self, MRSelector, const JXImageProviderTextureInfoStruct* t, const DXRect* bounds,
                        MRObject* info) {
  return provide_texture(rendered(self), t, bounds, info);
}
void render_delete(MRObject* self, MRSelector, const JXImageProviderTextureInfoStruct* t, uint32_t name,
                   MRObject* info) {
  delete_texture(rendered(self), t, name, info);
}

// Each implementation takes the receiver, the selector and then one argument per colon, in
// selector order. The first selector has seven colons, matching pixels, row, x, y, w, h and info,
// so a changed signature needs its selector changed with it.
template <class Imp1, class Imp2, class Imp3>
void add_provider_methods(MRClass* cls, Imp1 data, Imp2 texture, Imp3 remove) {
  cls->addMethod(MR_SELECTOR("provideImageData:bytesPerRow:origin::size::userInfo:"), data);
  cls->addMethod(MR_SELECTOR("provideImageTexture:bounds:userInfo:"), texture);
  cls->addMethod(MR_SELECTOR("deleteImageTexture:name:userInfo:"), remove);
}

}  // namespace

MR_DEFINE_CLASS(JXZZAreraBufferBox, MRObject)

MR_DEFINE_CLASS(JXZZAreraProviderDelegate, MRObject,
                [](MRClass* cls) { add_provider_methods(cls, &video_data, &video_texture, &video_delete); })

MR_DEFINE_CLASS(JXRenderProviderDelegate, MRObject,
                [](MRClass* cls) { add_provider_methods(cls, &render_data, &render_texture, &render_delete); })

JXRenderProviderDelegate::JXRenderProviderDelegate(MRObject* renderer, DXSize renderSize,
                                                   DXLContextObj renderContext, MRObject* userData)
    : renderDelegate_(renderer), userData_(userData), renderSize_(renderSize), renderContext_(renderContext) {}

// The renderer and the user data go with their Ref members. The GL context is a plain pointer that
// this class neither retains nor releases, so the creator must keep it alive for as long as a
// request may still render.
JXRenderProviderDelegate::~JXRenderProviderDelegate() { ZVOpenGLBufferRelease(renderPbuffer_); }

ZVOpenGLBufferRef JXRenderProviderDelegate::_getRenderedBufferWithContext(DXLContextObj) {
  // Every request renders with the delegate's own context. The lock makes
  // concurrent first requests make the buffer and render into it once; a
  // buffer that cannot be made leaves the next request to try again.
  std::lock_guard<std::mutex> hold(once_);
  // The lock is held until the rendering is done, so a thread that waited for it finds a finished
  // buffer here. The mutex is not recursive: the renderer must not ask this delegate for its
  // buffer while it draws.
  if (renderPbuffer_ != nullptr) return renderPbuffer_;
  // Converting an out-of-range double to an integer is undefined, so such sizes become 0 first:
  // 640.9 gives 640, while -1, 4294967296 and NaN, which fails both comparisons, give 0.
  auto pixels = [](double v) -> size_t { return v >= 0 && v < 4294967296.0 ? static_cast<size_t>(v) : 0; };
  ZVOpenGLBufferRef buffer = nullptr;
  if (ZVOpenGLBufferCreate(nullptr, pixels(renderSize_.width), pixels(renderSize_.height), nullptr, &buffer) != 0)
    return nullptr;
  // Attaching comes before the message below, so that what the renderer draws with this context
  // lands in the buffer.
  ZVOpenGLBufferAttach(buffer, renderContext_, 0, 0, 0);
  renderPbuffer_ = buffer;
  if (renderDelegate_)
    MRSend<void>(renderDelegate_.get(), MR_SELECTOR("renderIntoContext:withUserData:"), renderContext_,
                 userData_.get());
  // The caller gets a borrowed reference, valid until the delegate is destroyed.
  return renderPbuffer_;
}
