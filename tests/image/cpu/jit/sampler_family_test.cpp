// The 3D routines, the general routine, the choice of a unit's routine by
// name, the filled sampler state and the RGBA_F pixel writer.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <set>
#include <string>

#include "image/cpu/jit/sampler_family.h"
#include "image/cpu/texture_ref.h"
#include "sampler_texture.h"

namespace {

using namespace fe_jit_test;

// Trilinear interpolation in double precision at normalised coordinates.
Vec reference_3d(const Texture &t, float x, float y, float z) {
  // Taken as signed integers, so that the coordinate arithmetic below can go negative.
  const int size[3] = {static_cast<int>(t.bitmap.width), static_cast<int>(t.bitmap.height),
                       static_cast<int>(t.bitmap.depth)};
  // Scales to texels and moves the texel centres onto whole numbers. With a width of 4, x = 0.31
  // becomes 1.24 - 0.5 = 0.74: columns 0 and 1, the second weighing 0.74.
  const double v[3] = {static_cast<double>(x) * size[0] - 0.5, static_cast<double>(y) * size[1] - 0.5,
                       static_cast<double>(z) * size[2] - 0.5};
  double f[3];
  int lo[3], hi[3];
  for (int a = 0; a < 3; a++) {
    f[a] = v[a] - std::floor(v[a]);
    // Only the indices are clamped, not the fraction. For x = -0.2 and width 4 the position is
    // -1.3, so both indices become 0 and the weights 0.3 and 0.7 fall on the same texel.
    lo[a] = static_cast<int>(std::floor(std::clamp(v[a], 0.0, size[a] - 1.0)));
    hi[a] = static_cast<int>(std::floor(std::clamp(v[a] + 1, 0.0, size[a] - 1.0)));
  }
  double sum[4] = {0, 0, 0, 0};
  // The bits of c pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. c = 5 takes the upper
  // column, the lower row and the upper slice, and the eight weights add up to 1.
  for (int c = 0; c < 8; c++) {
    const int a = c & 1, b = (c >> 1) & 1, k = c >> 2;
    const double w = (a ? f[0] : 1 - f[0]) * (b ? f[1] : 1 - f[1]) * (k ? f[2] : 1 - f[2]);
    const Vec texel = t.texel(a ? hi[0] : lo[0], b ? hi[1] : lo[1], k ? hi[2] : lo[2]);
    for (int ch = 0; ch < 4; ch++) sum[ch] += w * texel[ch];
  }
  return {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]),
          static_cast<float>(sum[3])};
}

TEST(JitSampler3D, TrilinearMatchesAReferenceAndTheCornersAreTexels) {
  struct Member {
    uint32_t format;
    fe_jit_sampler_fn fn;
  };
  // XRGB_8 is listed with the ARGB_8 routine because the two formats share it; the check of
  // s.routine below confirms that mapping.
  const Member members[] = {{FE_FORMAT_RGBA_F, sample_3d_linear_clamp_RGBA_F},
                            {FE_FORMAT_ARGB_8, sample_3d_linear_clamp_ARGB_8},
                            {FE_FORMAT_XRGB_8, sample_3d_linear_clamp_ARGB_8},
                            {FE_FORMAT_RGBA_8, sample_3d_linear_clamp_RGBA_8}};
  for (const Member &m : members) {
    // Three different sizes, so that exchanged axes or strides reach different texels.
    Texture t(m.format, 4, 3, 5, FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_TARGET_3D);
    const fe_jit_sampler_state s = t.state();
    EXPECT_EQ(s.routine, m.fn) << m.format;
    // At 0 and 1 the two neighbours on an axis clamp to the same index: x = 1 gives position 3.5,
    // whose neighbours 3 and 4 both become column 3. All eight corners are then one texel, and the
    // tolerance covers only the rounding of the blend.
    const Quad corners = run(m.fn, s, {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1});
    EXPECT_TRUE(near(corners[0], t.texel(0, 0, 0), 1e-6));
    EXPECT_TRUE(near(corners[1], t.texel(3, 2, 4), 1e-6));
    EXPECT_TRUE(near(corners[2], t.texel(0, 2, 0), 1e-6));
    EXPECT_TRUE(near(corners[3], t.texel(3, 0, 4), 1e-6));
    // Lane 2 has x below 0 and lane 3 has y above 1, so clamping is checked together with real
    // blends on the other axes.
    const Lanes x = {0.31f, 0.77f, -0.2f, 0.5f}, y = {0.45f, 0.12f, 0.9f, 1.3f}, z = {0.63f, 0.05f, 0.5f, 0.51f};
    const Quad q = run(m.fn, s, x, y, z);
    for (int n = 0; n < 4; n++)
      EXPECT_TRUE(near(q[n], reference_3d(t, x[n], y[n], z[n]), 4e-6)) << m.format << " lane " << n;
  }
}

// The interpreter's fetch at (x, y, z, 1) for four pixels, under the
// control word the general routine is called with.
// The interpreter's fetch as a render call runs it: under the caller's
// control word (the tests' default), not the generated code's.
Quad interpreter(const fe_fragment_texture_unit &unit, const Lanes &x, const Lanes &y, const Lanes &z) {
  // The interpreter takes its coordinates pixel by pixel as x, y, z, 1, so the lane arrays are
  // transposed here.
  alignas(16) float coords[16], out[16];
  for (int n = 0; n < 4; n++) coords[4 * n] = x[n], coords[4 * n + 1] = y[n], coords[4 * n + 2] = z[n], coords[4 * n + 3] = 1;
  fe_fragment_dependent_texture_ref__sse(&unit, 4, out, coords);
  Quad q;
  for (int n = 0; n < 4; n++) q[n] = {out[4 * n], out[4 * n + 1], out[4 * n + 2], out[4 * n + 3]};
  return q;
}

TEST(JitSamplerAny, CombinationsWithoutARoutineGoThroughTheInterpreter) {
  struct Case {
    const char *what;
    uint32_t format;
    uint8_t wrap, filter, target;
    Lanes x, y, z;
  };
  // Each case departs from the combinations that have a routine in its wrap mode, filter, target
  // or 3D format. The points lie inside and outside the texture, and the 2D and 3D cases use
  // normalised coordinates.
  const Case cases[] = {
      {"periodic rectangle", FE_FORMAT_RGBA_8, FE_WRAP_PERIODIC, FE_FILTER_NEAREST, FE_TARGET_RECT,
       {-1.5f, 6.2f, 12.7f, 2.5f}, {0.5f, -3.2f, 1.5f, 9.0f}, {0, 0, 0, 0}},
      {"point filter", FE_FORMAT_BGRA_8, FE_WRAP_CLAMP, FE_FILTER_POINT, FE_TARGET_RECT,
       {1.5f, 2.2f, -1.0f, 7.5f}, {0.5f, 1.2f, 2.5f, 3.9f}, {0, 0, 0, 0}},
      {"2D, normalised", FE_FORMAT_RGBA_16, FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_TARGET_2D,
       {0.1f, 0.5f, 0.93f, 1.2f}, {0.3f, 0.5f, 0.77f, -0.1f}, {0, 0, 0, 0}},
      {"3D RGBA_16 (no 3D routine)", FE_FORMAT_RGBA_16, FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_TARGET_3D,
       {0.1f, 0.5f, 0.93f, 1.2f}, {0.3f, 0.5f, 0.77f, -0.1f}, {0.2f, 0.6f, 0.4f, 0.99f}},
      {"3D nearest", FE_FORMAT_RGBA_8, FE_WRAP_CLAMP, FE_FILTER_NEAREST, FE_TARGET_3D,
       {0.1f, 0.5f, 0.93f, 1.2f}, {0.3f, 0.5f, 0.77f, -0.1f}, {0.2f, 0.6f, 0.4f, 0.99f}},
      {"undefined wrap", FE_FORMAT_RGB_F, FE_WRAP_UNDEFINED, FE_FILTER_LINEAR, FE_TARGET_RECT,
       {-0.5f, 1.7f, 4.9f, 2.5f}, {0.5f, 1.2f, 2.5f, 3.9f}, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    Texture t(c.format, 5, 4, c.target == FE_TARGET_3D ? 3 : 1, c.wrap, c.filter, c.target);
    const fe_jit_sampler_state s = t.state();
    EXPECT_EQ(s.routine, &sample_any) << c.what;
    // The state refers to the unit instead of copying it, so the unit must outlive the state.
    EXPECT_EQ(s.texture, &t.unit);
    const Quad q = run(sample_any, s, c.x, c.y, c.z);
    const Quad expected = interpreter(t.unit, c.x, c.y, c.z);
    // Equality is exact although run() calls sample_any under the generated code's control word
    // and interpreter() runs under the default one.
    for (int n = 0; n < 4; n++) EXPECT_EQ(q[n], expected[n]) << c.what << " lane " << n;
  }
}

TEST(JitSamplerNames, UnitsMapToTheirRoutines) {
  struct Case {
    uint32_t wrap, filter, format, target;
    const char *name;
  };
  // The first rows show formats that share a routine: XRGB_8 uses ARGB_8, BGRX_8 uses BGRA_8, and
  // both 14-bit formats use RGBA_16. In the later rows one unsupported setting is enough to fall
  // back to sample_any, as with BGRA_8, which has rectangle routines but no 3D one.
  const Case cases[] = {
      {FE_WRAP_BLACK, FE_FILTER_NEAREST, FE_FORMAT_XRGB_8, FE_TARGET_RECT, "sample_rect_nearest_black_ARGB_8"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_BGRX_8, FE_TARGET_RECT, "sample_rect_linear_clamp_BGRA_8"},
      {FE_WRAP_BLACK, FE_FILTER_LINEAR, FE_FORMAT_RGBA_14v0, FE_TARGET_RECT, "sample_rect_linear_black_RGBA_16"},
      {FE_WRAP_CLAMP, FE_FILTER_NEAREST, FE_FORMAT_RGBA_14, FE_TARGET_RECT, "sample_rect_nearest_clamp_RGBA_16"},
      {FE_WRAP_CLAMP, FE_FILTER_NEAREST, FE_FORMAT_INTEN_16, FE_TARGET_RECT, "sample_rect_nearest_clamp_INTENSITY_16"},
      {FE_WRAP_BLACK, FE_FILTER_LINEAR, FE_FORMAT_BGRA_8, FE_TARGET_RECT, "sample_rect_linear_black_BGRA_8"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_RGBA_8, FE_TARGET_3D, "sample_3d_linear_clamp_RGBA_8"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_XRGB_8, FE_TARGET_3D, "sample_3d_linear_clamp_ARGB_8"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_RGBA_F, FE_TARGET_3D, "sample_3d_linear_clamp_RGBA_F"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_BGRA_8, FE_TARGET_3D, "sample_any"},
      {FE_WRAP_BLACK, FE_FILTER_LINEAR, FE_FORMAT_RGBA_8, FE_TARGET_3D, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_NEAREST, FE_FORMAT_RGBA_8, FE_TARGET_3D, "sample_any"},
      {FE_WRAP_PERIODIC, FE_FILTER_LINEAR, FE_FORMAT_RGBA_8, FE_TARGET_RECT, "sample_any"},
      {FE_WRAP_UNDEFINED, FE_FILTER_NEAREST, FE_FORMAT_RGBA_8, FE_TARGET_RECT, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_POINT, FE_FORMAT_RGBA_8, FE_TARGET_RECT, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_RGBA_8, FE_TARGET_2D, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_RGBA_8, FE_TARGET_1D, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_RGBA_H, FE_TARGET_RECT, "sample_any"},
      {FE_WRAP_CLAMP, FE_FILTER_LINEAR, FE_FORMAT_LUM_8, FE_TARGET_RECT, "sample_any"},
  };
  for (const Case &c : cases) {
    const char *name = fe_jit_sampler_name(c.wrap, c.filter, c.format, c.target);
    EXPECT_STREQ(name, c.name);
    // Every name handed out must also resolve, the fallback included.
    EXPECT_NE(fe_jit_find_sampler(name), nullptr) << name;
  }
}

TEST(JitSamplerNames, EveryRoutineIsFoundByItsNameAndNoOther) {
  // A set, so that two names leading to the same function would shrink the count checked below.
  std::set<const void *> seen;
  const char *formats[] = {"ARGB_8", "BGRA_8", "RGBA_8", "RGB_8", "RGBA_16", "RGB_16",
                           "RGBA_F", "RGB_F", "INTENSITY_8", "INTENSITY_16", "INTENSITY_F"};
  for (const char *f : formats)
    for (const char *kind : {"nearest_clamp_", "nearest_black_", "linear_clamp_", "linear_black_"})
      seen.insert(reinterpret_cast<const void *>(fe_jit_find_sampler((std::string("sample_rect_") + kind + f).c_str())));
  for (const char *f : {"RGBA_F", "ARGB_8", "RGBA_8"})
    seen.insert(reinterpret_cast<const void *>(fe_jit_find_sampler((std::string("sample_3d_linear_clamp_") + f).c_str())));
  seen.insert(reinterpret_cast<const void *>(fe_jit_find_sampler("sample_any")));
  EXPECT_EQ(seen.count(nullptr), 0u);
  // 11 formats times 4 rectangle kinds, plus 3 routines for 3D and the general one, make 48
  // distinct functions.
  EXPECT_EQ(seen.size(), 48u);
  // Aliases are resolved when the name is built, not when it is looked up, so a name spelled with
  // XRGB_8 finds nothing. A bare prefix, an empty name and a null pointer also give null.
  EXPECT_EQ(fe_jit_find_sampler("sample_rect_nearest_clamp_XRGB_8"), nullptr);
  EXPECT_EQ(fe_jit_find_sampler("sample_3d_linear_clamp_BGRA_8"), nullptr);
  EXPECT_EQ(fe_jit_find_sampler("sample_rect_nearest_clamp_"), nullptr);
  EXPECT_EQ(fe_jit_find_sampler(""), nullptr);
  EXPECT_EQ(fe_jit_find_sampler(nullptr), nullptr);
}

TEST(JitSamplerState, FilledFromTheTextureRecord) {
  Texture t(FE_FORMAT_RGBA_16, 7, 3, 1, FE_WRAP_BLACK, FE_FILTER_LINEAR);
  const fe_jit_sampler_state s = t.state();
  EXPECT_EQ(s.routine, &sample_rect_linear_black_RGBA_16);
  EXPECT_EQ(s.texture, &t.unit);
  EXPECT_EQ(s.data, t.data.data());
  // Each value is repeated across four lanes for use as a vector operand, so all four are checked.
  // The limit for the height is the last row, 3 - 1 = 2, whereas width holds the full 7.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s.width[i], 7.0f);
    EXPECT_EQ(s.height_limit[i], 2.0f);
    EXPECT_EQ(s.black[i], kBorder[i]);
    EXPECT_EQ(s.zero[i], 0.0f);
    EXPECT_EQ(s.bytes_per_texel[i], 8u);
    // Compared as bit patterns, because a constant off by one unit in the last place would alter
    // sampled results.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.almost_one[i]), 0x3F7FBE77u);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.epsilon[i]), 0x3A83126Fu);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.inv_255[i]), 0x3B808081u);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.inv_65535[i]), 0x37800080u);
  }
  // 7 texels of 8 bytes make a row of 56 bytes, and 3 rows make an image of 168.
  EXPECT_EQ(s.rowbytes[0], 56u);
  EXPECT_EQ(s.rowbytes[1], 56u);
  EXPECT_EQ(s.imagebytes[1], 168u);
}

TEST(JitSamplerState, TexturesTheRoutinesCannotAddressGoToTheGeneralRoutine) {
  Texture t(FE_FORMAT_RGBA_8, 4, 4);
  fe_jit_sampler_state s;
  // The copy still points at t's bitmap, so changing its fields makes the unit disagree with the
  // bitmap while t stays intact. It is copied afresh before each later case to undo the previous
  // change.
  fe_fragment_texture_unit unit = t.unit;
  // Clamping to this width would allow column 4 in a bitmap whose last column is 3.
  unit.width = 5;  // wider than its bitmap
  fe_jit_fill_sampler_state(&s, &unit);
  EXPECT_EQ(s.routine, &sample_any);
  unit = t.unit;
  unit.height = 0;
  fe_jit_fill_sampler_state(&s, &unit);
  EXPECT_EQ(s.routine, &sample_any);
  // Only the descriptor is copied. It must stay alive until the run below, which reaches it
  // through the unit.
  fe_bitmap_struct empty = t.bitmap;
  empty.data = nullptr;
  unit = t.unit;
  unit.bitmap = &empty;
  fe_jit_fill_sampler_state(&s, &unit);
  EXPECT_EQ(s.routine, &sample_any);
  // With no data the general routine returns the border for every lane, even for (0.5, 0.5) under
  // the clamp mode.
  const Quad q = run(s.routine, s, {0.5f, 1, 2, 3}, {0.5f, 1, 2, 3});
  for (const Vec &v : q) EXPECT_EQ(v, (Vec{kBorder[0], kBorder[1], kBorder[2], kBorder[3]}));
  // The unbound unit: one transparent black texel.
  fe_jit_fill_sampler_state(&s, nullptr);
  EXPECT_EQ(s.routine, &sample_rect_nearest_clamp_BGRA_8);
  // The points lie on and far off the single texel, and clamping brings them all to it. Every
  // channel is 0, alpha included.
  const Quad none = run(s.routine, s, {0.5f, -4, 9, 3}, {0.5f, 1, 2, 3});
  for (const Vec &v : none) EXPECT_EQ(v, (Vec{0, 0, 0, 0}));
}

TEST(JitSamplerState, FlippedRowsAreAddressedBackwards) {
  Texture t(FE_FORMAT_RGBA_8, 3, 4);
  // The same texels described bottom-up: data at the last row, negative
  // row bytes.
  fe_bitmap_struct flipped = t.bitmap;
  // A row is 3 texels of 4 bytes. Row j starts at data - 12 * j, so starting from the last row
  // keeps every address within t.data.
  flipped.rowbytes = -12;
  flipped.data = t.data.data() + 3 * 12;
  fe_fragment_texture_unit unit = t.unit;
  unit.bitmap = &flipped;
  fe_jit_sampler_state s;
  fe_jit_fill_sampler_state(&s, &unit);
  // Negative row bytes must not send the texture to the general routine.
  ASSERT_EQ(s.routine, &sample_rect_nearest_clamp_RGBA_8);
  // Row j of the flipped view is row 3 - j of t: y = 1.5 selects row 1, which is t's row 2.
  const Quad q = run(s.routine, s, {0.5f, 1.5f, 2.5f, 1.5f}, {0.5f, 1.5f, 3.5f, 2.5f});
  EXPECT_EQ(q[0], t.texel(0, 3));
  EXPECT_EQ(q[1], t.texel(1, 2));
  EXPECT_EQ(q[2], t.texel(2, 0));
  EXPECT_EQ(q[3], t.texel(1, 1));
}

TEST(JitPixelWriter, RGBAFCopiesTheColoursUnchanged) {
  // Includes values outside 0 to 1 and the denormal 1e-40, which a clamp or a flush to zero would
  // change. The trailing 3s lie past the two pixels to be written.
  const float colours[12] = {0.5f, -1.0f, 2.0f, 1e-40f, 0.25f, 0.0f, 1.0f, 7.0f, 3, 3, 3, 3};
  float destination[16];
  for (float &v : destination) v = -5.0f;
  write_pixels_RGBA_F(0, destination, colours, 2);
  EXPECT_EQ(std::memcmp(destination, colours, 8 * sizeof(float)), 0);
  // Two pixels are eight floats; the rest must keep the fill value, which shows that the writer
  // does not run past its count.
  for (int i = 8; i < 16; i++) EXPECT_EQ(destination[i], -5.0f);
  // A count of zero must write nothing, not even a first pixel.
  write_pixels_RGBA_F(0, destination, colours, 0);
  EXPECT_EQ(destination[8], -5.0f);
}

}  // namespace
