// The RAW gamut mapping: the tone-curve segments at their knots, the
// dictionary reading with its messages, the choice of kernel, and pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "filters/processing/raw/jx_raw_gamut_mapping.h"
#include "filters/processing/raw/raw_tone_curve.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Checks the tone curve and the filter at three levels: cubic coefficients from
// raw_tone_curve::segments, the kernels and stderr messages one filter run produces, and rendered
// bytes. The filter tests build a dictionary from key and number pairs, hand it to the filter with
// a small pattern image, and compare what comes back. poly and slope read a segment as
// coefficients with the highest power first, in absolute x rather than distance from the left
// knot. The last pixel test reuses poly as its CPU reference, so that order matters there too.
double poly(const std::array<float, 4>& s, double x) { return ((s[0] * x + s[1]) * x + s[2]) * x + s[3]; }
// Derivative of the same cubic, 3ax² + 2bx + c; the constant term s[3] drops out.
double slope(const std::array<float, 4>& s, double x) { return (3 * s[0] * x + 2 * s[1]) * x + s[2]; }

TEST(RawToneCurve, SegmentsMeetTheirKnots) {
  // Four segments lie between these five knots. Two end values and two end slopes fix a cubic
  // completely, so checking both ends pins every coefficient: the first segment of the first case,
  // from 0 to 0.15 with slopes 1.5 and 1.2, has to be -30, 3, 1.5, 0.
  const double knots[5] = {0, 0.1, 0.2, 0.5, 1};
  const struct {
    float slopes[5], values[3], amount;
    // Expected values and slopes after blending, each amount * curve + (1 - amount) * identity. At
    // amount 0.5 the value at 0.1 is (0.15 + 0.1) / 2 = 0.125 and the first slope is (1.5 + 1) / 2
    // = 1.25.
    double y[5], s[5];
  } cases[] = {
      {{1.5f, 1.2f, 1.0f, 0.8f, 0.5f}, {0.15f, 0.28f, 0.6f}, 1.0f, {0, 0.15, 0.28, 0.6, 1}, {1.5, 1.2, 1.0, 0.8, 0.5}},
      // Blended halfway with the identity.
      {{1.5f, 1.2f, 1.0f, 0.8f, 0.5f}, {0.15f, 0.28f, 0.6f}, 0.5f, {0, 0.125, 0.24, 0.55, 1},
       {1.25, 1.1, 1.0, 0.9, 0.75}},
      // bamt 0: the identity whatever the curve says.
      {{9, 9, 9, 9, 9}, {0.9f, 0.9f, 0.9f}, 0.0f, {0, 0.1, 0.2, 0.5, 1}, {1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const raw_tone_curve::Curve curve = raw_tone_curve::segments(c.slopes, c.values, c.amount);
    for (int k = 0; k < 4; ++k) {
      const auto& seg = curve.segments[k];
      // Inner knots are visited twice, as the end of one segment and the start of the next, which
      // proves that value and slope are continuous there.
      for (int e = 0; e < 2; ++e) {
        EXPECT_NEAR(poly(seg, knots[k + e]), c.y[k + e], 1e-5) << "segment " << k << " end " << e;
        EXPECT_NEAR(slope(seg, knots[k + e]), c.s[k + e], 1e-4) << "segment " << k << " end " << e;
      }
    }
    EXPECT_NEAR(curve.endSlope, c.s[4], 1e-6);
  }
  // With amount 0 each segment must reduce to y = x, coefficients 0, 0, 1, 0, even though the
  // slopes and values passed in are far from the identity.
  const raw_tone_curve::Curve identity =
      raw_tone_curve::segments(cases[2].slopes, cases[2].values, 0.0f);
  for (const auto& seg : identity.segments) {
    EXPECT_NEAR(seg[0], 0, 1e-5);
    EXPECT_NEAR(seg[1], 0, 1e-5);
    EXPECT_NEAR(seg[2], 1, 1e-5);
    EXPECT_NEAR(seg[3], 0, 1e-5);
  }
}

// Missing values with a non-zero amount give intervals of zero height:
// constant segments, not NaN.
TEST(RawToneCurve, ZeroHeightIntervalIsConstant) {
  const float slopes[5] = {0, 0, 0, 0, 0}, values[3] = {0, 0, 0};
  const raw_tone_curve::Curve curve = raw_tone_curve::segments(slopes, values, 1.0f);
  for (int k = 0; k < 4; ++k)
    for (float v : curve.segments[k]) EXPECT_TRUE(std::isfinite(v)) << k;
  // The last segment is left out because it still climbs from 0 at x = 0.5 to the fixed end value
  // 1, so only its finiteness is checked above.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(curve.segments[k][0], 0);
    EXPECT_EQ(curve.segments[k][3], 0);
  }
}

Ref<MRDictionary> dictionary(std::initializer_list<std::pair<const char*, Ref<MRObject>>> entries) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  for (const auto& [k, v] : entries) d->setObject(v.get(), S(k).get());
  return d;
}

// Integer arguments convert to double, so version and kind also reach the dictionary as double
// numbers.
Ref<MRObject> n(double v) { return MRNumber::numberWithDouble(v); }

// What one filter run left behind: the output, which may be null, the kernel names in the order
// recorded, and the stderr text.
struct Outcome {
  Ref<MRObject> out;
  std::vector<std::string> kernels;
  std::string log;
};

Outcome run(JXImage* image, MRDictionary* dict) {
  JXRAWGamutMapping::classRecord();
  JXFilterApplyRecorder recorder;
  Ref<JXFilter> f = filter_test::make("JXRAWGamutMapping", {{"inputImage", image}, {"inputRAWDictionary", dict}});
  // Capture starts after the filter is made and ends right after the output is asked for, so the
  // log holds only what evaluation prints. The two capture calls must stay paired, since gtest
  // allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  Outcome r;
  r.out = f->valueForKey(S("outputImage").get());
  r.log = testing::internal::GetCapturedStderr();
  for (const auto& a : recorder.applications()) r.kernels.push_back(a.kernelName);
  return r;
}

TEST(JXRAWGamutMapping, DictionaryChoosesTheSteps) {
  // Declared first so that it is destroyed last, after the test's other locals.
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(2, 2, true);
  const std::string missing = "JXRAWGamutMapping: key bknd was not found in the RAW dictionary";
  // Supplies the five other settings but neither version nor bknd, so each case decides about
  // those two and the bknd message cannot come from the base entries.
  const auto full = [](std::initializer_list<std::pair<const char*, Ref<MRObject>>> more) {
    std::vector<std::pair<const char*, Ref<MRObject>>> all = {{"ben", n(1)},   {"btpnt", n(0.3)}, {"btwid", n(0.2)},
                                                              {"blamt", n(1)}, {"bamt", n(1)}};
    all.insert(all.end(), more);
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    for (const auto& [k, v] : all) d->setObject(v.get(), S(k).get());
    return Ref<MRDictionary>(d);
  };
  // An absent version is not the same as version 0: the first selects boostRGB, the second
  // localBoost whatever the kind. A bknd that is absent or a string is logged, yet a boost still
  // runs. Kind 2 gives null and applies no kernel. The matrix step needs mc00 but not mc22.
  const struct {
    const char* what;
    Ref<MRDictionary> dict;
    std::vector<std::string> kernels;
    bool nilOut, logsKind;
  } cases[] = {
      {"no version, no kind", full({}), {"boostRGB"}, false, true},
      {"version 0", full({{"version", n(0)}, {"bknd", n(1)}}), {"localBoost"}, false, false},
      {"version 0, kind absent", full({{"version", n(0)}}), {"localBoost"}, false, true},
      {"kind 1", full({{"version", n(3)}, {"bknd", n(1)}}), {"boostRGBLNoGamma", "boostHybrid"}, false, false},
      {"kind 2", full({{"version", n(5)}, {"bknd", n(2)}}), {}, true, false},
      {"matrix", full({{"bknd", n(0)}, {"mc00", n(1)}, {"mc11", n(1)}}), {"convertUsingColorMatrix", "boostRGB"},
       false, false},
      {"no mc00", full({{"bknd", n(0)}, {"mc11", n(1)}, {"mc22", n(1)}}), {"boostRGB"}, false, false},
      {"kind as a string", full({{"bknd", S("1")}}), {"boostRGB"}, false, true},
  };
  for (const auto& c : cases) {
    const Outcome r = run(p.image.get(), c.dict.get());
    EXPECT_EQ(r.kernels, c.kernels) << c.what;
    EXPECT_EQ(r.out == nullptr, c.nilOut) << c.what;
    EXPECT_EQ(r.log.find(missing) != std::string::npos, c.logsKind) << c.what << ": " << r.log;
  }
}

TEST(JXRAWGamutMapping, MissingKeysAreLoggedAndNilDictionaryPasses) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(2, 2, true);
  const Outcome empty = run(p.image.get(), dictionary({}).get());
  for (const char* key : {"ben", "bknd", "btpnt", "btwid", "blamt", "bamt"})
    EXPECT_NE(empty.log.find(std::string("key ") + key + " was not found in the RAW dictionary\n"),
              std::string::npos)
        << key;
  // The curve keys are missing as well, but their absence must stay silent.
  EXPECT_EQ(empty.log.find("otrc"), std::string::npos);
  // A null dictionary differs from an empty one: the very same image object comes back and no
  // kernel is applied.
  const Outcome none = run(p.image.get(), nullptr);
  EXPECT_EQ(none.out.get(), p.image.get());
  EXPECT_TRUE(none.kernels.empty());
}

// bamt 0 makes the curve the identity; the matrix (the identity here) and
// every boost kernel then give the input back within rounding.
TEST(JXRAWGamutMappingPixels, IdentityCurveKeepsThePixels) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(4, 3, true);
  // By the kernel table above, these pairs reach localBoost, boostRGB, and boostRGBLNoGamma
  // followed by boostHybrid.
  for (const auto& [version, kind] : {std::pair{0, 0}, std::pair{3, 0}, std::pair{3, 1}}) {
    // No curve keys are needed, because amount 0 cancels whatever they would say. The off-diagonal
    // matrix entries are left out and have to act as zero for the pixels to survive.
    Ref<MRDictionary> d = dictionary({{"version", n(version)}, {"bknd", n(kind)}, {"bamt", n(0)},
                                      {"mc00", n(1)}, {"mc11", n(1)}, {"mc22", n(1)}, {"ben", n(1)},
                                      {"btpnt", n(0.5)}, {"btwid", n(0.25)}, {"blamt", n(1)}});
    const Outcome r = run(p.image.get(), d.get());
    auto* image = dynamic_cast<JXImage*>(r.out.get());
    // A null output or one of another type both end up null here, and the test must stop before
    // rendering it.
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> pixels = filter_test::render(image, 4, 3);
    ASSERT_EQ(pixels.size(), p.bytes.size());
    for (size_t i = 0; i < pixels.size(); ++i)
      EXPECT_NEAR(pixels[i], p.bytes[i], 2) << version << " " << kind << " byte " << i;
  }
}

// A real curve and matrix, per channel (version 0) and as the boostRGB
// curve, against the segments evaluated on the CPU.
TEST(JXRAWGamutMappingPixels, CurveAndMatrixMatchTheReference) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false, 2);
  const float slopes[5] = {1.5f, 1.2f, 1.0f, 0.8f, 0.5f}, values[3] = {0.15f, 0.28f, 0.6f};
  const raw_tone_curve::Curve curve = raw_tone_curve::segments(slopes, values, 1.0f);
  // Indexed as output row, then input channel, matching the mc keys below. Each row sums to 1, so
  // greys keep their value through the matrix.
  const double m[3][3] = {{0.9, 0.1, 0.0}, {0.05, 0.9, 0.05}, {0.0, 0.2, 0.8}};
  // For input 0.5, 0.3, 0.1 the matrix gives 0.48, 0.30 and 0.14, which the curve then takes
  // through segments 2, 2 and 1. Alpha passes through unchanged.
  const filter_test::Reference reference = [&](const double in[4], double out[4]) {
    for (int i = 0; i < 3; ++i) {
      const double x = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
      // A value exactly on a knot goes to the segment on its right; either side would do, since
      // they meet there. Negative values extend the first segment.
      const int k = x < 0.1 ? 0 : x < 0.2 ? 1 : x < 0.5 ? 2 : 3;
      // Above 1 the curve continues as a straight line from the point (1, 1), so with an end slope
      // of 0.5 an x of 1.2 gives 1.1.
      out[i] = x > 1 ? 1 + (x - 1) * curve.endSlope : poly(curve.segments[k], x);
    }
    out[3] = in[3];
  };
  for (int version : {0, 3}) {
    // Repeats the slopes, values and matrix defined above, so the two sets must be changed
    // together. mc02 and mc20 are zero in the reference and therefore omitted.
    Ref<MRDictionary> d = dictionary({{"version", n(version)}, {"bknd", n(0)}, {"bamt", n(1)}, {"ben", n(1)},
                                      {"btpnt", n(0.5)}, {"btwid", n(0.25)}, {"blamt", n(1)},
                                      {"otrcS0", n(1.5)}, {"otrcS1", n(1.2)}, {"otrcS2", n(1.0)},
                                      {"otrcS3", n(0.8)}, {"otrcS4", n(0.5)}, {"otrcY1", n(0.15)},
                                      {"otrcY2", n(0.28)}, {"otrcY3", n(0.6)}, {"mc00", n(0.9)},
                                      {"mc01", n(0.1)}, {"mc10", n(0.05)}, {"mc11", n(0.9)},
                                      {"mc12", n(0.05)}, {"mc21", n(0.2)}, {"mc22", n(0.8)}});
    const Outcome r = run(p.image.get(), d.get());
    auto* image = dynamic_cast<JXImage*>(r.out.get());
    ASSERT_NE(image, nullptr);
    EXPECT_LE(filter_test::worstError(p, filter_test::render(image, 6, 5), reference), 2) << version;
  }
}

}  // namespace
