// JXContext: the image context applications hold. It owns one
// implementation (a JXContextImpl subclass, chosen for the target when the
// context is made) and forwards to it; drawing a rectangle of an image, the
// 2D-graphics image conversions with defaults and the list of all live
// contexts are its own. After invalidate() the facade has no implementation
// and every message does nothing and answers zero or null.
#pragma once

#include <cstdint>
#include <mutex>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_context_impl.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRArray;
class MRDictionary;
class MRString;
struct DXLContextRec;
class DXContext;

class HELVIN_EXPORT JXContext : public MRObject {
  MR_DECLARE_CLASS(JXContext, MRObject)

 public:
  using InitCallback = void (*)(JXContext* context);

  JXContext() = default;
  ~JXContext() override;

  // The version of the image API.
  static int32_t currentVersion() { return 6; }
  // Called with every facade made from then on (null: none).
  static void _setInitCallback(InitCallback callback);
  // The facades of every live engine context, or null when there is none.
  static Ref<MRArray> _allContexts();
  static JXContext* _contextByfeContext(fe_context_struct* context);
  // What a 2D-graphics representation of an image drawn with the options
  // would be: the bits per component, an RGB colour space (not retained for
  // the caller), the intent and the image's own 2D-graphics image (when
  // the image has one). Every pointer may be null. False when the options
  // ask for the software renderer.
  static bool getRepresentation(JXImage* image, const MRDictionary* options, DXColorSpace** colorspace,
                                int32_t* intent, int32_t* bitsPerComponent, Ref<DXImage>* dximage);

  // A context over a 2D-graphics context (or none): the 2D-graphics
  // implementation, or the OpenCL one when the switches choose OpenCL
  // (jx_dx_context.cpp). The forms without a target have none.
  static Ref<JXContext> contextWithDXContext(DXContext* context, const MRDictionary* options);
  static Ref<JXContext> contextWithOptions(const MRDictionary* options) { return contextWithDXContext(nullptr, options); }
  static Ref<JXContext> context() { return contextWithDXContext(nullptr, nullptr); }
  bool initWithDXContext(DXContext* context, const MRDictionary* options);

  // A context over a hardware OpenGL context (or none) with its pixel
  // format: the OpenGL implementation (jx_opengl_context.cpp).
  static Ref<JXContext> contextWithDXLContext(DXLContextRec* glContext, void* pixelFormat,
                                              const MRDictionary* options);
  bool initWithDXLContext(DXLContextRec* glContext, void* pixelFormat, const MRDictionary* options);

  // Takes over the implementation; false (nothing changed) for a null one
  // or when the facade already has one.
  bool _initWithImpl(Ref<JXContextImpl> impl);
  JXContextImpl* _impl() const;
  void _setImpl(JXContextImpl* impl);
  // Lets go of the implementation, which drops its target at once.
  void invalidate();

  void render(JXImage* image);
  DXAffineTransform CTM() const;
  void setCTM(DXAffineTransform ctm);
  DXRect bounds() const;
  void setBounds(DXRect bounds);
  MRObject* userInfo() const;
  void setUserInfo(MRObject* info);
  Ref<MRObject> objectForKey(MRString* key);
  void setObject_forKey(MRObject* value, MRString* key);
  const MRDictionary* optionsDictionary();
  const MRDictionary* optionsDictionaryWithPixelAligment();
  // Removes the options the dictionary lacks, then sets every one of its
  // pairs.
  void setOptionsDictionary(const MRDictionary* options);

  // Draws fromRect of the image into inRect under the current transform,
  // which is restored afterwards. Raises "JXContextInfiniteSource" for an
  // infinite fromRect (tested first) and "JXContextInfiniteDestination" for
  // an infinite inRect.
  void drawImage(JXImage* image, DXRect inRect, DXRect fromRect);
  void drawImage(JXImage* image, DXPoint atPoint, DXRect fromRect);
  // The same draw with the engine building and compiling kernels only.
  void compileImage(JXImage* image, DXRect inRect, DXRect fromRect);

  void render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                       DXColorSpace* colorSpace);
  // Format 0 takes the option "default_DXImage_format"; the forms without
  // a rectangle cover the context's bounds.
  Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace);
  Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect, int32_t format);
  Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect);
  Ref<DXImage> createDXImage(JXImage* image, int32_t format);
  Ref<DXImage> createDXImage(JXImage* image);
  Ref<JXImage> flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace);
  bool measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images, DXRect* results);
  Ref<JXImage> _imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                       const MRDictionary* options);
  bool testImage(JXImage* image);
  void waitImage(JXImage* image);
  float progress();
  void abort();
  uint32_t passes();
  // Drops what the engine keeps that can be made again; clearCaches and
  // releaseAllResources drop everything.
  void reclaimResources();
  void clearCaches();
  void releaseAllResources();

 private:
  // The implementation, taken under the lock for one call.
  Ref<JXContextImpl> held() const;

  // Guards impl_ (swapped by the debugger link); recursive, since an
  // implementation told of its owner may call back into the facade.
  mutable std::recursive_mutex implLock_;
  Ref<JXContextImpl> impl_;
};
