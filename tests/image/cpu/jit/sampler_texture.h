#ifndef HELVIN_TESTS_IMAGE_CPU_JIT_SAMPLER_TEXTURE_H
#define HELVIN_TESTS_IMAGE_CPU_JIT_SAMPLER_TEXTURE_H

// A texture of any sampled format with pseudo-random texels, its unit
// record, and calls of the four-pixel sampler routines and of the
// interpreter's sampler on it under the generated code's floating-point
// control.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_channels.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/sampler_setup.h"
#include "image/cpu/jit/samplers.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace fe_jit_test {

using Vec = std::array<float, 4>;
using Quad = std::array<Vec, 4>;
using Lanes = std::array<float, 4>;

inline const float kBorder[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Sets the generated code's control word, (saved & 0xFFFF003F) | 0xBFC0,
// for a scope and restores the caller's.
struct GeneratedCodeControl : fe_pixel::ScopedControl {
  GeneratedCodeControl() : fe_pixel::ScopedControl(0xBFC0) {}
};

struct Texture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  uint32_t bytes = 0;

  Texture(uint32_t format, uint32_t w, uint32_t h, uint32_t d = 1, uint8_t wrap = FE_WRAP_CLAMP,
          uint8_t filter = FE_FILTER_NEAREST, uint8_t target = FE_TARGET_RECT, uint32_t seed = 1) {
    bytes = fe_format_bits_per_pixel(format) / 8;
    data.resize(static_cast<size_t>(w) * h * d * bytes);
    std::mt19937 rng(seed);
    const bool floats = format == FE_FORMAT_RGBA_F || format == FE_FORMAT_RGB_F || format == FE_FORMAT_INTEN_F;
    if (floats) {
      std::uniform_real_distribution<float> value(0.0f, 1.0f);
      for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        float v = value(rng);
        std::memcpy(&data[i], &v, 4);
      }
    } else {
      for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
    }
    fe_bitmap_init_with_data(&bitmap, data.data(), static_cast<int64_t>(w) * bytes,
                             static_cast<int64_t>(w) * h * bytes, w, h, d, format);
    unit.bitmap = &bitmap;
    unit.wrap = wrap;
    unit.filter = filter;
    unit.target = target;
    for (int c = 0; c < 4; c++) unit.border[c] = kBorder[c];
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = static_cast<float>(d);
  }

  fe_jit_sampler_state state() const {
    fe_jit_sampler_state s;
    fe_jit_fill_sampler_state(&s, &unit);
    return s;
  }

  // Texel (i, j, k) as the interpreter's nearest sampler reads it (clamped)
  // under the generated code's control word.
  Vec texel(int32_t i, int32_t j, int32_t k = 0) const {
    GeneratedCodeControl control;
    alignas(16) int32_t fixed[4] = {i * 65536, j * 65536, k * 65536, 0};
    alignas(16) float coords[4] = {0, 0, 0, 1}, out[4] = {-9, -9, -9, -9};
    const float one[4] = {1, 1, 1, 1};
    fe_fragment_texture_sample(&bitmap, FE_FILTER_NEAREST, FE_WRAP_CLAMP, fixed, coords, out, 1, one,
                               kBorder, bitmap.depth > 1);
    return {out[0], out[1], out[2], out[3]};
  }
};

inline __m128 lanes(const Lanes &v) { return _mm_loadu_ps(v.data()); }

// One call of a routine under the generated code's control word, which the
// routine leaves as it found it (the sticky exception flags aside).
inline Quad run(fe_jit_sampler_fn fn, const fe_jit_sampler_state &s, const Lanes &x, const Lanes &y,
                const Lanes &z = {0, 0, 0, 0}) {
  alignas(16) float out[4][4];
  for (auto &o : out)
    for (float &c : o) c = -9.0f;
  {
    GeneratedCodeControl control;
    const uint32_t code_control = _mm_getcsr();
    fn(&s, out[0], out[1], out[2], out[3], lanes(x), lanes(y), lanes(z));
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, code_control & ~0x3Fu) << "the routine changed the control word";
  }
  Quad q;
  for (int n = 0; n < 4; n++) q[n] = {out[n][0], out[n][1], out[n][2], out[n][3]};
  return q;
}

inline ::testing::AssertionResult near(const Vec &a, const Vec &b, double tolerance) {
  for (int c = 0; c < 4; c++)
    if (!(std::fabs(static_cast<double>(a[c]) - b[c]) <= tolerance))
      return ::testing::AssertionFailure() << "channel " << c << ": " << a[c] << " vs " << b[c];
  return ::testing::AssertionSuccess();
}

}  // namespace fe_jit_test

#endif
