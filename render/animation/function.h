// Render functions: value functions that turn numbers into other values.
// The one kind is the named function, which makes a 3D transform (16
// values, m11 to m44) from one or three numbers, as a basic or keyframe
// animation's value function applies it to the interpolated value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

// Name codes of named functions.
enum FunctionName : uint32_t {
  kFunctionRotateX = 0,
  kFunctionRotateY = 1,
  kFunctionRotateZ = 2,
  kFunctionScale = 3,
  kFunctionScaleX = 4,
  kFunctionScaleY = 5,
  kFunctionScaleZ = 6,
  kFunctionTranslate = 7,
  kFunctionTranslateX = 8,
  kFunctionTranslateY = 9,
  kFunctionTranslateZ = 10,
};
inline constexpr uint32_t kFunctionNameCount = 11;

// Unused by named functions; passed through for kinds that take
// parameters.
using FunctionParameter = double (*)(void *context, uint32_t index);

class Function : public Object {
 public:
  virtual uint32_t input_count() const = 0;
  virtual uint32_t output_count() const = 0;
  // The name code; all bits set for kinds without one.
  virtual uint32_t name() const { return UINT32_MAX; }
  // For each of n items, reads input_count() doubles at inputs (items
  // input_stride bytes apart) and writes output_count() doubles at outputs
  // (output_stride bytes apart). False when the function cannot run.
  virtual bool apply(size_t n, const double *inputs, size_t input_stride, double *outputs, size_t output_stride,
                     FunctionParameter parameter, void *context) const = 0;

  // Reads a function record (after its type byte): a kind byte (0 named)
  // and a name code. Other kinds and codes are dropped (Decoder::drop).
  static Ref<Function> decode(Decoder &decoder);

  Type type() const override { return kTypeFunction; }

 protected:
  Function() : Object(kTypeFunction) {}
};

class NamedFunction : public Function {
 public:
  // A new reference to the process's one function of the code; null for
  // codes outside 0 to 10.
  static Ref<NamedFunction> new_function(uint32_t code);

  uint32_t name() const override { return code_; }
  // 3 for scale and translate, 1 for the others.
  uint32_t input_count() const override;
  uint32_t output_count() const override { return 16; }
  bool apply(size_t n, const double *inputs, size_t input_stride, double *outputs, size_t output_stride,
             FunctionParameter parameter, void *context) const override;

  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

  // "rotateX" to "translateZ"; null for codes outside 0 to 10.
  static const char *name_string(uint32_t code);

 private:
  explicit NamedFunction(uint32_t code) : code_(code) {}

  uint32_t code_;
};

}  // namespace LV::Render
