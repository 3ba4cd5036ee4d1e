#ifndef HELVIN_TESTS_IMAGE_CPU_INTERPRETER_ROW_FIXTURE_H
#define HELVIN_TESTS_IMAGE_CPU_INTERPRETER_ROW_FIXTURE_H

// A row of RGBA_F pixels that a program text is run over.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "image/cpu/interpreter/reference_row.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace fe_test {

using Vec = std::array<float, 4>;

inline uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct Row {
  std::vector<float> pixels;
  fe_bitmap_struct bitmap{};
  fe_fragment_state state{};
  alignas(16) float params[64][4] = {};
  uint32_t count;

  explicit Row(uint32_t n, uint32_t format = FE_FORMAT_RGBA_F, uint32_t pixel_bytes = 16)
      : pixels(n * pixel_bytes / 4 + 4, -7.0f), count(n) {
    fe_bitmap_init_with_data(&bitmap, pixels.data(), n * pixel_bytes, n * pixel_bytes, n, 1, 1, format);
    fe_fragment_state_init(&state, &bitmap);
    state.params = &params[0][0];
    state.param_count = 64;
  }

  // The state points into the record.
  Row(const Row &) = delete;
  Row &operator=(const Row &) = delete;

  // Compiles and runs the program; false (with a test failure) when it does
  // not compile.
  bool run(const std::string &text) {
    std::string error;
    fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(text.c_str(), &error);
    EXPECT_NE(p, nullptr) << error << "\n" << text;
    if (!p) return false;
    fe_fragment_render_row(p, &state, 0, 0, count);
    fe_fragment_program_free(p);
    return true;
  }

  Vec at(uint32_t i) const { return {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]}; }
};

inline std::string program(const std::string &body) { return "!!ARBfp1.0\n" + body + "END\n"; }

}  // namespace fe_test

#endif
