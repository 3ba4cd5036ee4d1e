/*
 * Checks context calls that have a common path and an optional back-end operation, using one type
 * without operations and one whose operations are stubs. The stubs talk to the tests through
 * globals: a test sets the limits or the kernel answer before a call, and reads the purge count or
 * the test-only flag afterwards. These globals keep their values between tests, so a test must set
 * what it relies on. Contexts come straight from fe_new with only the version filled in, without
 * the construction step. The last tests cover the timer, the abort flag and the pass counter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/format.h"

namespace {

// A back end for the tests: a context subclass with a few operations.
int g_purges;
double g_limit_size = 0;
uint64_t g_limit_bytes = 0;
bool g_load_kernel_answer;
bool g_load_kernel_test_only;

void test_texture_limits(fe_context_struct *, double size[2], uint64_t *bytes) {
  size[0] = size[1] = g_limit_size;
  *bytes = g_limit_bytes;
}
void test_purge(fe_context_struct *) { g_purges++; }
void test_kernel_target(fe_context_struct *, const fe_kernel_request *, fe_kernel_target *target) {
  // Only this field is written. The version that the test also finds in the key comes from the
  // common code, so a back end adds to the key and doesn't build it.
  target->target = 0x123;
}
bool test_load_kernel(fe_context_struct *, fe_kernel_struct *, const fe_kernel_target *, bool test_only) {
  g_load_kernel_test_only = test_only;
  return g_load_kernel_answer;
}

fe_context_class_struct make_test_class(bool with_ops) {
  // Value initialisation leaves the operations null, and a null operation makes the engine use its
  // own default.
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-test", sizeof(fe_context_class_struct), sizeof(fe_context_struct), nullptr,
                nullptr, nullptr, nullptr, 0, nullptr};
  if (with_ops) {
    klass.texture_limits = test_texture_limits;
    klass.purge = test_purge;
    klass.kernel_target = test_kernel_target;
    klass.load_kernel = test_load_kernel;
  }
  return klass;
}
const fe_context_class_struct kPlainClass = make_test_class(false);
const fe_context_class_struct kBackEndClass = make_test_class(true);
FE_DEFINE_TYPE_ID(plain_context_type_id, kPlainClass.base, fe_context_type_id())

const fe_context_class_struct kBackEndClassRecord = [] {
  // kBackEndClass is defined earlier in the same file, so it is already initialised when it is
  // copied here. Only the name changes.
  fe_context_class_struct klass = kBackEndClass;
  klass.base.name = "fe-context-test-ops";
  return klass;
}();
FE_DEFINE_TYPE_ID(backend_context_type_id, kBackEndClassRecord.base, fe_context_type_id())

fe_context_struct *new_context(fe_type_struct *type) {
  auto *context = static_cast<fe_context_struct *>(fe_new(type));
  // Set by hand because fe_context_construct is not called here, and the version becomes part of
  // the kernel key.
  context->version = 7;
  return context;
}

TEST(EngineContext, ClassChain) {
  fe_context_struct *context = new_context(plain_context_type_id());
  EXPECT_TRUE(fe_is_a(context, fe_context_type_id()));
  EXPECT_STREQ(fe_context_type_id()->klass->name, "fe-context");
  EXPECT_NE(fe_context_class(context), nullptr);
  fe_release(context);
}

TEST(EngineContext, DefaultTextureLimits) {
  fe_context_struct *context = new_context(plain_context_type_id());
  double size[2];
  uint64_t bytes;
  fe_context_texture_limits(context, size, &bytes);
  EXPECT_EQ(size[0], 32768);
  EXPECT_EQ(size[1], 32768);
  EXPECT_EQ(bytes, 16777216u);
  // Both outputs are optional.
  fe_context_texture_limits(context, nullptr, nullptr);

  // Both limits are inclusive. 4096 x 1024 at 4 bytes is exactly 16777216 bytes and passes, while
  // one more row makes 16793600 and fails. 40000 x 1 is small in bytes but too wide. At 1 byte per
  // pixel, 4096 x 4096 fits exactly.
  EXPECT_TRUE(fe_context_texture_valid_p(context, FE_FORMAT_BGRA_8, 4096, 1024));
  EXPECT_FALSE(fe_context_texture_valid_p(context, FE_FORMAT_BGRA_8, 4096, 1025));
  EXPECT_FALSE(fe_context_texture_valid_p(context, FE_FORMAT_BGRA_8, 40000, 1));
  EXPECT_TRUE(fe_context_texture_valid_p(context, FE_FORMAT_ALPHA_8, 4096, 4096));
  fe_release(context);
}

TEST(EngineContext, BackEndTextureLimits) {
  fe_context_struct *context = new_context(backend_context_type_id());
  // The back end's limits replace the defaults: 512 x 512 x 4 is exactly 1048576 bytes, and 4096
  // exceeds the side limit of 2048 that the default would have allowed.
  g_limit_size = 2048;
  g_limit_bytes = 1 << 20;
  EXPECT_TRUE(fe_context_texture_valid_p(context, FE_FORMAT_BGRA_8, 512, 512));
  EXPECT_FALSE(fe_context_texture_valid_p(context, FE_FORMAT_BGRA_8, 512, 513));
  EXPECT_FALSE(fe_context_texture_valid_p(context, FE_FORMAT_ALPHA_8, 4096, 1));
  fe_release(context);
}

TEST(EngineContext, KernelTargetKey) {
  fe_context_struct *context = new_context(plain_context_type_id());
  fe_kernel_request_entry samplers[3] = {{29, 0, {}}, {22, 1, {}}, {29 | 64, 0, {}}};
  fe_kernel_request_entry results[1] = {{28, 1, {}}};
  fe_kernel_request request = {3, 1, samplers, results};
  fe_kernel_target key;
  // Filling the key with ones first makes the zero words below prove that the call writes the
  // whole key, whatever the caller left in it.
  std::memset(&key, 0xFF, sizeof key);
  fe_context_kernel_target(context, &request, &key);
  uint32_t words[9];
  std::memcpy(words, &key, sizeof words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 7u | (1u << 24) | (1u << 16));  // version, result 0 opaque, result 0 "RGBA_14v0"
  EXPECT_EQ(words[2], 0u);
  // Bit i stands for sampler i: samplers 0 and 2 give 1 + 4 = 5 here, and sampler 1 gives 2 in
  // word 5.
  EXPECT_EQ(words[3], 5u);
  EXPECT_EQ(words[5], 2u);
  for (int i : {4, 6, 7, 8}) EXPECT_EQ(words[i], 0u);

  fe_kernel_request_entry result_14[1] = {{29, 0, {}}};
  // With a count of 0 the sampler array may be null.
  request = {0, 1, nullptr, result_14};
  fe_context_kernel_target(context, &request, &key);
  EXPECT_EQ(key.result_scale_bias, 0x10);
  fe_release(context);
}

TEST(EngineContext, KernelTargetAndTestGoToTheBackEnd) {
  fe_context_struct *plain = new_context(plain_context_type_id());
  fe_context_struct *backend = new_context(backend_context_type_id());
  fe_kernel_request request = {0, 0, nullptr, nullptr};
  fe_kernel_target key;
  fe_context_kernel_target(backend, &request, &key);
  EXPECT_EQ(key.target, 0x123u);
  EXPECT_EQ(key.version, 7);

  // A context without a load_kernel operation accepts the kernel. With one, its answer is passed
  // back, and it is called with test_only set.
  EXPECT_TRUE(fe_context_test_kernel(plain, nullptr, &key));
  g_load_kernel_answer = false;
  EXPECT_FALSE(fe_context_test_kernel(backend, nullptr, &key));
  EXPECT_TRUE(g_load_kernel_test_only);
  g_load_kernel_answer = true;
  EXPECT_TRUE(fe_context_test_kernel(backend, nullptr, &key));
  fe_release(plain);
  fe_release(backend);
}

TEST(EngineContext, FinalisationPurgesTheBackEnd) {
  fe_context_struct *context = new_context(backend_context_type_id());
  context->promoted_formats[3] = 22;
  g_purges = 0;
  fe_context_purge(context);
  EXPECT_EQ(g_purges, 1);
  EXPECT_EQ(context->promoted_formats[3], 0);
  fe_release(context);
  // The explicit purge counted one and the finalisation at the last release counts the second.
  EXPECT_EQ(g_purges, 2);
}

TEST(EngineContext, ReadTimerStartsAtZeroAndGrows) {
  // The first call of a process returns 0: check it in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary again for this statement. A plain fork would
  // inherit a timer that an earlier test had already started, and the first call would not return
  // 0.
  EXPECT_EXIT(std::exit(fe_read_timer() == 0 && fe_read_timer() >= 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  double first = fe_read_timer();
  double second = fe_read_timer();
  EXPECT_GE(second, first);
  EXPECT_GE(first, 0);
  EXPECT_LT(second, 3600);
}

TEST(EngineContext, AbortAndCounters) {
  fe_context_struct *context = new_context(plain_context_type_id());
  fe_context_abort(context);
  EXPECT_EQ(context->abort_flag, 1u);
  fe_release(context);
  // The counter belongs to the whole process, so only the difference is compared.
  uint32_t passes = fe_pass_counter.load();
  fe_pass_counter++;
  EXPECT_EQ(fe_pass_counter.load(), passes + 1);
}

}  // namespace
