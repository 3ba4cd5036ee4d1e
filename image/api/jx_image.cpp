/*
 * Wraps nodes of the image engine in JXImage objects. The factories and operations ask the engine
 * for a node and pass it to _imageWithfeImage, which takes over the reference and turns a null
 * node into a null image, so engine failures reach the caller as null. Operations that would
 * change nothing return the receiver instead of adding a node. The cache hint, user information
 * and colour space are stored on the node, so images that share a node share them as well.
 */
#include "image/api/jx_image.h"
#include "platform/runtime/class.h"

#include <cmath>
#include <vector>

#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/noise_bytes.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/object.h"
#include "image/engine/params.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_dictionary.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"

// Registers the two coding methods by selector, so they can be reached by message as well as by
// C++ call. The decoder's boolean becomes the initialiser convention: the receiver on success,
// null on failure.
MR_DEFINE_CLASS(JXImage, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) {
    static_cast<JXImage*>(self)->encodeWithCoder(coder);
  });
  cls->addMethod(MR_SELECTOR("initWithCoder:"), +[](MRObject* self, MRSelector, MRObject* coder) -> MRObject* {
    return static_cast<JXImage*>(self)->initWithCoder(coder) ? self : nullptr;
  });
})

namespace {

MRObject* key(const char* text) {
  // Metadata keys are kept for the process: the engine compares keys by
  // equality, so one string per key is enough.
  return MRString::stringWithUTF8String(text).leak();
}

// Made on the first call and kept, so the code that stores the colour space and the code that
// reads it use the same key.
MRObject* colorspace_key() {
  static MRObject* const k = key("colorspace");
  return k;
}

MRObject* user_info_key() {
  static MRObject* const k = key("user_info");
  return k;
}

// Compares exactly, without a tolerance: a scale of 1.0000001 counts as a transform and gets its
// own matrix node.
bool is_identity(const DXAffineTransform& t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

// The finite test is needed because floor leaves infinity unchanged, so infinity would otherwise
// pass as whole. -3.0 passes, 2.5 and NaN do not.
bool whole(double v) { return std::isfinite(v) && std::floor(v) == v; }

bool is_integral(const DXRect& r) {
  return whole(r.origin.x) && whole(r.origin.y) && whole(r.size.width) && whole(r.size.height);
}

}  // namespace

JXImage::~JXImage() { fe_release(node_); }

Ref<JXImage> JXImage::_imageWithfeImage(fe_image_struct* node) {
  if (node == nullptr) return Ref<JXImage>();
  Ref<JXImage> image = MRMake<JXImage>();
  image->node_ = node;
  return image;
}

// Works once per object: a second node is refused so that the first reference is not lost. On
// false nothing was taken over, and the reference still belongs to the caller.
bool JXImage::_initWithfeImage(fe_image_struct* node) {
  if (node == nullptr || node_ != nullptr) return false;
  node_ = node;
  return true;
}

Ref<JXImage> JXImage::derived(fe_image_struct* node) const { return _imageWithfeImage(node); }

Ref<JXImage> JXImage::imageWithDXImage(DXImage* source, const MRDictionary* options) {
  if (source == nullptr) return Ref<JXImage>();
  // A 2D-graphics image made from a lazy image by a 2D-graphics image
  // context carries it: without options that image comes back.
  if (options == nullptr) {
    // Both the embedded image and a readable rectangle are needed; if either is missing or of
    // another type, the image is built from the pixels below. When both are there, the answer of
    // the crop is final, including a null one.
    auto* embedded = dynamic_cast<JXImage*>(DXImageGetProperty(source, "JXEmbeddedImage"));
    DXRect rect;
    if (embedded != nullptr && DXRectMakeWithDictionaryRepresentation(DXImageGetProperty(source, "JXEmbeddedImageRect"),
                                                                      &rect))
      return embedded->imageByCroppingToRect(rect);
  }
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  Ref<JXImage> image = _imageWithfeImage(fe_image_new(source, &list));
  fe_params_free(&list);
  // Keeps the source's colour space as metadata, which is where colorSpace() looks for it.
  if (image && source->colorSpace() != nullptr)
    fe_image_set_metadata_for_key(image->node_, source->colorSpace(), colorspace_key());
  return image;
}

Ref<JXImage> JXImage::imageWithColor(const JXColor* color) {
  if (color == nullptr) return Ref<JXImage>();
  // A fill has no input image, hence the null first argument; the colour is the operator's
  // parameter.
  return _imageWithfeImage(fe_image_operator_new(nullptr, FE_OPERATOR_FILL, color->dxColor()));
}

JXImage* JXImage::emptyImage() {
  // The reference is leaked on purpose, so the shared image is never destroyed. Callers get a
  // borrowed pointer and must not release it.
  static JXImage* const image = _imageWithfeImage(fe_image_operator_new(nullptr, FE_OPERATOR_BLACK, nullptr)).leak();
  return image;
}

JXImage* JXImage::noiseImage() {
  static JXImage* const image = [] {
    // 256 x 256 pixels of 4 bytes, each the low byte of one draw of the
    // noise generator seeded 42, in ARGB order.
    constexpr size_t kSide = 256, kBytes = kSide * kSide * 4;
    // 256 x 256 x 4 = 262144 bytes, in rows of 256 x 4 = 1024.
    std::vector<unsigned char> bytes(kBytes);
    JXNoiseBytes(bytes.data(), bytes.size());
    // The provider copies the bytes because the vector is gone when this lambda returns, while the
    // image is kept for the process.
    Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes.data(), bytes.size());
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    Ref<DXImage> pixels = DXImageCreate(kSide, kSide, 8, 32, kSide * 4, rgb.get(), kDXImageAlphaPremultipliedFirst,
                                        provider.get(), nullptr, false, kDXRenderingIntentDefault);
    Ref<MRString> infinite_roi = MRString::stringWithUTF8String("infinite_roi");
    Ref<MRString> yes = MRString::stringWithUTF8String("yes");
    Ref<MRString> color_space = MRString::stringWithUTF8String("color_space");
    fe_params_struct list;
    fe_params_init(&list);
    fe_params_add(&list, infinite_roi.get(), yes.get());
    fe_params_add(&list, color_space.get(), MRNull::null());
    // If the pixel image could not be made, the node and the shared image are null. The static
    // keeps that answer, so later calls do not try again.
    fe_image_struct* node = pixels ? fe_image_new(pixels.get(), &list) : nullptr;
    fe_params_free(&list);
    return _imageWithfeImage(node).leak();
  }();
  return image;
}

// The engine sampler is borrowed from the JXSampler made here. Moving that object's reference to
// the autorelease pool keeps it alive past the return; letting the Ref drop it would leave the
// caller with a dangling pointer.
fe_sampler_struct* JXImage::_feSampler() const {
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(const_cast<JXImage*>(this));
  if (!sampler) return nullptr;
  fe_sampler_struct* engine = sampler->_feSampler();
  sampler.leak()->autorelease();
  return engine;
}

DXRect JXImage::extent() const { return fe_image_get_extent(node_); }

// Kind 0 asks for the definition, 1 for the opaque area. The engine answers with a region or, when
// that is null, a rectangle.
Ref<JXFilterShape> JXImage::_region(int kind) const {
  fe_shape shape;
  fe_image_get_shape(node_, kind, &shape);
  Ref<JXFilterShape> out = shape.region != nullptr ? JXFilterShape::shapeWithDXSRegion(shape.region)
                                                   : JXFilterShape::shapeWithRect(shape.rect);
  // Only a region flagged as owned is ours to release, and only after the shape above has copied
  // it.
  if (shape.region != nullptr && (shape.flags & FE_SHAPE_OWNS_REGION)) DXSReleaseRegion(shape.region);
  return out;
}

Ref<JXFilterShape> JXImage::opaqueShape() const {
  Ref<JXFilterShape> shape = _region(1);
  // An infinite shape has a null region and must not be taken for an empty one, so null is tested
  // first.
  if (shape && shape->DXSRegion() != nullptr && DXSRegionIsEmpty(shape->DXSRegion())) return Ref<JXFilterShape>();
  return shape;
}

Ref<JXImage> JXImage::imageByApplyingTransform(DXAffineTransform t) const {
  if (is_identity(t)) return Ref<JXImage>(const_cast<JXImage*>(this));
  return derived(fe_image_operator_new(node_, FE_OPERATOR_MATRIX, &t));
}

Ref<JXImage> JXImage::imageByCroppingToRect(DXRect rect) const {
  // Containment is tested before integrality, so a fractional rectangle still works when it cuts
  // nothing off: for an extent of 0 to 100, one from -0.5 to 100.5 returns the receiver, while one
  // from 0.5 to 50.5 gives null.
  if (DXRectContainsRect(rect, extent())) return Ref<JXImage>(const_cast<JXImage*>(this));
  if (is_integral(rect)) return _imageByCroppingToRect(rect);
  return Ref<JXImage>();
}

// Adds the crop node without checks; imageByCroppingToRect does the tests first.
Ref<JXImage> JXImage::_imageByCroppingToRect(DXRect rect) const {
  return derived(fe_image_operator_new(node_, FE_OPERATOR_CROP, &rect));
}

Ref<JXImage> JXImage::imageByCroppingToRegion(DXSRegionRef region) const {
  if (region == nullptr) return Ref<JXImage>(const_cast<JXImage*>(this));
  return derived(fe_image_operator_new(node_, FE_OPERATOR_CROP_REGION, region));
}

Ref<JXImage> JXImage::imageByCroppingToShape(const JXFilterShape* shape) const {
  // A null shape and an infinite one both come out as a null region, which means no cropping.
  return imageByCroppingToRegion(shape ? shape->DXSRegion() : nullptr);
}

Ref<JXImage> JXImage::imageByCompositingOverImage(const JXImage* background) const {
  if (background == nullptr) return Ref<JXImage>(const_cast<JXImage*>(this));
  // The receiver is the source on top and the background goes in as the operand; the order
  // matters.
  return derived(fe_image_operator_new(node_, FE_OPERATOR_SOURCE_OVER, background->node_));
}

// The format code travels inside the pointer argument itself, not behind it, so the pointer must
// not be dereferenced. The step through intptr_t widens the 32-bit code to pointer size.
Ref<JXImage> JXImage::promotedImage(int32_t format) const {
  return derived(
      fe_image_operator_new(node_, FE_OPERATOR_PROMOTE, reinterpret_cast<const void*>(static_cast<intptr_t>(format))));
}

Ref<DXImage> JXImage::dxImageRepresentation() const {
  const DXRect e = extent();
  if (DXRectIsInfinite(e)) return Ref<DXImage>();
  const DXAffineTransform identity = DXAffineTransformIdentity;
  return fe_image_get_DXImage(nullptr, node_, 0, nullptr, e, &identity);
}

bool JXImage::cacheHint() const { return fe_image_get_cache_hint(node_); }
void JXImage::setCacheHint(bool hint) { fe_image_set_cache_hint(node_, hint); }
MRObject* JXImage::userInfo() const { return fe_image_get_metadata_for_key(node_, user_info_key()); }
void JXImage::setUserInfo(MRObject* info) { fe_image_set_metadata_for_key(node_, info, user_info_key()); }

DXColorSpace* JXImage::colorSpace() const {
  // The cast gives null both when nothing is stored and when the stored object is not a colour
  // space.
  return dynamic_cast<DXColorSpace*>(fe_image_get_metadata_for_key(node_, colorspace_key()));
}
