// The gamut filters: one application each with its arguments through the
// apply recorder, the roll-off's missing breakpoint, and each kernel
// against a double-precision reference on float pixels inside and outside
// the range [0, 1].

#include "filters/processing/colour/jx_gamut_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// The index ties this list to kKernels and to the references in the pixel test. The tests also
// pick out the roll-off as 2 and the luminance mapping as 4, so a new order has to be carried
// through all of them.
const char* const kFilters[] = {"JXGamutClamp", "JXGamutAlarm", "JXGamutRollOff", "JXDesaturateGamutMapping",
                                "JXLuminanceGamutMapping"};
const char* const kKernels[] = {"gamutClamp", "gamutAlarm", "gamutRollOff", "desaturateGamutMapping",
                                "luminanceGamutMapping"};

// Each filter adds one application; the roll-off passes its breakpoint
// object, the luminance mapping its three constants.
TEST(JXGamut, OneApplicationEach) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(5, 3);
  Ref<MRNumber> breakpoint = MRNumber::numberWithDouble(0.8);
  for (size_t k = 0; k < std::size(kFilters); k++) {
    Ref<JXFilter> f = filter_test::make(kFilters[k], {{"inputImage", image.get()}});
    ASSERT_TRUE(f) << kFilters[k];
    // The roll-off has no default breakpoint and would raise instead of adding an application.
    if (k == 2) f->setValue_forKey(breakpoint.get(), S("inputBreakpoint").get());
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_EQ(recorder.applications().size(), 1u) << kFilters[k];
    const JXFilterApplication& a = recorder.applications()[0];
    EXPECT_EQ(a.kernelName, kKernels[k]);
    EXPECT_EQ(a.options->count(), 1u);
    EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(0, 0, 5, 3)));
    if (k == 2) {
      ASSERT_EQ(a.arguments.size(), 2u);
      EXPECT_EQ(a.arguments[1].get(), breakpoint.get());
    } else if (k == 4) {
      // The three constants travel in one vector, so there are two arguments, not four. They are
      // compared exactly and appear again in the luminance reference as white, chroma and knee.
      ASSERT_EQ(a.arguments.size(), 2u);
      auto* v = dynamic_cast<JXVector*>(a.arguments[1].get());
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->X(), 2.749799966812134);
      EXPECT_EQ(v->Y(), 0.04408354658105479);
      EXPECT_EQ(v->Z(), 0.9165999889373779);
    } else {
      EXPECT_EQ(a.arguments.size(), 1u);
    }
  }
}

// Without an image (and the roll-off without a breakpoint, as setDefaults
// leaves it) the kernel refuses the nil argument.
TEST(JXGamut, NilArgumentsRaise) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  // In this loop the roll-off lacks both its image and its breakpoint, so the case after it
  // supplies the image to test the breakpoint alone.
  for (const char* name : kFilters) {
    Ref<JXFilter> f = filter_test::make(name, {});
    try {
      f->valueForKey(S("outputImage").get());
      ADD_FAILURE() << name << " applied without an image";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), "JXKernelNilArgument") << name;
    }
  }
  Ref<JXFilter> f = filter_test::make("JXGamutRollOff", {{"inputImage", image.get()}});
  EXPECT_FALSE(f->valueForKey(S("inputBreakpoint").get()));
  try {
    f->valueForKey(S("outputImage").get());
    ADD_FAILURE() << "applied without a breakpoint";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXKernelNilArgument");
    // Arguments are counted from 0 in the message, so #1 is the breakpoint and the image is #0.
    EXPECT_NE(std::string(e.reason()).find("JXGamutRollOff: gamutRollOff: nil value for argument #1"),
              std::string::npos)
        << e.reason();
  }
  // A breakpoint that is not a finite number returns the input.
  for (double b : {std::nan(""), HUGE_VAL}) {
    // The number object is not nil, so the kernel's nil check cannot be what handles it; the
    // filter hands back the input object itself.
    f->setValue_forKey(MRNumber::numberWithDouble(b).get(), S("inputBreakpoint").get());
    EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), image.get());
  }
}

constexpr double kW[3] = {0.2125, 0.7154, 0.0721};
// Colours outside the range can give a luma below 0 or above 1, so it must be clamped before it
// serves as the grey in fit.
double luma(const double c[3]) { return kW[0] * c[0] + kW[1] * c[1] + kW[2] * c[2]; }

// c moved toward the grey l by the least that fits it into [0, 1].
void fit(const double c[3], double l, double out[3]) {
  // The grey must lie in [0, 1], or t could become negative. Starting at 1 leaves a colour already
  // in range unchanged, and a channel equal to the grey is skipped, which avoids a division by
  // zero. With l = 0.5 and c = (1.5, 0.5, 0.25) the red limits t to 0.5, giving (1, 0.5, 0.375).
  double t = 1;
  for (int i = 0; i < 3; i++) {
    const double d = c[i] - l;
    if (d > 0) t = std::min(t, (1 - l) / d);
    if (d < 0) t = std::min(t, l / -d);
  }
  for (int i = 0; i < 3; i++) out[i] = l + t * (c[i] - l);
}

using Reference = std::function<void(const double in[4], double out[4])>;

// Unpremultiplied colours from -0.5 to 2.5 over varied alpha, as float
// RGBA (premultiplied), and the float rendering against a reference.
TEST(JXGamutPixels, KernelsMatchReferences) {
  MRAutoreleasePool pool;
  const int w = 12, h = 10;
  std::vector<double> colours(size_t(w) * h * 4);
  std::vector<float> pixels(colours.size());
  for (int i = 0; i < w * h; i++) {
    // Alpha runs from 0.51 to 1 and is never 0, so the division that recovers the colours below is
    // defined.
    const double a = 1.0 - (i * 7 % 50) / 100.0;
    colours[i * 4 + 0] = -0.5 + (i * 37 % 97) / 32.0;
    colours[i * 4 + 1] = -0.5 + (i * 53 % 89) / 29.0;
    colours[i * 4 + 2] = (i % 3 == 0) ? (i * 11 % 10) / 10.0 : -0.5 + (i * 91 % 83) / 27.0;
    colours[i * 4 + 3] = a;
    if (i % 5 == 0)  // some colours inside the range
      for (int c = 0; c < 3; c++) colours[i * 4 + c] = std::clamp(colours[i * 4 + c], 0.0, 1.0) * 0.9;
    for (int c = 0; c < 3; c++) pixels[i * 4 + c] = float(colours[i * 4 + c] * a);
    pixels[i * 4 + 3] = float(a);
    // The colours are taken back from the stored floats, so the reference starts from the same
    // rounded values as the filter and that rounding does not count as error.
    for (int c = 0; c < 4; c++) colours[i * 4 + c] = c < 3 ? pixels[i * 4 + c] / pixels[i * 4 + 3] : pixels[i * 4 + 3];
  }
  Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size() * sizeof(float));
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  // A row is w pixels of four 4-byte floats, 16 bytes each.
  Ref<JXImage> image =
      JXImage::imageWithBitmapData(data.get(), w * 16, DXSizeMake(w, h), kJXFormatRGBAf, unmatched.get());
  ASSERT_TRUE(image);
  const double k = 0.7;
  // The entries stand in the order of kFilters, which the loop below relies on.
  const Reference references[] = {
      [](const double in[4], double o[4]) {
        for (int c = 0; c < 4; c++) o[c] = std::clamp(in[c], 0.0, 1.0);
      },
      [](const double in[4], double o[4]) {
        // One channel outside the range is enough. The margin of 1e-5 keeps values that miss 0 or
        // 1 only by rounding from raising the alarm.
        const bool alarm = std::min({in[0], in[1], in[2]}) < -1e-5 || std::max({in[0], in[1], in[2]}) > 1 + 1e-5;
        const double magenta[3] = {1, 0, 1};
        for (int c = 0; c < 3; c++) o[c] = alarm ? magenta[c] : in[c];
        o[3] = in[3];
      },
      [k](const double in[4], double o[4]) {
        for (int c = 0; c < 3; c++) {
          const double x = std::max(in[c], 0.0);
          // The curve meets the straight part at k with the same slope and approaches 1 without
          // passing it. With k = 0.7 an input of 1 gives 0.7 + 0.3 * (1 - 1/e), about 0.89.
          o[c] = x >= k ? k + (1 - k) * (1 - std::exp((k - x) / (1 - k))) : x;
        }
        o[3] = in[3];
      },
      [](const double in[4], double o[4]) {
        // A luma above 1 is clamped to 1, and since some channel must then exceed 1, fit reduces t
        // to 0 and the result is white.
        fit(in, std::clamp(luma(in), 0.0, 1.0), o);
        o[3] = in[3];
      },
      [](const double in[4], double o[4]) {
        const double white = 2.749799966812134, chroma = 0.04408354658105479, knee = 0.9165999889373779;
        // u is the luma's height above the knee in units of the room left below 1, and wu is the
        // same measure for white. At or below the knee u is 0.
        const double l = luma(in), s = 1 - knee, u = std::max(l - knee, 0.0) / s, wu = (white - knee) / s;
        // At l = white the fraction becomes (wu + 1) / (1 + wu) = 1, so y is knee + s = 1: that
        // luma lands exactly on the top of the range.
        const double y = std::clamp(l > knee ? knee + s * u * (1 + u / (wu * wu)) / (1 + u) : l, 0.0, 1.0);
        double m[3];
        // The distance from the grey shrinks as the luma rises above the knee and is kept in full
        // below it. A channel can still be out of range, which is why fit follows.
        for (int c = 0; c < 3; c++) m[c] = y + (in[c] - l) / (1 + chroma * u);
        fit(m, y, o);
        o[3] = in[3];
      },
  };
  for (size_t f = 0; f < std::size(kFilters); f++) {
    Ref<JXFilter> filter = filter_test::make(kFilters[f], {{"inputImage", image.get()}});
    if (f == 2) filter->setValue_forKey(MRNumber::numberWithDouble(k).get(), S("inputBreakpoint").get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(out, nullptr);
    const std::vector<float> floats = filter_test::renderFloat(out, w, h);
    const std::vector<uint8_t> bytes = filter_test::render(out, w, h);
    ASSERT_FALSE(floats.empty());
    double worstF = 0;
    int worst8 = 0;
    for (int i = 0; i < w * h; i++) {
      double o[4];
      references[f](&colours[i * 4], o);
      for (int c = 0; c < 4; c++) {
        // The renderings are premultiplied, so the reference colour is multiplied by its alpha
        // before the comparison.
        const double v = c < 3 ? o[c] * o[3] : o[3];
        // The float value is compared unclamped, so results outside [0, 1] must match as well;
        // only the 8-bit comparison clamps the reference.
        worstF = std::max(worstF, std::fabs(floats[i * 4 + c] - v));
        worst8 = std::max(worst8, int(std::lround(std::fabs(bytes[i * 4 + c] - std::clamp(v, 0.0, 1.0) * 255))));
      }
    }
    EXPECT_LE(worstF, 1e-4) << kFilters[f];
    EXPECT_LE(worst8, 2) << kFilters[f];
  }
}

}  // namespace
