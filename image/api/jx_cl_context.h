// JXCLContext: an image context that renders with the OpenCL back end into
// a 2D-graphics context (through a read-back into page memory drawn as an
// image), into a GL context (tile by tile through shared textures drawn as
// quads), into a software GL context, or nowhere.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/gl/dxl.h"

// The engine format of a 2D-graphics target's pixels: ARGB_8 for layouts
// OpenCL does not render into (logged, as a context that is not a bitmap
// context is: bits per component 0).
uint32_t JXCLDestinationFormatForDX(size_t bitsPerComponent, size_t bitsPerPixel, uint32_t bitmapInfo);
// The engine format of a GL target from its largest colour size and float
// flag: 128 RGBA_F, 64 RGBA_H or RGBA_16, else ARGB_8.
uint32_t JXCLDestinationFormatForGL(int32_t colorSize, bool floatPixels);

// The output colour space an image context takes from its 2D-graphics
// target's space when the options name none: the target's own when it is
// RGB (or grey, when allowed), else the system default RGB space. Not
// retained for the caller.
DXColorSpace* JXOutputSpaceForTarget(DXColorSpace* targetSpace, bool allowMonochrome);

// How the OpenCL read-back of a 2D-graphics target lays out its pixels.
struct JXCLDXLayout {
  uint32_t components;
  uint32_t bitsPerComponent;
  uint32_t bitmapInfo;
};
JXCLDXLayout JXCLDXLayoutForFormat(uint32_t format, uint32_t targetBitsPerComponent);

class HELVIN_EXPORT JXCLContextImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXCLContextImpl, JXContextImpl)

 public:
  JXCLContextImpl() = default;
  ~JXCLContextImpl() override;

  // The target is retained (the 2D-graphics and GL ones) until invalidate.
  bool implementationWithTargetDXContext(DXContextRef context, const MRDictionary* options);
  bool implementationWithTargetDXLContext(DXLContextObj context, const MRDictionary* options);
  // The software GL target is not retained.
  bool implementationWithTargetDXLSContext(DXLContextObj context, const MRDictionary* options);

  fe_context_struct* _feContext() const override { return feContext_; }
  fe_context_struct* _lockfeContext() override;
  // Makes the engine context when there is none (after a change of the
  // software-renderer option), unless the implementation was invalidated.
  void updateContext();
  fe_context_struct* createAccelContext(bool noAccel, DXLContextObj dxlContext, DXLContextObj dxlsContext);
  void updateExtensions();

  void setObject_forKey(MRObject* value, MRString* key) override;
  void renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info) override;
  void invalidate();
  void setOwner(JXContext* owner) override;

  uint32_t destinationFormat() const { return destFormat_; }
  DXColorSpace* outputSpace() const { return outputSpace_.get(); }
  bool hasRectangleTextures() const { return hasRECT_; }
  float maxRectangleTextureSize() const { return maxRECT_; }
  bool isDestroyed() const { return destroyed_; }

 private:
  bool _initWithOptions(const MRDictionary* options);
  void dropEngineContext();
  void renderIntoDX(DXRect area, DXAffineTransform matrix, JXRenderFunction function, void* info);
  void renderNowhere(DXRect area, DXAffineTransform matrix, JXRenderFunction function, void* info);

  fe_context_struct* feContext_ = nullptr;  // owned
  DXContextRef targetDX_ = nullptr;
  DXLContextObj targetDXL_ = nullptr;
  DXLContextObj targetDXLS_ = nullptr;
  uint32_t destFormat_ = 23;  // ARGB_8
  float maxRECT_ = 0;
  bool releaseContextOnInvalidate_ = false;
  bool destroyed_ = false;
  bool hasRECT_ = false;
  bool noAccel_ = false;
  Ref<DXColorSpace> outputSpace_;
};

class HELVIN_EXPORT JXCLContext : public JXContext {
  MR_DECLARE_CLASS(JXCLContext, JXContext)

 public:
  JXCLContext() = default;

  // No GPU OpenCL device is offered on this platform.
  static bool hasCL_GPU() { return false; }
  static Ref<JXContext> context() { return contextWithTargetDXContext(nullptr, nullptr); }
  static Ref<JXContext> contextWithOptions(const MRDictionary* options) {
    return contextWithTargetDXContext(nullptr, options);
  }
  static Ref<JXContext> contextWithTargetDXContext(DXContextRef context, const MRDictionary* options = nullptr);
  static Ref<JXContext> contextWithTargetDXLContext(DXLContextObj context, const MRDictionary* options = nullptr);
  static Ref<JXContext> implementationWithTargetDXLSContext(DXLContextObj context,
                                                            const MRDictionary* options = nullptr);

  // The implementation, when it is an OpenCL one.
  static JXCLContextImpl* clImpl(JXContext* context);
};
