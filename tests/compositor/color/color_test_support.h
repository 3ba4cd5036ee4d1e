// Shared by the colour-program tests: hand-made code fragments, a Display
// P3 space, and a reference that runs a colour program on one colour the
// way the generated shader text does.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "compositor/color/color_program.h"
#include "compositor/color/lut_cache.h"
#include "platform/dizuzi/color_code_fragment.h"
#include "platform/tevlin/half.h"
#include "render/images/image.h"
#include "tests/icc_test_profiles.h"

namespace LV::ColorProgram::test {

inline DXColorCodeFragmentStep curve_step(uint32_t kind, uint32_t channel, std::initializer_list<float> params) {
  DXColorCodeFragmentStep step{};
  step.tag = kind;
  step.curve.channel = channel;
  int i = 0;
  for (float p : params) step.curve.params[i++] = p;
  return step;
}

// Three rows of three coefficients and an offset.
inline DXColorCodeFragmentStep matrix_step(std::initializer_list<float> values) {
  DXColorCodeFragmentStep step{};
  step.tag = kDXColorCodeFragmentMatrix;
  int i = 0;
  for (float v : values) step.matrix[i++] = v;
  return step;
}

// A parametric fragment owning copies of the steps, freed by
// DXColorCodeFragmentRelease.
inline DXColorCodeFragment *make_fragment(std::vector<DXColorCodeFragmentStep> const &steps) {
  auto *fragment = static_cast<DXColorCodeFragment *>(calloc(1, sizeof(DXColorCodeFragment)));
  fragment->step_count = steps.size();
  if (!steps.empty()) {
    fragment->steps = static_cast<DXColorCodeFragmentStep *>(malloc(steps.size() * sizeof(steps[0])));
    memcpy(fragment->steps, steps.data(), steps.size() * sizeof(steps[0]));
  }
  fragment->texture_format = -1;
  return fragment;
}

using ::test::kSRGBPrimaries;
using ::test::rgb_space;

// Display P3: the P3 primaries, a D65 white and the sRGB tone curve.
inline Ref<DXColorSpace> display_p3() {
  const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  const double p3[6] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
  return rgb_space(p3, 4, srgb);
}

// The lookup table at (u, v), filtered linearly along the row and clamped
// to its edges, as a 2D texture read does.
inline float sample_lut(LUTCache const &luts, float u, float v) {
  LV::Render::Image *image = luts.image();
  uint32_t const n = luts.row_length();
  auto row = uint32_t(std::floor(v * LUTCache::kRows));
  if (row >= LUTCache::kRows) row = LUTCache::kRows - 1;
  auto const *texels = reinterpret_cast<uint16_t const *>(image->data(0) + image->rowbytes(0) * row);
  float const x = u * float(n) - 0.5f;
  float const x0 = std::floor(x);
  float const t = x - x0;
  auto at = [&](float i) {
    long k = long(i);
    k = k < 0 ? 0 : (k >= long(n) ? long(n) - 1 : k);
    return tvg::half_to_float(texels[k]);
  };
  return at(x0) * (1 - t) + at(x0 + 1) * t;
}

// Runs the program's opcodes on one colour as the shader text does, a
// negative base of pow counting as 0 and an input of 0 taking the positive
// side of a curve mirrored at 0.
inline void run_program(Program const &program, LUTCache const *luts, float c[3]) {
  uint32_t p = 0;
  auto param = [&](uint32_t k, int ch) { return program.parameters[(p + k) * 3 + ch]; };
  auto power = [](float base, float g) { return std::pow(std::fmax(base, 0.0f), g); };
  for (uint32_t i = 0; i < kMaxOpcodes; i++) {
    uint32_t const op = uint32_t(program.code >> (4 * i)) & 15;
    if (op == 0) break;
    float out[3];
    for (int ch = 0; ch < 3; ch++) {
      float const t = std::fabs(c[ch]), s = c[ch] < 0 ? -1.0f : 1.0f;
      switch (op) {
        case 1:
        case 2:
          out[ch] = c[0] * param(0, ch) + c[1] * param(1, ch) + c[2] * param(2, ch) + (op == 2 ? param(3, ch) : 0);
          break;
        case 3:
          out[ch] = s * power(t, param(0, ch));
          break;
        case 4:
        case 5: {
          float const above = t >= -param(2, ch) / param(1, ch) ? 1.0f : 0.0f;
          out[ch] = s * (above * power(param(1, ch) * t + param(2, ch), param(0, ch)) + (op == 5 ? param(3, ch) : 0));
          break;
        }
        case 6:
          out[ch] = s * (t < param(4, ch) ? t * param(3, ch) : power(param(1, ch) * t + param(2, ch), param(0, ch)));
          break;
        case 7:
          out[ch] = s * (t < param(4, ch) ? t * param(3, ch) + param(6, ch)
                                          : power(param(1, ch) * t + param(2, ch), param(0, ch)) + param(5, ch));
          break;
        case 8:
          out[ch] = sample_lut(*luts, c[ch] * param(0, ch) + param(1, ch), param(2, ch));
          break;
        default:
          out[ch] = c[ch];
      }
    }
    memcpy(c, out, sizeof out);
    p += kOpcodeParamCount[op];
  }
}

}  // namespace LV::ColorProgram::test
