// The colour effects: what each applies through the apply recorder, the
// identity shortcuts, the posterize arguments, the colour map's region, and
// each kernel against a double-precision reference through the CPU back end.

#include "filters/processing/colour/jx_color_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

Ref<MRNumber> number(double v) { return MRNumber::numberWithDouble(v); }

// The weights add up to 1, so a grey gives its own value and white gives 1. The result is not
// clamped; the references that need a value in [0, 1] clamp it themselves.
double luma(const double c[3]) { return 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2]; }

// The size check does not stop the test, so at(0) is used: with no application it throws instead
// of reading past the end. Callers use the returned reference only while the recorder is still in
// scope.
const JXFilterApplication& only(const JXFilterApplyRecorder& recorder) {
  EXPECT_EQ(recorder.applications().size(), 1u);
  return recorder.applications().at(0);
}

// Each effect applies its kernel to the input's sampler and its arguments,
// defined over the input's domain; without an image the kernel refuses.
TEST(JXColorEffects, KernelsAndArguments) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(6, 5);
  const struct {
    const char* filter;
    const char* kernel;
    // The count includes the input's sampler, so 1 means a kernel that takes the image alone and 3
    // means two further arguments.
    size_t arguments;
  } cases[] = {{"JXColorInvert", "negative", 1},           {"JXMinimumComponent", "minimumComponent", 1},
               {"JXMaximumComponent", "maximumComponent", 1}, {"JXMaskToAlpha", "maskToAlpha", 1},
               {"JXFalseColor", "falseColor", 3},          {"JXColorMonochrome", "colorMonochrome", 3},
               {"JXSepiaTone", "sepiaTone", 3},            {"JXColorPosterize", "posterize", 2},
               {"JXColorMap", "colorMap", 3}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", image.get()}});
    ASSERT_TRUE(f) << c.filter;
    // The colour map has no usable gradient of its own and would be refused here. The input image
    // can stand in for one because only the name, the count and the extent are checked.
    if (std::string(c.filter) == "JXColorMap") f->setValue_forKey(image.get(), S("inputGradientImage").get());
    {
      // The recorder has to exist before outputImage is read, since reading that key is what
      // applies the kernel.
      JXFilterApplyRecorder recorder;
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      const JXFilterApplication& a = only(recorder);
      EXPECT_EQ(a.kernelName, c.kernel);
      EXPECT_EQ(a.arguments.size(), c.arguments) << c.filter;
      EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(0, 0, 6, 5)));
    }
    // The same filter is used again with its other inputs still set, so the image is the only
    // argument that has become nil.
    f->setValue_forKey(nullptr, S("inputImage").get());
    try {
      f->valueForKey(S("outputImage").get());
      ADD_FAILURE() << c.filter << " applied without an image";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), "JXKernelNilArgument") << c.filter;
    }
  }
}

// Only the image is set in these cases, so the colours and the intensity that reach the kernel are
// the filters' own.
TEST(JXColorEffects, ColourArgumentsAndDefaults) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  // The dynamic cast gives null for an object of another class, which the assertions catch before
  // a component is read.
  auto colour = [](const Ref<MRObject>& o) { return dynamic_cast<JXColor*>(o.get()); };
  {
    Ref<JXFilter> f = filter_test::make("JXSepiaTone", {{"inputImage", image.get()}});
    JXFilterApplyRecorder recorder;
    f->valueForKey(S("outputImage").get());
    const JXFilterApplication& a = only(recorder);
    // Argument 0 is the input's sampler, so the tint is argument 1 and the intensity argument 2.
    // The tint's numbers are repeated as sepiaTint in the pixel test.
    ASSERT_TRUE(colour(a.arguments[1]));
    EXPECT_DOUBLE_EQ(colour(a.arguments[1])->red(), 1.0);
    EXPECT_DOUBLE_EQ(colour(a.arguments[1])->green(), 0.99);
    EXPECT_DOUBLE_EQ(colour(a.arguments[1])->blue(), 0.92);
    // This compares pointers: the kernel gets the very object held under inputIntensity, not an
    // equal number.
    EXPECT_EQ(a.arguments[2].get(), f->valueForKey(S("inputIntensity").get()).get());
    EXPECT_DOUBLE_EQ(static_cast<MRNumber*>(a.arguments[2].get())->doubleValue(), 1.0);
  }
  {
    Ref<JXFilter> f = filter_test::make("JXFalseColor", {{"inputImage", image.get()}});
    JXFilterApplyRecorder recorder;
    f->valueForKey(S("outputImage").get());
    const JXFilterApplication& a = only(recorder);
    EXPECT_EQ(a.arguments[1].get(), f->valueForKey(S("inputColor0").get()).get());
    ASSERT_TRUE(colour(a.arguments[1]) && colour(a.arguments[2]));
    EXPECT_DOUBLE_EQ(colour(a.arguments[1])->red(), 0.3);
    EXPECT_DOUBLE_EQ(colour(a.arguments[2])->green(), 0.9);
  }
  // The default colour is read through its key without asking for the output, so no recorder is
  // needed.
  Ref<JXFilter> m = filter_test::make("JXColorMonochrome", {{"inputImage", image.get()}});
  auto* c = colour(m->valueForKey(S("inputColor").get()));
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->red(), 0.6);
  EXPECT_DOUBLE_EQ(c->green(), 0.45);
  EXPECT_DOUBLE_EQ(c->blue(), 0.3);
}

// Monochrome and sepia return the input object for an intensity within
// 0.001 of 0 (and for one that is not a finite number) and apply their
// kernel otherwise.
TEST(JXColorEffects, IntensityIdentityShortcuts) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  // The limit itself is outside the shortcut: 0.0005 and -0.0009 return the input, while 0.001 and
  // -0.001 already apply the kernel.
  const struct {
    double intensity;
    bool identity;
  } cases[] = {{0.0005, true}, {0, true},  {-0.0009, true}, {-0.001, false}, {0.001, false},
               {1, false},     {std::nan(""), true}, {HUGE_VAL, true}};
  for (const char* name : {"JXColorMonochrome", "JXSepiaTone"})
    for (const auto& c : cases) {
      Ref<JXFilter> f =
          filter_test::make(name, {{"inputImage", image.get()}, {"inputIntensity", number(c.intensity).get()}});
      JXFilterApplyRecorder recorder;
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      // Identity means the same object, not an image with equal pixels. The recorder then confirms
      // that no kernel was applied on the way.
      EXPECT_EQ(out.get() == image.get(), c.identity) << name << " " << c.intensity;
      EXPECT_EQ(recorder.applications().size(), c.identity ? 0u : 1u) << name << " " << c.intensity;
    }
}

// (n, v) = (floor(levels - 1), 1/n), or (0, 1) when n is not above 0.
TEST(JXColorEffects, PosterizeLevels) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  const struct {
    bool given;
    // The comparison is exact and 1/n is expected in single precision, hence 0.2f and 1.0f / 299
    // rather than double quotients. For example, 2.9 levels give floor(1.9) = 1 and v = 1, while
    // 1.5 gives floor(0.5) = 0 and so the pair (0, 1).
    double levels, n, v;
  } cases[] = {{true, 6, 5, 0.2f}, {true, 2.9, 1, 1}, {true, 2, 1, 1}, {true, 1.5, 0, 1},
               {true, 0, 0, 1},    {true, -4, 0, 1},  {false, 0, 0, 1}, {true, 300, 299, 1.0f / 299}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXColorPosterize", {{"inputImage", image.get()}});
    // The row with given false sets nil explicitly, replacing any default, and expects the same
    // pair as 0 levels.
    f->setValue_forKey(c.given ? number(c.levels).get() : nullptr, S("inputLevels").get());
    JXFilterApplyRecorder recorder;
    f->valueForKey(S("outputImage").get());
    auto* v = dynamic_cast<JXVector*>(only(recorder).arguments.at(1).get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->X(), c.n) << c.levels;
    EXPECT_EQ(v->Y(), c.v) << c.levels;
  }
}

// A 256 x 1 gradient at (10, 20): the kernel gets the last column's index
// 255, and the gradient's region is its whole extent for any destination.
TEST(JXColorEffects, ColorMapRegionIsTheWholeGradient) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(4, 4);
  // The offset makes the origin differ from zero, so a region built from the size alone would not
  // match.
  Ref<JXImage> gradient =
      api_test::image(256, 1)->imageByApplyingTransform(DXAffineTransformMakeTranslation(10, 20));
  Ref<JXFilter> f = filter_test::make("JXColorMap", {{"inputImage", image.get()}, {"inputGradientImage", gradient.get()}});
  JXFilterApplyRecorder recorder;
  f->valueForKey(S("outputImage").get());
  const JXFilterApplication& a = only(recorder);
  auto* w = dynamic_cast<JXVector*>(a.arguments.at(2).get());
  ASSERT_NE(w, nullptr);
  // This is the width less one, 256 - 1. The origin does not enter into it, or the value would be
  // 265.
  EXPECT_EQ(w->X(), 255);
  // The region method is called with the same object that the filter stored in its options, so the
  // test covers the data that travels with the application.
  MRObject* info = a.options->objectForKey(S("user_info").get());
  auto* map = static_cast<JXColorMap*>(f.get());
  // The second destination lies away from the image and is far taller than the gradient. Region 1
  // must ignore it, while region 0, for the input image, must follow it unchanged.
  for (DXRect dest : {DXRectMake(0, 0, 4, 4), DXRectMake(-100, 50, 3, 1000)}) {
    EXPECT_TRUE(DXRectEqualToRect(map->regionOf(1, dest, info), DXRectMake(10, 20, 256, 1)));
    EXPECT_TRUE(DXRectEqualToRect(map->regionOf(0, dest, info), dest));
  }
  // A nil gradient is a nil sampler, which the kernel refuses.
  f->setValue_forKey(nullptr, S("inputGradientImage").get());
  EXPECT_THROW(f->valueForKey(S("outputImage").get()), MRException);
}

// One row of the pixel test. Inputs not listed keep the filter's defaults, as the sepia row does
// for everything but its intensity, and the Refs keep the input objects alive until the loop uses
// them.
struct Effect {
  const char* filter;
  std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  filter_test::Reference reference;
};

// A smooth opaque gradient of width 256: column i is (i, 255 - i, 100).
filter_test::Pattern smoothGradient() {
  // The pattern supplies the buffer, its size and the alpha bytes; the loop below overwrites only
  // the three colour bytes.
  filter_test::Pattern g = filter_test::pattern(256, 1, true);
  for (int i = 0; i < 256; i++) {
    g.bytes[i * 4] = uint8_t(i), g.bytes[i * 4 + 1] = uint8_t(255 - i), g.bytes[i * 4 + 2] = 100;
  }
  Ref<MRData> data = MRData::dataWithBytes(g.bytes.data(), g.bytes.size());
  // The colour map's reference takes the bytes divided by 255 as the colours, so it holds only if
  // the gradient is read without a colour conversion.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  // The image must be rebuilt here, because the one that came with the pattern was made before the
  // bytes changed.
  g.image = JXImage::imageWithBitmapData(data.get(), 256 * 4, DXSizeMake(256, 1), kJXFormatRGBA8, unmatched.get())
                ->imageByApplyingTransform(DXAffineTransformMakeTranslation(10, 20));
  return g;
}

// Every effect's kernel against its reference (unpremultiplied colour in
// and out): 8-bit output within 2 levels, float output within 1e-4.
TEST(JXColorEffectsPixels, EffectsMatchReferences) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 11, false, 4);
  filter_test::Pattern gradient = smoothGradient();
  // The references below repeat these components as literals, so a change here has to be made
  // there too.
  Ref<JXColor> c0 = JXColor::colorWithRed(0.3, 0.1, 0.0), c1 = JXColor::colorWithRed(1.0, 0.9, 0.8);
  Ref<JXColor> tint = JXColor::colorWithRed(0.6, 0.45, 0.3);
  const double sepia[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};
  const double sepiaTint[3] = {1.0, 0.99, 0.92};
  // The sepia reference captures its matrix and tint by reference, so both must outlive this list.
  std::vector<Effect> effects = {
      {"JXColorInvert", {}, [](const double in[4], double o[4]) {
         // The inversion works on unpremultiplied colour: 0.2 at alpha 0.5 becomes 0.8 at alpha
         // 0.5. Inverting the premultiplied 0.1 would give a different result.
         for (int c = 0; c < 3; c++) o[c] = 1 - in[c];
         o[3] = in[3];
       }},
      {"JXMinimumComponent", {}, [](const double in[4], double o[4]) {
         o[0] = o[1] = o[2] = std::min({in[0], in[1], in[2]});
         o[3] = in[3];
       }},
      {"JXMaximumComponent", {}, [](const double in[4], double o[4]) {
         o[0] = o[1] = o[2] = std::max({in[0], in[1], in[2]});
         o[3] = in[3];
       }},
      {"JXMaskToAlpha", {}, [](const double in[4], double o[4]) {
         o[0] = o[1] = o[2] = 1;
         // The brightness moves into alpha and scales the alpha already there, so white at alpha
         // 0.5 stays at 0.5 and black becomes fully transparent.
         o[3] = std::clamp(luma(in) * in[3], 0.0, 1.0);
       }},
      {"JXFalseColor", {{"inputColor0", c0}, {"inputColor1", c1}}, [](const double in[4], double o[4]) {
         const double l = luma(in), a[3] = {0.3, 0.1, 0}, b[3] = {1, 0.9, 0.8};
         // A luma of 0 gives the first colour and 1 the second; 0.5 gives (0.65, 0.5, 0.4).
         for (int c = 0; c < 3; c++) o[c] = a[c] + (b[c] - a[c]) * l;
         o[3] = in[3];
       }},
      {"JXColorMonochrome", {{"inputColor", tint}, {"inputIntensity", number(0.7)}},
       [](const double in[4], double o[4]) {
         const double l = luma(in), t[3] = {0.6, 0.45, 0.3};
         // The tint is scaled by the luma and then mixed in by the intensity of 0.7. For white the
         // red is 1 + (0.6 - 1) * 0.7 = 0.72.
         for (int c = 0; c < 3; c++) o[c] = in[c] + (l * t[c] - in[c]) * 0.7;
         o[3] = in[3];
       }},
      {"JXSepiaTone", {{"inputIntensity", number(0.8)}}, [&](const double in[4], double o[4]) {
         for (int c = 0; c < 3; c++) {
           // The sum is limited to 1 before the tint is applied. For white the rows add up to
           // 1.351, 1.203 and 0.937, so the toned colour is (1, 0.99, 0.862).
           const double s = std::min(sepia[c][0] * in[0] + sepia[c][1] * in[1] + sepia[c][2] * in[2], 1.0) *
                            sepiaTint[c];
           o[c] = in[c] + (s - in[c]) * 0.8;
         }
         o[3] = in[3];
       }},
      {"JXColorPosterize", {{"inputLevels", number(4)}}, [](const double in[4], double o[4]) {
         // Four levels mean n = 3 and the outputs 0, 1/3, 2/3 and 1. An input of 0.5 gives
         // floor(1.5 + 0.50001) = 2 and so 2/3: a value half-way between two levels goes up.
         for (int c = 0; c < 3; c++) o[c] = std::floor(std::clamp(in[c], 0.0, 1.0) * 3 + 0.50001) / 3;
         o[3] = in[3];
       }},
      // The moved gradient is resampled linearly between its columns, so
      // the luma's place along the row is read exactly.
      {"JXColorMap", {{"inputGradientImage", gradient.image}}, [](const double in[4], double o[4]) {
         // The luma is a fractional column index from 0 to 255. At 0.5 it is 127.5, between two
         // columns, and the colour is (0.5, 0.5, 100/255).
         const double x = std::clamp(luma(in), 0.0, 1.0) * 255;
         o[0] = x / 255.0, o[1] = (255 - x) / 255.0, o[2] = 100 / 255.0;
         o[3] = in[3];
       }},
  };
  for (const Effect& e : effects) {
    Ref<JXFilter> f = filter_test::make(e.filter, {{"inputImage", p.image.get()}});
    for (const auto& [key, value] : e.inputs) f->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(out, nullptr) << e.filter;
    // Two levels of 255 are about 0.008, so the float rendering below is much the stricter check;
    // this one covers the 8-bit output path.
    EXPECT_LE(filter_test::worstError(p, filter_test::render(out, p.width, p.height), e.reference), 2) << e.filter;
    EXPECT_LE(filter_test::worstFloatError(p, filter_test::renderFloat(out, p.width, p.height), e.reference), 1e-4)
        << e.filter;
  }
}

}  // namespace
