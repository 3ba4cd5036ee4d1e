// Named functions: the shared table, the transforms they make, their wire
// record and printout.

#include "render/animation/function.h"

#include <atomic>

#include "helvin/LVTransform3DFunctions.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Makes 3D transforms from one or three numbers, for functions picked by a small code.
// Function::decode reads a code from a two-byte record and asks new_function for the object, which
// is created on the first request and then shared by later ones. apply runs transform_of once per
// item and writes out the sixteen values. A function's code is set at construction and does not
// change, so one object can serve many animations. The code also indexes this name table, so the
// order here must match the FunctionName values.
const char *const function_names[kFunctionNameCount] = {
    "rotateX", "rotateY", "rotateZ", "scale", "scaleX", "scaleY", "scaleZ", "translate", "translateX", "translateY",
    "translateZ",
};

// One function per code for the life of the process; each slot keeps its
// own reference.
std::atomic<NamedFunction *> shared_functions[kFunctionNameCount];

// The caller checks the code first, because a value without a case of its own lands in the
// default, which serves translateZ. in[1] and in[2] are read for scale and translate alone, in
// step with input_count, so the other functions can be given a single double.
LVTransform3D transform_of(uint32_t code, const double *in) {
  const double a = in[0];
  switch (code) {
    case kFunctionRotateX:
      return LVTransform3DMakeRotation(a, 1, 0, 0);
    case kFunctionRotateY:
      return LVTransform3DMakeRotation(a, 0, 1, 0);
    case kFunctionRotateZ:
      return LVTransform3DMakeRotation(a, 0, 0, 1);
    case kFunctionScale:
      return LVTransform3DMakeScale(a, in[1], in[2]);
    case kFunctionScaleX:
      return LVTransform3DMakeScale(a, 1, 1);
    case kFunctionScaleY:
      return LVTransform3DMakeScale(1, a, 1);
    case kFunctionScaleZ:
      return LVTransform3DMakeScale(1, 1, a);
    case kFunctionTranslate:
      return LVTransform3DMakeTranslation(a, in[1], in[2]);
    case kFunctionTranslateX:
      return LVTransform3DMakeTranslation(a, 0, 0);
    case kFunctionTranslateY:
      return LVTransform3DMakeTranslation(0, a, 0);
    default:
      return LVTransform3DMakeTranslation(0, 0, a);
  }
}

}  // namespace

const char *NamedFunction::name_string(uint32_t code) {
  return code < kFunctionNameCount ? function_names[code] : nullptr;
}

Ref<NamedFunction> NamedFunction::new_function(uint32_t code) {
  if (code >= kFunctionNameCount) return nullptr;
  std::atomic<NamedFunction *> &slot = shared_functions[code];
  NamedFunction *function = slot.load(std::memory_order_acquire);
  if (!function) {
    auto *made = new NamedFunction(code);
    NamedFunction *expected = nullptr;
    // Two threads can both find the slot empty. The exchange succeeds for one, whose object stays
    // in the slot; for the other it fails and loads the winner into expected, so the loser
    // releases its own object and uses the shared one.
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      function = made;
    } else {
      made->unref();
      function = expected;
    }
  }
  return Ref<NamedFunction>(function);
}

uint32_t NamedFunction::input_count() const {
  return code_ == kFunctionScale || code_ == kFunctionTranslate ? 3 : 1;
}

bool NamedFunction::apply(size_t n, const double *inputs, size_t input_stride, double *outputs, size_t output_stride,
                          FunctionParameter, void *) const {
  if (code_ >= kFunctionNameCount) return false;
  // Strides count bytes, hence the byte pointers: with three packed inputs the stride is 24 and
  // item 2 starts at byte 48.
  const auto *in = reinterpret_cast<const unsigned char *>(inputs);
  auto *out = reinterpret_cast<unsigned char *>(outputs);
  for (size_t i = 0; i < n; ++i) {
    const LVTransform3D m = transform_of(code_, reinterpret_cast<const double *>(in + i * input_stride));
    const double values[16] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                               m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
    double *o = reinterpret_cast<double *>(out + i * output_stride);
    for (int k = 0; k < 16; ++k) o[k] = values[k];
  }
  return true;
}

void NamedFunction::encode(Encoder &e) {
  e.encode_int8(0);
  e.encode_int8(uint8_t(code_));
}

void NamedFunction::show(int, uint32_t) const { x_log("(function %s)", name_string(code_)); }

Ref<Function> Function::decode(Decoder &d) {
  const uint8_t kind = d.decode_int8();
  const uint8_t code = d.decode_int8();
  // A short record is caught here, before either byte is judged.
  if (d.error()) return nullptr;
  if (kind != 0) {
    d.drop("function of an unknown kind");
    return nullptr;
  }
  Ref<NamedFunction> function = NamedFunction::new_function(code);
  if (!function) d.drop("function with an unknown name code");
  return Ref<Function>(function.get());
}

}  // namespace LV::Render
