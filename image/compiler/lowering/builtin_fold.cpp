// Compile-time values of built-in functions.
#include "image/compiler/lowering/builtin_fold.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes one component: x, y and a are the same component of the first three arguments, with 0
// for an absent one. A number not listed clears ok, and gsl_bc_fold_builtin then drops the whole
// fold. Case 7 tests argc because y alone cannot tell a missing argument from a zero.
float fold1(uint32_t fn, float x, float y, float a, int argc, bool *ok) {
  switch (fn) {
    case 0: return static_cast<float>(x * 0.017453292519943295);
    case 1: return static_cast<float>(x * 57.29577951308232);
    case 2: case 90: return sinf(x);
    case 3: case 91: return cosf(x);
    case 4: case 92: return tanf(x);
    case 5: return asinf(x);
    case 6: return acosf(x);
    case 7: return argc == 2 ? static_cast<float>(atan2(static_cast<double>(x), static_cast<double>(y))) : atanf(x);
    case 8: return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
    case 9: return expf(x);
    case 10: return logf(x);
    case 11: return exp2f(x);
    case 12: return log2f(x);
    case 13: return sqrtf(x);
    case 14: return static_cast<float>(1.0 / sqrt(static_cast<double>(x)));
    case 15: return fabsf(x);
    case 16: return x < 0 ? -1.0f : x > 0 ? 1.0f : 0.0f;
    case 17: return floorf(x);
    case 18: return ceilf(x);
    case 19: return x - floorf(x);
    // Takes the sign of y, unlike fmodf: x = -1 and y = 3 give -1 - 3 * -1 = 2.
    case 20: return x - y * floorf(x / y);
    case 21: return y <= x ? y : x;
    case 22: return x <= y ? y : x;
    case 23: {
      // The bounds are y (low) and a (high). If they cross, the low one wins, as it is applied
      // last.
      float m = x <= a ? x : a;
      return m < y ? y : m;
    }
    case 24: return (1 - a) * x + a * y;
    case 25: return x <= y ? 1.0f : 0.0f;
    case 26: {
      // The edges are x and y, and a is the position: 0, 2 and 1 give t = 0.5 and the result 0.5.
      // Equal edges with a on them divide 0 by 0, and the NaN is turned into 1.
      float t = (a - x) / (y - x);
      if (t > 1 || std::isnan(t)) t = 1;
      if (t < 0) t = 0;
      return t * t * (3 - 2 * t);
    }
    case 36: return x < y ? 1.0f : 0.0f;
    case 37: return x <= y ? 1.0f : 0.0f;
    case 38: return x > y ? 1.0f : 0.0f;
    case 39: return x >= y ? 1.0f : 0.0f;
    case 40: return x == y ? 1.0f : 0.0f;
    case 41: return x != y ? 1.0f : 0.0f;
    default: *ok = false; return 0;
  }
}

}  // namespace

sl_value_struct *gsl_bc_fold_builtin(uint32_t fn, int argc, const float (*args)[4], const int *counts) {
  if (argc < 1) return nullptr;
  const float *x = args[0];
  switch (fn) {
    case 42:
    case 43: {
      // The clamp keeps the loop inside the four components. Starting from 0 or 1 also bounds the
      // result: the maximum of -1 and -2 folds to 0, the minimum of 2 and 3 to 1.
      int k = std::clamp(counts[0], 1, 4);
      float r = fn == 42 ? 0.0f : 1.0f;
      for (int i = 0; i < k; i++) r = fn == 42 ? std::max(r, x[i]) : std::min(r, x[i]);
      return sl_value_new_float(r);
    }
    case 88: case 93: return sl_value_new_float4(sinf(x[0]), cosf(x[0]), 0, 0);
    case 89: case 94: return sl_value_new_float4(cosf(x[0]), sinf(x[0]), 0, 0);
    default: break;
  }
  float r[4];
  bool ok = true;
  // Folds all four components whatever the argument widths in counts.
  for (int i = 0; i < 4; i++) {
    float y = argc > 1 ? args[1][i] : 0.0f, a = argc > 2 ? args[2][i] : 0.0f;
    r[i] = fold1(fn, x[i], y, a, argc, &ok);
    if (!ok) return nullptr;
  }
  return sl_value_new_float4(r[0], r[1], r[2], r[3]);
}
