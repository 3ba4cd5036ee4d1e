/*
 * Holds the state and shared drawing logic of a context implementation and leaves the engine
 * context itself to subclasses. Calls that read back pixels take the engine context with
 * _lockfeContext, run an engine function on the image's node and give it back with
 * _unlockfeContext, while progress, passes and abort look at it through _feContext without that
 * hold. Option reads and writes go to the engine context first and fall back to the dictionary
 * here, from which two immutable copies are made on demand. An image without an engine node makes
 * the drawing calls do nothing or return an empty result.
 */
#include "image/api/jx_context_impl.h"

#include <vector>

#include "image/api/jx_context.h"
#include "image/api/jx_image.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_operations.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/nodes/rendered_image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

// The transform, owner and options are also reached by selector: promise
// callbacks find the implementation as the engine context's user info.
MR_DEFINE_CLASS(JXContextImpl, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("CTM"), MRImplementation<&JXContextImpl::CTM>());
  cls->addMethod(MR_SELECTOR("setCTM:"), MRImplementation<&JXContextImpl::setCTM>());
  // owner() returns a JXContext pointer, so a small function hands it out as the MRObject that a
  // selector call returns.
  cls->addMethod(MR_SELECTOR("owner"), +[](MRObject* self, MRSelector) -> MRObject* {
    return static_cast<JXContextImpl*>(self)->owner();
  });
  // A key that is no string becomes null in the cast, and objectForKey answers null for it. The
  // value found is given up by its Ref and autoreleased, so it outlives this function without the
  // caller owning a reference.
  cls->addMethod(MR_SELECTOR("objectForKey:"), +[](MRObject* self, MRSelector, MRObject* key) -> MRObject* {
    Ref<MRObject> value = static_cast<JXContextImpl*>(self)->objectForKey(dynamic_cast<MRString*>(key));
    return value ? value.leak()->autorelease() : nullptr;
  });
})

void JXRenderImage(fe_context_struct* context, uint32_t format, void* info, DXRect bounds, DXAffineTransform matrix) {
  fe_image_render(context, static_cast<fe_image_struct*>(info), format, nullptr, &bounds, &matrix);
}

bool JXBitmapLayoutAccepted(const char* caller, int64_t rowBytes, uint64_t width, uint64_t height, int32_t format) {
  // A null error is the success case: the layout holds the rows.
  const char* error = fe_bitmap_layout_error(rowBytes, width, height, static_cast<uint32_t>(format));
  if (error == nullptr) return true;
  // A code the engine has no name for gives null, which must not reach the %s of the log line.
  const char* name = fe_format_name(static_cast<uint32_t>(format));
  MRLog("%s refuses row bytes %lld for %llu x %llu pixels of %s: %s", caller, static_cast<long long>(rowBytes),
        static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
        name != nullptr ? name : "an unknown format", error);
  return false;
}

JXContextImpl::~JXContextImpl() = default;

bool JXContextImpl::initWithOptions(const MRDictionary* options) {
  bounds_ = DXRectInfinite;
  ctm_ = DXAffineTransformIdentity;
  // Copied, so that later setObject_forKey calls change this object's options and not the caller's
  // dictionary. Without options dict_ stays null until the first key is stored.
  if (options != nullptr) dict_ = MRMutableDictionary::dictionaryWithDictionary(options);
  return true;
}

void JXContextImpl::setUserInfo(MRObject* info) {
  if (info != userInfo_.get()) userInfo_ = Ref<MRObject>(info);
}

// Pointers handed out by the two options methods are borrowed from these references, so a caller
// must not keep one across a call that drops them.
void JXContextImpl::dropCachedOptions() {
  immutableOptions_ = Ref<MRDictionary>();
  immutableOptionsWithAlignment_ = Ref<MRDictionary>();
}

void JXContextImpl::setObject_forKey(MRObject* value, MRString* key) {
  if (key == nullptr) return;
  dropCachedOptions();
  if (fe_context_struct* context = _lockfeContext()) {
    const bool taken = fe_context_set(context, key, value);
    _unlockfeContext();
    if (taken) return;
  }
  if (!dict_) dict_ = MRMutableDictionary::dictionary();
  if (value == nullptr)
    dict_->removeObjectForKey(key);
  else
    dict_->setObject(value, key);
}

Ref<MRObject> JXContextImpl::objectForKey(MRString* key) {
  if (key == nullptr) return Ref<MRObject>();
  if (fe_context_struct* context = _lockfeContext()) {
    Ref<MRObject> value = fe_context_get(context, key);
    _unlockfeContext();
    // No value from the engine context is not yet the answer: the key may be one it refused, which
    // then lives in dict_.
    if (value) return value;
  }
  return Ref<MRObject>(dict_ ? dict_->objectForKey(key) : nullptr);
}

const MRDictionary* JXContextImpl::optionsDictionary() {
  if (!immutableOptions_) immutableOptions_ = MRDictionary::dictionaryWithDictionary(dict_.get());
  return immutableOptions_.get();
}

const MRDictionary* JXContextImpl::optionsDictionaryWithPixelAligment() {
  // The two flags are set after the copy and so replace values given under the same names; dict_
  // itself stays as it was.
  if (!immutableOptionsWithAlignment_) {
    Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionaryWithDictionary(dict_.get());
    Ref<MRNumber> yes = MRNumber::numberWithBool(true);
    copy->setObject(yes.get(), MRString::stringWithUTF8String("pixel_aligned").get());
    copy->setObject(yes.get(), MRString::stringWithUTF8String("transient_rendering").get());
    immutableOptionsWithAlignment_ = MRDictionary::dictionaryWithDictionary(copy.get());
  }
  return immutableOptionsWithAlignment_.get();
}

void JXContextImpl::render(JXImage* image) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  if (node == nullptr) return;
  // bounds() and CTM() are called, not the fields read, so that an overriding subclass supplies
  // the values. The node travels as the info pointer, which JXRenderImage casts back to
  // fe_image_struct; both ends must agree on that type.
  renderWithBounds(bounds(), CTM(), JXRenderImage, node);
}

void JXContextImpl::renderWithBounds(DXRect, DXAffineTransform, JXRenderFunction, void*) {
  // The class name logged is that of the actual object, which tells which subclass lacks the
  // override.
  MRLog("%s doesn't support -renderWithBounds:matrix:function:info:", isa()->name());
}

void JXContextImpl::render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                                    DXColorSpace* colorSpace) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  if (node == nullptr || data == nullptr) return;
  // Bounds that do not convert to a size give an empty bitmap.
  auto side = [](double v) { return v >= 1 && v < 18446744073709551616.0 ? static_cast<uint64_t>(v) : uint64_t{0}; };
  // Fractions are cut off: 100.9 gives 100, while 0.5, a negative side, NaN and 2^64 or more give
  // 0. The range test precedes the cast because converting an out-of-range double to an integer is
  // undefined.
  const uint64_t width = side(bounds.size.width), height = side(bounds.size.height);
  // The render writes whole rows of the width, rowBytes apart.
  if (!JXBitmapLayoutAccepted("JXContext render:toBitmap:", rowBytes, width, height, format)) return;
  // The bitmap describes the caller's memory, so nothing is freed here.
  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init_with_data(&bitmap, data, rowBytes, 0, width, height, 1, static_cast<uint32_t>(format)))
    return;
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return;
  const DXAffineTransform ctm = CTM();
  // Just the origin of the bounds goes along; their size is already that of the bitmap.
  fe_image_get_bitmap(context, node, colorSpace, &bitmap, bounds.origin.x, bounds.origin.y, &ctm);
  _unlockfeContext();
}

Ref<DXImage> JXContextImpl::createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) {
  if (format == 0) {
    // Looked up before the engine context is taken below, as objectForKey takes and returns it
    // itself. An option that is missing or no number leaves the format at 0.
    Ref<MRObject> value = objectForKey(MRString::stringWithUTF8String("default_DXImage_format").get());
    if (auto* number = dynamic_cast<MRNumber*>(value.get())) format = number->intValue();
  }
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  if (node == nullptr) return Ref<DXImage>();
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return Ref<DXImage>();
  Ref<DXImage> result = fe_image_get_DXImage(context, node, static_cast<uint32_t>(format), colorSpace, fromRect, &ctm_);
  _unlockfeContext();
  return result;
}

Ref<JXImage> JXContextImpl::flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) {
  fe_image_struct* node = image != nullptr ? image->_feImage() : nullptr;
  if (node == nullptr) return Ref<JXImage>();
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return Ref<JXImage>();
  // No transform is passed: fromRect is in the image's own coordinates, unlike the rectangle of
  // createDXImage.
  fe_image_struct* flat = fe_image_flatten(context, node, static_cast<uint32_t>(format), colorSpace, &fromRect);
  _unlockfeContext();
  return JXImage::_imageWithfeImage(flat);
}

bool JXContextImpl::measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images, DXRect* results) {
  if (image == nullptr || image->_feImage() == nullptr || count < 0) return false;
  // With a count of 0 both arrays may be null.
  if (count > 0 && (images == nullptr || results == nullptr)) return false;
  std::vector<fe_image_struct*> nodes(static_cast<size_t>(count));
  // A null image keeps its place as a null node, so that results[i] still belongs to images[i].
  for (int32_t i = 0; i < count; i++) nodes[i] = images[i] != nullptr ? images[i]->_feImage() : nullptr;
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return false;
  const DXRect area = bounds();
  const bool answer = fe_image_measure(context, image->_feImage(), count, nodes.data(), results, &area, &ctm_);
  _unlockfeContext();
  return answer;
}

Ref<JXImage> JXContextImpl::imageByRenderingInRect(DXRect, int32_t, void*, void*, const MRDictionary*) {
  return Ref<JXImage>();
}

float JXContextImpl::progress() {
  fe_context_struct* context = _feContext();
  if (context == nullptr) return 0;
  Ref<MRObject> value = fe_context_get(context, MRString::stringWithUTF8String("progress").get());
  // A value that is missing or no number reads as 0.
  auto* number = dynamic_cast<MRNumber*>(value.get());
  return number != nullptr ? number->floatValue() : 0.0f;
}

uint32_t JXContextImpl::passes() {
  fe_context_struct* context = _feContext();
  if (context == nullptr) return 0;
  Ref<MRObject> value = fe_context_get(context, MRString::stringWithUTF8String("passes").get());
  auto* number = dynamic_cast<MRNumber*>(value.get());
  return number != nullptr ? static_cast<uint32_t>(number->intValue()) : 0u;
}

void JXContextImpl::abort() {
  // Goes without _lockfeContext: JXDXContextImpl, for one, keeps its render mutex locked for the
  // length of a render, so a locking abort would wait for the very work it is meant to stop.
  if (fe_context_struct* context = _feContext()) fe_context_abort(context);
}

void JXContextImpl::waitImage(JXImage* image) {
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return;
  if (image != nullptr && image->_feImage() != nullptr) fe_image_wait_dma(context, image->_feImage());
  _unlockfeContext();
}

bool JXContextImpl::testImage(JXImage* image) {
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return true;
  // Evaluated left to right, so the engine is asked about an image only when it has a node; one
  // without counts as finished.
  const bool done = image == nullptr || image->_feImage() == nullptr || fe_image_test_dma(context, image->_feImage());
  _unlockfeContext();
  return done;
}

void JXContextImpl::collect(bool all) {
  fe_context_struct* context = _lockfeContext();
  if (context == nullptr) return;
  fe_context_collect(context, all);
  _unlockfeContext();
}

JXContextImpl* JXContextImpl::_contextImplByfeContext(fe_context_struct* context) {
  if (context == nullptr) return nullptr;
  // The engine context retains its "user_info": the answer stays valid
  // while the engine context lives.
  Ref<MRObject> value = fe_context_get(context, MRString::stringWithUTF8String("user_info").get());
  // A "user_info" of some other class makes the cast answer null.
  return dynamic_cast<JXContextImpl*>(value.get());
}
