// Kernels compiled for the OpenCL targets by the per-target sequence (in the
// four-pixel form, with a hoisted vertex part and work-group reads, on the
// processor device) and merged kernels run on OpenCL as their ARB programs
// run on OpenGL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/merge/kernel_inline.h"
#include "image/compiler/opencl/cl_transpose.h"
#include "image/compiler/opencl/cl_writer.h"
#include "image/compiler/optimize.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/opencl/cl_compare_util.h"

namespace {

struct kernel_holder {
  sl_kernel_struct *k;
  explicit kernel_holder(sl_kernel_struct *kernel) : k(kernel) {}
  explicit kernel_holder(const std::string &text) {
    char *e = nullptr;
    k = sl_aa_parse_kernel(text.c_str(), &e);
    EXPECT_NE(k, nullptr) << (e ? e : "") << "\n" << text;
    free(e);
  }
  ~kernel_holder() { sl_kernel_free(k); }
  kernel_holder(const kernel_holder &) = delete;
  kernel_holder &operator=(const kernel_holder &) = delete;
};

struct variant_holder {
  sl_variant v{};
  ~variant_holder() { sl_variant_free(&v); }
};

sl_variant_key key_for(uint32_t target, uint8_t max_texcoords) {
  sl_variant_key key{};
  key.target = target;
  key.version = 1;
  key.max_texcoords = max_texcoords;
  return key;
}

// An affine sampler transform feeding a texture read, a colour from two
// locals, a premultiplied result.
const char *const warp_kernel =
    "##kernel warp\n##params sampler#0:src vec4#0:row0 vec4#4:row1 vec4#8:a vec4#12:b\n"
    "!!JXfp1.0\nTEMP r0, r1, r2;\n"
    "AST r0, fragment.texcoord[0], program.local[0], program.local[1];\n"
    "TEX r1, r0, texture[0], RECT;\n"
    "MUL r2, program.local[2], program.local[3];\n"
    "MUL r1, r1, r2;\n"
    "MULA result.color, r1;\nEND\n";

const std::vector<cl_test_float4> warp_locals = {
    {0.5f, 0.25f, 0.0f, 1.5f}, {-0.25f, 0.75f, 0.0f, 2.5f}, {0.5f, 2.0f, 0.25f, 1.0f}, {0.75f, 0.5f, 1.5f, 0.5f}};

// The kernel's program for OpenGL, compiled without hoisting.
std::string arb_text(sl_kernel_struct *k) {
  sl_variant_key key = key_for(SL_TARGET_ARBFP, 0);
  variant_holder arb;
  EXPECT_TRUE(sl_kernel_compile_variant(k, &key, &arb.v));
  heap_text text(sl_program_assemble(arb.v.programs[SL_VARIANT_FRAGMENT], nullptr, nullptr));
  return text.str();
}

// Runs the OpenCL text and compares it with the OpenGL result.
void expect_same(const cl_test_image &want, const std::string &text, bool row_loop,
                 const std::vector<cl_test_float4> &locals, const std::vector<cl_test_image> &inputs,
                 size_t round_to = 1) {
  std::string error;
  cl_test_image got = cl_test_run(text, want.width, want.height, row_loop, locals, inputs, &error, round_to);
  ASSERT_FALSE(got.pixels.empty()) << error;
  EXPECT_EQ(difference(want, got), "") << text;
}

}  // namespace

TEST(CompilerOpenCLPipeline, HoistedVertexPartAndGroupReads) {
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  kernel_holder k(warp_kernel);
  ASSERT_NE(k.k, nullptr);
  std::vector<cl_test_image> inputs = {test_input(16, 12, 3)};
  std::string error;
  for (int width : {13, 300}) {
    SCOPED_TRACE(width);
    cl_test_image want = gl_test_render(arb_text(k.k), width, 4, warp_locals, inputs, &error);
    ASSERT_FALSE(want.pixels.empty()) << error;

    // The processor variant: a hoisted vertex part and the four-pixel form,
    // reading by work-group unless the switch turned that off.
    sl_variant_key key = key_for(SL_TARGET_OPENCL_CPU, 8);
    variant_holder cl;
    ASSERT_TRUE(sl_kernel_compile_variant(k.k, &key, &cl.v));
    sl_program_struct *vertex = cl.v.programs[SL_VARIANT_VERTEX];
    sl_program_struct *fragment = cl.v.programs[SL_VARIANT_FRAGMENT];
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    ASSERT_EQ(cl.v.programs[SL_VARIANT_CONSTANT], nullptr);
    EXPECT_EQ(fragment->pixels_per_vector, 4);
    ASSERT_TRUE(fragment->options & SL_OPTION_CL_VERTEX_PART);
    {
      SCOPED_TRACE("variant");
      heap_text text(sl_program_assemble_cl(vertex, fragment, nullptr, nullptr));
      ASSERT_NE(text.text, nullptr);
      EXPECT_EQ(text.str().find("__async_work_group_stream_from_image") != std::string::npos,
                (fragment->options & SL_OPTION_CL_GROUP_READ) != 0);
      expect_same(want, text.str(), true, warp_locals, inputs);
    }

    // The vertex part alone, without work-group reads (the switch is read
    // once per process): the one-pixel program of the device family,
    // rewritten for the processor with only the vertex-part option.
    sl_variant_key device_key = key_for(SL_TARGET_OPENCL_GPU, 8);
    variant_holder device;
    ASSERT_TRUE(sl_kernel_compile_variant(k.k, &device_key, &device.v));
    ASSERT_NE(device.v.programs[SL_VARIANT_VERTEX], nullptr);
    program_holder plain(sl_program_copy(device.v.programs[SL_VARIANT_FRAGMENT]));
    ASSERT_NE(plain.p, nullptr);
    plain.p->target = SL_TARGET_OPENCL_CPU;
    plain.p->options = (plain.p->options | SL_OPTION_CL_VERTEX_PART) & ~SL_OPTION_CL_GROUP_READ;
    program_holder four(sl_cl_transpose_program(plain.p));
    ASSERT_NE(four.p, nullptr);
    SCOPED_TRACE("without work-group reads");
    heap_text text(sl_program_assemble_cl(device.v.programs[SL_VARIANT_VERTEX], four.p, nullptr, nullptr));
    ASSERT_NE(text.text, nullptr);
    EXPECT_EQ(text.str().find("__async_work_group_stream_from_image"), std::string::npos);
    expect_same(want, text.str(), true, warp_locals, inputs);
  }
}

TEST(CompilerOpenCLPipeline, WithoutHoisting) {
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  kernel_holder k(warp_kernel);
  ASSERT_NE(k.k, nullptr);
  std::vector<cl_test_image> inputs = {test_input(16, 12, 4)};
  std::string error;
  cl_test_image want = gl_test_render(arb_text(k.k), 9, 5, warp_locals, inputs, &error);
  ASSERT_FALSE(want.pixels.empty()) << error;
  // The device gets the per-pixel text, the processor the row loop of the
  // four-pixel form.
  for (uint32_t target : {SL_TARGET_OPENCL_CPU, SL_TARGET_OPENCL_GPU}) {
    SCOPED_TRACE(target);
    bool processor = target == SL_TARGET_OPENCL_CPU;
    sl_variant_key key = key_for(target, 0);
    variant_holder cl;
    ASSERT_TRUE(sl_kernel_compile_variant(k.k, &key, &cl.v));
    ASSERT_EQ(cl.v.programs[SL_VARIANT_VERTEX], nullptr);
    sl_program_struct *fragment = cl.v.programs[SL_VARIANT_FRAGMENT];
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->pixels_per_vector == 4, processor);
    EXPECT_EQ(fragment->options & (SL_OPTION_CL_VERTEX_PART | SL_OPTION_CL_GROUP_READ), 0u);
    heap_text text(sl_program_assemble_cl(nullptr, fragment, nullptr, nullptr));
    ASSERT_NE(text.text, nullptr);
    expect_same(want, text.str(), processor, warp_locals, inputs, processor ? 1 : 4);
  }
}

TEST(CompilerOpenCLPipeline, MergedKernelRunsAsThePairDoes) {
  if (!platforms_present()) GTEST_SKIP() << skip_reason();
  kernel_holder parent(
      "##kernel scale\n##params sampler#0:src vec4#0:k\n!!ARBfp1.0\nTEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\nEND\n");
  kernel_holder child(
      "##kernel blend\n##params sampler#0:a sampler#1:b vec4#0:t\n!!ARBfp1.0\nTEMP r0, r1;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\nTEX r1, fragment.texcoord[0], texture[1], RECT;\n"
      "LRP result.color, program.local[0], r0, r1;\nEND\n");
  ASSERT_NE(parent.k, nullptr);
  ASSERT_NE(child.k, nullptr);
  kernel_holder merged(sl_kernel_inline(parent.k, 0, false, child.k, nullptr, 0));
  ASSERT_NE(merged.k, nullptr);
  const int width = 11, height = 4;
  std::vector<cl_test_image> inputs = {test_input(width, height, 5), test_input(width, height, 6)};
  const cl_test_float4 k_local = {0.5f, 1.5f, 2.0f, 0.75f}, t_local = {0.25f, 0.5f, 0.75f, 0.125f};
  std::string error;
  // The pair: the child's image, then the parent over it.
  cl_test_image between = gl_test_render(arb_text(child.k), width, height, {t_local}, inputs, &error);
  ASSERT_FALSE(between.pixels.empty()) << error;
  cl_test_image want = gl_test_render(arb_text(parent.k), width, height, {k_local}, {between}, &error);
  ASSERT_FALSE(want.pixels.empty()) << error;
  // The merged kernel in one pass, on OpenGL and on OpenCL.
  std::vector<cl_test_float4> merged_locals = {k_local, t_local};
  cl_test_image one_pass = gl_test_render(arb_text(merged.k), width, height, merged_locals, inputs, &error);
  EXPECT_EQ(difference(want, one_pass), "");
  sl_variant_key key = key_for(SL_TARGET_OPENCL_CPU, 0);
  variant_holder cl;
  ASSERT_TRUE(sl_kernel_compile_variant(merged.k, &key, &cl.v));
  sl_program_struct *four = cl.v.programs[SL_VARIANT_FRAGMENT];
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->pixels_per_vector, 4);
  heap_text text(sl_program_assemble_cl(nullptr, four, nullptr, nullptr));
  ASSERT_NE(text.text, nullptr);
  expect_same(want, text.str(), true, merged_locals, inputs);
}
