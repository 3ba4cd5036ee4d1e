// Kernels on the software context: the kernel-target record, loading through
// the list of recently used kernels, CPU programs kept in compiled variants,
// the choice of generated code, local variables.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/cpu/fragment_compile.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/sw_context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/kernel_table.h"
#include "image/engine/nodes/kernel_object.h"

namespace {

const char *const kScale =
    "##kernel scale\n"
    "##params sampler#0:src vec4#0:amount\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

struct Context {
  fe_context_struct *c = fe_context_sw_new(nullptr);
  ~Context() { fe_release(c); }
  fe_context_sw_struct *sw() const { return static_cast<fe_context_sw_struct *>(c); }
  const fe_context_class_struct *ops() const { return fe_context_class(c); }
};

struct Kernel {
  fe_kernel_struct *k;
  explicit Kernel(const char *text = kScale) : k(fe_kernel_new_with_string(text, 0)) {}
  ~Kernel() { fe_release(k); }
  Kernel(const Kernel &) = delete;
  Kernel &operator=(const Kernel &) = delete;
};

// The key of one sampler of the source format into an output of the result format.
fe_kernel_target key_for(fe_context_struct *context, uint32_t source, uint32_t result) {
  fe_kernel_request_entry sampler = {static_cast<uint8_t>(source), 0, {}};
  fe_kernel_request_entry output = {static_cast<uint8_t>(result), 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  return key;
}

std::vector<fe_kernel_struct *> loaded(const fe_context_sw_struct *context) {
  std::vector<fe_kernel_struct *> list;
  for (const fe_sw_loaded_kernel *e = context->loaded_kernels; e != nullptr; e = e->next) list.push_back(e->kernel);
  return list;
}

// A kernel whose program has n instructions.
std::string long_kernel(int n) {
  std::string text = "##kernel long\n##params vec4#0:a\n!!ARBfp1.0\nTEMP r0;\nMOV r0, program.local[0];\n";
  // Each step depends on the last and on the pixel, so none folds away.
  for (int i = 1; i < n - 1; i++) text += "MAD r0, r0, fragment.texcoord[0], program.local[" + std::to_string(i % 2) + "];\n";
  return text + "MOV result.color, r0;\nEND\n";
}

}  // namespace

TEST(SoftwareKernels, KernelTargetRecord) {
  Context context;
  const fe_kernel_request_entry samplers[3] = {
      {FE_FORMAT_BGRX_8, 0, {}}, {FE_FORMAT_BGRA_8, 0, {}}, {FE_FORMAT_XRGB_8, 0, {}}};
  const fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {3, 1, samplers, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context.c, &request, &key);
  EXPECT_EQ(key.target, 0x10040u | 64u << 20);
  EXPECT_EQ(key.hoist_texcoords, 16);
  EXPECT_EQ(key.read_opaque, 0x5u);
  EXPECT_EQ(key.version, 7);
}

TEST(SoftwareKernels, CopiesNeedNoProgramUnlessTheEncodingsDiffer) {
  Context context;
  Kernel kernel;
  const fe_kernel_target key = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_8);
  ASSERT_TRUE(context.ops()->load_kernel(context.c, kernel.k, &key, false));
  EXPECT_NE(context.sw()->fragment_program, nullptr);
  // Same 14-bit encodings: both programs none.
  EXPECT_TRUE(context.ops()->load_kernel(context.c, nullptr, &key, false));
  EXPECT_EQ(context.sw()->fragment_program, nullptr);
  EXPECT_EQ(context.sw()->vertex_program, nullptr);
  // Into a 14-bit output the identity kernel converts.
  const fe_kernel_target to14 = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_14);
  ASSERT_NE(fe_kernel_builtin(FE_KERNEL_IDENTITY), nullptr);
  EXPECT_TRUE(context.ops()->load_kernel(context.c, nullptr, &to14, false));
  EXPECT_EQ(loaded(context.sw()).front(), fe_kernel_builtin(FE_KERNEL_IDENTITY));
  EXPECT_NE(context.sw()->fragment_program, nullptr);
  // From a 14-bit texture into a 14-bit output of the same kind: a copy.
  const fe_kernel_target same14 = key_for(context.c, FE_FORMAT_RGBA_14, FE_FORMAT_RGBA_14);
  EXPECT_TRUE(context.ops()->load_kernel(context.c, nullptr, &same14, false));
  EXPECT_EQ(context.sw()->fragment_program, nullptr);
}

// The 33rd distinct kernel evicts the least recently used; loading one that
// is listed moves it to the front and makes its programs current.
TEST(SoftwareKernels, RecentlyUsedList) {
  Context context;
  const fe_kernel_target key = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_8);
  std::vector<std::unique_ptr<Kernel>> kernels;
  for (int i = 0; i < 33; i++) {
    kernels.push_back(std::make_unique<Kernel>());
    ASSERT_TRUE(context.ops()->load_kernel(context.c, kernels.back()->k, &key, false)) << i;
  }
  std::vector<fe_kernel_struct *> list = loaded(context.sw());
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list.front(), kernels[32]->k);
  EXPECT_EQ(list.back(), kernels[1]->k);
  for (fe_kernel_struct *k : list) EXPECT_NE(k, kernels[0]->k);
  // The evicted kernel was released: only the test holds it.
  EXPECT_EQ(fe_retain_count(kernels[0]->k) & FE_COUNT_MASK, 1u);

  void *program = fe_kernel_get_sw_fragment_program(kernels[5]->k, &key, 1);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(context.ops()->load_kernel(context.c, kernels[5]->k, &key, false));
  list = loaded(context.sw());
  EXPECT_EQ(list.size(), 32u);
  EXPECT_EQ(list.front(), kernels[5]->k);
  EXPECT_EQ(context.sw()->fragment_program, program);
  // Testing changes nothing.
  EXPECT_TRUE(context.ops()->load_kernel(context.c, kernels[7]->k, &key, true));
  EXPECT_EQ(loaded(context.sw()).front(), kernels[5]->k);
  Kernel fresh;
  EXPECT_TRUE(context.ops()->load_kernel(context.c, fresh.k, &key, true));
  EXPECT_EQ(loaded(context.sw()), list);
}

// n values live at once: n texture reads, each used again after their sum.
std::string wide_kernel(int n) {
  std::string text = "##kernel wide\n##params sampler#0:src\n!!ARBfp1.0\nTEMP s, t";
  for (int i = 0; i < n; i++) text += ", r" + std::to_string(i);
  text += ";\n";
  for (int i = 0; i < n; i++)
    text += "ADD s, fragment.texcoord[0], {" + std::to_string(i) + ", " + std::to_string(2 * i) +
            ", 0, 0};\nTEX r" + std::to_string(i) + ", s, texture[0], RECT;\n";
  // Every read is needed again once all are summed, so all stay live.
  text += "MOV s, r0;\n";
  for (int i = 1; i < n; i++) text += "ADD s, s, r" + std::to_string(i) + ";\n";
  text += "MUL t, r0, s;\n";
  for (int i = 1; i < n; i++) text += "MAD t, r" + std::to_string(i) + ", s, t;\n";
  return text + "MOV result.color, t;\nEND\n";
}

TEST(SoftwareKernels, TestModeChecksWhatTheInterpreterAddresses) {
  Context context;
  const fe_kernel_target key = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_8);
  Kernel narrow(wide_kernel(8).c_str());
  Kernel wide(wide_kernel(80).c_str());
  ASSERT_NE(narrow.k, nullptr);
  ASSERT_NE(wide.k, nullptr);
  EXPECT_TRUE(context.ops()->load_kernel(context.c, narrow.k, &key, true));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(context.ops()->load_kernel(context.c, wide.k, &key, true));
  // Loading it fails too: nothing is drawn rather than a copy of the input.
  EXPECT_FALSE(context.ops()->load_kernel(context.c, wide.k, &key, false));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Rizod: fragment program refused for the CPU"), std::string::npos) << log;
  EXPECT_TRUE(loaded(context.sw()).empty());
}

TEST(SoftwareKernels, TestModeChecksTheProgramLength) {
  Context context;
  const fe_kernel_target key = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_8);
  Kernel fits(long_kernel(1000).c_str());
  Kernel too_long(long_kernel(1100).c_str());
  ASSERT_NE(fits.k, nullptr);
  ASSERT_NE(too_long.k, nullptr);
  EXPECT_TRUE(context.ops()->load_kernel(context.c, fits.k, &key, true));
  EXPECT_FALSE(context.ops()->load_kernel(context.c, too_long.k, &key, true));

  EXPECT_TRUE(loaded(context.sw()).empty());
}

// One CPU program per variant and stage, also when threads ask at once; the
// variant frees it (the sanitizers check).
TEST(SoftwareKernels, VariantKeepsOneCpuProgram) {
  Context context;
  Kernel kernel;
  const fe_kernel_target key = key_for(context.c, FE_FORMAT_BGRA_8, FE_FORMAT_RGBA_8);
  std::vector<void *> got(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); i++)
    threads.emplace_back([&, i] { got[i] = fe_kernel_get_sw_fragment_program(kernel.k, &key, 1); });
  for (std::thread &t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  for (void *p : got) EXPECT_EQ(p, got[0]);
  EXPECT_EQ(fe_kernel_get_sw_fragment_program(kernel.k, &key, 1), got[0]);
  // Generated code where the generator takes the program, else the
  // interpreter.
  fe_fragment_render_fn render = static_cast<fe_cpu_program *>(got[0])->render;
  EXPECT_TRUE(render == fe_fragment_vm_renderer() || render == jit_program_renderer);
  // No vertex stage, and nothing for stages that are not fragment stages.
  EXPECT_EQ(fe_kernel_get_sw_fragment_program(kernel.k, &key, 0), nullptr);
  EXPECT_EQ(fe_kernel_get_sw_fragment_program(kernel.k, &key, 3), nullptr);
  EXPECT_EQ(fe_kernel_get_sw_fragment_program(nullptr, &key, 1), nullptr);
}

TEST(SoftwareKernels, CodeGenerationChoice) {
  struct Case {
    uint32_t version;
    const char *no_jitc;
    uint32_t flags;
    bool allowed;
  };
  const Case cases[] = {
      {7, nullptr, 0, true}, {6, "0", 0, true},   {5, nullptr, 0, false},
      {7, "1", 0, false},    {7, "2", 0, false}, {7, nullptr, FE_FRAGMENT_NO_CODE_GENERATION, false},
  };
  for (const Case &k : cases)
    EXPECT_EQ(fe_fragment_code_generation_allowed(k.version, k.no_jitc, k.flags), k.allowed)
        << k.version << " " << (k.no_jitc ? k.no_jitc : "unset") << " " << k.flags;
  EXPECT_FALSE(fe_fragment_code_generation_allowed_p(nullptr));
}

TEST(SoftwareKernels, LocalVariablesTakeAtMostSixtyFour) {
  Context context;
  std::vector<float> values(70 * 4);
  for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<float>(i);
  context.ops()->set_local_variables(context.c, 70, reinterpret_cast<const float(*)[4]>(values.data()));
  float (*locals)[4] = context.sw()->local_variables;
  EXPECT_EQ(locals[0][0], 0.0f);
  EXPECT_EQ(locals[63][3], 255.0f);
  context.ops()->set_local_variables(context.c, 1, reinterpret_cast<const float(*)[4]>(values.data() + 8));
  EXPECT_EQ(locals[0][0], 8.0f);
  EXPECT_EQ(locals[1][0], 4.0f);
}

// A live context purges the shared kernel table; a dying one leaves it to
// the contexts that remain.
TEST(SoftwareKernels, PurgeOfTheSharedKernelTable) {
  Kernel first, second;
  auto *a = new Context;
  auto *b = new Context;
  fe_kernel_table_struct *table = a->ops()->kernel_table(a->c);
  ASSERT_EQ(table, b->ops()->kernel_table(b->c));
  fe_kernel_table_purge(table);
  bool needs_test = false;
  fe_kernel_struct *merged = fe_kernel_concat(a->c, first.k, second.k, false, 0, &needs_test);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(needs_test);
  fe_kernel_concat_validate(a->c, merged, first.k, second.k, false, 0, true);
  fe_release(merged);
  EXPECT_EQ(fe_kernel_table_count(table), 1);
  delete b;
  EXPECT_EQ(fe_kernel_table_count(table), 1);
  fe_context_purge(a->c);
  EXPECT_EQ(fe_kernel_table_count(table), 0);
  delete a;
}
