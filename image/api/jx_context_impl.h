// JXContextImpl: the part of an image context that owns the engine context
// and knows the target. A facade (JXContext) owns one implementation and
// forwards to it; the implementation keeps the bounds and transform of what
// it renders, the options the engine context did not take and the caller's
// user information. Every implementation that makes an engine context
// passes itself as the engine option "user_info", so that the engine
// context leads back to it and, through its owner, to the facade.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/engine/context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/ref.h"

class DXColorSpace;
class JXContext;
class JXImage;
class MRDictionary;
class MRMutableDictionary;
class MRString;

// Called once per render by renderWithBounds: (engine context, destination
// format code, info, bounds, matrix).
using JXRenderFunction = void (*)(fe_context_struct* context, uint32_t format, void* info, DXRect bounds,
                                  DXAffineTransform matrix);

// The render function of render(): the info is the engine image, drawn in
// the destination format under the context's output colour space.
void JXRenderImage(fe_context_struct* context, uint32_t format, void* info, DXRect bounds, DXAffineTransform matrix);

// Whether caller memory of rows rowBytes apart, top row first, holds height
// rows of width pixels of the format (fe_bitmap_layout_error); when not,
// logs one line naming the caller, the layout and the reason.
bool JXBitmapLayoutAccepted(const char* caller, int64_t rowBytes, uint64_t width, uint64_t height, int32_t format);

class HELVIN_EXPORT JXContextImpl : public MRObject {
  MR_DECLARE_CLASS(JXContextImpl, MRObject)

 public:
  JXContextImpl() = default;
  ~JXContextImpl() override;

  // Bounds infinite, transform the identity, the options copied (when
  // given). False leaves the object unusable.
  virtual bool initWithOptions(const MRDictionary* options);

  // A null owner means the facade lets go: subclasses drop their targets.
  virtual void setOwner(JXContext* owner) { owner_ = owner; }
  JXContext* owner() const { return owner_; }

  // Virtual where a proxy stands in for the implementation (the debugger
  // link), which forwards every call.
  virtual DXRect bounds() const { return bounds_; }
  virtual void setBounds(DXRect bounds) { bounds_ = bounds; }
  virtual DXAffineTransform CTM() const { return ctm_; }
  virtual void setCTM(DXAffineTransform ctm) { ctm_ = ctm; }
  virtual MRObject* userInfo() const { return userInfo_.get(); }
  virtual void setUserInfo(MRObject* info);

  // A key the live engine context knows lives there only; any other key
  // (or every key without an engine context) is kept in the options
  // dictionary, where a null value removes it.
  virtual void setObject_forKey(MRObject* value, MRString* key);
  // The engine context's value, else the options dictionary's.
  virtual Ref<MRObject> objectForKey(MRString* key);
  // An immutable copy of the options the engine context did not take.
  virtual const MRDictionary* optionsDictionary();
  // The same with "pixel_aligned" and "transient_rendering" true.
  virtual const MRDictionary* optionsDictionaryWithPixelAligment();

  // The engine context, without preparing it.
  virtual fe_context_struct* _feContext() const { return nullptr; }
  // The engine context prepared and held for use, and the end of that use.
  virtual fe_context_struct* _lockfeContext() { return _feContext(); }
  virtual void _unlockfeContext() {}

  // The image over the bounds under the transform, through renderWithBounds.
  virtual void render(JXImage* image);
  // Binds the engine context to the target and calls the function once.
  virtual void renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info);

  // The rectangle bounds of the transformed image into caller memory.
  virtual void render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                               DXColorSpace* colorSpace);
  // A new 2D-graphics image of the rectangle of the transformed image; a
  // format of 0 takes the option "default_DXImage_format" (else the
  // engine's choice).
  virtual Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace);
  // The rectangle of the image rendered once and kept as a new image.
  virtual Ref<JXImage> flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace);
  // Which rectangles of the n images a render of the image over the bounds
  // reads; false without an engine context.
  virtual bool measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images, DXRect* results);
  // An image rendered on demand by a client callback: only contexts over a
  // GL target make one.
  virtual Ref<JXImage> imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                              const MRDictionary* options);

  virtual float progress();
  virtual uint32_t passes();
  virtual void abort();
  virtual void waitImage(JXImage* image);
  // True without an engine context.
  virtual bool testImage(JXImage* image);
  virtual void collect(bool all);

  // The implementation stored as the engine context's "user_info".
  static JXContextImpl* _contextImplByfeContext(fe_context_struct* context);

 private:
  void dropCachedOptions();

  JXContext* owner_ = nullptr;  // not retained
  DXRect bounds_ = DXRectInfinite;
  DXAffineTransform ctm_ = DXAffineTransformIdentity;
  Ref<MRObject> userInfo_;
  Ref<MRMutableDictionary> dict_;
  Ref<MRDictionary> immutableOptions_;
  Ref<MRDictionary> immutableOptionsWithAlignment_;
};
