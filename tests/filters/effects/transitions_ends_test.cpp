// Every transition at time 0 shows the source and at time 1 the target,
// where its kernel draws (within one level), through both executors. The
// page curl lays its page over the target, which shows through a source
// that is not opaque: its source is opaque.
#include <gtest/gtest.h>

#include "image/api/jx_color.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;

// A fresh filter is made for each row, and the same filter then gives both ends: inputTime is set
// to 0 and outputImage read, then set to 1 and read again. The second read therefore also shows
// that the output follows a changed inputTime.
TEST(JXTransitionPixels, SourceAtTimeZeroTargetAtTimeOne) {
  MRAutoreleasePool pool;
  const int w = 24, h = 20;
  Pair images(w, h), opaque(w, h, true);
  filter_test::Pattern back = filter_test::pattern(w, h, false, 3), shading = filter_test::pattern(16, 4, true, 5);
  const Ref<MRObject> extent = V(0, 0, w, h), centre = V(12, 10);
  // The four bars rows with an angle take one from each quadrant: 0.7, 2.2, 4.0 and 5.5 radians.
  // The two flash rows put the centre once on a pixel corner, (12, 10), and once on a pixel's
  // middle, (12.5, 10.5). A row that leaves out the last field gets the pair that is not opaque.
  struct Case {
    const char* name;
    Inputs inputs;
    bool opaqueSource = false;
  } cases[] = {
      {"JXSwipeTransition", {{"inputExtent", extent}, {"inputWidth", N(6)}, {"inputAngle", N(0.3)},
                             {"inputOpacity", N(0.5)}}},
      {"JXCopyMachineTransition", {{"inputExtent", extent}, {"inputWidth", N(6)}, {"inputAngle", N(2.5)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(5)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(4)}, {"inputAngle", N(0.7)}, {"inputBarOffset", N(3)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(7)}, {"inputAngle", N(2.2)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(6)}, {"inputAngle", N(4.0)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(6)}, {"inputAngle", N(5.5)}}},
      {"JXFlashTransition", {{"inputExtent", extent}, {"inputCenter", centre}}},
      {"JXFlashTransition", {{"inputExtent", extent}, {"inputCenter", V(12.5, 10.5)}}},
      {"JXModTransition", {{"inputCenter", centre}, {"inputRadius", N(6)}, {"inputCompression", N(30)}}},
      {"JXPageCurlTransition", {{"inputExtent", extent}, {"inputRadius", N(4)}, {"inputAngle", N(0.4)},
                                {"inputBacksideImage", back.image}, {"inputShadingImage", shading.image}},
       true},
      {"JXPageCurlTransition", {{"inputExtent", extent}, {"inputRadius", N(3)}, {"inputAngle", N(-2.0)},
                                {"inputBacksideImage", back.image}, {"inputShadingImage", shading.image}},
       true},
      {"JXRippleTransition", {{"inputExtent", extent}, {"inputCenter", centre}, {"inputWidth", N(8)},
                              {"inputScale", N(4)}, {"inputShadingImage", shading.image}}},
      {"JXRotatingCubeTransition", {{"inputExtent", extent}}},
  };
  for (const Case& c : cases) {
    const Pair& pair = c.opaqueSource ? opaque : images;
    Ref<JXFilter> f = make(c.name, pair, c.inputs);
    // Ends the whole test when the name makes no filter, because f is dereferenced next; the row's
    // name is in the message.
    ASSERT_TRUE(f) << c.name;
    for (double t : {0.0, 1.0}) {
      f->setValue_forKey(N(t).get(), S("inputTime").get());
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      // The limit of 1 allows rounding of one level. EXPECT lets the remaining times and rows run
      // after a mismatch.
      EXPECT_LE(worstFrom(dynamic_cast<JXImage*>(out.get()), t == 0 ? pair.source : pair.target), 1)
          << c.name << " at " << t;
    }
  }
}
