/*
 * Checks the shared color spaces, the small cache of transforms into a destination space, and the
 * reading of a color's components through such a conversion. Spaces are handed out by number and
 * recognized again by their address, while the cache compares destinations for equality. Both
 * outlive a single test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/color.h"

namespace {

TEST(SharedColorSpaces, MadeOnceAndNamedByIdentity) {
  EXPECT_EQ(LVGetColorSpace(0), nullptr);
  EXPECT_EQ(LVGetColorSpace(7), nullptr);
  const DXColorSpaceModel models[] = {kDXColorSpaceModelMonochrome, kDXColorSpaceModelRGB,
                                      kDXColorSpaceModelRGB,        kDXColorSpaceModelMonochrome,
                                      kDXColorSpaceModelRGB,        kDXColorSpaceModelRGB};
  for (uint32_t i = 1; i <= 6; i++) {
    // The numbers 1 to 6 are valid and the neighbours 0 and 7 give null. Repeated requests must
    // return the same object, because the reverse lookup goes by address.
    DXColorSpace *s = LVGetColorSpace(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, LVGetColorSpace(i));
    EXPECT_EQ(s->model(), models[i - 1]);
    EXPECT_EQ(LVGetColorSpaceName(s), i);
  }
  EXPECT_EQ(LVGetColorSpace(4)->name(), kDXColorSpaceGenericGray);
  EXPECT_EQ(LVGetColorSpace(6)->name(), kDXColorSpaceSRGB);
  Ref<DXColorSpace> elsewhere = DXColorSpaceCreateDeviceRGB();
  // A space that was not handed out by LVGetColorSpace has no number and gives 0, as null does.
  EXPECT_EQ(LVGetColorSpaceName(elsewhere.get()), 0u);
  EXPECT_EQ(LVGetColorSpaceName(nullptr), 0u);
}

TEST(SharedColorSpaces, ConcurrentFirstRequestsAgree) {
  std::vector<DXColorSpace *> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the elements are read after all threads have
  // joined, so seen needs no lock.
  for (int t = 0; t < 8; t++) threads.emplace_back([&, t] { seen[t] = LVGetColorSpace(5); });
  for (auto &t : threads) t.join();
  for (DXColorSpace *s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(ColorTransformCache, KeepsTheLastThree) {
  Ref<DXColorSpace> a = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorSpace> b = DXColorSpaceCreateDeviceGray();
  Ref<DXColorSpace> c = DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
  Ref<DXColorSpace> d = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  // Holding this reference keeps the transform alive after the cache drops it. Otherwise a new
  // transform could get the same address and the inequality check near the end would mean nothing.
  Ref<DXColorTransform> ta = LVRetainColorTransform(a.get());
  ASSERT_TRUE(ta);
  EXPECT_EQ(ta->destination(), a.get());
  // An equal space finds the same entry; hits do not reorder.
  Ref<DXColorSpace> a2 = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  EXPECT_EQ(LVRetainColorTransform(a2.get()).get(), ta.get());
  Ref<DXColorTransform> tb = LVRetainColorTransform(b.get());
  Ref<DXColorTransform> tc = LVRetainColorTransform(c.get());
  // The cache holds a, b and c at this point, so d pushes out a, although a was found again after
  // it was made.
  Ref<DXColorTransform> td = LVRetainColorTransform(d.get());
  // These two hits must come before a is requested again, since that makes a new transform which
  // takes one of the three places.
  EXPECT_EQ(LVRetainColorTransform(b.get()).get(), tb.get());
  EXPECT_EQ(LVRetainColorTransform(d.get()).get(), td.get());
  // The fourth dropped the first made.
  EXPECT_NE(LVRetainColorTransform(a.get()).get(), ta.get());
  EXPECT_FALSE(LVRetainColorTransform(nullptr));
}

TEST(ColorComponents, ConvertedWithAlpha) {
  Ref<DXColor> gray = DXColorCreateGenericGray(1.0, 0.25);
  // The start value 9 shows that all four elements are written.
  double out[4] = {9, 9, 9, 9};
  LV_DXColorGetRGBComponents(gray.get(), LVGetColorSpace(kLVColorSpaceSRGB), out);
  EXPECT_NEAR(out[0], 1, 2e-3);
  EXPECT_NEAR(out[1], 1, 2e-3);
  EXPECT_NEAR(out[2], 1, 2e-3);
  // Alpha is not part of the color conversion and is compared exactly, while the converted
  // components get a tolerance.
  EXPECT_EQ(out[3], 0.25);

  const double c[4] = {0.2, 0.4, 0.6, 0.5};
  Ref<DXColor> srgb = DXColorCreate(LVGetColorSpace(kLVColorSpaceSRGB), c);
  float f[4] = {};
  LV_DXColorGetRGBFloatComponents(srgb.get(), LVGetColorSpace(kLVColorSpaceSRGB), f);
  // Source and destination are the same space here, so the components must come back exactly,
  // rounded only to float.
  EXPECT_EQ(f[0], 0.2f);
  EXPECT_EQ(f[2], 0.6f);
  EXPECT_EQ(f[3], 0.5f);

  // No transform: the first three stay, alpha is still written.
  double keep[4] = {7, 8, 9, 0};
  LV_DXColorGetRGBComponents(srgb.get(), nullptr, keep);
  EXPECT_EQ(keep[0], 7);
  EXPECT_EQ(keep[2], 9);
  EXPECT_EQ(keep[3], 0.5);
}

}  // namespace
