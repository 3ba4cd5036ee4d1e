// JXOpenGLContext: an image context whose target is a platform OpenGL
// context (hardware, or the software renderer's), drawing into whatever
// drawable that context has bound, in its current coordinates.
//
// The implementation renders with the OpenGL back end straight into the GL
// context. When the renderer is too slow or lacks fragment programs, or
// software rendering is asked for, it renders on the CPU back end into one
// of two bitmaps, used in turn, and draws that bitmap into the GL context
// as textured quads, restoring the GL state it touches. It follows the GL
// context across screens and display reconfigurations by rebuilding its
// engine context.
#pragma once

#include <atomic>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"
#include "image/engine/bitmap.h"
#include "platform/dizuzi/display.h"
#include "platform/dizuzi/gl/dxl.h"

struct fe_accel_vtable;

class HELVIN_EXPORT JXOpenGLContextImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXOpenGLContextImpl, JXContextImpl)

 public:
  JXOpenGLContextImpl() = default;
  ~JXOpenGLContextImpl() override;

  // A GL context (or none) with its pixel format and the accelerator table
  // of its kind. The engine context is made by the first updateContext.
  bool initWithGLContext(DXLContextObj glContext, void* pixelFormat, const fe_accel_vtable* vtable,
                         const MRDictionary* options);
  // Hardware GL: the context is retained until invalidate.
  bool initWithDXLContext(DXLContextObj glContext, void* pixelFormat, const MRDictionary* options);
  // The software renderer's GL: the context is not retained.
  bool initWithDXLSContext(DXLContextObj glContext, void* pixelFormat, const MRDictionary* options);

  fe_context_struct* _feContext() const override { return feContext_; }
  fe_context_struct* _lockfeContext() override;

  // Makes the engine context, or rebuilds it after a screen change or a
  // display reconfiguration.
  void updateContext();
  fe_context_struct* createAccelContext();
  fe_context_struct* createSoftwareContext();
  void updateExtensions();

  // "software_renderer" switches between the back ends at the next use.
  void setObject_forKey(MRObject* value, MRString* key) override;
  void renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info) override;
  Ref<JXImage> imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                      const MRDictionary* options) override;

  void incrementDisplayReconfiguration() { displayReconfigurationCount_.fetch_add(1); }
  void decrementDisplayReconfiguration() { displayReconfigurationCount_.fetch_sub(1); }

  void _freeTextures(int index);
  void _freeBitmaps();
  // Drops the engine context, the bitmaps and the GL context for good.
  void invalidate();
  void setOwner(JXContext* owner) override;

  // Whether the name is a whole word of the extension list.
  static bool check_extension(const char* extensions, const char* name);

  // What the fallback holds, for tests and the debugger.
  bool isAccelerated() const { return isAccel_; }
  bool isDestroyed() const { return destroyed_; }
  int32_t bitmapIndex() const { return bitmapIndex_; }
  const fe_bitmap_struct& bitmap(int index) const { return bitmaps_[index & 1]; }
  int32_t textureCount(int index) const { return textureCount_[index & 1]; }
  uint32_t textureTarget(int index) const { return textureTarget_[index & 1]; }
  int32_t textureTileSize() const { return textureTileSize_; }
  bool hasRectangleTextures() const { return hasRECT_; }
  float maxRectangleTextureSize() const { return maxRECT_; }
  int32_t displayReconfigurationCount() const { return displayReconfigurationCount_.load(); }

 private:
  void dropEngineContext();
  // The CPU render into a bitmap and its upload and draw into the GL context.
  void renderFallback(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info);
  void drawBitmap(int index, DXRect bounds, uint32_t target, bool tiled, uint64_t width, uint64_t height);

  DXLContextObj glContext_ = nullptr;
  void* glPixelFormat_ = nullptr;  // not retained
  const fe_accel_vtable* accelTable_ = nullptr;
  fe_context_struct* feContext_ = nullptr;  // owned
  int32_t screen_ = 0;
  fe_bitmap_struct bitmaps_[2] = {};
  int32_t bitmapIndex_ = 0;
  int32_t textureCount_[2] = {0, 0};
  uint32_t textureTarget_[2] = {0, 0};
  uint32_t* textures_[2] = {nullptr, nullptr};
  uint32_t RECTtextures_[2] = {0, 0};
  int32_t textureTileSize_ = 256;
  float maxRECT_ = 0;
  bool destroyed_ = false;
  bool noAccel_ = false;
  bool isAccel_ = false;
  bool hasRECT_ = false;
  bool hasTexRange_ = false;
  bool releaseContextOnInvalidate_ = false;
  bool callbackRegistered_ = false;
  std::atomic<int32_t> displayReconfigurationCount_{0};
};

class HELVIN_EXPORT JXOpenGLContext : public JXContext {
  MR_DECLARE_CLASS(JXOpenGLContext, JXContext)

 public:
  JXOpenGLContext() = default;

  // A plain JXContext facade over the hardware GL context (the choice of
  // JXContext::initWithDXLContext).
  static Ref<JXContext> contextWithDXLContext(DXLContextObj glContext, void* pixelFormat,
                                              const MRDictionary* options = nullptr);
  static Ref<JXContext> contextWithOptions(const MRDictionary* options);
  static Ref<JXContext> context() { return contextWithOptions(nullptr); }
  static Ref<JXOpenGLContext> contextWithDXLSContext(DXLContextObj glContext, void* pixelFormat,
                                                     const MRDictionary* options = nullptr);

  bool initWithDXLSContext(DXLContextObj glContext, void* pixelFormat, const MRDictionary* options = nullptr);
  bool initWithOptions(const MRDictionary* options) { return initWithDXLContext(nullptr, nullptr, options); }
  bool init() { return initWithOptions(nullptr); }

  // The implementation, when it is an OpenGL one.
  JXOpenGLContextImpl* openGLImpl() const { return dynamic_cast<JXOpenGLContextImpl*>(_impl()); }
};
