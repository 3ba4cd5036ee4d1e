// OpenCL for the tests: the ICD loader is opened with dlopen on first use
// (the library links no OpenCL), the first platform's first device gets a
// context and a queue, and kernels built from generated text run on small
// float images. Where no platform exists the tests skip with the reason.
#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <dlfcn.h>

#include <string>
#include <vector>

struct cl_test_api {
#define CL_TEST_ENTRY(name) decltype(&::name) name = nullptr;
#include "tests/image/compiler/opencl/cl_test_entries.inc"
#undef CL_TEST_ENTRY
};

class cl_test_runtime {
 public:
  static cl_test_runtime &get() {
    static cl_test_runtime runtime;
    return runtime;
  }
  bool ok() const { return problem_.empty(); }
  const std::string &problem() const { return problem_; }
  const cl_test_api &cl() const { return cl_; }
  cl_context context() const { return context_; }
  cl_device_id device() const { return device_; }
  cl_command_queue queue() const { return queue_; }

  // Builds a program from source; none with the build log in log.
  cl_program build(const std::string &source, std::string *log) const {
    const char *text = source.c_str();
    cl_int err = CL_SUCCESS;
    cl_program program = cl_.clCreateProgramWithSource(context_, 1, &text, nullptr, &err);
    if (!program) {
      *log = "clCreateProgramWithSource failed: " + std::to_string(err);
      return nullptr;
    }
    err = cl_.clBuildProgram(program, 1, &device_, "", nullptr, nullptr);
    size_t size = 0;
    cl_.clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string text_log(size, '\0');
    if (size) cl_.clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, size, text_log.data(), nullptr);
    *log = text_log;
    if (err != CL_SUCCESS) {
      *log = "clBuildProgram failed (" + std::to_string(err) + "): " + text_log;
      cl_.clReleaseProgram(program);
      return nullptr;
    }
    return program;
  }

 private:
  cl_test_runtime() { problem_ = make(); }

  std::string make() {
    void *library = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::string("no OpenCL loader: ") + dlerror();
#define CL_TEST_ENTRY(name)                                                         \
  cl_.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));           \
  if (!cl_.name) return "the OpenCL loader has no " #name;
#include "tests/image/compiler/opencl/cl_test_entries.inc"
#undef CL_TEST_ENTRY
    cl_platform_id platform = nullptr;
    cl_uint platforms = 0;
    if (cl_.clGetPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0)
      return "no OpenCL platform";
    cl_uint devices = 0;
    if (cl_.clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device_, &devices) != CL_SUCCESS || devices == 0)
      return "no OpenCL device";
    cl_bool images = CL_FALSE;
    cl_.clGetDeviceInfo(device_, CL_DEVICE_IMAGE_SUPPORT, sizeof images, &images, nullptr);
    if (!images) return "the OpenCL device has no image support";
    cl_int err = CL_SUCCESS;
    context_ = cl_.clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &err);
    if (!context_) return "clCreateContext failed: " + std::to_string(err);
    queue_ = cl_.clCreateCommandQueue(context_, device_, 0, &err);
    if (!queue_) return "clCreateCommandQueue failed: " + std::to_string(err);
    return "";
  }

  cl_test_api cl_;
  cl_context context_ = nullptr;
  cl_device_id device_ = nullptr;
  cl_command_queue queue_ = nullptr;
  std::string problem_;
};
