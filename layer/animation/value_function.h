// Value functions of animations: named functions that turn the animated
// numbers into a 3D transform (rotate, scale or translate about an axis).
// One shared object per name, holding the render side's shared function.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/LVAnimation.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/animation/function.h"


// Asked for a named parameter: (index, key path text, context) -> value.
using LVValueFunctionParameter = double (*)(uint32_t index, const MRString* key, void* context);

class HELVIN_EXPORT LVValueFunction : public MRObject {
  MR_DECLARE_CLASS(LVValueFunction, MRObject)

 public:
  LVValueFunction() = default;

  // The shared function of the name; null for any other name.
  static LVValueFunction* functionWithName(const MRString* name);
  static LVValueFunction* functionWithName(const char* name);

  // The name of the function's code, or null.
  Ref<MRString> name() const;
  uint32_t inputCount() const { return impl_ ? impl_->input_count() : 0; }
  uint32_t outputCount() const { return impl_ ? impl_->output_count() : 0; }
  // Applies the function once: inputCount() values in, outputCount() out.
  bool apply(const double* input, double* result) const { return apply(input, result, nullptr, nullptr); }
  bool apply(const double* input, double* result, LVValueFunctionParameter parameter, void* context) const;

  // A new reference to the render function.
  Ref<LV::Render::Function> copyRenderValue() const { return impl_; }
  Ref<MRString> description() const override;
  Ref<MRObject> copy() const override { return Ref<MRObject>(const_cast<LVValueFunction*>(this)); }

 private:
  Ref<LV::Render::Function> impl_;
};
