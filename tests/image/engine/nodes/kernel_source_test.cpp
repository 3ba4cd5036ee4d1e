// A kernel written in the kernel language, compiled by the compiler's front
// end and code generation, becomes an engine kernel that promises apply and
// the render graph translates; its program runs on the OpenGL driver.
#include <gtest/gtest.h>

#include "image/compiler/assembly/arb_writer.h"
#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/translate/translate.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/lowering/lowering_test_util.h"
#include "tests/image/compiler/opencl/gl_test_render.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// Returns an engine kernel that the caller owns, or null unless the source yields exactly one
// kernel.
fe_kernel_struct *compile(const char *source) {
  compiled_source s(source, 0x10011);
  if (s.kernels.size() != 1) return nullptr;
  sl_kernel_struct *record = s.kernels[0];
  // The record passes to the engine kernel. Emptying the list before s goes out of scope keeps s
  // from disposing of it as well.
  s.kernels.clear();
  return fe_kernel_new_with_kernel(record);
}

}  // namespace

TEST(KernelSource, CompiledKernelIsApplied) {
  Held<fe_kernel_struct> kernel(
      compile("kernel vec4 scaled(sampler src, vec4 amount) { return sample(src, samplerCoord(src)) * amount; }"));
  ASSERT_NE(kernel.get(), nullptr);
  EXPECT_STREQ(fe_kernel_name(kernel.get()), "scaled");
  ASSERT_EQ(fe_kernel_get_n_params(kernel.get()), 2);
  uint8_t size = 0;
  EXPECT_EQ(fe_kernel_get_param_type(kernel.get(), 0, &size), FE_PARAM_SAMPLER);
  EXPECT_EQ(size, 1);  // a rectangle sampler
  EXPECT_EQ(fe_kernel_get_param_type(kernel.get(), 1, &size), FE_PARAM_VECTOR);
  EXPECT_EQ(size, 4);

  Held<fe_image_struct> image(buffer_image(4, 4));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  float amount[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Arguments follow the order of the kernel's parameters: the sampler object itself, then the
  // address of the vector's floats.
  void *arguments[2] = {sampler.get(), amount};
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), nullptr, arguments));
  fe_context_struct *context = new_context();
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, nullptr);
  fe_tree_node_struct *node = fe_tree_new_image(tree, promise.get(), context->working_color_space);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, FE_TREE_APPLY);
  EXPECT_EQ(node->u.apply.count, 1);
  fe_tree_context_free(tree);
  fe_release(context);

  // The program reads the sampler through its matrix locals.
  const sl_kernel_struct *record = kernel->program;
  int matrix = record->sampler_matrix[0];
  // The value is used as an index below, so the marker for "no local" has to stop the test here.
  ASSERT_NE(matrix, SL_KERNEL_NO_LOCAL);
  // Only the drawing needs a driver; the checks above have already run when the test is skipped.
  if (!gl_context::get().ok()) GTEST_SKIP() << "OpenGL unavailable: " << gl_context::get().problem();
  heap_text text(sl_program_assemble(record->program, nullptr, nullptr));
  ASSERT_NE(text.text, nullptr);
  cl_test_image input;
  input.width = 3;
  input.height = 2;
  // The first component rises by 0.2 from pixel to pixel, from 0 to 1, so swapped or repeated
  // pixels would show in the result.
  for (int i = 0; i < 6; i++)
    for (float c : {0.2f * static_cast<float>(i), 0.5f, 1.0f, 1.0f}) input.pixels.push_back(c);
  // The matrix takes two consecutive locals, and the array must reach at least to the second of
  // them.
  std::vector<cl_test_float4> locals(static_cast<size_t>(matrix) + 2, cl_test_float4{0, 0, 0, 0});
  // The descriptor's index counts floats while a local holds four, so an index of 4 would mean
  // local 1.
  locals[static_cast<size_t>(kernel->descriptors[1].index / 4)] = {0.5f, 0.5f, 0.5f, 0.5f};
  // The two rows of an identity matrix without translation: each output pixel reads the input
  // pixel at the same place.
  locals[static_cast<size_t>(matrix)] = {1, 0, 0, 0};
  locals[static_cast<size_t>(matrix) + 1] = {0, 1, 0, 0};
  std::string error;
  cl_test_image out = gl_test_render(text.str(), 3, 2, locals, {input}, &error);
  ASSERT_TRUE(error.empty()) << error << "\n" << text.str();
  // The amount is 0.5 in all four components, so alpha is halved along with the colours.
  for (size_t i = 0; i < out.pixels.size(); i++) EXPECT_NEAR(out.pixels[i], input.pixels[i] * 0.5f, 1e-6) << i;
}
