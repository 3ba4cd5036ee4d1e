// JXBitmapContext: an image context that renders into memory the caller
// owns and describes (pointer, row bytes, bounds, pixel format), on the CPU
// back end, or through OpenCL on the CPU device when the environment
// switches choose OpenCL for CPU contexts (the pixels are then read back
// into the caller's memory after each render). The memory holds the rectangle bounds of the image under the
// context's transform, top row first; it is never owned, and it is let go
// as soon as the facade is invalidated.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"
#include "image/engine/bitmap.h"
#include "image/engine/params.h"

struct fe_cl_buffer_struct;

class HELVIN_EXPORT JXBitmapContextImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXBitmapContextImpl, JXContextImpl)

 public:
  JXBitmapContextImpl() = default;
  ~JXBitmapContextImpl() override;

  // False when no engine context can be made or the bitmap is refused.
  bool initWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format, const MRDictionary* options);
  // Binds new memory (null data: none); false leaves the old binding.
  bool setBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format);

  void setOwner(JXContext* owner) override;
  fe_context_struct* _feContext() const override { return feContext_; }
  void renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info) override;

  // Whether the engine context is an OpenCL one.
  bool usesOpenCL() const { return useCL_; }

 private:
  void create_feContext();
  // Whether the OpenCL device holds an image of the bitmap's size.
  bool holdsOpenCLImage(uint64_t width, uint64_t height) const;
  void dropEngineContext();
  void dropDestination();

  fe_context_struct* feContext_ = nullptr;  // owned
  fe_bitmap_struct bitmap_{};               // the caller's memory; data null without a bitmap
  DXRect viewport_ = DXRectNull;
  fe_params_struct options_{};              // kept: the engine context may be made again from it
  Ref<MRDictionary> heldOptions_;           // keeps the keys and values of options_ alive
  Ref<MRString> userInfoKey_;
  Ref<MRString> softwareKey_;
  bool useCL_ = false;
  fe_cl_buffer_struct* dst_ = nullptr;  // owned: the OpenCL image over the caller's memory
};

class HELVIN_EXPORT JXBitmapContext : public JXContext {
  MR_DECLARE_CLASS(JXBitmapContext, JXContext)

 public:
  JXBitmapContext() = default;

  static Ref<JXBitmapContext> contextWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                                const MRDictionary* options = nullptr);
  // Without a bitmap: render() draws nothing until setBitmap binds memory.
  static Ref<JXBitmapContext> contextWithOptions(const MRDictionary* options);
  static Ref<JXBitmapContext> context() { return contextWithOptions(nullptr); }

  bool initWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                      const MRDictionary* options = nullptr);
  bool initWithOptions(const MRDictionary* options);
  bool init() { return initWithOptions(nullptr); }

  bool setBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format);
};
