// Shared pieces of the tests that run written kernels on OpenCL and on
// OpenGL and compare the results.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "image/compiler/ir/program.h"
#include "tests/image/compiler/opencl/cl_test_run.h"
#include "tests/image/compiler/opencl/gl_test_render.h"

// Deterministic inputs of values in [0.05, 0.95].
inline cl_test_image test_input(int width, int height, int seed) {
  cl_test_image img;
  img.width = width;
  img.height = height;
  img.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (float &f : img.pixels) {
    state = state * 1664525u + 1013904223u;
    f = 0.05f + 0.9f * static_cast<float>(state >> 8) / 16777216.0f;
  }
  return img;
}

// The first pixel where two images differ by more than the tolerance
// (absolute or relative), or "" when they agree.
inline std::string difference(const cl_test_image &want, const cl_test_image &got, float tolerance = 2e-3f) {
  if (want.width != got.width || want.height != got.height) return "sizes differ";
  for (size_t i = 0; i < want.pixels.size(); i++) {
    float a = want.pixels[i], b = got.pixels[i];
    if (std::isnan(a) && std::isnan(b)) continue;
    float allowed = tolerance * std::max(1.0f, std::fabs(a));
    if (!(std::fabs(a - b) <= allowed)) {
      size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % static_cast<size_t>(want.width)) + ", " +
             std::to_string(pixel / static_cast<size_t>(want.width)) + ") channel " + std::to_string(i % 4) +
             ": " + std::to_string(a) + " on OpenGL, " + std::to_string(b) + " on OpenCL";
    }
  }
  return "";
}

struct program_holder {
  sl_program_struct *p;
  explicit program_holder(sl_program_struct *program) : p(program) {}
  ~program_holder() { sl_program_free(p); }
  program_holder(const program_holder &) = delete;
  program_holder &operator=(const program_holder &) = delete;
};

inline bool platforms_present() {
  return cl_test_runtime::get().ok() && gl_context::get().ok();
}

inline std::string skip_reason() {
  if (!cl_test_runtime::get().ok()) return "OpenCL unavailable: " + cl_test_runtime::get().problem();
  return "OpenGL unavailable: " + gl_context::get().problem();
}

