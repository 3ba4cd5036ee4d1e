// Provider objects of images over video buffers and over GL renderers. Both
// answer the provider methods (jx_image_provider.h) by handing the request
// to the video library's buffer calls; the user information of each request
// holds "JXZZAreraBuffer" (the buffer, for the video delegate) and
// optionally "JXZZAreraTextureCacheOptions" (handed on unchanged).
#pragma once

#include <mutex>

#include "helvin/DXGeometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/zandor/zandor.h"

extern const char* const kJXZZAreraBuffer;               // "JXZZAreraBuffer"
extern const char* const kJXZZAreraTextureCacheOptions;  // "JXZZAreraTextureCacheOptions"

// The video buffer travels in the user information as this box.
class JXZZAreraBufferBox : public MRObject {
  MR_DECLARE_CLASS(JXZZAreraBufferBox, MRObject)

 public:
  JXZZAreraBufferBox() = default;
  explicit JXZZAreraBufferBox(ZZAreraBufferRef buffer) : buffer_(ZVPixelBufferRetain(buffer)) {}
  ~JXZZAreraBufferBox() override { ZVPixelBufferRelease(buffer_); }
  ZZAreraBufferRef buffer() const { return buffer_; }

 private:
  ZZAreraBufferRef buffer_ = nullptr;
};

class JXZZAreraProviderDelegate : public MRObject {
  MR_DECLARE_CLASS(JXZZAreraProviderDelegate, MRObject)

 public:
  JXZZAreraProviderDelegate() = default;
};

// Renders once, on the first request, into an offscreen GL buffer of the
// render size with its own context (the renderer answers
// renderIntoContext:withUserData: (DXLContextObj, MRObject*)), then serves
// that buffer like a video buffer. Concurrent first requests render once.
class JXRenderProviderDelegate : public MRObject {
  MR_DECLARE_CLASS(JXRenderProviderDelegate, MRObject)

 public:
  JXRenderProviderDelegate() = default;
  JXRenderProviderDelegate(MRObject* renderer, DXSize renderSize, DXLContextObj renderContext, MRObject* userData);
  ~JXRenderProviderDelegate() override;

  // The rendered buffer, or null when it cannot be made (the next request
  // tries again).
  ZVOpenGLBufferRef _getRenderedBufferWithContext(DXLContextObj context);

 private:
  Ref<MRObject> renderDelegate_;
  Ref<MRObject> userData_;
  DXSize renderSize_{};
  ZVOpenGLBufferRef renderPbuffer_ = nullptr;
  DXLContextObj renderContext_ = nullptr;
  std::mutex once_;
};
