// One conversion, one answer: an image of 8-bit colours in one colour space
// drawn into another through the three colour paths of the library (the
// 2D-graphics stand-in's image drawing, the image engine's colour matching
// on the software context, the compositor's colour programs in the
// generated shader) gives the same pixels within one level, for every pair
// of a table of profiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compositor/color/color_program_cache.h"
#include "image/cpu/sw_context.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/image.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/params.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "tests/compositor/color/color_test_support.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace {

using LV::ColorProgram::Cache;
using LV::ColorProgram::Program;

struct Profile {
  const char *name;
  Ref<DXColorSpace> space;
};

// sRGB; a raised black (the curve's constant lifts black to about 0.056);
// linear; wide-gamut primaries with a pure gamma.
std::vector<Profile> profiles() {
  namespace t = LV::ColorProgram::test;
  const double raised[4] = {2.2, 0.9, 0.1, 0.05};
  const double wide[6] = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
  const double gamma[1] = {2.2};
  return {{"sRGB", DXColorSpaceCreateWithName(kDXColorSpaceSRGB)},
          {"raised black", t::rgb_space(t::kSRGBPrimaries, 3, raised)},
          {"linear", DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear)},
          {"wide gamut", t::rgb_space(wide, 1, gamma)}};
}

constexpr uint32_t kWidth = 64, kHeight = 68;

// Bytes r, g, b, a: a grey ramp of every level, then a grid of every
// seventeenth level on each axis; opaque.
std::vector<uint32_t> source_pixels() {
  std::vector<uint32_t> p;
  for (uint32_t v = 0; v < 256; v++) p.push_back(v | v << 8 | v << 16 | 0xff000000u);
  for (uint32_t b = 0; b < 256; b += 17)
    for (uint32_t g = 0; g < 256; g += 17)
      for (uint32_t r = 0; r < 256; r += 17) p.push_back(r | g << 8 | b << 16 | 0xff000000u);
  p.resize(size_t(kWidth) * kHeight, 0xff000000u);
  return p;
}

Ref<DXImage> source_image(DXColorSpace *space, const std::vector<uint32_t> &pixels,
                          DXColorRenderingIntent intent = kDXRenderingIntentDefault) {
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size() * 4);
  return DXImageCreate(kWidth, kHeight, 8, 32, kWidth * 4, space, kDXImageAlphaPremultipliedLast, provider.get(),
                       nullptr, false, intent);
}

// The stand-in: the image drawn into a bitmap context of the destination.
std::vector<uint32_t> through_stand_in(DXColorSpace *source, DXColorSpace *destination,
                                       const std::vector<uint32_t> &pixels,
                                       DXColorRenderingIntent intent = kDXRenderingIntentDefault) {
  std::vector<uint32_t> out(pixels.size(), 0);
  DXContextRef context = DXBitmapContextCreate(out.data(), kWidth, kHeight, 8, kWidth * 4, destination,
                                               kDXImageAlphaPremultipliedLast);
  EXPECT_NE(context, nullptr);
  if (!context) return out;
  DXContextSetBlendMode(context, kDXBlendModeCopy);
  Ref<DXImage> image = source_image(source, pixels, intent);
  DXContextDrawImage(context, DXRectMake(0, 0, kWidth, kHeight), image.get());
  DXContextFlush(context);
  DXContextRelease(context);
  return out;
}

// The engine: the image rendered by the software context into an RGBA_8
// bitmap in the destination space.
std::vector<uint32_t> through_engine(DXColorSpace *source, DXColorSpace *destination,
                                     const std::vector<uint32_t> &pixels) {
  Ref<MRString> output = MRString::stringWithUTF8String("output_color_space");
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, output.get(), destination);
  fe_context_struct *context = fe_context_sw_new(&options);
  fe_params_free(&options);
  Ref<DXImage> image = source_image(source, pixels);
  fe_image_struct *engine_image = fe_image_new(image.get(), nullptr);
  std::vector<uint32_t> out(pixels.size(), 0);
  fe_bitmap_struct bitmap{};
  fe_bitmap_init_with_data(&bitmap, out.data(), kWidth * 4, 0, kWidth, kHeight, 1, FE_FORMAT_RGBA_8);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, engine_image, destination, &bitmap, 0, 0, &identity);
  fe_release(engine_image);
  fe_release(context);
  // Engine y grows upward: the bitmap's first row is the image's last.
  std::vector<uint32_t> rows(out.size());
  for (uint32_t y = 0; y < kHeight; y++)
    std::copy_n(out.begin() + ptrdiff_t(y) * kWidth, kWidth, rows.begin() + ptrdiff_t(kHeight - 1 - y) * kWidth);
  return rows;
}

int max_difference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, size_t *where = nullptr) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int s = 0; s < 24; s += 8) {
      int const d = std::abs(int((a[i] >> s) & 0xff) - int((b[i] >> s) & 0xff));
      if (d > worst) {
        worst = d;
        if (where) *where = i;
      }
    }
  return worst;
}

std::string pixel_text(uint32_t p) {
  char text[32];
  snprintf(text, sizeof text, "(%u, %u, %u)", p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff);
  return text;
}

std::string report(const std::vector<uint32_t> &source, const std::vector<uint32_t> &a,
                   const std::vector<uint32_t> &b, size_t at) {
  return "at " + pixel_text(source[at]) + ": " + pixel_text(a[at]) + " against " + pixel_text(b[at]);
}

constexpr DXColorRenderingIntent kIntents[] = {kDXRenderingIntentDefault, kDXRenderingIntentAbsoluteColorimetric,
                                               kDXRenderingIntentRelativeColorimetric, kDXRenderingIntentPerceptual,
                                               kDXRenderingIntentSaturation};

// The engine has no rendering intent of its own: it converts with the
// default one.
TEST(ColorPaths, TheEngineDrawsWhatTheStandInDraws) {
  std::vector<Profile> const table = profiles();
  std::vector<uint32_t> const pixels = source_pixels();
  for (Profile const &from : table)
    for (Profile const &to : table) {
      if (&from == &to) continue;
      ASSERT_TRUE(from.space && to.space) << from.name << " " << to.name;
      std::vector<uint32_t> const stand_in = through_stand_in(from.space.get(), to.space.get(), pixels);
      std::vector<uint32_t> const engine = through_engine(from.space.get(), to.space.get(), pixels);
      size_t at = 0;
      EXPECT_LE(max_difference(engine, stand_in, &at), 1)
          << from.name << " into " << to.name << " " << report(pixels, engine, stand_in, at);
    }
}

// An image drawn by the stand-in converts with its own intent, as single
// colours do; the raised black is kept by the colorimetric intents and
// moved onto black by the others.
TEST(ColorPaths, TheStandInDrawsAnImageWithItsIntent) {
  std::vector<Profile> const table = profiles();
  Profile const &raised = table[1], &srgb = table[0];
  std::vector<uint32_t> const pixels = source_pixels();
  Ref<DXColorTransform> transform = DXColorTransformCreate(srgb.space.get());
  for (DXColorRenderingIntent intent : kIntents) {
    std::vector<uint32_t> const drawn = through_stand_in(raised.space.get(), srgb.space.get(), pixels, intent);
    std::vector<uint32_t> converted(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) {
      double in[3], out[3];
      for (int c = 0; c < 3; c++) in[c] = double((pixels[i] >> (8 * c)) & 0xff) / 255.0;
      ASSERT_TRUE(transform->convert(raised.space.get(), in, out, intent));
      converted[i] = 0xff000000u;
      for (int c = 0; c < 3; c++)
        converted[i] |= uint32_t(std::lround(std::clamp(out[c], 0.0, 1.0) * 255.0)) << (8 * c);
    }
    size_t at = 0;
    EXPECT_LE(max_difference(drawn, converted, &at), 1) << intent << " " << report(pixels, drawn, converted, at);
    bool const colorimetric =
        intent == kDXRenderingIntentAbsoluteColorimetric || intent == kDXRenderingIntentRelativeColorimetric;
    EXPECT_EQ((drawn[0] & 0xff) > 40, colorimetric) << intent << " " << pixel_text(drawn[0]);
  }
}

class ColorPathsGL : public LV::OGL::test::GLTest {
 protected:
  // The image drawn by the generated shader with the cache's program for
  // the source; empty when there is no program.
  std::vector<uint32_t> through_compositor(Cache &cache, DXColorSpace *source, const std::vector<uint32_t> &pixels,
                                           DXColorRenderingIntent intent) {
    Program *program = cache.lookup(source, false, false, intent);
    if (!program) return {};
    unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, kWidth, kHeight, pixels);
    std::vector<uint32_t> out;
    {
      LV::OGL::test::SurfaceFrame f(*ctx, kWidth, kHeight);
      EXPECT_TRUE(f.ok());
      if (f.ok()) {
        LV::OGL::ContextState &s = ctx->pending_state();
        s.function = LV::OGL::kFunctionTexture;
        s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
        s.texture_name[0] = t;
        s.color_program[0] = program;
        ctx->array_rect(0, 0, kWidth, kHeight);
        ctx->array_tex_rect(0, 0, 0, kWidth, kHeight);
        f.flush();
        out = f.read();
      }
    }
    gl->DeleteTextures(1, &t);
    return out;
  }
};

// Every destination has a cache of its own, as a new output space gives
// the renderer a new one, and they draw on one OpenGL context in turn.
TEST_F(ColorPathsGL, TheCompositorDrawsWhatTheStandInDraws) {
  std::vector<Profile> const table = profiles();
  std::vector<uint32_t> const pixels = source_pixels();
  for (Profile const &to : table) {
    Ref<DXColorTransform> transform = DXColorTransformCreate(to.space.get());
    Cache cache(transform.get());
    for (Profile const &from : table) {
      if (&from == &to) continue;
      for (DXColorRenderingIntent intent : kIntents) {
        std::vector<uint32_t> drawn = through_compositor(cache, from.space.get(), pixels, intent);
        ASSERT_EQ(drawn.size(), pixels.size()) << from.name << " into " << to.name;
        std::vector<uint32_t> const expected = through_stand_in(from.space.get(), to.space.get(), pixels, intent);
        size_t at = 0;
        EXPECT_LE(max_difference(drawn, expected, &at), 1)
            << from.name << " into " << to.name << ", intent " << intent << " " << report(pixels, drawn, expected, at);
      }
    }
  }
}

}  // namespace
