// The blend modes: what each applies and the domain of its result through
// the apply recorder, each kernel against a double-precision reference
// through the CPU back end, and the public modes against pixman's blend
// operators on the same pixels.

#include "filters/processing/colour/jx_blend_modes.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <random>
#include <cmath>
#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/colour/blend_mode_reference.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;
using namespace blend_reference;

namespace {

struct Mode {
  const char* filter;
  const char* kernel;  // the mode kernel; the hue-saturation-lightness modes add rgb_to_hsl and HSL
  pixman_op_t pixman;  // PIXMAN_OP_CLEAR for the private modes, which pixman lacks
  // Takes the foreground first and the background second, whereas the two-argument functions given
  // to separable take the background first. Swapping them would go unnoticed in symmetric modes
  // such as Multiply and break the others.
  Rule rule;
};

// Clear serves as the marker because no row tests that operator; the pixman comparison skips the
// rows that hold it.
const pixman_op_t kNone = PIXMAN_OP_CLEAR;

// Returns its argument unchanged. It marks a rule that works on premultiplied values as they are
// and writes all four channels itself, alpha included, without the unpremultiplying and
// source-over step that separable adds.
Rule direct(std::function<void(const double f[4], const double b[4], double o[4])> rule) { return rule; }

// The table is built on the first call and shared afterwards, so references to its rows stay
// valid. Overlay is hard light with the arguments swapped, so the background picks the branch: b =
// 0.25 and s = 0.5 give 0.5 * 2 * 0.25 = 0.25. Vivid light burns up to s = 0.5 and dodges above
// it: b = 0.8 and s = 0.25 give burn(0.8, 0.5) = 1 - 0.2 / 0.5 = 0.6.
const std::vector<Mode>& modes() {
  static const std::vector<Mode> all = {
      {"JXMultiplyBlendMode", "Multiply", PIXMAN_OP_MULTIPLY, separable([](double b, double s) { return b * s; })},
      {"JXScreenBlendMode", "Screen", PIXMAN_OP_SCREEN, separable([](double b, double s) { return b + s - b * s; })},
      {"JXOverlayBlendMode", "Overlay", PIXMAN_OP_OVERLAY,
       separable([](double b, double s) { return hardLight(s, b); })},
      {"JXDarkenBlendMode", "Darken", PIXMAN_OP_DARKEN, separable([](double b, double s) { return std::min(b, s); })},
      {"JXLightenBlendMode", "Lighten", PIXMAN_OP_LIGHTEN,
       separable([](double b, double s) { return std::max(b, s); })},
      {"JXColorDodgeBlendMode", "ColorDodge", PIXMAN_OP_COLOR_DODGE, separable(dodge)},
      {"JXColorBurnBlendMode", "ColorBurn", PIXMAN_OP_COLOR_BURN, separable(burn)},
      {"JXHardLightBlendMode", "HardLight", PIXMAN_OP_HARD_LIGHT, separable(hardLight)},
      {"JXSoftLightBlendMode", "SoftLight", PIXMAN_OP_SOFT_LIGHT, separable(softLight)},
      {"JXDifferenceBlendMode", "Difference", PIXMAN_OP_DIFFERENCE,
       separable([](double b, double s) { return std::fabs(b - s); })},
      {"JXExclusionBlendMode", "Exclusion", PIXMAN_OP_EXCLUSION,
       separable([](double b, double s) { return b + s - 2 * b * s; })},
      {"JXHueBlendMode", "Hue", PIXMAN_OP_HSL_HUE, nonSeparable(Hsl::kHue)},
      {"JXSaturationBlendMode", "Saturation", PIXMAN_OP_HSL_SATURATION, nonSeparable(Hsl::kSaturation)},
      {"JXColorBlendMode", "Color", PIXMAN_OP_HSL_COLOR, nonSeparable(Hsl::kColor)},
      {"JXLuminosityBlendMode", "Luminosity", PIXMAN_OP_HSL_LUMINOSITY, nonSeparable(Hsl::kLuminosity)},
      {"JXAddBlendMode", "Add", kNone, direct([](const double f[4], const double b[4], double o[4]) {
         // Alpha comes first because it caps the colours, which keeps the result validly
         // premultiplied. Two half-transparent whites give alpha 0.5 + 0.5 - 0.25 = 0.75, and
         // their colour sum of 1 is cut to 0.75.
         o[3] = f[3] + b[3] - f[3] * b[3];
         for (int c = 0; c < 3; c++) o[c] = std::min(f[c] + b[c], o[3]);
       })},
      {"JXAlphaAddBlendMode", "AlphaAdd", kNone, direct([](const double f[4], const double b[4], double o[4]) {
         // Alpha is summed like the colours, so the two half-transparent whites that give 0.75
         // under Add reach 1 here.
         for (int c = 0; c < 4; c++) o[c] = std::min(f[c] + b[c], 1.0);
       })},
      {"JXBehindBlendMode", "Behind", kNone, direct([](const double f[4], const double b[4], double o[4]) {
         // The foreground fills only what the background leaves uncovered: over an opaque
         // background the factor is 0 and the background comes out unchanged.
         for (int c = 0; c < 4; c++) o[c] = b[c] + f[c] * (1 - b[3]);
       })},
      {"JXHardMixBlendMode", "HardMix", kNone,
       separable([](double b, double s) { return b + s >= 1 - 1e-6 ? 1.0 : 0.0; })},
      {"JXLinearBurnBlendMode", "LinearBurn", kNone,
       separable([](double b, double s) { return std::max(b + s - 1, 0.0); })},
      {"JXLinearDodgeBlendMode", "LinearDodge", kNone,
       separable([](double b, double s) { return std::min(b + s, 1.0); })},
      {"JXLinearLightBlendMode", "LinearLight", kNone,
       separable([](double b, double s) { return std::clamp(b + 2 * s - 1, 0.0, 1.0); })},
      {"JXLuminescentPremultiplyBlendMode", "LuminescentPremultiply", kNone,
       direct([](const double f[4], const double b[4], double o[4]) {
         // The luma of the premultiplied foreground stands in for its alpha, which is not read at
         // all. Colours can pass 1: opaque red on opaque red gives 1 + 1 * (1 - 0.2125) = 1.7875.
         const double l = luma(f);
         for (int c = 0; c < 3; c++) o[c] = f[c] + b[c] * (1 - l);
         o[3] = l + b[3] * (1 - l);
       })},
      {"JXPinLightBlendMode", "PinLight", kNone,
       separable([](double b, double s) { return s < 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1); })},
      {"JXSilhouetteAlphaBlendMode", "SilhouetteAlpha", kNone,
       direct([](const double f[4], const double b[4], double o[4]) {
         // Only the foreground's alpha counts; its colour never reaches the result. An opaque
         // foreground erases the background, and a transparent one leaves it whole.
         for (int c = 0; c < 4; c++) o[c] = b[c] * (1 - f[3]);
       })},
      {"JXSilhouetteLumaBlendMode", "SilhouetteLuma", kNone,
       direct([](const double f[4], const double b[4], double o[4]) {
         // With luma in place of alpha, an opaque black foreground has weight 0 and leaves the
         // background whole, where the alpha form would erase it.
         for (int c = 0; c < 4; c++) o[c] = b[c] * (1 - luma(f));
       })},
      {"JXStencilAlphaBlendMode", "StencilAlpha", kNone, direct([](const double f[4], const double b[4], double o[4]) {
         // The complement of the silhouette rule: the two results add up to the background, since
         // f[3] and 1 - f[3] add up to 1.
         for (int c = 0; c < 4; c++) o[c] = b[c] * f[3];
       })},
      {"JXStencilLumaBlendMode", "StencilLuma", kNone, direct([](const double f[4], const double b[4], double o[4]) {
         for (int c = 0; c < 4; c++) o[c] = b[c] * luma(f);
       })},
      {"JXSubtractBlendMode", "Subtract", kNone, separable([](double b, double s) { return std::max(b - s, 0.0); })},
      {"JXVividLightBlendMode", "VividLight", kNone,
       separable([](double b, double s) { return s <= 0.5 ? burn(b, 2 * s) : dodge(b, 2 * s - 1); })},
  };
  return all;
}

// The names are compared whole, so ColorDodge and ColorBurn do not count as Color. The answer
// decides whether a test expects one kernel application or four, and which kernel it expects to
// refuse a nil image.
bool isHsl(const Mode& m) { return std::string(m.kernel) == "Hue" || std::string(m.kernel) == "Saturation" ||
                                   std::string(m.kernel) == "Color" || std::string(m.kernel) == "Luminosity"; }

// The shift gives an image an extent of its own, by which the tests recognise it among the
// recorded arguments: an 8 by 6 image moved by 20 covers (20, 0, 8, 6).
Ref<JXImage> moved(JXImage* image, double dx, double dy) {
  return image->imageByApplyingTransform(DXAffineTransformMakeTranslation(dx, dy));
}

// Sets the inputs only; kernels are applied when outputImage is read, so a recorder created after
// this call still sees them. Either image may be null, which the missing-image test relies on.
Ref<JXFilter> blendMode(const char* name, JXImage* foreground, JXImage* background) {
  return filter_test::make(name, {{"inputImage", foreground}, {"inputBackgroundImage", background}});
}

// A result that is not an image gives a rectangle that no test expects, so the comparison fails
// with a message instead of reading through a null pointer.
DXRect extentOf(const Ref<MRObject>& out) {
  auto* image = dynamic_cast<JXImage*>(out.get());
  return image ? image->extent() : DXRectMake(-1, -1, -1, -1);
}

// Reads the domain the sampler is defined over, which is how the tests tell which image was passed
// in which position. An argument that is not a sampler gives the same impossible rectangle as
// extentOf.
DXRect samplerExtent(const Ref<MRObject>& argument) {
  auto* sampler = dynamic_cast<JXSampler*>(argument.get());
  return sampler ? sampler->definition()->extent() : DXRectMake(-1, -1, -1, -1);
}

// Every mode is found by name from the start, applies its kernel to the
// foreground's sampler, then the background's, and defines its result over
// the union of the two domains (the stencil and silhouette modes too).
TEST(JXBlendModes, KernelArgumentsAndDomains) {
  MRAutoreleasePool pool;
  Ref<JXImage> foreground = api_test::image(10, 10);
  Ref<JXImage> background = api_test::image(100, 100);
  Ref<JXImage> far = moved(api_test::image(8, 6).get(), 20, 0);
  for (const Mode& m : modes()) {
    if (isHsl(m)) continue;
    Ref<JXFilter> f = blendMode(m.filter, foreground.get(), background.get());
    ASSERT_TRUE(f) << m.filter;
    // Created before outputImage is read and anew for each mode, so the list holds this mode's
    // applications alone.
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_EQ(recorder.applications().size(), 1u) << m.filter;
    const JXFilterApplication& a = recorder.applications()[0];
    EXPECT_EQ(a.kernelName, m.kernel);
    ASSERT_EQ(a.arguments.size(), 2u);
    // The two images differ in size, so swapped arguments would fail here.
    EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[0]), DXRectMake(0, 0, 10, 10))) << m.filter;
    EXPECT_TRUE(DXRectEqualToRect(samplerExtent(a.arguments[1]), DXRectMake(0, 0, 100, 100))) << m.filter;
    EXPECT_EQ(a.options->count(), 1u) << m.filter;  // "definition" alone
    EXPECT_TRUE(DXRectEqualToRect(extentOf(out), DXRectMake(0, 0, 100, 100))) << m.filter;
    // In the first case the background contains the foreground, so a domain taken from the
    // background alone would pass too. Here the two are disjoint: x runs from 0 to 20 + 8 = 28 and
    // y from 0 to 10, with the gap between them included.
    Ref<JXFilter> apart = blendMode(m.filter, foreground.get(), far.get());
    EXPECT_TRUE(DXRectEqualToRect(extentOf(apart->valueForKey(S("outputImage").get())), DXRectMake(0, 0, 28, 10)))
        << m.filter;
  }
}

// A hue-saturation-lightness mode converts each image over its own domain,
// mixes the two forms and converts back with the unconverted images: four
// applications, also when one image is both inputs.
TEST(JXBlendModes, HslModesApplyFourKernels) {
  MRAutoreleasePool pool;
  Ref<JXImage> foreground = moved(api_test::image(10, 10).get(), 50, 0);
  Ref<JXImage> background = api_test::image(20, 20);
  for (const Mode& m : modes()) {
    if (!isHsl(m)) continue;
    for (bool same : {false, true}) {
      // With same set, foreground and background are one object, yet both conversions must still
      // be recorded.
      JXImage* fg = same ? background.get() : foreground.get();
      Ref<JXFilter> f = blendMode(m.filter, fg, background.get());
      JXFilterApplyRecorder recorder;
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      const auto& apps = recorder.applications();
      ASSERT_EQ(apps.size(), 4u) << m.filter;
      EXPECT_EQ(apps[0].kernelName, "rgb_to_hsl");
      EXPECT_EQ(apps[1].kernelName, "rgb_to_hsl");
      EXPECT_EQ(apps[2].kernelName, m.kernel);
      EXPECT_EQ(apps[3].kernelName, "HSL");
      ASSERT_EQ(apps[0].arguments.size(), 1u);
      // Only the number of the mode kernel's arguments is checked here. Their order shows up in
      // the pixel tests, where swapped forms would give other colours.
      ASSERT_EQ(apps[2].arguments.size(), 2u);
      ASSERT_EQ(apps[3].arguments.size(), 3u);
      const DXRect fe = same ? DXRectMake(0, 0, 20, 20) : DXRectMake(50, 0, 10, 10);
      EXPECT_TRUE(DXRectEqualToRect(samplerExtent(apps[0].arguments[0]), fe)) << m.filter;
      EXPECT_TRUE(DXRectEqualToRect(samplerExtent(apps[1].arguments[0]), DXRectMake(0, 0, 20, 20))) << m.filter;
      // The final kernel takes the unconverted foreground, the unconverted background and then the
      // mixed form, which is recognised by covering the union of both.
      EXPECT_TRUE(DXRectEqualToRect(samplerExtent(apps[3].arguments[0]), fe)) << m.filter;
      EXPECT_TRUE(DXRectEqualToRect(samplerExtent(apps[3].arguments[1]), DXRectMake(0, 0, 20, 20))) << m.filter;
      // The foreground ends at x = 50 + 10 = 60 and the background at y = 20, so the union is 60
      // by 20.
      const DXRect all = same ? DXRectMake(0, 0, 20, 20) : DXRectMake(0, 0, 60, 20);
      EXPECT_TRUE(DXRectEqualToRect(samplerExtent(apps[3].arguments[2]), all)) << m.filter;
      EXPECT_TRUE(DXRectEqualToRect(extentOf(out), all)) << m.filter;
    }
  }
}

// Without either image the first kernel refuses the nil sampler.
TEST(JXBlendModes, MissingImagesRaiseTheNilArgumentException) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(4, 4);
  for (const Mode& m : modes())
    for (int missing : {0, 1}) {
      Ref<JXFilter> f = blendMode(m.filter, missing == 0 ? nullptr : image.get(), missing == 1 ? nullptr : image.get());
      try {
        f->valueForKey(S("outputImage").get());
        // Reached only if no exception was raised; without it a mode that accepts a nil image
        // would pass unnoticed.
        ADD_FAILURE() << m.filter << " applied without image " << missing;
      } catch (const MRException& e) {
        EXPECT_STREQ(e.name(), "JXKernelNilArgument") << m.filter;
        const std::string kernel = isHsl(m) ? "rgb_to_hsl" : m.kernel;
        // The index counts within the refusing kernel. A conversion kernel has a single argument,
        // so it reports 0 whichever image is missing; the other modes report 0 for the foreground
        // and 1 for the background, as in "JXMultiplyBlendMode: Multiply: nil value for argument
        // #1".
        const int index = isHsl(m) ? 0 : missing;
        EXPECT_NE(std::string(e.reason()).find(std::string(m.filter) + ": " + kernel + ": nil value for argument #" +
                                               std::to_string(index)),
                  std::string::npos)
            << e.reason();
      }
    }
}

// Two patterns of varied colour and alpha.
struct Pair {
  // Both images must have the same size: the comparisons loop over the foreground's width and
  // height and index the background's bytes with the same offsets.
  filter_test::Pattern fg = filter_test::pattern(17, 11, false, 0);
  filter_test::Pattern bg = filter_test::pattern(17, 11, false, 5);
};

// Random premultiplied colours over random alpha (from 1 to 255): colours
// of every hue and saturation at once.
filter_test::Pattern randomPattern(int width, int height, uint32_t seed) {
  // Supplies the size and the byte buffer; every byte is overwritten below and the image is made
  // again from them.
  filter_test::Pattern p = filter_test::pattern(width, height, false);
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same pixels on
  // every run and a failure can be repeated.
  std::mt19937 rng(seed);
  for (int i = 0; i < width * height; i++) {
    // One draw supplies the whole pixel: the top byte is alpha and the lower three are the
    // colours. Setting the lowest bit keeps alpha from being 0, so a drawn 0x80 becomes 0x81, or
    // 129.
    const uint32_t v = rng(), a = (v >> 24) | 1;
    // Scaling by alpha keeps each colour at or below it, as premultiplied data needs. With alpha
    // 129, a drawn 255 becomes 129 and a drawn 200 becomes 25800 / 255, truncated to 101.
    for (int c = 0; c < 3; c++) p.bytes[i * 4 + c] = uint8_t(((v >> (8 * c)) & 0xff) * a / 255);
    p.bytes[i * 4 + 3] = uint8_t(a);
  }
  // The image has to be made from the new bytes, because the filters read the image while the
  // references read the bytes, and the two must agree.
  Ref<MRData> data = MRData::dataWithBytes(p.bytes.data(), p.bytes.size());
  // The references are worked out from the raw bytes, so a colour conversion on the way in would
  // show up as a mismatch. The null entry is there for the colour space.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  p.image = JXImage::imageWithBitmapData(data.get(), width * 4, DXSizeMake(width, height), kJXFormatRGBA8,
                                         unmatched.get());
  return p;
}

// The two seeds must differ: with equal ones foreground and background would be the same pixels,
// and a mode that mixed up its inputs could still pass.
Pair randomPair() {
  Pair p;
  p.fg = randomPattern(64, 64, 7);
  p.bg = randomPattern(64, 64, 11);
  return p;
}

// Finds the worst error over all pixels and channels and reports it once per mode. A fatal
// assertion leaves only this helper, so the caller's loop goes on with the next mode.
void expectMatchesReference(const Mode& m, const Pair& p) {
  Ref<JXFilter> f = blendMode(m.filter, p.fg.image.get(), p.bg.image.get());
  auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
  ASSERT_NE(image, nullptr) << m.filter;
  std::vector<uint8_t> bytes = filter_test::render(image, p.fg.width, p.fg.height);
  std::vector<float> floats = filter_test::renderFloat(image, p.fg.width, p.fg.height);
  ASSERT_FALSE(bytes.empty());
  ASSERT_FALSE(floats.empty());
  int worst8 = 0;
  double worstF = 0;
  for (int i = 0; i < p.fg.width * p.fg.height; i++) {
    double a[4], b[4], o[4];
    for (int c = 0; c < 4; c++) a[c] = p.fg.bytes[i * 4 + c] / 255.0, b[c] = p.bg.bytes[i * 4 + c] / 255.0;
    m.rule(a, b, o);
    for (int c = 0; c < 4; c++) {
      // Bytes cannot hold values outside 0 to 1, so the reference is clamped for them. The float
      // comparison below uses it unclamped: where LuminescentPremultiply reaches 1.7875, the byte
      // is compared with 255 and the float with 1.7875.
      const double v = std::clamp(o[c], 0.0, 1.0) * 255.0;
      // The difference is rounded, not the reference, so with a limit of 2 an error of 2.4 levels
      // still passes and one of 2.5 fails.
      worst8 = std::max(worst8, static_cast<int>(std::lround(std::fabs(bytes[i * 4 + c] - v))));
      worstF = std::max(worstF, std::fabs(floats[i * 4 + c] - o[c]));
    }
  }
  EXPECT_LE(worst8, 2) << m.filter;
  EXPECT_LE(worstF, 1e-4) << m.filter;
}

// Every mode's kernel against its double-precision reference on the
// patterns and on random pixels: 8-bit output within 2 levels, float output
// within 1e-4 (the hue-saturation-lightness forms kept at 8-bit depth would
// miss both).
TEST(JXBlendModesPixels, ModesMatchReferences) {
  MRAutoreleasePool pool;
  const Pair pairs[] = {Pair(), randomPair()};
  for (const Pair& p : pairs)
    for (const Mode& m : modes()) expectMatchesReference(m, p);
}

// Premultiplied RGBA_8 bytes as pixman's a8r8g8b8 words.
std::vector<uint32_t> words(const filter_test::Pattern& p) {
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  // The word has alpha in its top byte, then red, green and blue. Shifting builds it the same way
  // on machines of either byte order: bytes 10, 20, 30, 40 become 0x280A141E. The casts come
  // before the shifts so that an alpha of 128 or more does not overflow a signed int.
  for (size_t i = 0; i < out.size(); i++)
    out[i] = uint32_t(p.bytes[i * 4 + 3]) << 24 | uint32_t(p.bytes[i * 4]) << 16 | uint32_t(p.bytes[i * 4 + 1]) << 8 |
             p.bytes[i * 4 + 2];
  return out;
}

// The public modes against pixman's operators of the same names: the
// foreground composited onto the background, within 2 levels.
TEST(JXBlendModesPixels, PublicModesMatchPixman) {
  MRAutoreleasePool pool;
  const Pair pairs[] = {Pair(), randomPair()};
  for (const Pair& p : pairs) {
  const int w = p.fg.width, h = p.fg.height;
  for (const Mode& m : modes()) {
    if (m.pixman == kNone) continue;
    // pixman writes its result into dst, so both buffers are made afresh for each mode; otherwise
    // one mode would start from the result of the last.
    std::vector<uint32_t> src = words(p.fg), dst = words(p.bg);
    // The pixman images use the vectors' memory directly, so the vectors must outlive them. The
    // stride is given in bytes, four for each pixel.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    pixman_image_composite32(m.pixman, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
    // This releases the pixman images but not the pixels, which belong to the vectors, so dst can
    // still be read below.
    pixman_image_unref(s);
    pixman_image_unref(d);
    Ref<JXFilter> f = blendMode(m.filter, p.fg.image.get(), p.bg.image.get());
    auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> bytes = filter_test::render(image, w, h);
    int worst = 0;
    for (int i = 0; i < w * h; i++) {
      // Takes the word apart into the RGBA order of the rendered bytes; each cast keeps the low
      // eight bits left after the shift.
      const uint8_t theirs[4] = {uint8_t(dst[i] >> 16), uint8_t(dst[i] >> 8), uint8_t(dst[i]), uint8_t(dst[i] >> 24)};
      for (int c = 0; c < 4; c++) worst = std::max(worst, std::abs(int(bytes[i * 4 + c]) - int(theirs[c])));
    }
    EXPECT_LE(worst, 2) << m.filter;
  }
  }
}

}  // namespace
