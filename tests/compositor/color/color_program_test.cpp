#include "compositor/color/color_program.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/images/pixel_format.h"
#include "tests/compositor/color/color_test_support.h"

namespace LV::ColorProgram {
namespace {

using test::curve_step;
using test::make_fragment;
using test::matrix_step;
using Steps = std::vector<DXColorCodeFragmentStep>;

struct Destroy {
  void operator()(Program *p) const { Program::destroy(p); }
};
using Owned = std::unique_ptr<Program, Destroy>;

Owned parametric(Steps const &steps, bool use_luts = false) {
  return Owned(Program::parametric_program(make_fragment(steps), use_luts));
}

DXColorCodeFragmentStep const kIdentity = matrix_step({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
DXColorCodeFragmentStep const kShifted = matrix_step({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0});

std::vector<DXColorCodeFragmentStep> three(uint32_t kind, std::initializer_list<float> params) {
  return {curve_step(kind, 0, params), curve_step(kind, 1, params), curve_step(kind, 2, params)};
}

TEST(ColorProgram, CodesAndParameterCounts) {
  struct Case {
    const char *name;
    Steps steps;
    bool use_luts;
    uint64_t code;
    uint32_t parameters, lookups;
  };
  Steps srgb_like = three(3, {2.4f, 0.9f, 0.1f, 0.08f, 0.04f});
  Steps with_matrix = srgb_like;
  with_matrix.push_back(kIdentity);
  for (auto const &s : three(0, {0.5f})) with_matrix.push_back(s);
  std::vector<Case> cases = {
      {"matrix", {kIdentity}, false, 0x1, 3, 0},
      {"matrix and offset", {kShifted}, false, 0x2, 4, 0},
      {"one opcode for three channels", srgb_like, false, 0x6, 5, 0},
      {"each curve kind", {curve_step(0, 0, {2}), curve_step(1, 0, {2, 1, 0}), curve_step(2, 0, {2, 1, 0, 0.1f}),
                           curve_step(3, 0, {2, 1, 0, 1, 0.1f}), curve_step(4, 0, {2, 1, 0, 1, 0.1f, 0, 0})},
       false, 0x76543, 1 + 3 + 4 + 5 + 7, 0},
      {"a channel-1 curve stands alone", {curve_step(0, 1, {2}), curve_step(0, 2, {2})}, false, 0x33, 2, 0},
      {"merging stops at another kind", {curve_step(0, 0, {2}), curve_step(1, 1, {2, 1, 0})}, false, 0x43, 4, 0},
      {"lookup tables", with_matrix, true, 0x818, 9, 6},
      {"fifteen opcodes", Steps(15, kIdentity), false, 0x111111111111111, 45, 0},
  };
  for (Case const &c : cases) {
    Owned p = parametric(c.steps, c.use_luts);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->code, c.code) << c.name;
    EXPECT_EQ(p->parameter_count, c.parameters) << c.name;
    EXPECT_EQ(p->lookup_count, c.lookups) << c.name;
  }
}

TEST(ColorProgram, StepsThatGiveNoProgram) {
  struct Case {
    const char *name;
    Steps steps;
  } cases[] = {
      {"no steps", {}},
      // The sixteenth nibble holds the cube and opaque bits.
      {"sixteen opcodes", Steps(16, kIdentity)},
      // An unknown step would end the list with the conversion half done.
      {"unknown kind", {kIdentity, curve_step(7, 0, {1}), kIdentity}},
      {"channel out of range", {curve_step(0, 3, {2})}},
  };
  for (auto const &c : cases) EXPECT_FALSE(parametric(c.steps)) << c.name;
  // Nine distinct curves cannot share the eight lookup rows; eight can,
  // and as opcodes there is no such limit. Channels 1 and 2 of every step
  // hold the identity, the same curve as the first gamma of 1.
  Steps curves;
  for (int i = 0; i < 9; i++) curves.push_back(curve_step(0, 0, {1.0f + 0.1f * float(i)}));
  EXPECT_TRUE(parametric(curves));
  EXPECT_FALSE(parametric(curves, true));
  curves.pop_back();
  Owned eight = parametric(curves, true);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->lookup_count, 24u);
  EXPECT_EQ(Program::parametric_program(nullptr, false), nullptr);
}

TEST(ColorProgram, MatrixColumnsThenOffsets) {
  Owned p = parametric({matrix_step({1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30})});
  ASSERT_TRUE(p);
  std::vector<float> got(p->parameters, p->parameters + 12);
  EXPECT_EQ(got, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 20, 30}));
}

TEST(ColorProgram, CurveParametersPerChannel) {
  // Channel 0 of kind 2 (g a b and a constant), channels 1 and 2 left as
  // the identity (g = a = 1).
  Owned p = parametric({curve_step(2, 0, {2.2f, 0.5f, 0.25f, 0.1f})});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->code, 0x5u);
  std::vector<float> got(p->parameters, p->parameters + 12);
  EXPECT_EQ(got, (std::vector<float>{2.2f, 1, 1, 0.5f, 1, 1, 0.25f, 0, 0, 0.1f, 0, 0}));

  // In the lookup table the kind-2 constant is the curve's e and f, below
  // a break at -b/a, with no linear segment.
  Owned lut = parametric({curve_step(2, 0, {2.2f, 0.5f, 0.25f, 0.1f})}, true);
  ASSERT_TRUE(lut);
  ASSERT_EQ(lut->lookup_count, 3u);
  Curve const &c = lut->lookup_entries[0].curve;
  EXPECT_EQ(c.kind, 5u);
  EXPECT_FLOAT_EQ(c.g, 2.2f);
  EXPECT_FLOAT_EQ(c.d, -0.5f);
  EXPECT_EQ(c.c, 0.0f);
  EXPECT_FLOAT_EQ(c.e, 0.1f);
  EXPECT_FLOAT_EQ(c.f, 0.1f);
  EXPECT_FLOAT_EQ(c.value(0.5f), std::pow(0.5f * 0.5f + 0.25f, 2.2f) + 0.1f);
  Curve const &identity = lut->lookup_entries[1].curve;
  EXPECT_FLOAT_EQ(identity.value(0.3f), 0.3f);
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(lut->lookup_entries[i].parameters, lut->parameters + i);
    EXPECT_EQ(lut->lookup_entries[i].generation, 0u);
  }
}

TEST(ColorProgram, NegativeBaseCountsAsZero) {
  // Kind 3 with its break below the zero of a·x + b: between 0.2 and 0.5
  // the base is negative.
  Curve curve;
  curve.kind = 6, curve.g = 2.4f, curve.a = 1, curve.b = -0.5f, curve.c = 0.5f, curve.d = 0.2f;
  EXPECT_EQ(curve.value(0.3f), 0.0f);
  EXPECT_FLOAT_EQ(curve.value(0.1f), 0.05f);
  EXPECT_FLOAT_EQ(curve.signed_value(-0.1f), -0.05f);
  EXPECT_FLOAT_EQ(curve.value(1.0f), std::pow(0.5f, 2.4f));
}

// Programs of real conversions, run as the shader runs them, against the
// colour transform itself.
TEST(ColorProgram, RealConversionsMatchTheTransform) {
  struct Case {
    const char *name;
    Ref<DXColorSpace> source, destination;
    uint64_t code;
    uint32_t parameters;
  } cases[] = {
      {"sRGB to linear", DXColorSpaceCreateWithName(kDXColorSpaceSRGB),
       DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear), 0x316, 5 + 3 + 1},
      {"Display P3 to sRGB", test::display_p3(), DXColorSpaceCreateWithName(kDXColorSpaceSRGB), 0x716, 5 + 3 + 7},
  };
  for (Case const &c : cases) {
    ASSERT_TRUE(c.source) << c.name;
    Ref<DXColorTransform> transform = DXColorTransformCreate(c.destination.get());
    Owned p(Program::parametric_program(
        DXColorTransformCreateCodeFragment(transform.get(), c.source.get(), nullptr, true, nullptr, 0), false));
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->code, c.code) << c.name;
    EXPECT_EQ(p->parameter_count, c.parameters) << c.name;
    // The sRGB curve of the source in every channel: g, a, b, c, d.
    float const srgb[5] = {2.4f, 1 / 1.055f, 0.055f / 1.055f, 1 / 12.92f, 0.04045f};
    for (int k = 0; k < 5; k++)
      for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(p->parameters[k * 3 + ch], srgb[k], 1e-4) << c.name;
    // Colours near grey stay inside both gamuts (outside, the program
    // mirrors its curves at 0 where the transform extends them).
    for (float v : {0.0f, 0.01f, 0.04f, 0.2f, 0.5f, 0.8f, 1.0f}) {
      double in[3] = {v, v * 0.9 + 0.05, v * 0.8 + 0.1}, expected[3];
      ASSERT_TRUE(transform->convert(c.source.get(), in, expected));
      float got[3] = {float(in[0]), float(in[1]), float(in[2])};
      test::run_program(*p, nullptr, got);
      for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[ch], expected[ch], 2e-3) << c.name << " " << v << " " << ch;
    }
  }
  // The matrix of Display P3 to sRGB: its first column is where P3 red lies.
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(DXColorSpaceCreateWithName(kDXColorSpaceSRGB).get());
  Owned p3(Program::parametric_program(
      DXColorTransformCreateCodeFragment(to_srgb.get(), test::display_p3().get(), nullptr, true, nullptr, 0), false));
  ASSERT_TRUE(p3);
  EXPECT_NEAR(p3->parameters[15], 1.2249f, 2e-3);
  EXPECT_NEAR(p3->parameters[16], -0.0420f, 2e-3);
  EXPECT_NEAR(p3->parameters[17], -0.0197f, 2e-3);
  EXPECT_NEAR(p3->parameters[24 + 0], 1 / 2.4f, 1e-4);  // the inverse curve's g
}

TEST(ColorProgram, CubeOverTheFragmentsTable) {
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorTransform> transform = DXColorTransformCreate(linear.get());
  constexpr uint32_t n = 9;
  Owned p(Program::cube_program(
      DXColorTransformCreateCodeFragment(transform.get(), srgb.get(), nullptr, false, nullptr, int(n))));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, kCodeCube);
  ASSERT_NE(p->cube, nullptr);
  EXPECT_EQ(p->cube->format(), uint32_t(LV::Render::kFormatBGRA8888));
  EXPECT_EQ(p->cube->width(), n);
  EXPECT_EQ(p->cube->height(), n);
  EXPECT_EQ(p->cube->rowbytes(0), 4 * n);
  // Grid point (r, g, b) = (8, 4, 0) as 8-bit red, green, blue, alpha.
  uint8_t const *texel = p->cube->data(0) + (0 * n * n + 4 * n + 8) * 4;
  double in[3] = {1, 0.5, 0}, expected[3];
  ASSERT_TRUE(transform->convert(srgb.get(), in, expected));
  EXPECT_NEAR(texel[0] / 255.0, expected[0], 1.0 / 255);
  EXPECT_NEAR(texel[1] / 255.0, expected[1], 1.0 / 255);
  EXPECT_NEAR(texel[2] / 255.0, expected[2], 1.0 / 255);
  EXPECT_EQ(texel[3], 255);

  // A table that cannot be an image is released with the fragment.
  DXColorCodeFragment *flat = DXColorTransformCreateCodeFragment(transform.get(), srgb.get(), nullptr, false, nullptr, 2);
  ASSERT_NE(flat, nullptr);
  flat->texture_format = 7;
  EXPECT_EQ(Program::cube_program(flat), nullptr);
  EXPECT_EQ(Program::cube_program(nullptr), nullptr);
}

TEST(ColorProgram, NullProgramHasNoCode) {
  Owned p(Program::null_program());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->code, 0u);
  EXPECT_EQ(p->parameter_count, 0u);
  EXPECT_EQ(p->lookup_count, 0u);
}

}  // namespace
}  // namespace LV::ColorProgram
