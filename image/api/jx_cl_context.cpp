/*
 * Renders engine images through OpenCL for a DX context, a GL context or no target at all. The
 * implementation settles output space, destination format and renderer kind from its target and
 * options, then makes an engine context. Each render clips the image to an area and takes one of
 * three paths: a page buffer drawn into the DX context, a GPU render into the GL context, or a
 * buffer that is thrown away. The engine context can be dropped and made again between renders
 * until invalidate ends its use for good. The facades at the end wrap an implementation in a
 * JXContext.
 */
#include "image/api/jx_cl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "helvin/JXContextOptions.h"
#include "image/api/jx_environment.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/object.h"
#include "image/engine/page_cache.h"
#include "image/engine/params.h"
#include "image/engine/value_converters.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/cl/cl_gl_texture.h"
#include "image/gpu/gl/accel.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_transform.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"
#include "platform/libsystem/log.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"

MR_DEFINE_CLASS(JXCLContextImpl, JXContextImpl)
MR_DEFINE_CLASS(JXCLContext, JXContext)

namespace {

// Pixels per side of a read-back: 32-bit sizes, and far below what page
// memory could hold.
constexpr double kLargestSide = 1073741824.0;

// The release routine of the read-back's data provider: the block goes
// back to the page allocator.
void providerFreeVM(void*, const void* data, size_t size) {
  fe_vm_free(reinterpret_cast<uintptr_t>(data), size);
}

// Page memory of bytes, cleared unless it is fresh from the system; the
// size actually taken goes to *size.
uintptr_t cleared_pages(size_t* size) {
  uint32_t fresh = 0;
  const uintptr_t memory = fe_vm_new(size, &fresh);
  // Clearing comes after the allocation because fe_vm_new may change *size, and the whole block
  // has to be zero.
  if (memory != 0 && (fresh & 1) == 0) std::memset(reinterpret_cast<void*>(memory), 0, *size);
  return memory;
}

// Page memory of rowBytes x height bytes (cleared) and an OpenCL buffer of
// the format over it, or null after the message of what failed; *memory
// and *size tell the block to give back.
fe_cl_buffer_struct* buffer_over_pages(fe_context_struct* context, cl_mem_flags flags, const cl_image_format* format,
                                       uint64_t width, uint64_t height, uint64_t rowBytes, uintptr_t* memory,
                                       size_t* size) {
  uint64_t bytes = 0;
  // Returns before *memory is set, so the caller's zero stands and there is nothing to free.
  if (__builtin_mul_overflow(rowBytes, height, &bytes) || bytes == 0 || bytes > SIZE_MAX) return nullptr;
  *size = static_cast<size_t>(bytes);
  *memory = cleared_pages(size);
  if (*memory == 0) {
    x_log("Unable to create memory for gfx context (%lu bytes)\n", static_cast<unsigned long>(bytes));
    return nullptr;
  }
  // With CL_MEM_USE_HOST_PTR the buffer lives on these pages, so they must outlast it: callers
  // release the buffer first and the pages afterwards.
  fe_cl_buffer_struct* buffer = fe_cl_context_create_buffer(context, flags | CL_MEM_USE_HOST_PTR, format, width,
                                                            height, 0, rowBytes, reinterpret_cast<void*>(*memory));
  if (buffer == nullptr) {
    x_log("fe_cl_context_create_buffer() failed.\n");
    // The pages go back here, so a caller that receives null owns nothing.
    fe_vm_free(*memory, *size);
    *memory = 0;
  }
  return buffer;
}

// Whole pixels of a side: NaN, infinite, negative and oversized sides give
// none.
uint64_t side(double v) {
  // The test is written as a negation so that NaN, for which every comparison is false, also ends
  // up as 0.
  if (!(v > 0 && v <= kLargestSide)) return 0;
  return static_cast<uint64_t>(std::ceil(v));
}

// Made once at the first call and never released. Callers borrow the pointer and must not release
// it.
DXColorSpace* system_default_rgb() {
  static DXColorSpace* const space = DXColorSpaceCreateSystemDefaultRGB().leak();
  return space;
}

}  // namespace

// Picks the engine format nearest to a bitmap context's pixels. In renderIntoDX it describes only
// the intermediate buffer, which is then drawn as an image, so falling back to ARGB_8 still works
// for a target of another layout. For example 8 bits per component, 32 per pixel and premultiplied
// alpha last give RGBA_8.
uint32_t JXCLDestinationFormatForDX(size_t bpc, size_t bpp, uint32_t bitmapInfo) {
  const uint32_t alpha = bitmapInfo & kDXBitmapAlphaInfoMask;
  switch (bpc) {
    case 0:
      x_log("This isn't a bitmap context. Forcing destination format to ARGB_8 for DXContext.\n");
      return FE_FORMAT_ARGB_8;
    case 8:
      if (bpp == 24) return FE_FORMAT_RGB_8;
      if (bpp == 32 && alpha == kDXImageAlphaPremultipliedFirst) return FE_FORMAT_ARGB_8;
      if (bpp == 32 && alpha == kDXImageAlphaPremultipliedLast) return FE_FORMAT_RGBA_8;
      if (bpp == 8 && alpha == kDXImageAlphaNone) return FE_FORMAT_INTEN_8;
      // Reached, for instance, by 32-bit pixels whose alpha is not premultiplied or is absent.
      x_log("unsupported bpc (%d) /bpp (%d) /bm/alpha (%d) DX destination buffer for use with CL.\n", 8,
            static_cast<int>(bpp), static_cast<int>(alpha));
      return FE_FORMAT_ARGB_8;
    case 16:
      if (bpp == 48) return FE_FORMAT_RGB_16;
      // The size alone cannot tell half floats from 16-bit integers, so the float flag of the
      // bitmap info decides.
      if (bpp == 64) return (bitmapInfo & kDXBitmapFloatComponents) != 0 ? FE_FORMAT_RGBA_H : FE_FORMAT_RGBA_16;
      return FE_FORMAT_ARGB_8;
    case 32:
      return FE_FORMAT_RGBA_F;
    default:
      x_log("Unsupported bits per componentrendering destination: %d bpp\n", static_cast<int>(bpc));
      return FE_FORMAT_ARGB_8;
  }
}

// Returns target itself, borrowed, when output can be matched to it, and otherwise the shared
// system RGB space. A null target or one of another model, such as CMYK, takes the second way;
// gray passes only if allowMonochrome is set.
DXColorSpace* JXOutputSpaceForTarget(DXColorSpace* target, bool allowMonochrome) {
  const DXColorSpaceModel model = target != nullptr ? DXColorSpaceGetModel(target) : kDXColorSpaceModelUnknown;
  if (model == kDXColorSpaceModelRGB || (allowMonochrome && model == kDXColorSpaceModelMonochrome)) return target;
  return system_default_rgb();
}

// Sizes are compared exactly: 128 gives floats whatever floatPixels says, 64 depends on it, and
// every other size, 48 for example, becomes ARGB_8.
uint32_t JXCLDestinationFormatForGL(int32_t colorSize, bool floatPixels) {
  if (colorSize == 128) return FE_FORMAT_RGBA_F;
  if (colorSize == 64) return floatPixels ? FE_FORMAT_RGBA_H : FE_FORMAT_RGBA_16;
  return FE_FORMAT_ARGB_8;
}

// Gives components, bits per component and bitmap info with which DX can read a buffer of the
// format. renderIntoDX derives its row size from the first two, so they must agree with the
// engine's pixel size: RGBA_H has 4 components of 16 bits, 8 bytes a pixel.
JXCLDXLayout JXCLDXLayoutForFormat(uint32_t format, uint32_t targetBpc) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return {1, 8, 0};
    case FE_FORMAT_RGB_8: return {3, targetBpc, 0};
    case FE_FORMAT_ARGB_8: return {4, 8, kDXImageAlphaPremultipliedFirst};
    case FE_FORMAT_RGBA_8: return {4, 8, kDXImageAlphaPremultipliedLast};
    case FE_FORMAT_RGB_16: return {3, 16, kDXBitmapByteOrder16Little};
    case FE_FORMAT_RGBA_16: return {4, 16, kDXBitmapByteOrder16Little | kDXImageAlphaPremultipliedLast};
    case FE_FORMAT_RGBA_H:
      return {4, 16, kDXBitmapByteOrder16Little | kDXBitmapFloatComponents | kDXImageAlphaPremultipliedLast};
    case FE_FORMAT_RGBA_F:
      return {4, 32, kDXBitmapByteOrder32Little | kDXBitmapFloatComponents | kDXImageAlphaPremultipliedLast};
    default:
      x_log("unknown destination format for use with CL.\n");
      return {4, targetBpc, 0};
  }
}

// Usually setOwner has already invalidated the object; a second run then finds the engine context
// gone and the release flag cleared.
JXCLContextImpl::~JXCLContextImpl() { invalidate(); }

bool JXCLContextImpl::implementationWithTargetDXContext(DXContextRef context, const MRDictionary* options) {
  // Set before _initWithOptions, which reads the target for the output space and destination
  // format. The reference is taken only after success, so the failure path just forgets the
  // pointer.
  targetDX_ = context;
  if (!_initWithOptions(options)) {
    targetDX_ = nullptr;
    return false;
  }
  if (context != nullptr) {
    DXContextRetain(context);
    releaseContextOnInvalidate_ = true;
  }
  return true;
}

bool JXCLContextImpl::implementationWithTargetDXLContext(DXLContextObj context, const MRDictionary* options) {
  targetDXL_ = context;
  if (!_initWithOptions(options)) {
    targetDXL_ = nullptr;
    return false;
  }
  if (context == nullptr) return true;
  if (DXLPixelFormatObj format = DXLGetPixelFormat(context)) {
    int32_t screens = 0;
    if (DXLDescribePixelFormat(format, 0, kDXLPFAVirtualScreenCount, &screens) == kDXLNoError) {
      // One GL context may serve several virtual screens, so the format is chosen for the deepest
      // of them. Starting from 32 keeps shallower screens at ARGB_8; screens of 32 and 64 bits,
      // one of them with float colour, give RGBA_H.
      int32_t largest = 32;
      bool floats = false;
      for (int32_t screen = 0; screen < screens; screen++) {
        int32_t size = 0, is_float = 0;
        if (DXLDescribePixelFormat(format, screen, kDXLPFAColorSize, &size) == kDXLNoError && size > largest)
          largest = size;
        if (DXLDescribePixelFormat(format, screen, kDXLPFAColorFloat, &is_float) == kDXLNoError && is_float != 0)
          floats = true;
      }
      destFormat_ = JXCLDestinationFormatForGL(largest, floats);
    }
  }
  DXLRetainContext(context);
  releaseContextOnInvalidate_ = true;
  return true;
}

// Unlike the other two initializers this one takes no reference: the caller has to keep the GL
// context alive until invalidate has run. The destination format is left at its initial value.
bool JXCLContextImpl::implementationWithTargetDXLSContext(DXLContextObj context, const MRDictionary* options) {
  targetDXLS_ = context;
  if (_initWithOptions(options)) return true;
  targetDXLS_ = nullptr;
  return false;
}

bool JXCLContextImpl::_initWithOptions(const MRDictionary* options) {
  if (!initWithOptions(options)) return false;
  MRObject* chosen = options != nullptr ? options->objectForKey(MRString::stringWithUTF8String(kJXContextOutputColorSpace).get())
                                        : nullptr;
  if (chosen != nullptr) {
    // An explicit null object leaves the output space empty, which means no colour matching,
    // whereas a missing option falls through to the target's own space. A value that is not a
    // colour space also leaves it empty.
    if (chosen != MRNull::null()) outputSpace_ = Ref<DXColorSpace>(dynamic_cast<DXColorSpace*>(chosen));
  } else {
    DXColorSpace* target = nullptr;
    if (targetDX_ != nullptr) {
      if (DXColorTransformRef transform = DXContextGetColorTransform(targetDX_))
        target = DXColorTransformGetColorSpace(transform);
    }
    outputSpace_ = Ref<DXColorSpace>(JXOutputSpaceForTarget(target, true));
  }
  if (targetDX_ != nullptr)
    destFormat_ = JXCLDestinationFormatForDX(DXBitmapContextGetBitsPerComponent(targetDX_),
                                             DXBitmapContextGetBitsPerPixel(targetDX_),
                                             DXBitmapContextGetBitmapInfo(targetDX_));
  noAccel_ = JXEnvironment::useSoftwareRendererWithContextOptions(options);
  // A null engine context does not fail the initializer; updateContext tries again at the next
  // use.
  feContext_ = createAccelContext(noAccel_, targetDXL_, targetDXLS_);
  return true;
}

// Gathers the options, the GL contexts and the renderer choice into a parameter list and makes an
// engine context from it. The key strings are held in local references so that they live until the
// list is freed.
fe_context_struct* JXCLContextImpl::createAccelContext(bool noAccel, DXLContextObj dxlContext,
                                                       DXLContextObj dxlsContext) {
  fe_params_struct list;
  fe_params_init(&list);
  const MRDictionary* options = optionsDictionary();
  if (options != nullptr) fe_params_add_dict(&list, options);
  Ref<MRString> shareKey = MRString::stringWithUTF8String("share_context");
  Ref<MRString> glKey = MRString::stringWithUTF8String("gl_context");
  Ref<MRString> dxlsKey = MRString::stringWithUTF8String("dxls_context");
  Ref<MRString> userInfoKey = MRString::stringWithUTF8String("user_info");
  Ref<MRString> softwareKey = MRString::stringWithUTF8String("software_renderer");
  if (options != nullptr) {
    // The option wraps the shared context's pointer in an MRValue, and the engine is given the
    // bare pointer.
    if (auto* share = dynamic_cast<MRValue*>(options->objectForKey(shareKey.get())))
      fe_params_add(&list, shareKey.get(), static_cast<MRObject*>(share->pointerValue()));
  }
  // The GL contexts are plain pointers cast to MRObject*, so nothing that reads the list may treat
  // the values of these keys as runtime objects.
  if (dxlContext != nullptr) fe_params_add(&list, glKey.get(), reinterpret_cast<MRObject*>(dxlContext));
  if (dxlsContext != nullptr) fe_params_add(&list, dxlsKey.get(), reinterpret_cast<MRObject*>(dxlsContext));
  fe_params_add(&list, userInfoKey.get(), this);
  Ref<MRNumber> software = MRNumber::numberWithInt(noAccel ? 1 : 0);
  fe_params_add(&list, softwareKey.get(), software.get());
  fe_context_struct* context = fe_context_cl_new(&list);
  fe_params_free(&list);
  updateExtensions();
  return context;
}

// Finds out whether the GL context knows rectangle textures and how large they may be;
// renderWithBounds passes that limit to the engine. Without a GL target nothing changes.
void JXCLContextImpl::updateExtensions() {
  DXLContextObj gl = targetDXL_ != nullptr ? targetDXL_ : targetDXLS_;
  if (gl == nullptr) return;
  // GL answers queries only for the current context, so the target is made current before the
  // first call.
  fe_gl_scoped_current current(gl);
  const DXLDispatch* d = DXLGetDispatch(gl);
  const auto* extensions = reinterpret_cast<const char*>(d->GetString(GL_EXTENSIONS));
  hasRECT_ = extensions != nullptr && fe_gl_extension_present(extensions, "GL_EXT_texture_rectangle");
  if (hasRECT_) d->GetFloatv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maxRECT_);
}

// The destroyed_ test matters because invalidate has cleared the retained targets: a context made
// after it would have lost its destination.
void JXCLContextImpl::updateContext() {
  // A change of the software-renderer option lets the engine context go;
  // the next use makes one of the new kind.
  if (feContext_ == nullptr && !destroyed_) feContext_ = createAccelContext(noAccel_, targetDXL_, targetDXLS_);
}

// Takes no mutex itself. The result may be null and is borrowed: a change of the software-renderer
// option or an invalidate gives up the reference behind it.
fe_context_struct* JXCLContextImpl::_lockfeContext() {
  updateContext();
  return feContext_;
}

void JXCLContextImpl::dropEngineContext() {
  fe_context_struct* context = feContext_;
  // The field is cleared before the release so that code run by the release cannot reach the dying
  // context through this object.
  feContext_ = nullptr;
  fe_release(context);
}

void JXCLContextImpl::setObject_forKey(MRObject* value, MRString* key) {
  // noAccel_ is passed by address to be updated, so the context made at the next use is of the new
  // kind. The old one goes only if the choice really changes.
  if (JXEnvironment::softwareRendererOptionChanges(key, value, &noAccel_)) dropEngineContext();
  JXContextImpl::setObject_forKey(value, key);
}

void JXCLContextImpl::renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function,
                                       void* info) {
  updateContext();
  // info must be the engine image to render, because its extent is read from it below; a null one
  // cannot be accepted.
  if (feContext_ == nullptr || function == nullptr || info == nullptr) return;
  const DXRect extent = fe_image_get_extent(static_cast<fe_image_struct*>(info));
  // The image's extent is carried into destination space, cut to the requested bounds and widened
  // to whole pixels. An extent of 100 x 50 at the origin scaled by 0.5 covers 50 x 25; bounds of
  // 100 x 100 at (10, 10) leave 40 x 15 at (10, 10).
  DXRect area = DXRectIntegral(DXRectIntersection(DXRectApplyAffineTransform(extent, matrix), bounds));
  // An empty or endless area draws nothing.
  if (DXRectIsEmpty(area) || DXRectIsInfinite(area) || side(area.size.width) == 0 || side(area.size.height) == 0)
    return;
  if (targetDX_ != nullptr) {
    renderIntoDX(area, matrix, function, info);
  } else if (targetDXL_ != nullptr || targetDXLS_ != nullptr) {
    // Both settings are given again for each render, since the engine context may have been
    // replaced since the last one.
    fe_cl_context_set_GL_context(feContext_, targetDXL_ != nullptr ? targetDXL_ : targetDXLS_);
    fe_cl_context_set_max_rect_GL_texture(feContext_, maxRECT_);
    fe_cl_context_render_with_gpu(feContext_, function, FE_FORMAT_RGBA_F, destFormat_, info, area, matrix);
  } else {
    renderNowhere(area, matrix, function, info);
  }
}

// Renders into page memory, wraps that memory in a DX image and draws it into the target. The
// render function is not called: fe_image_render does the work because it also takes the output
// space.
void JXCLContextImpl::renderIntoDX(DXRect area, DXAffineTransform matrix, JXRenderFunction, void* info) {
  const uint64_t width = side(area.size.width), height = side(area.size.height);
  uint32_t targetBpc = static_cast<uint32_t>(DXBitmapContextGetBitsPerComponent(targetDX_));
  // A target that is not a bitmap context reports 0 bits, which would make rows of no bytes for
  // the formats that use this value.
  if (targetBpc == 0) targetBpc = 8;
  cl_image_format clFormat;
  if (!fe_cl_create_format(feContext_, destFormat_, &clFormat)) return;
  const JXCLDXLayout layout = JXCLDXLayoutForFormat(destFormat_, targetBpc);
  uint64_t rowBytes = 0;
  // For RGBA_H and a width of 100 this is 4 * 2 * 100 = 800 bytes.
  if (__builtin_mul_overflow(uint64_t(layout.components) * (layout.bitsPerComponent / 8), width, &rowBytes)) return;
  uintptr_t memory = 0;
  size_t size = 0;
  fe_cl_buffer_struct* buffer = buffer_over_pages(feContext_, CL_MEM_READ_WRITE, &clFormat, width, height, rowBytes,
                                                  &memory, &size);
  if (buffer == nullptr) return;
  if (fe_context_cl_set_dest(feContext_, buffer, &area)) {
    fe_image_render(feContext_, static_cast<fe_image_struct*>(info), FE_FORMAT_RGBA_F, outputSpace_.get(), &area,
                    &matrix);
    fe_context_cl_unset_dest(feContext_);
  }
  // OpenCL may keep the pixels in device memory even for a host-pointer buffer, so the pages are
  // current only after this read.
  fe_cl_context_read_buffer(feContext_, buffer, width, height, rowBytes, reinterpret_cast<void*>(memory));
  fe_release(buffer);
  // From here the provider owns the pages and gives them back through providerFreeVM when its last
  // reference goes. Only when no provider could be made are they freed by hand, so the later
  // returns must not free them.
  Ref<DXDataProvider> provider =
      DXDataProviderCreateWithData(nullptr, reinterpret_cast<const void*>(memory), size, providerFreeVM);
  if (!provider) {
    fe_vm_free(memory, size);
    return;
  }
  // Without an output space the pixels are drawn as they are.
  DXColorSpace* space = outputSpace_ ? outputSpace_.get() : system_default_rgb();
  // A one-component image cannot be described by an RGB space. The local reference keeps the gray
  // space alive until the image has been made.
  Ref<DXColorSpace> gray;
  if (layout.components == 1) {
    gray = DXColorSpaceCreateDeviceGray();
    space = gray.get();
  }
  Ref<DXImage> image = DXImageCreate(width, height, layout.bitsPerComponent,
                                     layout.components * layout.bitsPerComponent, rowBytes, space, layout.bitmapInfo,
                                     provider.get(), nullptr, true, kDXRenderingIntentDefault);
  if (!image) return;
  DXContextSaveGState(targetDX_);
  // The clip would stay on the caller's context, hence the saved graphics state around it.
  // Infinite bounds mean that no clip is wanted.
  if (!DXRectIsInfinite(bounds())) DXContextClipToRect(targetDX_, bounds());
  DXContextDrawImage(targetDX_, area, image.get());
  DXContextRestoreGState(targetDX_);
}

// Without a target the render function still runs in full, into a buffer that is dropped
// afterwards.
void JXCLContextImpl::renderNowhere(DXRect area, DXAffineTransform matrix, JXRenderFunction function, void* info) {
  const uint64_t width = side(area.size.width), height = side(area.size.height);
  uint64_t rowBytes = 0;
  cl_image_format clFormat;
  // Rows are counted at four bytes a pixel, 400 for a width of 100. destFormat_ still has its
  // initial value here, as only a target changes it, so a wider initial format would need a larger
  // factor.
  if (__builtin_mul_overflow(width, uint64_t(4), &rowBytes) || !fe_cl_create_format(feContext_, destFormat_, &clFormat))
    return;
  uintptr_t memory = 0;
  size_t size = 0;
  fe_cl_buffer_struct* buffer = buffer_over_pages(feContext_, CL_MEM_WRITE_ONLY, &clFormat, width, height, rowBytes,
                                                  &memory, &size);
  if (buffer == nullptr) return;
  if (fe_context_cl_set_dest(feContext_, buffer, &area)) {
    function(feContext_, FE_FORMAT_RGBA_F, info, area, matrix);
    fe_context_cl_unset_dest(feContext_);
  }
  fe_cl_context_read_buffer(feContext_, buffer, width, height, rowBytes, reinterpret_cast<void*>(memory));
  fe_release(buffer);
  // The pixels are not kept.
  fe_vm_free(memory, size);
}

// Lets go of everything in dependency order: the engine context first, while the GL context it
// needs is still retained, and the targets after it. Clearing the release flag keeps a repeated
// call from releasing them twice.
void JXCLContextImpl::invalidate() {
  if (feContext_ != nullptr) {
    DXLContextObj gl = targetDXL_ != nullptr ? targetDXL_ : targetDXLS_;
    // The engine context deletes its framebuffer object in that GL context
    // when it goes.
    if (gl != nullptr) fe_cl_context_set_GL_context(feContext_, gl);
    dropEngineContext();
  }
  outputSpace_ = Ref<DXColorSpace>();
  if (releaseContextOnInvalidate_) {
    if (targetDXL_ != nullptr) DXLReleaseContext(targetDXL_);
    if (targetDX_ != nullptr) DXContextRelease(targetDX_);
    targetDXL_ = nullptr;
    targetDX_ = nullptr;
    releaseContextOnInvalidate_ = false;
  }
  destroyed_ = true;
}

void JXCLContextImpl::setOwner(JXContext* owner) {
  // The engine context carries this object as its user information, so it has to be dropped when
  // the facade leaves, without waiting for the destructor.
  if (owner == nullptr) invalidate();
  JXContextImpl::setOwner(owner);
}

// The facades.

namespace {

Ref<JXContext> facade_over(Ref<JXCLContextImpl> impl) {
  Ref<JXContext> context = MRMake<JXContext>();
  if (context->_initWithImpl(impl)) return context;
  // Invalidates the implementation, which drops its engine context and its reference to the
  // target.
  impl->setOwner(nullptr);
  return Ref<JXContext>();
}

}  // namespace

Ref<JXContext> JXCLContext::contextWithTargetDXContext(DXContextRef context, const MRDictionary* options) {
  // The GPU query is registered before the implementation is made, because its initializer asks
  // JXEnvironment which renderer to use.
  JXEnvironment::setCLGPUQuery(hasCL_GPU);
  Ref<JXCLContextImpl> impl = MRMake<JXCLContextImpl>();
  if (!impl->implementationWithTargetDXContext(context, options)) return Ref<JXContext>();
  return facade_over(impl);
}

Ref<JXContext> JXCLContext::contextWithTargetDXLContext(DXLContextObj context, const MRDictionary* options) {
  JXEnvironment::setCLGPUQuery(hasCL_GPU);
  Ref<JXCLContextImpl> impl = MRMake<JXCLContextImpl>();
  if (!impl->implementationWithTargetDXLContext(context, options)) return Ref<JXContext>();
  return facade_over(impl);
}

// Despite its name this returns a facade, like the two functions above.
Ref<JXContext> JXCLContext::implementationWithTargetDXLSContext(DXLContextObj context, const MRDictionary* options) {
  JXEnvironment::setCLGPUQuery(hasCL_GPU);
  Ref<JXCLContextImpl> impl = MRMake<JXCLContextImpl>();
  if (!impl->implementationWithTargetDXLSContext(context, options)) return Ref<JXContext>();
  return facade_over(impl);
}

// The facades are plain JXContext objects, so the implementation's type is what tells an OpenCL
// context from others; null for any other kind.
JXCLContextImpl* JXCLContext::clImpl(JXContext* context) {
  return context != nullptr ? dynamic_cast<JXCLContextImpl*>(context->_impl()) : nullptr;
}
