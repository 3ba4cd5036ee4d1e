// A fixture that drives the OpenCL context directly: a CPU context, a
// destination image over float memory, kernels from description texts and
// quads drawn into the destination.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_context.h"
#include "image/gpu/cl/cl_texture.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/gpu/cl/cl_test_support.h"

namespace cl_test {

// Writes its first local.
inline const char kConstant[] =
    "##kernel constant\n##params vec4#0:color\n!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";

class CLEngineTest : public testing::Test {
 protected:
  static constexpr int kW = 6, kH = 5;
  static constexpr float kUnset = -7.0f;  // what the destination holds before a quad

  void SetUp() override {
    CL_TEST_REQUIRE_OPENCL();
    context = cpu_context();
    ASSERT_NE(context, nullptr);
    c = static_cast<fe_context_cl_struct *>(context);
    pixels.assign(size_t(kW) * kH * 4, kUnset);
    cl_image_format format;
    ASSERT_TRUE(fe_cl_create_format(context, FE_FORMAT_RGBA_F, &format));
    destination = fe_cl_context_create_buffer(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &format, kW, kH, 0,
                                              kW * 16, pixels.data());
    ASSERT_NE(destination, nullptr);
    const DXRect whole = DXRectMake(0, 0, kW, kH);
    ASSERT_TRUE(fe_context_cl_set_dest(context, destination, &whole));
  }

  void TearDown() override {
    for (fe_kernel_struct *kernel : kernels) fe_release(kernel);
    if (context != nullptr) fe_context_cl_unset_dest(context);
    fe_release(destination);
    fe_release(context);
  }

  // A kernel from its description, released with the fixture.
  fe_kernel_struct *kernel(const char *text) {
    fe_kernel_struct *k = fe_kernel_new_with_string(text, 0);
    if (k != nullptr) kernels.push_back(k);
    return k;
  }

  // Loads the kernel for an RGBA_F result (and samplers of the format).
  bool load(fe_kernel_struct *k, int samplers = 0, uint32_t sampler_format = FE_FORMAT_RGBA_F) {
    std::vector<fe_kernel_request_entry> inputs(size_t(samplers), fe_kernel_request_entry{uint8_t(sampler_format), 0, {}});
    fe_kernel_request_entry output = {FE_FORMAT_RGBA_F, 0, {}};
    fe_kernel_request request = {samplers, 1, inputs.data(), &output};
    fe_kernel_target key;
    fe_context_kernel_target(context, &request, &key);
    return fe_cl_load_kernel(context, k, &key, false);
  }

  // The quad with corners p[0..3] and texture coordinates equal to them.
  void quad(const float p[4][2]) {
    fe_vertex_struct v[4] = {};
    for (int i = 0; i < 4; i++) {
      v[i].position[0] = p[i][0];
      v[i].position[1] = p[i][1];
      v[i].position[3] = 1;
      v[i].n_texcoords = 1;
      v[i].texcoord[0][0] = p[i][0];
      v[i].texcoord[0][1] = p[i][1];
      v[i].texcoord[0][3] = 1;
    }
    fe_cl_quad(context, v);
  }

  void whole_quad() {
    const float p[4][2] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    quad(p);
  }

  // The destination read back, four floats a pixel, rows as the image
  // holds them (the destination is drawn flipped: the top row first).
  std::vector<float> read() {
    std::vector<float> out(pixels.size(), 0.0f);
    EXPECT_TRUE(fe_cl_context_read_buffer(context, destination, kW, kH, kW * 16, out.data()));
    return out;
  }

  // Whether every pixel read back still holds the value before the quads.
  bool untouched() {
    for (float v : read())
      if (v != kUnset) return false;
    return true;
  }

  fe_context_struct *context = nullptr;
  fe_context_cl_struct *c = nullptr;
  fe_cl_buffer_struct *destination = nullptr;
  std::vector<float> pixels;
  std::vector<fe_kernel_struct *> kernels;
};

}  // namespace cl_test
