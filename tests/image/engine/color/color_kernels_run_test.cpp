// The colour kernels run on the CPU interpreter, held against the curves
// and the colour transforms they stand for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/compiler/assembly/arb_writer.h"
#include "image/cpu/interpreter/reference_row.h"
#include "image/engine/bitmap.h"
#include "image/engine/color/color_kernels.h"
#include "image/engine/format.h"
#include "platform/dizuzi/color_code_fragment.h"

namespace {

// A float RGBA image with the texture unit that samples it. The unit points at the bitmap and the
// bitmap at the vector's storage, so an object has to stay where it was built for as long as a
// state refers to it.
struct Texture {
  std::vector<float> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  Texture(std::vector<float> texels, uint32_t width, uint32_t height, uint8_t filter) : data(std::move(texels)) {
    // Four floats make 16 bytes a pixel. The address is taken from the member, since the parameter
    // has been moved from by now.
    fe_bitmap_init_with_data(&bitmap, data.data(), width * 16, width * 16 * height, width, height, 1, FE_FORMAT_RGBA_F);
    unit.bitmap = &bitmap;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.width = static_cast<float>(width), unit.height = static_cast<float>(height), unit.depth = 1;
  }
};

// Runs the kernel over the premultiplied inputs with the parameter vectors.
std::vector<float> run(fe_kernel_struct *kernel, const std::vector<float> &inputs,
                       const std::vector<std::array<float, 4>> &params, Texture *table = nullptr) {
  // The kernel's program is written out as assembly text and parsed again for the interpreter, so
  // a run covers the writer and the parser as well as the kernel.
  char *text = sl_program_assemble(kernel->program->program, nullptr, nullptr);
  EXPECT_NE(text, nullptr);
  std::string error;
  fe_fragment_vm_program *program = text != nullptr ? fe_fragment_vm_program_from_text(text, &error) : nullptr;
  free(text);
  EXPECT_NE(program, nullptr) << error;
  uint32_t n = static_cast<uint32_t>(inputs.size() / 4);
  // The filler is far from any expected result, so a pixel that was never written fails its check.
  // It also lets callers index the vector when no program could be made.
  std::vector<float> out(inputs.size(), -7.0f);
  if (program == nullptr) return out;
  Texture source(inputs, n, 1, FE_FILTER_NEAREST);
  fe_bitmap_struct destination{};
  fe_bitmap_init_with_data(&destination, out.data(), n * 16, n * 16, n, 1, 1, FE_FORMAT_RGBA_F);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &destination);
  // Unit 0 holds the inputs as an image one row high, and the lookup table, if there is one, goes
  // to unit 1.
  state.units[0] = &source.unit;
  if (table != nullptr) state.units[1] = &table->unit;
  std::vector<float> flat;
  for (const auto &v : params) flat.insert(flat.end(), v.begin(), v.end());
  // Padded with zeros to 64 vectors, the count promised to the state below. The pointer is taken
  // only after this, since resizing may move the storage.
  flat.resize(64 * 4);
  state.params = flat.data();
  state.param_count = 64;
  fe_fragment_render_row(program, &state, 0, 0, n);
  fe_fragment_program_free(program);
  return out;
}

double srgb_decode(double v) { return v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

TEST(ColorKernelsRun, CurvesEvaluatePerChannelOnUnpremultipliedColour) {
  const float alpha = 0.5f;
  std::vector<float> inputs;
  const float values[] = {0.0f, 0.02f, 0.3f, 0.8f, 1.0f};
  // Green is half of red, so mixed-up channels show. The inputs fall on both sides of the break:
  // 0.02 takes the straight segment and 0.3 the power.
  for (float v : values) inputs.insert(inputs.end(), {v * alpha, v * alpha * 0.5f, v * alpha, alpha});
  // sRGB decoding as the break-point curve.
  std::array<float, 4> g{2.4f, 2.4f, 2.4f, 0}, a{1 / 1.055f, 1 / 1.055f, 1 / 1.055f, 0},
      b{0.055f / 1.055f, 0.055f / 1.055f, 0.055f / 1.055f, 0}, c{1 / 12.92f, 1 / 12.92f, 1 / 12.92f, 0},
      d{0.04045f, 0.04045f, 0.04045f, 0};
  // The parameters are g, a, b, c, d in that order. (v + 0.055) / 1.055 is passed as a * v + b,
  // and 1 / 12.92 is the slope c below d.
  std::vector<float> out = run(fe_color_kernel(FE_COLOR_CURVE3), inputs, {g, a, b, c, d});
  for (size_t i = 0; i < std::size(values); i++) {
    // The kernel has to divide by alpha, apply the curve and multiply back. For 0.8 that gives
    // about 0.604 * 0.5 = 0.302, whereas the curve on the premultiplied 0.4 would give about
    // 0.133.
    EXPECT_NEAR(out[i * 4], srgb_decode(values[i]) * alpha, 1e-4) << values[i];
    EXPECT_NEAR(out[i * 4 + 1], srgb_decode(values[i] * 0.5) * alpha, 1e-4) << values[i];
    EXPECT_FLOAT_EQ(out[i * 4 + 3], alpha);
  }
  // A gamma per channel.
  std::array<float, 4> gamma{2.0f, 1.0f, 0.5f, 0};
  out = run(fe_color_kernel(FE_COLOR_GAMMA), inputs, {gamma});
  // Pixel 3 holds 0.8, 0.4 and 0.8 before premultiplying, so the three gammas give 0.64, 0.4 and
  // about 0.894.
  EXPECT_NEAR(out[3 * 4], 0.64f * alpha, 1e-4);
  EXPECT_NEAR(out[3 * 4 + 1], 0.4f * alpha, 1e-4);
  EXPECT_NEAR(out[3 * 4 + 2], std::sqrt(0.8f) * alpha, 1e-4);
  // The general curve with offsets on both sides of the break.
  std::array<float, 4> g4{1, 1, 1, 0}, a4{2, 2, 2, 0}, b4{0, 0, 0, 0}, c4{1, 1, 1, 0}, d4{0.5f, 0.5f, 0.5f, 0},
      e4{0.1f, 0.1f, 0.1f, 0}, f4{-0.01f, -0.01f, -0.01f, 0};
  out = run(fe_color_kernel(FE_COLOR_CURVE4), inputs, {g4, a4, b4, c4, d4, e4, f4});
  EXPECT_NEAR(out[2 * 4], (0.3f - 0.01f) * alpha, 1e-4);  // below the break: cX + f
  // The colour comes to 1.7 before alpha, so this also shows that the curve's result is not cut
  // off at 1.
  EXPECT_NEAR(out[3 * 4], (1.6f + 0.1f) * alpha, 1e-4);    // above: (aX + b)^g + e
}

TEST(ColorKernelsRun, CubeLooksUpBetweenPlanes) {
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorTransform> transform = DXColorTransformCreate(linear.get());
  const int n = 17;
  DXColorCodeFragment *cube = DXColorTransformCreateCodeFragment(transform.get(), srgb.get(), nullptr, false, nullptr, n);
  ASSERT_NE(cube, nullptr);
  const auto *texels = static_cast<const uint16_t *>(DXColorCodeFragmentGetTextureData(cube));
  std::vector<float> table(static_cast<size_t>(n) * n * n * 4);
  // The fragment's 16-bit values are scaled to 0..1 and copied, so the fragment can be released
  // before the table is used.
  for (size_t i = 0; i < table.size(); i++) table[i] = texels[i] / 65535.0f;
  DXColorCodeFragmentRelease(cube);
  // The cube is laid out flat, as 17 planes of 17 x 17 stacked downwards.
  Texture lookup(table, n, n * n, FE_FILTER_LINEAR);
  std::vector<float> inputs = {0.2f, 0.7f, 0.45f, 1.0f, 0.05f, 0.5f, 0.95f, 1.0f, 0.3f, 0.3f, 0.1f, 0.5f};
  // Maps 0..1 onto texel centres: 0 goes to 0.5 / 17 and 1 to 16.5 / 17. Without it, the ends
  // would be sampled at the table's edges instead of its first and last entries.
  std::array<float, 4> scale{(n - 1.0f) / n, 0.5f / n, 0, 0};
  std::vector<float> out = run(fe_color_kernel(FE_COLOR_CUBE), inputs, {scale}, &lookup);
  for (size_t i = 0; i < 3; i++) {
    float alpha = inputs[i * 4 + 3];
    for (int c = 0; c < 3; c++) {
      double expected = srgb_decode(inputs[i * 4 + c] / alpha) * alpha;
      // The tolerance is wider than for the curves because values between the 17 grid points are
      // interpolated linearly, which only approximates the curve.
      EXPECT_NEAR(out[i * 4 + c], expected, 0.01) << i << " " << c;
    }
    EXPECT_FLOAT_EQ(out[i * 4 + 3], alpha);
  }
}

}  // namespace
