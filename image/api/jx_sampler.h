// JXSampler: an image as a kernel reads it: the transform from the image
// into the kernel's sampling space, what lies outside the image (wrap
// mode), how pixels are filtered, the colour space the kernel sees and the
// pixel format it reads. It wraps one engine sampler, which keeps the
// image's node alive.
#pragma once

#include <initializer_list>
#include <utility>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/engine/nodes/sampler.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class JXFilterShape;
class JXImage;
class JXKernel;
class MRDictionary;
class MRString;
struct fe_params_struct;

class HELVIN_EXPORT JXSampler : public MRObject {
  MR_DECLARE_CLASS(JXSampler, MRObject)

 public:
  using KeyValue = std::pair<MRObject*, MRObject*>;

  JXSampler() = default;
  ~JXSampler() override;

  // Null for a null image. Options: "wrap_mode", "filter_mode",
  // "affine_matrix", "color_space", "result_format", "blur", "blur_format".
  static Ref<JXSampler> samplerWithImage(JXImage* image, const MRDictionary* options = nullptr);
  // Key and value pairs in order (a later pair for a key wins).
  static Ref<JXSampler> samplerWithImage_keysAndValues(JXImage* image, std::initializer_list<KeyValue> pairs);
  // The common step: the options as an engine option list (or none).
  static Ref<JXSampler> _samplerWithImage_optionsList(JXImage* image, const fe_params_struct* options);

  // The image's extent through the sampler's matrix, made integral.
  DXRect extent() const;
  Ref<JXFilterShape> definition() const { return _region(0); }
  // Null when the opaque area is empty.
  Ref<JXFilterShape> opaqueShape() const;
  Ref<JXFilterShape> _region(int kind) const;
  // "undefined", "black", "clamp" or "periodic".
  Ref<MRString> wrapMode() const;
  // The sampler's colour space; the null object when colour matching is
  // off for it; null when it has none.
  MRObject* colorSpace() const;

  // The kernel applied with this sampler in the place of the filter (the
  // object asked for the kernel's region of interest): the kernel's
  // arguments, then option key and value pairs.
  Ref<JXImage> apply(JXKernel* kernel, std::initializer_list<MRObject*> argumentsAndOptions);

  Ref<MRString> description() const override;
  // Samplers are immutable: a copy is the receiver.
  Ref<MRObject> copy() const override { return Ref<MRObject>(const_cast<JXSampler*>(this)); }

  fe_sampler_struct* _feSampler() const { return sampler_; }

 private:
  fe_sampler_struct* sampler_ = nullptr;  // one engine reference
};
