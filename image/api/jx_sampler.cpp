/*
 * Wraps an engine sampler over an image. The factories gather their options into a parameter list
 * and meet in _samplerWithImage_optionsList, which makes the engine sampler directly or, for a
 * positive blur, first swaps the image for its blurred output. The accessors then ask the engine
 * sampler, and apply hands this object to a kernel as its first input. Lists are initialised and
 * freed by the method that fills them.
 */
#include "image/api/jx_sampler.h"

#include <cstring>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/engine/description.h"
#include "image/engine/params.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(JXSampler, MRObject)

namespace {

// The cast gives null for a missing entry as well as for a value that is not a number, so both
// count as radius 0, which means no blur.
float blur_radius(const fe_params_struct* options) {
  const auto* n = dynamic_cast<const MRNumber*>(fe_params_get(options, "blur"));
  return n ? n->floatValue() : 0.0f;
}

}  // namespace

JXSampler::~JXSampler() { fe_release(sampler_); }

Ref<JXSampler> JXSampler::_samplerWithImage_optionsList(JXImage* image, const fe_params_struct* options) {
  if (image == nullptr) return Ref<JXSampler>();
  // A zero or negative blur takes the direct path below, with its entries still in the list.
  if (options != nullptr && blur_radius(options) > 0) {
    // A blurred sampler reads the output of the Gaussian blur filter, made
    // by name with the blur as its radius (in the "blur_format" format when
    // one is given); the other options apply to that output.
    Ref<JXFilter> blur = JXFilter::filterWithName(MRString::stringWithUTF8String("JXGaussianBlur").get());
    if (!blur) return Ref<JXSampler>();
    blur->setValue_forKey(image, MRString::stringWithUTF8String("inputImage").get());
    blur->setValue_forKey(const_cast<MRObject*>(fe_params_get(options, "blur")),
                          MRString::stringWithUTF8String("inputRadius").get());
    if (MRObject* format = const_cast<MRObject*>(fe_params_get(options, "blur_format")))
      blur->setOption_forKey(format, MRString::stringWithUTF8String("format").get());
    // This reference keeps the output image alive through the nested call; blurred is only a typed
    // view of it.
    Ref<MRObject> out = blur->valueForKey(MRString::stringWithUTF8String("outputImage").get());
    auto* blurred = dynamic_cast<JXImage*>(out.get());
    if (blurred == nullptr) return Ref<JXSampler>();
    fe_params_struct rest;
    fe_params_init(&rest);
    for (int32_t i = 0; i < options->n_params; i++) {
      char buffer[32];
      const char* key = fe_params_key(options, i, buffer, sizeof buffer);
      // Leaving "blur" in would make the nested call blur again without end. With a blur of 4, a
      // "blur_format" and one other option, rest holds just that other option, so the nested call
      // reads radius 0 and makes the engine sampler.
      if (std::strcmp(key, "blur") == 0 || std::strcmp(key, "blur_format") == 0) continue;
      fe_params_add(&rest, options->params[i].key, options->params[i].value);
    }
    Ref<JXSampler> sampler = _samplerWithImage_optionsList(blurred, &rest);
    fe_params_free(&rest);
    return sampler;
  }
  fe_params_struct list;
  fe_params_init(&list);
  if (options != nullptr) fe_params_add_params(&list, options);
  fe_sampler_struct* engine = fe_sampler_new(image->_feImage(), &list);
  fe_params_free(&list);
  if (engine == nullptr) return Ref<JXSampler>();
  Ref<JXSampler> sampler = MRMake<JXSampler>();
  // The wrapper takes over the reference that fe_sampler_new returned, and the destructor releases
  // it.
  sampler->sampler_ = engine;
  return sampler;
}

Ref<JXSampler> JXSampler::samplerWithImage(JXImage* image, const MRDictionary* options) {
  fe_params_struct list;
  fe_params_init(&list);
  fe_params_add_dict(&list, options);
  Ref<JXSampler> sampler = _samplerWithImage_optionsList(image, &list);
  fe_params_free(&list);
  return sampler;
}

Ref<JXSampler> JXSampler::samplerWithImage_keysAndValues(JXImage* image, std::initializer_list<KeyValue> pairs) {
  fe_params_struct list;
  fe_params_init(&list);
  for (const KeyValue& pair : pairs) {
    // A null key ends the list, and the pairs after it are ignored; a key that is not a string
    // loses only its own pair.
    if (pair.first == nullptr) break;
    auto* key = dynamic_cast<MRString*>(pair.first);
    if (key != nullptr) fe_params_add(&list, key, pair.second);
  }
  Ref<JXSampler> sampler = _samplerWithImage_optionsList(image, &list);
  fe_params_free(&list);
  return sampler;
}

DXRect JXSampler::extent() const {
  DXRect extent;
  fe_sampler_get_extent(&extent, sampler_);
  return extent;
}

// The engine describes the shape by a region or, when that is null, by a rectangle. The region is
// released only when the flag says it was handed over, and only after the filter shape has been
// made from it.
Ref<JXFilterShape> JXSampler::_region(int kind) const {
  fe_shape shape;
  fe_sampler_get_shape(sampler_, kind, &shape);
  Ref<JXFilterShape> out = shape.region != nullptr ? JXFilterShape::shapeWithDXSRegion(shape.region)
                                                   : JXFilterShape::shapeWithRect(shape.rect);
  if (shape.region != nullptr && (shape.flags & FE_SHAPE_OWNS_REGION)) DXSReleaseRegion(shape.region);
  return out;
}

// An empty region is reported as a null shape, so callers need one test for "nothing opaque"; a
// shape without a region is returned as it is.
Ref<JXFilterShape> JXSampler::opaqueShape() const {
  Ref<JXFilterShape> shape = _region(1);
  if (shape && shape->DXSRegion() != nullptr && DXSRegionIsEmpty(shape->DXSRegion())) return Ref<JXFilterShape>();
  return shape;
}

Ref<MRString> JXSampler::wrapMode() const {
  const char* mode = fe_sampler_get_wrap_mode(sampler_);
  return MRString::stringWithUTF8String(mode ? mode : "undefined");
}

MRObject* JXSampler::colorSpace() const {
  // With color matching off the answer is the MRNull object, not a null pointer, so it can be told
  // from a color space.
  if (!fe_sampler_color_matching_p(sampler_)) return MRNull::null();
  return fe_sampler_get_color_space(sampler_);
}

Ref<JXImage> JXSampler::apply(JXKernel* kernel, std::initializer_list<MRObject*> argumentsAndOptions) {
  if (kernel == nullptr) return Ref<JXImage>();
  return kernel->apply_to_options(this, argumentsAndOptions, nullptr);
}

Ref<MRString> JXSampler::description() const {
  // The fixed text covers both a wrapper without an engine sampler and an engine that gives no
  // description, so the result does not depend on either.
  Ref<MRString> text = sampler_ ? fe_object_copy_pretty_description(sampler_) : Ref<MRString>();
  return text ? text : MRString::stringWithUTF8String("{JXSampler}");
}
