// The OpenCL context: creation and the fallback to the CPU device, the
// shared CPU context and kernel table, error names, samplers, build
// options, texture units and locals.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/engine/context_kind.h"
#include "image/engine/kernel_table.h"
#include "tests/image/gpu/cl/cl_engine_fixture.h"

namespace {

fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

}  // namespace

// Without options a GPU context is tried first; this machine has none, so
// the attempt is logged and the context runs on the CPU device, which a
// second context shares with its kernel table.
TEST(CLContext, WithoutOptionsFallsBackToTheCPU) {
  CL_TEST_REQUIRE_OPENCL();
  testing::internal::CaptureStderr();
  fe_context_struct *first = fe_context_cl_new(nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(log.find("Unable to create GPU based context (no share group). Error = CL_"), std::string::npos) << log;
  EXPECT_NE(log.find("Attempted to create GL GPU based context but failed. Falling back to software.\n"),
            std::string::npos)
      << log;
  fe_context_cl_struct *c = cl_of(first);
  EXPECT_TRUE(c->cpu);
  EXPECT_EQ(c->target_code, 0x10400u);
  EXPECT_FALSE(fe_context_cl_is_gpu_based(first));
  EXPECT_TRUE(fe_context_cl_p(first));
  if (std::getenv("FE_ENABLE_CL_TRANSPOSE") == nullptr) {
    EXPECT_TRUE(c->transposed);
  }
  if (std::getenv("FE_CL_BUILD_OPTIONS") == nullptr) {
    EXPECT_STREQ(c->build_options, "");
  }
  fe_context_struct *second = cl_test::cpu_context();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cl_of(second)->cl_ctx, c->cl_ctx);
  EXPECT_EQ(fe_cl_kernel_table(second), fe_cl_kernel_table(first));
  EXPECT_EQ(fe_cl_texture_cache(second, true), fe_cl_texture_cache(first, true));
  // The wrap modes the back end samples itself: black and clamp (OpenCL
  // repeats only normalised coordinates; the engine core wraps periodic
  // images).
  for (uint32_t wrap = 0; wrap < 8; wrap++)
    EXPECT_EQ((first->flags >> (FE_CONTEXT_WRAP_MODE_SHIFT + wrap)) & 1, wrap <= 2 ? 1u : 0u) << wrap;
  fe_release(second);
  fe_release(first);
}

TEST(CLContext, ErrorNames) {
  const struct {
    int32_t code;
    const char *name;
  } cases[] = {
      {0, "CL_SUCCESS"},
      {-1, "CL_DEVICE_NOT_FOUND"},
      {-3, "(unknown CL error)"},
      {-11, "CL_BUILD_PROGRAM_FAILURE"},
      {-12, "(unknown CL error)"},
      {-29, "(unknown CL error)"},
      {-30, "CL_INVALID_VALUE"},
      {-54, "CL_INVALID_WORK_GROUP_SIZE"},
      {-62, "CL_INVALID_MIP_LEVEL"},
      {-63, "(unknown CL error)"},
      {1, "(unknown CL error)"},
  };
  for (const auto &t : cases) EXPECT_STREQ(fe_cl_get_error_string(t.code), t.name) << t.code;
}

TEST(CLContext, SamplerIndices) {
  const struct {
    bool normalized;
    int wrap, filter, index;
  } cases[] = {
      {false, 1, 2, 0}, {false, 2, 2, 1}, {false, 3, 2, 2}, {false, 1, 3, 3}, {false, 3, 3, 5},
      {true, 1, 2, 6},  {true, 3, 3, 11}, {false, 1, 1, 0}, {false, 4, 2, -1}, {false, 1, 0, -1},
      {false, 0, 3, -1},
  };
  for (const auto &t : cases)
    EXPECT_EQ(fe_cl_sampler_index(t.normalized, t.wrap, t.filter), t.index)
        << t.normalized << " " << t.wrap << " " << t.filter;
}

class CLContextTest : public cl_test::CLEngineTest {};

TEST_F(CLContextTest, SamplersAreMadeOnceAndShared) {
  // Every combination but periodic wrapping of unnormalised coordinates,
  // which OpenCL refuses.
  for (int i = 0; i < FE_CL_SAMPLERS; i++) EXPECT_EQ(c->samplers[i] != nullptr, i != 2 && i != 5) << i;
  // Point and linear filtering share one sampler; no sampler for a filter
  // of 0 or a wrap mode of 4.
  EXPECT_EQ(fe_cl_create_sampler(context, false, 2, 1), fe_cl_create_sampler(context, false, 2, 2));
  EXPECT_EQ(fe_cl_create_sampler(context, true, 3, 3), c->samplers[11]);
  EXPECT_EQ(fe_cl_create_sampler(context, false, 2, 0), nullptr);
  EXPECT_EQ(fe_cl_create_sampler(context, false, 4, 2), nullptr);
}

TEST_F(CLContextTest, UnitsAndLocals) {
  fe_cl_wrap_mode(context, 3, 2);
  EXPECT_EQ(c->wrap_modes[3], 2u);
  uint32_t before[FE_CL_TEXTURE_UNITS];
  std::memcpy(before, c->wrap_modes, sizeof before);
  fe_cl_wrap_mode(context, 16, 3);
  fe_cl_wrap_mode(context, -1, 3);
  EXPECT_EQ(std::memcmp(before, c->wrap_modes, sizeof before), 0);
  fe_texture_object_struct *texture = fe_cl_null_texture(context, 1);
  ASSERT_NE(texture, nullptr);
  fe_cl_bind_texture(context, texture, 15);
  EXPECT_EQ(c->bound_textures[15], texture);
  fe_cl_bind_texture(context, texture, 16);  // no such unit
  fe_cl_unbind_texture(context, 15, 0);
  EXPECT_EQ(c->bound_textures[15], nullptr);
  EXPECT_EQ(fe_cl_null_texture(context, 1), texture);  // one per target
  fe_release(texture);
  fe_release(texture);
  // At most 64 locals are kept, in the 16-byte-aligned area.
  std::vector<float> values(70 * 4, 1.0f);
  fe_cl_set_local_variables(context, 70, reinterpret_cast<const float(*)[4]>(values.data()));
  EXPECT_EQ(c->n_locals, 64u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c->locals) % 16, 0u);
  double size[2] = {0, 0};
  uint64_t bytes = 0;
  fe_cl_texture_limits(context, size, &bytes);
  EXPECT_GT(size[0], 0);
  EXPECT_GT(size[1], 0);
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, 134217728u);
}

// FE_CL_BUILD_OPTIONS is appended after a blank, and text beyond the 256
// characters of the options (their terminator included) is cut off.
TEST(CLContext, LongBuildOptionsAreCut) {
  CL_TEST_REQUIRE_OPENCL();
  const char *kept = std::getenv("FE_CL_BUILD_OPTIONS");
  const std::string saved = kept != nullptr ? kept : "";
  const std::string options = "-D" + std::string(298, 'X');
  setenv("FE_CL_BUILD_OPTIONS", options.c_str(), 1);
  fe_context_struct *context = cl_test::cpu_context();
  if (kept != nullptr)
    setenv("FE_CL_BUILD_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("FE_CL_BUILD_OPTIONS");
  ASSERT_NE(context, nullptr);
  const char *text = cl_of(context)->build_options;
  EXPECT_EQ(std::strlen(text), 255u);
  EXPECT_EQ(std::string(text), " " + options.substr(0, 254));
  fe_release(context);
  // Read again at each creation.
  fe_context_struct *plain = cl_test::cpu_context();
  ASSERT_NE(plain, nullptr);
  if (kept == nullptr) {
    EXPECT_STREQ(cl_of(plain)->build_options, "");
  }
  fe_release(plain);
}
