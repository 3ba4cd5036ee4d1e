/*
 * Checks how compiled variants of a kernel are cached by target key: the same key returns the same
 * variant, any differing field makes another, and concurrent callers share one. The stage and
 * local-count queries are tried with valid and invalid arguments.
 */
#include "image/engine/kernel_compile.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "image/compiler/ir/program.h"
#include "image/engine/nodes/kernel_object.h"

namespace {

const char *const kKernel =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

// Each test gets a fresh kernel, so its variant list starts empty. The key is zeroed first because
// keys are compared whole.
struct KernelFixture : testing::Test {
  fe_kernel_struct *kernel = fe_kernel_new_with_string(kKernel, 0);
  fe_kernel_target key{};
  KernelFixture() {
    key.target = 0x40 | 0x1;
    key.version = 7;
  }
  ~KernelFixture() override { fe_release(kernel); }
};

TEST_F(KernelFixture, OneVariantPerKey) {
  ASSERT_NE(kernel, nullptr);
  fe_kernel_variant_struct *first = fe_kernel_compile(kernel, &key);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fe_kernel_compile(kernel, &key), first);
  EXPECT_NE(first->stages[FE_KERNEL_STAGE_FRAGMENT].program, nullptr);
  fe_kernel_target other = key;
  other.sampler_14v0 = 1;
  fe_kernel_variant_struct *second = fe_kernel_compile(kernel, &other);
  EXPECT_NE(second, first);
  // New variants go to the head of the list, so the second points to the first.
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(fe_kernel_compile(kernel, &other), second);
}

// A key without back-end target bits still matches only a variant of the
// same whole key: its other words change the programs.
TEST_F(KernelFixture, KeysWithoutTargetBitsAreComparedWhole) {
  key.target = 0;
  fe_kernel_variant_struct *first = fe_kernel_compile(kernel, &key);
  fe_kernel_target other = key;
  other.sampler_opaque = 1;
  EXPECT_NE(fe_kernel_compile(kernel, &other), first);
}

TEST_F(KernelFixture, EightThreadsMakeOneVariant) {
  std::vector<fe_kernel_variant_struct *> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) threads.emplace_back([&, i] { got[i] = fe_kernel_compile(kernel, &key); });
  for (std::thread &t : threads) t.join();
  for (fe_kernel_variant_struct *v : got) EXPECT_EQ(v, got[0]);
  // Equal pointers alone would not reveal a duplicate left in the list; the null next does.
  EXPECT_EQ(got[0]->next, nullptr);
}

TEST_F(KernelFixture, StagesAndLocals) {
  // Stage 9 is out of range and yields null; a null kernel below reports zero locals.
  EXPECT_EQ(fe_kernel_get_program(kernel, &key, 9), nullptr);
  EXPECT_NE(fe_kernel_get_program(kernel, &key, FE_KERNEL_STAGE_FRAGMENT), nullptr);
  EXPECT_GE(fe_kernel_get_n_locals(kernel, &key), 0);
  EXPECT_EQ(fe_kernel_get_n_locals(nullptr, &key), 0);
}

}  // namespace
