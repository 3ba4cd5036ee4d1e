// Timing functions: the table of built-in curves, matching control points
// against it, control points and solving.

#include "layer/animation/timing_function.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "layer/animation/function_coding.h"
#include "platform/runtime/exception.h"
#include "render/animation/timing_function.h"

// Turns a name or two control points into an easing curve object. Both factories end at the shared
// instances that builtin() makes lazily and publishes through an atomic table; only control points
// matching no table row give a new object. Curves are set up before they are handed out, and the
// queries below just read them.
MR_DEFINE_CLASS(LVMediaTimingFunction, MRObject, [](MRClass* cls) { LVTimingFunctionAddCoding(cls); })
MR_DEFINE_CLASS(LVMediaTimingFunctionBuiltin, LVMediaTimingFunction,
                [](MRClass* cls) { LVTimingFunctionBuiltinAddCoding(cls); })

extern "C" {
const char kLVMediaTimingFunctionDefault[] = "default";
const char kLVMediaTimingFunctionLinear[] = "linear";
const char kLVMediaTimingFunctionEaseIn[] = "easeIn";
const char kLVMediaTimingFunctionEaseOut[] = "easeOut";
const char kLVMediaTimingFunctionEaseInEaseOut[] = "easeInEaseOut";
}

namespace {

constexpr unsigned kBuiltinCount = 5;
const char* const function_names[kBuiltinCount] = {"default", "linear", "easeIn", "easeOut", "easeInEaseOut"};
// Row i belongs to function_names[i], and a built-in's index_ selects both, so the two tables must
// keep the same order.
const float function_values[kBuiltinCount][4] = {
    {0.25f, 0.1f, 0.25f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f},  {0.42f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.58f, 1.0f},  {0.42f, 0.0f, 0.58f, 1.0f},
};
// One instance per curve for the life of the process.
std::atomic<LVMediaTimingFunctionBuiltin*> builtin_function[kBuiltinCount];

}  // namespace

LVMediaTimingFunctionBuiltin* LVMediaTimingFunctionBuiltin::builtin(unsigned index) {
  if (index >= kBuiltinCount) return nullptr;
  // The acquire load pairs with the release in the exchange below, so a thread that sees the
  // pointer also sees the index and control points written before it was published.
  LVMediaTimingFunctionBuiltin* f = builtin_function[index].load(std::memory_order_acquire);
  if (f) return f;
  Ref<LVMediaTimingFunctionBuiltin> made = MRMake<LVMediaTimingFunctionBuiltin>();
  made->index_ = index;
  made->c1x_ = function_values[index][0];
  made->c1y_ = function_values[index][1];
  made->c2x_ = function_values[index][2];
  made->c2y_ = function_values[index][3];
  LVMediaTimingFunctionBuiltin* expected = nullptr;
  // When two threads race, one exchange succeeds and its reference is leaked to the table for
  // good. The other finds the winner's pointer in expected and returns that, while its own object
  // goes away with made.
  if (builtin_function[index].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
    return made.leak();
  return expected;
}

Ref<MRString> LVMediaTimingFunctionBuiltin::description() const {
  return MRString::stringWithUTF8String(function_names[index_]);
}

Ref<LVMediaTimingFunction> LVMediaTimingFunction::functionWithName(const char* name) {
  // Compared in the order of the most used names.
  static const unsigned order[kBuiltinCount] = {0, 4, 2, 3, 1};
  // The entries are table indices, so "easeInEaseOut" (4) is tried second, right after "default"
  // (0).
  for (unsigned i : order) {
    if (name && !std::strcmp(name, function_names[i]))
      return Ref<LVMediaTimingFunction>(LVMediaTimingFunctionBuiltin::builtin(i));
  }
  // A null name matches nothing in the loop and ends here too. No return follows, so control must
  // leave through the exception.
  MRException::raise("LVMediaTimingFunctionInvalid", "unknown timing function name: %s", name ? name : "(null)");
}

Ref<LVMediaTimingFunction> LVMediaTimingFunction::functionWithName(const MRString* name) {
  return functionWithName(name ? name->UTF8String() : nullptr);
}

Ref<LVMediaTimingFunction> LVMediaTimingFunction::functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                            float c2y) {
  const float given[4] = {c1x, c1y, c2x, c2y};
  for (unsigned i = 0; i < kBuiltinCount; ++i) {
    bool near = true;
    // Stops at the first value that is off. For (0.4205, 0, 1, 1) row 2 differs by 0.0005 and the
    // shared easeIn comes back; 0.43 is off by 0.01 and gives a new object. A NaN fails the
    // comparison, so it matches no row.
    for (int k = 0; k < 4 && near; ++k) near = std::fabs(given[k] - function_values[i][k]) <= 0.001f;
    if (near) return Ref<LVMediaTimingFunction>(LVMediaTimingFunctionBuiltin::builtin(i));
  }
  Ref<LVMediaTimingFunction> f = MRMake<LVMediaTimingFunction>();
  f->c1x_ = c1x;
  f->c1y_ = c1y;
  f->c2x_ = c2x;
  f->c2y_ = c2y;
  return f;
}

void LVMediaTimingFunction::getControlPointAtIndex(size_t index, float values[2]) const {
  switch (index) {
    case 0:
      values[0] = 0, values[1] = 0;
      return;
    case 1:
      values[0] = c1x_, values[1] = c1y_;
      return;
    case 2:
      values[0] = c2x_, values[1] = c2y_;
      return;
    case 3:
      values[0] = 1, values[1] = 1;
      return;
    default:
      MRException::raise("LVMediaTimingFunctionInvalidControlPoint", "no timing function control point with index: %d",
                         int(index));
  }
}

void LVMediaTimingFunction::getPoints(double out[4]) const {
  out[0] = c1x_;
  out[1] = c1y_;
  out[2] = c2x_;
  out[3] = c2y_;
}

float LVMediaTimingFunction::solveForInput(float x) const {
  return float(LVMediaTimingFunctionSolve(c1x_, c1y_, c2x_, c2y_, x, 1e-5));
}

Ref<MRString> LVMediaTimingFunction::description() const {
  // %g drops trailing zeros: control points 0.5, 0, 0.5, 1 print as "(0.5 0; 0.5 1)".
  return MRString::stringWithFormat("(%g %g; %g %g)", double(c1x_), double(c1y_), double(c2x_), double(c2y_));
}
