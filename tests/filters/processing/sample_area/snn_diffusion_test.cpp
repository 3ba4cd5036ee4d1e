// The symmetric nearest neighbour and the diffusion: passes and domains as
// the recorder sees them, and pixels against a double-precision form of
// the nearest-neighbour rule and the diffusion's one-pixel reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/lab_reference.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using pass_recording::kernelNames;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

// Returns the plain object rather than an image, so that callers can both compare it with the
// input and check its type. A new filter is made for each call, so no setting carries over.
Ref<MRObject> snn(JXImage* image, double iterations) {
  Ref<JXFilter> f = filter_test::make("JXSymmetricNearestNeighbor",
                                      {{"inputImage", image}, {"inputIterations", MRNumber::numberWithDouble(iterations).get()}});
  return f->valueForKey(S("outputImage").get());
}

// The count is rounded to a whole number of passes: 0.5 runs one, while 0.4 runs none and hands
// back the input itself. A negative count also runs no SNN pass, but still goes to Lab and back
// and gives a new image.
TEST(JXSymmetricNearestNeighbor, PassesAndDomain) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  struct Case {
    double iterations;
    size_t passes;
  };
  for (const Case& c : {Case{0.5, 1}, Case{10, 10}, Case{-3, 0}}) {
    // A recorder for each case, so the names of one chain do not mix with those of the next.
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = snn(p.image.get(), c.iterations);
    ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr) << c.iterations;
    Names want{"convertFromRGBToLab"};
    for (size_t i = 0; i < c.passes; i++) want.push_back("SNN");
    want.push_back("convertFromLabToRGB");
    EXPECT_EQ(kernelNames(recorder), want) << c.iterations;
    // Each pass widens the domain by one pixel on every side. Ten passes turn the 8 x 6 image into
    // 28 x 26 with its origin at (-10, -10); with none, the extent stays as it was.
    const double g = static_cast<double>(c.passes);
    EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(-g, -g, 8 + 2 * g, 6 + 2 * g)))
        << c.iterations;
  }
  JXFilterApplyRecorder recorder;
  EXPECT_EQ(snn(p.image.get(), 0.4).get(), p.image.get());
  EXPECT_TRUE(recorder.applications().empty());
}

// A huge count is held to the limit rather than chaining a pass per unit.
TEST(JXSymmetricNearestNeighbor, HugeIterationsAreHeldToTheLimit) {
  // Only the chain is built and counted here; the result is not rendered. Without the limit, 1e9
  // iterations would mean as many chained applications.
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(4, 4, false);
  JXFilterApplyRecorder recorder;
  EXPECT_NE(snn(p.image.get(), 1e9).get(), nullptr);
  // The prefix leaves out the two colour conversions at the ends of the chain, so 1000 is the
  // number of SNN passes alone.
  EXPECT_EQ(pass_recording::withPrefix(recorder, "SNN").size(), 1000u);
}

TEST(JXDiffusion, ArgumentsAndDomain) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Ref<JXFilter> f = filter_test::make("JXDiffusion", {{"inputImage", p.image.get()},
                                                      {"inputCenter", JXVector::vectorWithX(255, 0).get()}});
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_EQ(kernelNames(recorder), (Names{"diffuse"}));
  const auto& args = recorder.applications()[0].arguments;
  // The expected value is divided in float and then widened. A double 1.0 / 255 has more digits
  // and would not compare equal.
  EXPECT_EQ(values(args[2].get()), (std::vector<double>{static_cast<double>(1.0f / 255), static_cast<double>(1.0f / 255)}));
  EXPECT_EQ(values(args[3].get()), (std::vector<double>{255, 255}));
  EXPECT_EQ(values(args[4].get()), (std::vector<double>{-1, 0}));
  // inputPass is not set in this test, and the last argument then arrives as 0.
  EXPECT_EQ(values(args[5].get()), (std::vector<double>{0}));
  ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
  // A one-pixel margin on each side: 8 x 6 becomes 10 x 8 with its origin at (-1, -1).
  EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(-1, -1, 10, 8)));
}

// For each of four opposite pairs of neighbours the one closer in Lab to the centre is kept, and
// the four kept colours are averaged. One iteration is used, so the reference needs to apply the
// rule only once.
TEST(JXSampleAreaPixels, SymmetricNearestNeighbourInLab) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(15, 11, false, 3);
  Ref<MRObject> out = snn(p.image.get(), 1);
  ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
  // The four pairs cover the eight neighbours once each, every pair lying on opposite sides of the
  // centre. The centre serves only as the measure and is not part of the mean.
  const int pairs[4][2][2] = {{{-1, -1}, {1, 1}}, {{0, -1}, {0, 1}}, {{1, -1}, {-1, 1}}, {{-1, 0}, {1, 0}}};
  const int worst = neighbourhood_test::worstError(
      p, filter_test::render(static_cast<JXImage*>(out.get()), p.width, p.height), [&](int x, int y, int c) {
        const lab_reference::Lab centre = lab_reference::labAt(p, x, y);
        lab_reference::Lab mean{0, 0, 0, 0};
        for (const auto& pair : pairs) {
          // Image space runs y upward: the offset (i, j) reads the row j above.
          const lab_reference::Lab a = lab_reference::labAt(p, x + pair[0][0], y - pair[0][1]);
          const lab_reference::Lab b = lab_reference::labAt(p, x + pair[1][0], y - pair[1][1]);
          // The comparison is strict, so on a tie the first of the pair is kept. Swapping the two
          // offsets of a pair would change the result for such pixels.
          const lab_reference::Lab& near =
              lab_reference::distance2(b, centre) < lab_reference::distance2(a, centre) ? b : a;
          // Four terms of 0.25 make the mean. Only the three colour components are averaged; the
          // fourth is taken from the centre pixel below.
          for (int i = 0; i < 3; i++) mean[i] += 0.25 * near[i];
        }
        return lab_reference::rgbOf(mean, centre[3], c);
      });
  EXPECT_LE(worst, 2);
}

// Every pixel of the diffusion is one of the nine around it.
TEST(JXSampleAreaPixels, DiffusionMovesWithinOnePixel) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(23, 19, false, 8);
  for (double pass : {0.0, 0.37}) {
    Ref<JXFilter> f = filter_test::make("JXDiffusion", {{"inputImage", p.image.get()},
                                                        {"inputCenter", JXVector::vectorWithX(5, 7).get()},
                                                        {"inputPass", MRNumber::numberWithDouble(pass).get()}});
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_NE(dynamic_cast<JXImage*>(out.get()), nullptr);
    const std::vector<uint8_t> got = filter_test::render(static_cast<JXImage*>(out.get()), p.width, p.height);
    // The loops below index width * height * 4 bytes, so an empty result has to stop the test
    // here.
    ASSERT_FALSE(got.empty());
    int misses = 0, moved = 0;
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
        bool found = false;
        // Both loops end at the first match. The offset (0, 0) is among the nine, so a pixel that
        // stayed in place counts as found.
        for (int j = -1; j <= 1 && !found; j++)
          for (int i = -1; i <= 1 && !found; i++) {
            bool same = true;
            // All four bytes have to match the same neighbour. A pixel whose channels came from
            // different neighbours, or from a blend of them, is a miss.
            for (int c = 0; c < 4; c++)
              same = same && std::lround(neighbourhood_test::at(p, x + i, y + j, c) * 255) ==
                                 got[(static_cast<size_t>(y) * p.width + x) * 4 + c];
            found = same;
          }
        misses += found ? 0 : 1;
        // Counts changed bytes, not pixels, so one moved pixel can add up to 4.
        for (int c = 0; c < 4; c++)
          moved += got[(static_cast<size_t>(y) * p.width + x) * 4 + c] != p.bytes[(static_cast<size_t>(y) * p.width + x) * 4 + c];
      }
    EXPECT_EQ(misses, 0) << pass;
    // An output equal to the input would pass the check for misses, since each pixel would match
    // itself; this demands that something has moved.
    EXPECT_GT(moved, 0) << pass;
  }
}

}  // namespace
