#include "image/api/jx_bitmap_context.h"

#include <atomic>
#include <cmath>

#include "helvin/JXContextOptions.h"
#include "image/api/jx_environment.h"
#include "image/cpu/sw_context.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/object.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(JXBitmapContextImpl, JXContextImpl)
MR_DEFINE_CLASS(JXBitmapContext, JXContext)

namespace {

std::atomic<bool> alignment_reported{false};

// floor(v) as a size: sides that do not fit a signed 32-bit integer (or are
// not numbers) give no pixels.
uint64_t side(double v) {
  if (!(v >= 0 && v < 2147483648.0)) return 0;
  return static_cast<uint64_t>(static_cast<int32_t>(std::floor(v)));
}

// The engine places pixels in single-precision numbers, which hold every
// whole number up to 2^24 and no more: a bitmap that reaches further from
// the origin would be drawn at the wrong pixels, or not at all.
constexpr double kLargestCoordinate = 16777216.0;

bool within_coordinates(DXRect bounds, uint64_t width, uint64_t height) {
  const double x0 = std::floor(bounds.origin.x), y0 = std::floor(bounds.origin.y);
  return x0 >= -kLargestCoordinate && y0 >= -kLargestCoordinate &&
         x0 + static_cast<double>(width) <= kLargestCoordinate && y0 + static_cast<double>(height) <= kLargestCoordinate;
}

}  // namespace

JXBitmapContextImpl::~JXBitmapContextImpl() {
  dropDestination();
  dropEngineContext();
  fe_params_free(&options_);
}

void JXBitmapContextImpl::dropDestination() {
  fe_cl_buffer_struct* dst = dst_;
  dst_ = nullptr;
  fe_release(dst);
}

void JXBitmapContextImpl::dropEngineContext() {
  fe_context_struct* context = feContext_;
  feContext_ = nullptr;
  fe_release(context);
}

bool JXBitmapContextImpl::initWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                         const MRDictionary* options) {
  if (!initWithOptions(options)) return false;
  fe_params_init(&options_);
  if (options != nullptr) {
    heldOptions_ = MRDictionary::dictionaryWithDictionary(options);
    fe_params_add_dict(&options_, heldOptions_.get());
  }
  userInfoKey_ = MRString::stringWithUTF8String("user_info");
  fe_params_add(&options_, userInfoKey_.get(), this);
  // The switches may choose OpenCL for CPU contexts, which then renders on
  // the OpenCL CPU device; create_feContext falls back to the CPU back end
  // when no OpenCL context can be made.
  useCL_ = JXEnvironment::useOpenCLForCPUWithContextOptions(options);
  if (useCL_) {
    softwareKey_ = MRString::stringWithUTF8String(kJXContextUseSoftwareRenderer);
    fe_params_add(&options_, softwareKey_.get(), MRNumber::trueValue());
  }
  create_feContext();
  if (feContext_ != nullptr && setBitmap(data, rowBytes, bounds, format)) return true;
  // The engine context holds this object as its user information.
  dropEngineContext();
  return false;
}

void JXBitmapContextImpl::create_feContext() {
  if (useCL_) {
    feContext_ = fe_context_cl_new(&options_);
    if (feContext_ != nullptr) return;
    // Without an OpenCL context the CPU back end renders, for good.
    useCL_ = false;
  }
  feContext_ = fe_context_sw_new(&options_);
}

bool JXBitmapContextImpl::holdsOpenCLImage(uint64_t width, uint64_t height) const {
  // The device's image limits bound the destination image over the memory.
  double most[2] = {0, 0};
  fe_cl_texture_limits(feContext_, most, nullptr);
  return static_cast<double>(width) <= most[0] && static_cast<double>(height) <= most[1];
}

bool JXBitmapContextImpl::setBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format) {
  const uint64_t width = side(bounds.size.width), height = side(bounds.size.height);
  // The engine writes whole rows of the width at rowBytes apart: memory
  // whose rows are shorter, or run backwards, would be written outside.
  if (data != nullptr && !JXBitmapLayoutAccepted("JXBitmapContext", rowBytes, width, height, format)) return false;
  if (data != nullptr && !within_coordinates(bounds, width, height)) {
    MRLog("JXBitmapContext refuses a bitmap of %llu x %llu pixels at (%g, %g): its pixels must lie within 16777216 "
          "(2^24) of the origin",
          static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), bounds.origin.x,
          bounds.origin.y);
    return false;
  }
  int64_t imageBytes = 0;
  if (__builtin_mul_overflow(rowBytes, static_cast<int64_t>(height), &imageBytes)) return false;
  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init_with_data(&bitmap, data, rowBytes, imageBytes, width, height, 1, static_cast<uint32_t>(format)))
    return false;
  if (data != nullptr) {
    if (!fe_bitmap_aligned_p(&bitmap)) {
      if (!alignment_reported.exchange(true)) MRLog("JXBitmapContext requires data aligned to output bits per pixel.");
      return false;
    }
    if (feContext_ == nullptr) return false;
    cl_image_format clFormat;
    if (useCL_ && holdsOpenCLImage(width, height) &&
        fe_cl_create_format(feContext_, static_cast<uint32_t>(format), &clFormat)) {
      dropDestination();
      dst_ = fe_cl_context_create_buffer(feContext_, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &clFormat, width, height,
                                         0, static_cast<uint64_t>(rowBytes), data);
      if (dst_ == nullptr) {
        MRLog("clCreateImage2D() failed.");
        // Nothing renders until memory is bound again.
        bitmap_ = fe_bitmap_struct{};
        viewport_ = DXRectNull;
        return false;
      }
      bitmap_ = bitmap;
      viewport_ = bounds;
      setBounds(bounds);
      return true;
    }
    if (useCL_) {
      // OpenCL cannot hold this format or size: the CPU back end renders,
      // for good.
      dropDestination();
      dropEngineContext();
      useCL_ = false;
      create_feContext();
      if (feContext_ == nullptr) return false;
    }
    if (!fe_context_sw_set_dest(feContext_, &bitmap, &bounds)) {
      MRLog("JXBitmapContext doesn't support %s data", fe_format_name(static_cast<uint32_t>(format)));
      return false;
    }
    fe_context_sw_unset_dest(feContext_);
  } else {
    dropDestination();
  }
  bitmap_ = bitmap;
  viewport_ = bounds;
  setBounds(bounds);
  return true;
}

void JXBitmapContextImpl::setOwner(JXContext* owner) {
  if (owner == nullptr) {
    setBitmap(nullptr, 0, DXRectNull, 0);
    // The engine context holds this object as its user information: letting
    // go of it here ends that cycle, and the facade forwards nothing more.
    dropEngineContext();
  }
  JXContextImpl::setOwner(owner);
}

void JXBitmapContextImpl::renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function,
                                           void* info) {
  if (bitmap_.data == nullptr || feContext_ == nullptr || function == nullptr) return;
  // Only what falls on the bitmap is drawn: bounds far beyond it would have
  // the engine plan (and refuse) a render of the whole rectangle.
  bounds = DXRectIntersection(bounds, viewport_);
  if (DXRectIsEmpty(bounds)) return;
  if (useCL_) {
    if (dst_ == nullptr) return;
    if (fe_context_cl_set_dest(feContext_, dst_, &viewport_)) {
      function(feContext_, bitmap_.format, info, bounds, matrix);
      fe_context_cl_unset_dest(feContext_);
    }
    fe_cl_context_read_buffer(feContext_, dst_, bitmap_.width, bitmap_.height, static_cast<uint64_t>(bitmap_.rowbytes),
                              bitmap_.data);
    return;
  }
  // The engine addresses rows from the bottom; the caller's memory holds the
  // top row of the rectangle first.
  fe_bitmap_flip(&bitmap_);
  if (fe_context_sw_set_dest(feContext_, &bitmap_, &viewport_)) {
    function(feContext_, bitmap_.format, info, bounds, matrix);
    fe_context_sw_unset_dest(feContext_);
  }
  fe_bitmap_flip(&bitmap_);
}

Ref<JXBitmapContext> JXBitmapContext::contextWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                                        const MRDictionary* options) {
  Ref<JXBitmapContext> context = MRMake<JXBitmapContext>();
  if (!context->initWithBitmap(data, rowBytes, bounds, format, options)) return Ref<JXBitmapContext>();
  return context;
}

Ref<JXBitmapContext> JXBitmapContext::contextWithOptions(const MRDictionary* options) {
  Ref<JXBitmapContext> context = MRMake<JXBitmapContext>();
  if (!context->initWithOptions(options)) return Ref<JXBitmapContext>();
  return context;
}

bool JXBitmapContext::initWithBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                     const MRDictionary* options) {
  Ref<JXBitmapContextImpl> impl = MRMake<JXBitmapContextImpl>();
  if (!impl->initWithBitmap(data, rowBytes, bounds, format, options)) return false;
  if (_initWithImpl(impl)) return true;
  impl->setOwner(nullptr);
  return false;
}

bool JXBitmapContext::initWithOptions(const MRDictionary* options) {
  return initWithBitmap(nullptr, 0, DXRectNull, 0, options);
}

bool JXBitmapContext::setBitmap(void* data, int64_t rowBytes, DXRect bounds, int32_t format) {
  auto* impl = dynamic_cast<JXBitmapContextImpl*>(_impl());
  return impl != nullptr && impl->setBitmap(data, rowBytes, bounds, format);
}
