// Runs a written OpenCL kernel on small float images: the kernel text gets
// the prelude, is built, and runs over the destination with the inputs bound
// to its texture units, reading texel coordinates with nearest filtering
// and clamping at the edges.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "image/compiler/opencl/cl_prelude.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/opencl/cl_test_runtime.h"

// An image of four floats per pixel, rows from the bottom.
struct cl_test_image {
  int width = 0, height = 0;
  std::vector<float> pixels;
};

using cl_test_float4 = std::array<float, 4>;

namespace cl_test_detail {

// The number of float4 locals and texture units the kernel's signature
// declares.
inline void signature_counts(const std::string &text, int *locals, int *units) {
  size_t end = text.find(")\n{");
  std::string signature = text.substr(0, end);
  *locals = *units = 0;
  for (size_t at = signature.find(", float4 l"); at != std::string::npos; at = signature.find(", float4 l", at + 1))
    (*locals)++;
  for (size_t at = signature.find(", read_only image"); at != std::string::npos;
       at = signature.find(", read_only image", at + 1))
    (*units)++;
}

}  // namespace cl_test_detail

// Where the kernel writes: the area's offset in a destination image that is
// that much larger, and whether rows count from the image's bottom.
struct cl_test_placement {
  int x = 0, y = 0;
  bool flipped = false;
};

// The kernel's output over a width by height area (the whole destination
// image, of the area's size plus the placement's offset), or an empty image
// with the reason in error. row_loop runs one work item per row; otherwise
// one per pixel, the global size rounded up to a multiple of round_to.
inline cl_test_image cl_test_run(const std::string &kernel_text, int width, int height, bool row_loop,
                                 const std::vector<cl_test_float4> &locals, const std::vector<cl_test_image> &inputs,
                                 std::string *error, size_t round_to = 1, cl_test_placement place = {}) {
  const cl_test_runtime &rt = cl_test_runtime::get();
  const cl_test_api &cl = rt.cl();
  cl_test_image out;
  heap_text source(sl_cl_program_source(kernel_text.c_str()));
  std::string log;
  cl_program program = rt.build(source.str(), &log);
  if (!program) {
    *error = log + "\n" + kernel_text;
    return out;
  }
  cl_int err = CL_SUCCESS;
  cl_kernel kernel = cl.clCreateKernel(program, "program", &err);
  std::vector<cl_mem> images;
  cl_sampler sampler = cl.clCreateSampler(rt.context(), CL_FALSE, CL_ADDRESS_CLAMP_TO_EDGE, CL_FILTER_NEAREST, &err);
  const cl_image_format format = {CL_RGBA, CL_FLOAT};
  auto make_image = [&](cl_mem_flags flags, int w, int h, const float *data) {
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = static_cast<size_t>(w);
    desc.image_height = static_cast<size_t>(h);
    cl_mem m = cl.clCreateImage(rt.context(), flags | (data ? CL_MEM_COPY_HOST_PTR : 0), &format, &desc,
                                const_cast<float *>(data), &err);
    images.push_back(m);
    return m;
  };
  const int image_width = width + place.x, image_height = height + place.y;
  // The destination starts cleared, so that what the kernel leaves alone
  // reads as zero.
  std::vector<float> cleared(static_cast<size_t>(image_width) * static_cast<size_t>(image_height) * 4, 0.0f);
  cl_mem dest = make_image(CL_MEM_WRITE_ONLY, image_width, image_height, cleared.data());
  int local_count = 0, unit_count = 0;
  cl_test_detail::signature_counts(kernel_text, &local_count, &unit_count);
  bool ok = kernel && sampler && dest && unit_count <= static_cast<int>(inputs.size());
  if (ok) {
    cl_uint arg = 0;
    cl_int flipped = place.flipped ? 1 : 0;
    cl_int4 dim = {{width, height, place.x, place.y}};
    cl_float2 origin = {{0.0f, 0.0f}};
    cl_float4 delta = {{1.0f, 0.0f, 0.0f, 1.0f}};
    err |= cl.clSetKernelArg(kernel, arg++, sizeof dest, &dest);
    err |= cl.clSetKernelArg(kernel, arg++, sizeof flipped, &flipped);
    err |= cl.clSetKernelArg(kernel, arg++, sizeof dim, &dim);
    err |= cl.clSetKernelArg(kernel, arg++, sizeof origin, &origin);
    err |= cl.clSetKernelArg(kernel, arg++, sizeof delta, &delta);
    for (int l = 0; l < local_count; l++) {
      cl_float4 v = {{0, 0, 0, 0}};
      if (l < static_cast<int>(locals.size()))
        for (int c = 0; c < 4; c++) v.s[c] = locals[static_cast<size_t>(l)][static_cast<size_t>(c)];
      err |= cl.clSetKernelArg(kernel, arg++, sizeof v, &v);
    }
    for (int u = 0; u < unit_count; u++) {
      const cl_test_image &in = inputs[static_cast<size_t>(u)];
      cl_mem m = make_image(CL_MEM_READ_ONLY, in.width, in.height, in.pixels.data());
      err |= cl.clSetKernelArg(kernel, arg++, sizeof m, &m);
      err |= cl.clSetKernelArg(kernel, arg++, sizeof sampler, &sampler);
    }
    ok = err == CL_SUCCESS;
    if (!ok) *error = "clSetKernelArg failed";
  } else {
    *error = "kernel, sampler or images could not be made";
  }
  if (ok) {
    auto rounded = [&](int n) { return (static_cast<size_t>(n) + round_to - 1) / round_to * round_to; };
    size_t global[2] = {row_loop ? static_cast<size_t>(height) : rounded(width), rounded(height)};
    err = cl.clEnqueueNDRangeKernel(rt.queue(), kernel, row_loop ? 1 : 2, nullptr, global, nullptr, 0, nullptr,
                                    nullptr);
    out.width = image_width;
    out.height = image_height;
    out.pixels.assign(static_cast<size_t>(image_width) * static_cast<size_t>(image_height) * 4, 0.0f);
    size_t origin[3] = {0, 0, 0}, region[3] = {static_cast<size_t>(image_width), static_cast<size_t>(image_height), 1};
    if (err == CL_SUCCESS)
      err = cl.clEnqueueReadImage(rt.queue(), dest, CL_TRUE, origin, region, 0, 0, out.pixels.data(), 0, nullptr,
                                  nullptr);
    cl.clFinish(rt.queue());
    if (err != CL_SUCCESS) {
      *error = "running the kernel failed: " + std::to_string(err);
      out = cl_test_image{};
    }
  }
  for (cl_mem m : images)
    if (m) cl.clReleaseMemObject(m);
  if (sampler) cl.clReleaseSampler(sampler);
  if (kernel) cl.clReleaseKernel(kernel);
  cl.clReleaseProgram(program);
  return out;
}
