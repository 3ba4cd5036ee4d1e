// Kernels and quads on the OpenCL CPU device: launch shapes, locals,
// quads that must draw nothing, the kernel list and the device-fit test.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "image/engine/buffer/render_buffer.h"
#include "image/gpu/gl/gl_context.h"
#include "tests/image/gpu/cl/cl_engine_fixture.h"

using cl_test::CLEngineTest;

TEST(CLLaunchShape, WorkGroupSizes) {
  struct Case {
    size_t work_group, width, height;
    size_t local[2], global[2];
  };
  const Case cases[] = {
      {64, 37, 9, {16, 4}, {48, 12}},
      {20, 5, 3, {16, 1}, {16, 3}},
      {300, 17, 17, {16, 16}, {32, 32}},
      {8, 3, 2, {8, 1}, {8, 2}},
      {0, 3, 2, {1, 1}, {3, 2}},  // a size that cannot be read: one work item a group
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.work_group);
    const fe_cl_launch launch = fe_cl_launch_shape(t.work_group, false, t.width, t.height);
    EXPECT_EQ(launch.dimensions, 2u);
    ASSERT_TRUE(launch.has_local);
    EXPECT_EQ(launch.local[0], t.local[0]);
    EXPECT_EQ(launch.local[1], t.local[1]);
    EXPECT_EQ(launch.global[0], t.global[0]);
    EXPECT_EQ(launch.global[1], t.global[1]);
  }
  // One work item per row, in groups of a few rows that divide the row
  // count: a count that is no multiple of the work-group size still
  // launches (37 rows go one by one).
  const struct {
    size_t work_group, height, local;
  } rows[] = {{64, 37, 1}, {64, 4096, 8}, {64, 36, 6}, {4, 36, 4}, {0, 36, 1}, {64, 1, 1}};
  for (const auto &t : rows) {
    const fe_cl_launch launch = fe_cl_launch_shape(t.work_group, true, 5, t.height);
    EXPECT_EQ(launch.dimensions, 1u);
    EXPECT_EQ(launch.global[0], t.height);
    ASSERT_TRUE(launch.has_local);
    EXPECT_EQ(launch.local[0], t.local) << t.work_group << " " << t.height;
    EXPECT_EQ(t.height % launch.local[0], 0u);
  }
}

TEST_F(CLEngineTest, ConstantKernelFillsTheDestination) {
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  const float color[1][4] = {{0.25f, 0.5f, 0.75f, 1.0f}};
  fe_cl_set_local_variables(context, 1, color);
  whole_quad();
  const std::vector<float> out = read();
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], color[0][i % 4]) << i;
}

// A local that is not a number reaches the kernel as 0.
TEST_F(CLEngineTest, NaNLocalReachesTheKernelAsZero) {
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float color[1][4] = {{nan, 0.5f, nan, 1.0f}};
  fe_cl_set_local_variables(context, 1, color);
  whole_quad();
  const std::vector<float> out = read();
  const float want[4] = {0, 0.5f, 0, 1};
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], want[i % 4]) << i;
}

// A quad of part of the destination draws exactly its pixels, at their
// place in the flipped destination (row 0 of the image is the top).
TEST_F(CLEngineTest, PartialQuadDrawsItsPixels) {
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  const float color[1][4] = {{1, 2, 3, 4}};
  fe_cl_set_local_variables(context, 1, color);
  const float p[4][2] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
  quad(p);
  const std::vector<float> out = read();
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const int engine_y = kH - 1 - y;
      const bool inside = x >= 1 && x < 4 && engine_y >= 1 && engine_y < 3;
      ASSERT_EQ(out[size_t(y * kW + x) * 4], inside ? 1.0f : kUnset) << x << "," << y;
    }
}

// Quads the back end cannot place draw nothing (and do not crash): corners
// that are not numbers or infinite, and a quad without a vertex on its
// bounds' minimum corner. A huge finite quad is clipped to the destination.
TEST_F(CLEngineTest, QuadsThatCannotBePlaced) {
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  const float color[1][4] = {{1, 1, 1, 1}};
  fe_cl_set_local_variables(context, 1, color);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float bad[][4][2] = {
      {{0, 0}, {nan, 0}, {kW, kH}, {0, kH}},
      {{0, 0}, {inf, 0}, {inf, kH}, {0, kH}},
      {{-inf, -inf}, {inf, -inf}, {inf, inf}, {-inf, inf}},
      {{1, 0}, {3, 0}, {4, 2}, {0, 2}},  // no vertex at (0, 0)
  };
  for (const auto &q : bad) {
    quad(q);
    EXPECT_TRUE(untouched());
  }
  const float huge[4][2] = {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}};
  quad(huge);
  for (float v : read()) ASSERT_EQ(v, 1.0f);
}

// Without a kernel and nothing to convert, the current kernel is cleared
// and quads copy the texture of unit 0 through the pass-through kernel.
TEST_F(CLEngineTest, PassThroughCopiesUnitZero) {
  std::vector<float> texels(size_t(kW) * kH * 4);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = float(i) / 8.0f;
  fe_bitmap_struct bitmap;
  fe_bitmap_describe(&bitmap, texels.data(), kW * 16, kW * kH * 16, kW, kH, 1, FE_FORMAT_RGBA_F, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, nullptr, nullptr);
  ASSERT_NE(tiled, nullptr);
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_texture_object_struct *texture = fe_cl_load_texture(context, tiled, &whole, 1, 2, 3);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(load(nullptr, 1));
  EXPECT_EQ(c->current, nullptr);
  fe_cl_bind_texture(context, texture, 0);
  fe_cl_wrap_mode(context, 0, 2);
  whole_quad();
  fe_cl_unbind_texture(context, 0, 0);
  const std::vector<float> out = read();
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW * 4; x++)
      ASSERT_EQ(out[size_t(y * kW * 4 + x)], texels[size_t((kH - 1 - y) * kW * 4 + x)]) << x << "," << y;
  fe_release(texture);
  fe_release(tiled);
}

// A kernel already loaded moves to the head of the list without building;
// the 33rd distinct kernel drops the least recently used record.
TEST_F(CLEngineTest, KernelListKeepsTheThirtyTwoMostRecent) {
  std::vector<fe_kernel_struct *> made;
  for (int i = 0; i < 33; i++) {
    const std::string text = "##kernel k" + std::to_string(i) +
                             "\n##params vec4#0:color\n!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
    fe_kernel_struct *k = kernel(text.c_str());
    ASSERT_NE(k, nullptr);
    made.push_back(k);
  }
  for (int i = 0; i < 32; i++) ASSERT_TRUE(load(made[size_t(i)])) << i;
  EXPECT_EQ(c->n_kernels, 32);
  // Loading the first again makes it the most recent: the second is now
  // the least recently used.
  ASSERT_TRUE(load(made[0]));
  EXPECT_EQ(c->kernels->kernel, made[0]);
  EXPECT_EQ(c->n_kernels, 32);
  ASSERT_TRUE(load(made[32]));
  EXPECT_EQ(c->n_kernels, 32);
  EXPECT_EQ(c->kernels->kernel, made[32]);
  bool first = false, second = false;
  for (fe_cl_kernel_record *r = c->kernels; r != nullptr; r = r->next) {
    first |= r->kernel == made[0];
    second |= r->kernel == made[1];
  }
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  // The dropped record let its kernel go: only the fixture holds it.
  EXPECT_EQ(fe_retain_count(made[1]) & FE_COUNT_MASK, 1u);
  EXPECT_NE(c->kernels->kernel_object, nullptr);
  EXPECT_EQ(c->current, c->kernels);
  // The newest draws.
  const float locals[1][4] = {{0.5f, 0.25f, 0.125f, 0.0625f}};
  fe_cl_set_local_variables(context, 1, locals);
  whole_quad();
  EXPECT_EQ(read()[0], 0.5f);
}

// The test of whether a kernel fits: an image and a sampler per sampler
// parameter against the device's samplers, nothing built.
TEST_F(CLEngineTest, TestOfSamplerCountBuildsNothing) {
  auto text_with = [](int samplers) {
    std::string params, reads;
    for (int i = 0; i < samplers; i++) params += " sampler#" + std::to_string(i) + ":s" + std::to_string(i);
    return "##kernel many" + std::to_string(samplers) + "\n##params" + params +
           "\n!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND\n";
  };
  const std::string nine = text_with(9), eight = text_with(8);
  fe_kernel_struct *k9 = kernel(nine.c_str());
  fe_kernel_struct *k8 = kernel(eight.c_str());
  ASSERT_NE(k9, nullptr);
  ASSERT_NE(k8, nullptr);
  c->max_samplers = 16;
  if (c->max_parameter_size == 0) c->max_parameter_size = 1024;
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_F, 0, {}};
  fe_kernel_request request = {0, 1, nullptr, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  EXPECT_FALSE(fe_cl_load_kernel(context, k9, &key, true));
  EXPECT_TRUE(fe_cl_load_kernel(context, k8, &key, true));
  EXPECT_EQ(c->n_kernels, 0);
  EXPECT_EQ(c->kernels, nullptr);
}

// The key: the CPU target with its hoisting parameter, and no markers of
// RGBA_14 inputs or outputs (the image format reads them itself).
TEST_F(CLEngineTest, KernelTarget) {
  fe_kernel_request_entry input = {FE_FORMAT_RGBA_14, 0, {}};
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_14, 0, {}};
  fe_kernel_request request = {1, 1, &input, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  EXPECT_EQ(key.target, FE_CL_TARGET_CPU | (1u << 26));
  EXPECT_EQ(key.sampler_14, 0u);
  EXPECT_EQ(key.result_scale_bias & 0xF0, 0);
  const fe_cl_switches &s = fe_cl_environment_switches();
  EXPECT_EQ(key.hoist_texcoords, s.hoisting && s.transpose ? 16 : 0);
  const int32_t *limits = fe_cl_program_limits(context, 1);
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits[3], 64);
  EXPECT_EQ(limits[9], 16);
  EXPECT_GT(limits[10], 0);
  EXPECT_EQ(limits, c->program_limits);  // this context's own record
}

// A quad whose edges are not at right angles (a rotation of an uneven
// scale) clipped to its integral bounds keeps the texture coordinates of
// the plane through its corners; the corners were once placed by
// projecting onto each edge alone, which only holds for right angles.
TEST(CLClipAlignRect, SkewedQuadKeepsItsTextureCoordinates) {
  // Corners (0,0), (10,2), (13,12), (3,10): edges (10,2) and (3,10).
  const float p[4][2] = {{0, 0}, {10, 2}, {13, 12}, {3, 10}};
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  fe_vertex_struct in[4] = {}, out[4];
  for (int i = 0; i < 4; i++) {
    in[i].position[0] = p[i][0];
    in[i].position[1] = p[i][1];
    in[i].position[3] = 1;
    in[i].n_texcoords = 1;
    in[i].texcoord[0][0] = st[i][0];
    in[i].texcoord[0][1] = st[i][1];
  }
  const DXRect clip = DXRectMake(-100, -100, 200, 200);
  fe_clip_align_rect(in, out, &clip);
  for (const fe_vertex_struct &v : out) {
    // (x, y) = s (10, 2) + t (3, 10).
    const double x = v.position[0], y = v.position[1], det = 10.0 * 10 - 2.0 * 3;
    const double s = (x * 10 - y * 3) / det, t = (10 * y - 2 * x) / det;
    EXPECT_NEAR(v.texcoord[0][0], s, 1e-5) << x << "," << y;
    EXPECT_NEAR(v.texcoord[0][1], t, 1e-5) << x << "," << y;
  }
}

// With FE_ENABLE_CL_FAKE_PROGRAM every quad runs the fake kernel on the
// texture of unit 0: its bytes with the channels turned (w, x, y, z). CTest
// runs this with the switch on (CLQuads.FakeProgram).
TEST_F(CLEngineTest, FakeProgramReplacesEveryKernel) {
  if (!fe_cl_environment_switches().fake_program) GTEST_SKIP() << "FE_ENABLE_CL_FAKE_PROGRAM is not set";
  std::vector<float> texels(size_t(kW) * kH * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = 0.5f;
    texels[i + 1] = 0.25f;
    texels[i + 2] = 1.0f;
    texels[i + 3] = 2.0f;
  }
  fe_bitmap_struct bitmap;
  fe_bitmap_describe(&bitmap, texels.data(), kW * 16, kW * kH * 16, kW, kH, 1, FE_FORMAT_RGBA_F, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_texture_object_struct *texture = fe_cl_load_texture(context, tiled, &whole, 1, 2, 3);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  EXPECT_EQ(c->current, &c->fake);
  ASSERT_NE(c->fake.kernel_object, nullptr);
  EXPECT_EQ(c->fake.n_args, 2u);
  fe_cl_bind_texture(context, texture, 0);
  whole_quad();
  fe_cl_unbind_texture(context, 0, 0);
  const std::vector<float> out = read();
  const float want[4] = {1.0f, 127 / 255.0f, 63 / 255.0f, 1.0f};
  for (size_t i = 0; i < out.size(); i++) ASSERT_NEAR(out[i], want[i % 4], 1e-6) << i;
  fe_release(texture);
  fe_release(tiled);
}

// An engine buffer that gets no OpenCL image (a format the device does not
// hold) takes the quads, which then draw nothing, instead of the
// destination set before; once it ends, quads reach the destination again.
TEST_F(CLEngineTest, BufferWithoutImageDrawsNowhere) {
  ASSERT_TRUE(load(kernel(cl_test::kConstant)));
  const float color[1][4] = {{1, 1, 1, 1}};
  fe_cl_set_local_variables(context, 1, color);
  const DXRect whole = DXRectMake(0, 0, kW, kH);
  fe_buffer_struct *buffer = fe_buffer_new(FE_FORMAT_INTEN_16, &whole);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  EXPECT_EQ(buffer->cl_buffer, nullptr);
  whole_quad();
  EXPECT_TRUE(untouched());
  fe_buffer_end(context, buffer);
  whole_quad();
  EXPECT_EQ(read()[0], 1.0f);
  fe_release(buffer);
}
