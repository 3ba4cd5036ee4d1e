// Shared pieces of the four-pixel form tests: source programs from
// instruction text, the inputs every test pixel gets, and the comparison of
// a four-pixel program's results with the per-pixel reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "image/compiler/sse/sse_reg_alloc.h"
#include "image/compiler/sse/transpose_program.h"
#include "tests/image/compiler/passes/pass_test.h"
#include "tests/image/compiler/sse/four_pixel_machine.h"
#include "tests/image/compiler/sse/pixel_reference.h"

struct program_deleter {
  void operator()(sl_program_struct *p) const { sl_program_free(p); }
};
using program_ptr = std::unique_ptr<sl_program_struct, program_deleter>;

// A fragment program of the body's instructions, of the given version.
inline program_ptr source_program(const std::string &body, uint32_t version = 5) {
  program_ptr p(body_program(body));
  if (p) p->version = version;
  return p;
}

inline program_ptr four_pixel_program(const sl_program_struct *source) {
  return program_ptr(source ? sl_sse_transpose_program(source) : nullptr);
}

// Counts the lines of a program text that start with the opcode name.
inline int count_opcode(const sl_program_struct *p, uint32_t opcode) {
  int n = 0;
  for (x_list_struct *l = p ? p->insns : nullptr; l; l = l->next)
    n += static_cast<const sl_insn_struct *>(l->data)->opcode == opcode;
  return n;
}

// Pixel p of every test attribute and the kernel arguments.
inline four_pixel_inputs standard_inputs() {
  four_pixel_inputs in;
  for (int p = 0; p < 4; p++) {
    float q = static_cast<float>(p);
    in.attribs[SL_ATTRIB_FRAGMENT_COLOR][p] = {0.1f + 0.2f * q, 0.9f - 0.2f * q, 0.4f, 1.0f};
    in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0][p] = {0.5f + q, -1.25f + 0.5f * q, 2.0f - q, 0.75f * q - 1.0f};
    in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0 + 1][p] = {1.5f - 0.25f * q, 0.5f + q, -0.5f * q, 3.0f - q};
    in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0 + 2][p] = {7.0f - 3.5f * q, -3.0f + q, 10.0f - 6.0f * q, 0.5f + q};
  }
  in.locals[0] = {0.25f, -2.0f, 3.0f, 0.5f};
  in.locals[1] = {2.0f, 0.5f, -1.0f, 4.0f};
  return in;
}

inline bool near(float actual, float expected, float abs_tol, float rel_tol) {
  if (std::isnan(expected)) return std::isnan(actual);
  return std::fabs(actual - expected) <= abs_tol + rel_tol * std::fabs(expected);
}

// The four-pixel program computes what the source computes for each pixel.
inline void expect_like_reference(const sl_program_struct *source, const sl_program_struct *four,
                                  const four_pixel_inputs &in, float abs_tol = 1e-6f, float rel_tol = 1e-6f) {
  ASSERT_NE(four, nullptr);
  four_pixel_run run = run_four_pixel(four, in);
  EXPECT_EQ(run.undefined_reads, 0);
  EXPECT_EQ(run.unknown, 0);
  for (int p = 0; p < 4; p++) {
    pixel_reference ref(in, p);
    ref.run(source);
    EXPECT_EQ(run.killed[p], ref.killed) << "pixel " << p;
    for (const auto &[output, want] : ref.outputs) {
      const float4 &got = run.outputs[output][p];
      for (int c = 0; c < 4; c++)
        EXPECT_TRUE(near(got[c], want[c], abs_tol, rel_tol))
            << "output " << output << " pixel " << p << " channel " << c << ": " << got[c] << " want " << want[c];
    }
  }
}

// Two runs give the same bits.
inline void expect_same_run(const four_pixel_run &a, const four_pixel_run &b) {
  EXPECT_EQ(a.killed, b.killed);
  ASSERT_EQ(a.outputs.size(), b.outputs.size());
  for (const auto &[output, pixels] : a.outputs) {
    auto it = b.outputs.find(output);
    ASSERT_NE(it, b.outputs.end());
    for (int p = 0; p < 4; p++)
      for (int c = 0; c < 4; c++)
        EXPECT_EQ(std::bit_cast<uint32_t>(pixels[p][c]), std::bit_cast<uint32_t>(it->second[p][c]))
            << "output " << output << " pixel " << p << " channel " << c;
  }
}

// Register allocation on a copy leaves the results as they were, on 16
// registers.
inline void expect_same_after_allocation(const sl_program_struct *four, const four_pixel_inputs &in) {
  ASSERT_NE(four, nullptr);
  program_ptr copy(sl_program_copy(four));
  ASSERT_TRUE(sl_sse_reg_alloc(copy.get(), SL_SSE_REGISTER_COUNT));
  four_pixel_run before = run_four_pixel(four, in), after = run_four_pixel(copy.get(), in);
  EXPECT_EQ(after.undefined_reads, 0);
  EXPECT_EQ(after.unknown, 0);
  EXPECT_LT(after.max_register, SL_SSE_REGISTER_COUNT);
  EXPECT_EQ(copy->reg_count, SL_SSE_REGISTER_COUNT);
  expect_same_run(before, after);
}
