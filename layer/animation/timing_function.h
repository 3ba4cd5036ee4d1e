// Timing functions of animations: cubic easing curves from (0, 0) to
// (1, 1) with two free control points. The five built-in curves are shared
// objects of their own class, made on first request; a custom curve within
// 0.001 of a built-in one is that built-in object.
#pragma once

#include "helvin/HelvinExport.h"
#include "helvin/LVAnimation.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"


class HELVIN_EXPORT LVMediaTimingFunction : public MRObject {
  MR_DECLARE_CLASS(LVMediaTimingFunction, MRObject)

 public:
  LVMediaTimingFunction() = default;

  // The shared built-in curve of the name ("default", "easeInEaseOut",
  // "easeIn", "easeOut", "linear"); any other name raises
  // "LVMediaTimingFunctionInvalid".
  static Ref<LVMediaTimingFunction> functionWithName(const MRString* name);
  static Ref<LVMediaTimingFunction> functionWithName(const char* name);
  // A curve of the two control points; a built-in one when all four values
  // lie within 0.001 of its own.
  static Ref<LVMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x, float c2y);

  // Index 0 gives (0, 0), 1 and 2 the control points, 3 gives (1, 1); any
  // other raises "LVMediaTimingFunctionInvalidControlPoint".
  void getControlPointAtIndex(size_t index, float values[2]) const;
  // c1x, c1y, c2x, c2y widened.
  void getPoints(double out[4]) const;
  // The eased progress at x (precision 1e-5).
  float solveForInput(float x) const;

  // "(%g %g; %g %g)", or a built-in curve's name.
  Ref<MRString> description() const override;
  // Immutable: copies are the object itself.
  Ref<MRObject> copy() const override { return Ref<MRObject>(const_cast<LVMediaTimingFunction*>(this)); }

  // Keyed coding: the four values as floats under "c1x", "c1y", "c2x",
  // "c2y". Decoding gives the receiver with those values, or the shared
  // built-in curve they match (function_coding.cpp).
  void encodeWithCoder(MRObject* coder) const;
  MRObject* initWithCoder(MRObject* coder);

 protected:
  float c1x_ = 0, c1y_ = 0, c2x_ = 1, c2y_ = 1;
};

// The shared instances of the built-in curves.
class HELVIN_EXPORT LVMediaTimingFunctionBuiltin : public LVMediaTimingFunction {
  MR_DECLARE_CLASS(LVMediaTimingFunctionBuiltin, LVMediaTimingFunction)

 public:
  LVMediaTimingFunctionBuiltin() = default;
  // The shared instance of the index (0 to 4), or null.
  static LVMediaTimingFunctionBuiltin* builtin(unsigned index);
  unsigned index() const { return index_; }
  Ref<MRString> description() const override;

 private:
  unsigned index_ = 0;
};
