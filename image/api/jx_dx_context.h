// JXDXContext: an image context whose target is a 2D-graphics context (or
// none). It draws images into the target and turns images into lazy
// 2D-graphics images: an image-provider image, whose blocks the 2D-graphics
// layer asks for at the size it draws at, or a data-provider image that
// renders the whole rectangle on first access. Idle engine contexts of
// these contexts are parked in a process-wide list of two.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"
#include "platform/dizuzi/context.h"

// The pixel count of a side of an image-provider image: v rounded up, but
// with a fractional part below 0.0005 dropped (100.0004 gives 100, 100.3
// gives 101).
double JXDXProviderPixelSide(double v);

// The process-wide list of parked engine contexts: two slots of (owner,
// engine context) pairs under a mutex. Parking takes the engine context's
// reference and hands back the one it evicts (to be released by the
// caller); retrieving gives the reference back only to the owner that
// parked that engine context.
class JXParkedContexts {
 public:
  // The pair evicted from the slot taken (null when it was free).
  static fe_context_struct* park(const void* owner, fe_context_struct* context);
  // True when the owner's engine context was still parked (it is taken out).
  static bool retrieve(const void* owner, fe_context_struct* context);
  // How many slots hold an engine context (for tests).
  static int count();
};

class HELVIN_EXPORT JXDXContextImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXDXContextImpl, JXContextImpl)

 public:
  JXDXContextImpl() = default;
  ~JXDXContextImpl() override;

  bool initWithDXContext(DXContextRef context, const MRDictionary* options);

  void setOwner(JXContext* owner) override;
  void setObject_forKey(MRObject* value, MRString* key) override;
  void render(JXImage* image) override;
  Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) override;
  Ref<DXImage> _createDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace, DXAffineTransform matrix,
                              DXRect bounds);
  Ref<DXImage> _createImageProviderDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace,
                                           DXAffineTransform matrix, DXRect bounds);
  Ref<DXImage> _createDataProviderDXImage(JXImage* image, int32_t format, DXColorSpace* colorSpace,
                                          DXAffineTransform matrix, DXRect bounds);

  // The engine context, made on first use (not held).
  fe_context_struct* _feContext() const override;
  // The engine context taken out of the parked list and held; the last
  // unlock parks it again.
  fe_context_struct* _lockfeContext() override;
  void _unlockfeContext() override;

  void addFEContextToGlobalList();
  void retrieveFEContextFromGlobalList();
  void destroyFEContext();

  // JX_USE_SHADINGS, read once per process: non-zero draws through
  // shadings that carry the image.
  static int shadingMode();

  DXContextRef dxContext() const { return dxContext_; }
  DXColorSpace* outputSpace() const { return outputSpace_.get(); }
  bool noAccel() const { return noAccel_; }
  // The engine context pointer as held (parked or not), for tests.
  fe_context_struct* heldEngineContext() const { return feContext_.load(std::memory_order_acquire); }

 private:
  fe_context_struct* makeEngineContext() const;

  mutable std::mutex mutex_;
  std::recursive_mutex renderMutex_;
  // Read without the mutexes by _feContext (progress, passes, abort).
  mutable std::atomic<fe_context_struct*> feContext_{nullptr};
  uint32_t renderMutexCount_ = 0;
  DXContextRef dxContext_ = nullptr;  // retained
  Ref<DXColorSpace> outputSpace_;
  bool noAccel_ = false;
};

class HELVIN_EXPORT JXDXContext : public JXContext {
  MR_DECLARE_CLASS(JXDXContext, JXContext)

 public:
  JXDXContext() = default;

  static Ref<JXContext> contextWithDXContext(DXContextRef context, const MRDictionary* options = nullptr) {
    return JXContext::contextWithDXContext(context, options);
  }
  static Ref<JXContext> contextWithOptions(const MRDictionary* options) {
    return JXContext::contextWithDXContext(nullptr, options);
  }
  static Ref<JXContext> context() { return JXContext::contextWithDXContext(nullptr, nullptr); }

  bool initWithDXContext(DXContextRef context, const MRDictionary* options = nullptr) {
    return JXContext::initWithDXContext(context, options);
  }
  bool initWithOptions(const MRDictionary* options) { return JXContext::initWithDXContext(nullptr, options); }
  bool init() { return JXContext::initWithDXContext(nullptr, nullptr); }

  // The implementation, when it is a 2D-graphics one.
  static JXDXContextImpl* dxImpl(JXContext* context);
};
