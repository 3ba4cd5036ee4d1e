#ifndef HELVIN_TESTS_IMAGE_CPU_JIT_JIT_FIXTURE_H
#define HELVIN_TESTS_IMAGE_CPU_JIT_JIT_FIXTURE_H

// Programs compiled to generated code and to the interpreter from one
// text, and rows that both draw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/cpu_features.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/quad_render.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace fe_jit_test {

struct ProgramFree {
  void operator()(sl_program_struct *p) const { sl_program_free(p); }
};
struct CpuFree {
  void operator()(void *p) const { fe_fragment_program_free(p); }
};
using SourcePtr = std::unique_ptr<sl_program_struct, ProgramFree>;
using CpuPtr = std::unique_ptr<void, CpuFree>;

inline std::string program_text(const std::string &body) { return "!!ARBfp1.0\n" + body + "\nEND\n"; }

inline SourcePtr parse(const std::string &body) {
  std::string text = program_text(body);
  char *reason = nullptr;
  SourcePtr p(sl_aa_parse_program(text.c_str(), text.size(), &reason));
  EXPECT_NE(p, nullptr) << (reason ? reason : "") << "\n" << text;
  std::free(reason);
  if (p) p->version = 6;
  return p;
}

inline CpuPtr jit(const sl_program_struct *source, uint32_t locals = 8) {
  return CpuPtr(fe_jit_compile_fragment_program(source, nullptr, locals));
}
// The four-pixel form (wide false) or the wide form, which needs AVX2.
inline CpuPtr jit_as(const sl_program_struct *source, bool wide, uint32_t locals = 8) {
  return CpuPtr(fe_jit_compile_fragment_program_as(source, nullptr, locals, wide));
}
// The forms this processor runs: the four-pixel form, and the wide form
// where the processor has AVX2.
inline std::vector<bool> code_forms() {
  if (fe_cpu_has_avx2()) return {false, true};
  return {false};
}
inline CpuPtr interpreter(const sl_program_struct *source) {
  return CpuPtr(fe_fragment_vm_program_new(source, nullptr));
}

// A row of RGBA_F pixels with arguments and colours set.
struct Row {
  std::vector<float> pixels;
  fe_bitmap_struct bitmap{};
  fe_fragment_state state{};
  alignas(16) float params[64][4] = {};
  uint32_t count;

  explicit Row(uint32_t n) : pixels(4 * n + 4, -7.0f), count(n) {
    fe_bitmap_init_with_data(&bitmap, pixels.data(), 16 * n, 16 * n, n, 1, 1, FE_FORMAT_RGBA_F);
    fe_fragment_state_init(&state, &bitmap);
    state.params = &params[0][0];
    state.param_count = 64;
    for (int i = 0; i < 64; i++)
      for (int c = 0; c < 4; c++) params[i][c] = 0.25f * static_cast<float>(i + 1) - 0.75f * static_cast<float>(c);
    const float primary[4] = {0.2f, -0.6f, 1.5f, 0.75f}, secondary[4] = {-3.0f, 0.125f, 7.0f, 0.5f};
    for (int c = 0; c < 4; c++) state.primary[c] = primary[c], state.secondary[c] = secondary[c];
  }
  Row(const Row &) = delete;
  Row &operator=(const Row &) = delete;

  // Draws row y of the plane into the destination's one row, which lies
  // at that row.
  void draw(const void *program, int32_t y = 0) {
    state.y = y;
    fe_fragment_render_row(program, &state, 0, y, count);
  }
  float at(uint32_t i, int c) const { return pixels[4 * i + c]; }
};

}  // namespace fe_jit_test

#endif
