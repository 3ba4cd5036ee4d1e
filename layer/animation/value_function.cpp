// Value functions: the shared objects by name and their application.

#include "layer/animation/value_function.h"

#include <atomic>
#include <cstring>

#include "helvin/LVAtom.h"
#include "layer/animation/function_coding.h"
#include "layer/model/render_value.h"

namespace {
// The leaked reference passes to the caller, who must release it. The cast to Object comes before
// the conversion to void*, so that a caller casting back to Object gets the right address.
void* renderValueMethod(MRObject* self, MRSelector) {
  return static_cast<LV::Render::Object*>(static_cast<LVValueFunction*>(self)->copyRenderValue().leak());
}
}  // namespace

MR_DEFINE_CLASS(LVValueFunction, MRObject, [](MRClass* cls) {
  cls->addMethod(LV::copyRenderValueSelector(), &renderValueMethod);
  LVValueFunctionAddCoding(cls);
})

extern "C" {
// functionWithName compares with NamedFunction::name_string and not with these constants, so the
// spellings on both sides have to agree.
const char kLVValueFunctionRotateX[] = "rotateX";
const char kLVValueFunctionRotateY[] = "rotateY";
const char kLVValueFunctionRotateZ[] = "rotateZ";
const char kLVValueFunctionScale[] = "scale";
const char kLVValueFunctionScaleX[] = "scaleX";
const char kLVValueFunctionScaleY[] = "scaleY";
const char kLVValueFunctionScaleZ[] = "scaleZ";
const char kLVValueFunctionTranslate[] = "translate";
const char kLVValueFunctionTranslateX[] = "translateX";
const char kLVValueFunctionTranslateY[] = "translateY";
const char kLVValueFunctionTranslateZ[] = "translateZ";
}

namespace {

using LV::Render::kFunctionNameCount;
using LV::Render::NamedFunction;

// One object per name for the life of the process.
std::atomic<LVValueFunction*> function_objects[kFunctionNameCount];

// Carries the caller's function and context through the single info pointer of the render
// callback.
struct ParameterContext {
  LVValueFunctionParameter function;
  void* context;
};

// The render function names parameters by atoms; the caller's function
// gets them joined with ".".
double parameter_callback(void* info, uint32_t index) {
  auto* p = static_cast<ParameterContext*>(info);
  return p->function(index, nullptr, p->context);
}

}  // namespace

LVValueFunction* LVValueFunction::functionWithName(const char* name) {
  if (!name) return nullptr;
  // The position of the matching name is both the render function's code and the slot in
  // function_objects.
  for (uint32_t code = 0; code < kFunctionNameCount; ++code) {
    if (std::strcmp(name, NamedFunction::name_string(code)) != 0) continue;
    LVValueFunction* f = function_objects[code].load(std::memory_order_acquire);
    if (f) return f;
    Ref<LVValueFunction> made = MRMake<LVValueFunction>();
    Ref<NamedFunction> impl = NamedFunction::new_function(code);
    // impl_ has to be set before the exchange below publishes the object, because other threads
    // may use it from then on.
    made->impl_ = Ref<LV::Render::Function>(impl.get());
    LVValueFunction* expected = nullptr;
    // Only one object per code is ever published. A thread that loses the race returns the winner
    // from expected, and its own object is released with made.
    if (function_objects[code].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
      return made.leak();
    return expected;
  }
  return nullptr;
}

LVValueFunction* LVValueFunction::functionWithName(const MRString* name) {
  return functionWithName(name ? name->UTF8String() : nullptr);
}

Ref<MRString> LVValueFunction::name() const {
  // A default-constructed object has no render function, and so no name.
  const char* text = impl_ ? NamedFunction::name_string(impl_->name()) : nullptr;
  return text ? MRString::stringWithUTF8String(text) : nullptr;
}

bool LVValueFunction::apply(const double* input, double* result, LVValueFunctionParameter parameter,
                            void* context) const {
  if (!impl_) return false;
  // This lives on the stack, so the callback may use it only while the apply call below is
  // running.
  ParameterContext p{parameter, context};
  // Sizes are in bytes: one input and 16 outputs give 8 and 128. The caller's arrays must hold at
  // least that much.
  const size_t in = impl_->input_count() * sizeof(double);
  const size_t out = impl_->output_count() * sizeof(double);
  // Without a parameter function both the callback and its context are null, so parameter_callback
  // never sees a null function.
  return impl_->apply(1, input, in, result, out, parameter ? &parameter_callback : nullptr, parameter ? &p : nullptr);
}

Ref<MRString> LVValueFunction::description() const {
  Ref<MRString> n = name();
  // The text pointer belongs to n, which must outlive the formatting.
  return MRString::stringWithFormat("<LVValueFunction %s>", n ? n->UTF8String() : "(none)");
}
