// The built-in kernels of the render graph, assembled as ARB fragment
// programs and run on the OpenGL driver over small float images: each
// computes what its role in the graph asks of it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/ir/program.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/nodes/kernel_object.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/opencl/gl_test_render.h"

// The Mesa driver keeps a few allocations of its own until the process ends;
// the leak checker of sanitizer builds is told to leave the driver alone.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libgallium\n";
}

namespace {

using pixel = std::array<float, 4>;

cl_test_image image_of(int width, int height, const std::function<pixel(int, int)> &at) {
  cl_test_image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (float c : at(x, y)) image.pixels.push_back(c);
  return image;
}

pixel pixel_at(const cl_test_image &image, int x, int y) {
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

// A varied translucent input: premultiplied colours below their alpha.
pixel varied(int x, int y) {
  float a = 0.25f + 0.125f * static_cast<float>((x + y) % 6);
  return {a * 0.5f, a * static_cast<float>(x % 4) / 4.0f, a * static_cast<float>(y % 3) / 3.0f, a};
}

struct gl_case {
  int kernel;
  int width, height;
  std::vector<cl_test_float4> locals;
  std::vector<cl_test_image> inputs;
  std::function<pixel(int, int)> expected;
};

// Runs the kernel's program on the driver and compares every pixel.
void run(const gl_case &c) {
  SCOPED_TRACE(fe_kernel_name(fe_kernel_builtin(c.kernel)));
  fe_kernel_struct *kernel = fe_kernel_builtin(c.kernel);
  ASSERT_NE(kernel, nullptr);
  ASSERT_NE(kernel->program, nullptr);
  heap_text text(sl_program_assemble(kernel->program->program, nullptr, nullptr));
  ASSERT_NE(text.text, nullptr);
  std::string error;
  cl_test_image out = gl_test_render(text.str(), c.width, c.height, c.locals, c.inputs, &error);
  if (!error.empty() && out.pixels.empty() && !gl_context::get().ok()) GTEST_SKIP() << error;
  ASSERT_TRUE(error.empty()) << error << "\n" << text.str();
  for (int y = 0; y < c.height; y++) {
    for (int x = 0; x < c.width; x++) {
      pixel got = pixel_at(out, x, y), want = c.expected(x, y);
      for (int k = 0; k < 4; k++) ASSERT_NEAR(got[k], want[k], 1e-5) << "pixel " << x << "," << y << " channel " << k;
    }
  }
}

class BuiltinKernelsGL : public testing::Test {
 protected:
  void SetUp() override {
    if (!gl_context::get().ok()) GTEST_SKIP() << "OpenGL unavailable: " << gl_context::get().problem();
  }
  cl_test_image input = image_of(6, 5, varied);
};

}  // namespace

TEST(BuiltinKernels, TableAndAttributes) {
  const char *names[] = {"_JXIdentity",  "_JXPremultiply",     "_JXUnpremultiply", "_JXMatrix",
                         "_JXMatrixTranspose", "_JXMatrixNobias", "_JXMatrixDiagonal", "_JXDecode",
                         "_JXClampToAlpha", "_JXDownsample",   "_JXAffine",        "_JXBlack",
                         "_JXCrop",      "_JXSourceOver",      "_JXFill"};
  for (int n = 0; n < FE_KERNEL_BUILTIN_COUNT; n++) {
    fe_kernel_struct *kernel = fe_kernel_builtin(n);
    ASSERT_NE(kernel, nullptr) << n;
    EXPECT_STREQ(fe_kernel_name(kernel), names[n]);
    EXPECT_EQ(fe_kernel_builtin(n), kernel);  // made once
  }
  EXPECT_TRUE(fe_kernel_attributes(fe_kernel_builtin(FE_KERNEL_MATRIX)) & SL_KERNEL_CANONICAL);
  // Kernels applied to one node by the graph have their sampler first.
  for (int n : {FE_KERNEL_PREMULTIPLY, FE_KERNEL_UNPREMULTIPLY, FE_KERNEL_CLAMP_TO_ALPHA, FE_KERNEL_DECODE,
                FE_KERNEL_AFFINE, FE_KERNEL_CROP, FE_KERNEL_DOWNSAMPLE}) {
    EXPECT_EQ(fe_kernel_get_param_type(fe_kernel_builtin(n), 0, nullptr), FE_PARAM_SAMPLER) << n;
  }
  EXPECT_EQ(fe_kernel_get_n_params(fe_kernel_builtin(FE_KERNEL_BLACK)), 0);
  EXPECT_EQ(fe_kernel_get_param_type(fe_kernel_builtin(FE_KERNEL_FILL), 0, nullptr), FE_PARAM_COLOR);
  EXPECT_EQ(fe_kernel_get_n_params(fe_kernel_builtin(FE_KERNEL_SOURCE_OVER)), 2);
}

TEST_F(BuiltinKernelsGL, CopiesAndPremultiplication) {
  run({FE_KERNEL_IDENTITY, 6, 5, {}, {input}, [&](int x, int y) { return pixel_at(input, x, y); }});
  cl_test_image straight = image_of(4, 3, [](int x, int y) {
    return pixel{0.5f, static_cast<float>(x) / 4, static_cast<float>(y) / 3, static_cast<float>(x + y) / 6};
  });
  run({FE_KERNEL_PREMULTIPLY, 4, 3, {}, {straight}, [&](int x, int y) {
         pixel p = pixel_at(straight, x, y);
         return pixel{p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]};
       }});
  // Unpremultiplying gives colour over alpha, and 0 where alpha is 0.
  run({FE_KERNEL_UNPREMULTIPLY, 6, 5, {}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         return pixel{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
       }});
  cl_test_image clear = image_of(2, 1, [](int, int) { return pixel{0, 0, 0, 0}; });
  run({FE_KERNEL_UNPREMULTIPLY, 2, 1, {}, {clear}, [](int, int) { return pixel{0, 0, 0, 0}; }});
  cl_test_image wild = image_of(3, 1, [](int x, int) {
    return x == 0 ? pixel{1.5f, -0.5f, 0.3f, 0.4f} : x == 1 ? pixel{0.2f, 0.9f, 2, 1.5f} : pixel{0.1f, 0.1f, 0.1f, -1};
  });
  run({FE_KERNEL_CLAMP_TO_ALPHA, 3, 1, {}, {wild}, [](int x, int) {
         return x == 0 ? pixel{0.4f, 0, 0.3f, 0.4f} : x == 1 ? pixel{0.2f, 0.9f, 1, 1} : pixel{0, 0, 0, 0};
       }});
}

TEST_F(BuiltinKernelsGL, ColourMatrices) {
  // Rows of the matrix kernel: three coefficients and a bias scaled by alpha.
  cl_test_float4 red = {0.5f, 0.25f, 0, 0.1f}, green = {0, 1, 0.5f, 0}, blue = {1, 0, 1, -0.2f};
  auto row = [](const cl_test_float4 &r, const pixel &p) {
    return r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3] * p[3];
  };
  run({FE_KERNEL_MATRIX, 6, 5, {red, green, blue}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         return pixel{row(red, p), row(green, p), row(blue, p), p[3]};
       }});
  // The column forms of the expansion: the same matrix as columns.
  cl_test_float4 c0 = {red[0], green[0], blue[0], 0}, c1 = {red[1], green[1], blue[1], 0},
                 c2 = {red[2], green[2], blue[2], 0}, c3 = {red[3], green[3], blue[3], 0};
  run({FE_KERNEL_MATRIX_TRANSPOSE, 6, 5, {c0, c1, c2, c3}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         return pixel{row(red, p), row(green, p), row(blue, p), p[3]};
       }});
  run({FE_KERNEL_MATRIX_NOBIAS, 6, 5, {c0, c1, c2}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         cl_test_float4 r = {red[0], red[1], red[2], 0}, g = {green[0], green[1], green[2], 0},
                        b = {blue[0], blue[1], blue[2], 0};
         return pixel{row(r, p), row(g, p), row(b, p), p[3]};
       }});
  cl_test_float4 diagonal = {2, 0.5f, 0, 0};
  run({FE_KERNEL_MATRIX_DIAGONAL, 6, 5, {diagonal}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         return pixel{2 * p[0], 0.5f * p[1], 0, p[3]};
       }});
  // Decoding maps each channel v to minimum + v (maximum - minimum).
  cl_test_float4 scale = {-1, 0.5f, 1, 1}, offset = {1, 0.25f, 0, 0};
  run({FE_KERNEL_DECODE, 6, 5, {scale, offset}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         return pixel{1 - p[0], 0.25f + 0.5f * p[1], p[2], p[3]};
       }});
}

TEST_F(BuiltinKernelsGL, Geometry) {
  cl_test_float4 identity_x = {1, 0, 0, 0}, identity_y = {0, 1, 0, 0};
  // Affine resampling through the inverse transform: here a shift by (1, 2).
  cl_test_image big = image_of(8, 8, [](int x, int y) {
    return pixel{static_cast<float>(x), static_cast<float>(y), 0, 1};
  });
  cl_test_float4 row_x = {1, 0, 0, 1}, row_y = {0, 1, 0, 2};
  run({FE_KERNEL_AFFINE, 5, 4, {row_x, row_y, identity_x, identity_y}, {big}, [&](int x, int y) {
         return pixel_at(big, x + 1, y + 2);
       }});
  // A transposing transform: source (y, x).
  cl_test_float4 swap_x = {0, 1, 0, 0}, swap_y = {1, 0, 0, 0};
  run({FE_KERNEL_AFFINE, 8, 8, {swap_x, swap_y, identity_x, identity_y}, {big}, [&](int x, int y) {
         return pixel_at(big, y, x);
       }});
  // Downsampling by a half reads the 2 x 2 block under each output pixel.
  cl_test_image blocks =
      image_of(8, 6, [](int x, int y) { return pixel{static_cast<float>(x / 2), static_cast<float>(y / 2), 0.5f, 1}; });
  run({FE_KERNEL_DOWNSAMPLE, 4, 3, {{2, 2, 0, 0}, identity_x, identity_y}, {blocks}, [](int x, int y) {
         return pixel{static_cast<float>(x), static_cast<float>(y), 0.5f, 1};
       }});
  // Cropping to (1, 1, 2, 2) keeps the whole pixels inside only.
  cl_test_float4 crop = {0.5f - 1, 1 + 2 + 0.5f, 0.5f - 1, 1 + 2 + 0.5f};
  run({FE_KERNEL_CROP, 6, 5, {crop}, {input}, [&](int x, int y) {
         bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
         return inside ? pixel_at(input, x, y) : pixel{0, 0, 0, 0};
       }});
  // A crop edge half way through a pixel weights it by half.
  cl_test_float4 half = {0.5f - 1.5f, 3 + 0.5f, 0.5f, 5.5f};
  run({FE_KERNEL_CROP, 4, 2, {half}, {input}, [&](int x, int y) {
         pixel p = pixel_at(input, x, y);
         float w = x < 1 ? 0 : x == 1 ? 0.5f : x < 3 ? 1 : 0;
         return pixel{p[0] * w, p[1] * w, p[2] * w, p[3] * w};
       }});
}

TEST_F(BuiltinKernelsGL, CompositingAndFlatColours) {
  cl_test_image under = image_of(6, 5, [](int x, int y) {
    return pixel{0.1f * static_cast<float>(x), 0.5f, 0.05f * static_cast<float>(y), 1};
  });
  run({FE_KERNEL_SOURCE_OVER, 6, 5, {}, {input, under}, [&](int x, int y) {
         pixel s = pixel_at(input, x, y), d = pixel_at(under, x, y);
         pixel out;
         for (int k = 0; k < 4; k++) out[k] = s[k] + d[k] * (1 - s[3]);
         return out;
       }});
  run({FE_KERNEL_BLACK, 3, 2, {}, {}, [](int, int) { return pixel{0, 0, 0, 0}; }});
  run({FE_KERNEL_FILL, 3, 2, {{0.25f, 0.5f, 0.125f, 0.5f}}, {}, [](int, int) {
         return pixel{0.25f, 0.5f, 0.125f, 0.5f};
       }});
}
