/*
 * Tests three separate helpers: an axis-aligned box, a stable radix sort of key and value items,
 * and float to half conversion. The sort is checked against std::stable_sort, the others against
 * worked values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "toolkit/half_float.h"
#include "toolkit/radix_sort.h"
#include "toolkit/volume.h"

namespace {

using LV::Volume;

bool same(const Volume &a, const Volume &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.z0 == b.z0 && a.x1 == b.x1 && a.y1 == b.y1 &&
         a.z1 == b.z1;
}

TEST(Volume, Union) {
  Volume box = {0, 0, 0, 10, 20, 30};
  // The null volume is the neutral start for a union: adding a box gives exactly that box.
  Volume v = Volume::null;
  v.Union(box);
  EXPECT_TRUE(same(v, box));
  Volume flat = {-5, -5, 1, 50, 50, 0};  // valid x and y but z1 < z0
  v.Union(flat);
  EXPECT_TRUE(same(v, box));
  v.Union(Volume{-1, 5, 5, 5, 25, 6});
  EXPECT_TRUE(same(v, (Volume{-1, 0, 0, 10, 25, 30})));
}

TEST(Volume, RectsAndBounds) {
  DXRect r;
  // Zero width is still a rectangle, distinct from the null one.
  Volume{2, 3, 0, 2, 8, 1}.get_rect(r);
  EXPECT_FALSE(DXRectIsNull(r));
  EXPECT_EQ(r.size.width, 0);
  Volume::null.get_rect(r);
  EXPECT_TRUE(DXRectIsNull(r));
  LV::Bounds b;
  Volume{0.5, 0.5, 0, 1.5, 1.5, 0}.get_bounds(b);
  // Bounds round outwards: 0.5 goes down to 0 and 1.5 up to 2.
  EXPECT_EQ(b, LV::Bounds(0, 0, 2, 2));
  Volume t = {0, 0, 0, 1, 1, 1};
  t.translate(1, 2, 3);
  EXPECT_TRUE(same(t, (Volume{1, 2, 3, 2, 3, 4})));
}

TEST(Volume, ApplyTransform) {
  Volume box = {-1, -2, -3, 4, 5, 6};
  Volume v = box;
  v.apply_transform(LVTransform3DIdentity);
  EXPECT_TRUE(same(v, box));

  v = box;
  v.apply_transform(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1));
  // The turn maps (x, y) to (-y, x), so y from -2 to 5 becomes x from -5 to 2.
  EXPECT_TRUE(same(v, (Volume{-5, -1, -3, 2, 4, 6})));

  LVTransform3D p = LVTransform3DIdentity;
  // w is 1 - z / 4, which is 1.75 at z = -3 but -0.5 at z = 6. Such corners have no usable
  // projection, so the box opens to infinity.
  p.m34 = -1.0 / 4;  // the corners at z = 6 lie behind the eye
  v = box;
  v.apply_transform(p);
  EXPECT_EQ(v.x1, INFINITY);
  EXPECT_EQ(v.z1, INFINITY);
  EXPECT_EQ(v.x0, -INFINITY);
}

TEST(RadixSort, StableAndByAllBytes) {
  // The keys differ in each of the four bytes, and value records the starting position. Both 255
  // keys must keep their order, 1 before 3.
  std::vector<LVRadixSortItem> items = {
      {16777216, 0, 0}, {255, 0, 1}, {256, 0, 2}, {255, 0, 3}, {0, 0, 4}, {65536, 0, 5}};
  LVRadixSort(static_cast<uint32_t>(items.size()), items.data(), nullptr);
  std::vector<uint64_t> order;
  for (auto &i : items) order.push_back(i.value);
  EXPECT_EQ(order, (std::vector<uint64_t>{4, 1, 3, 2, 5, 0}));
}

TEST(RadixSort, StackAndHeapScratch) {
  std::mt19937 rng(7);
  for (uint32_t n : {0u, 1u, 256u, 257u, 5000u}) {
    std::vector<LVRadixSortItem> items(n);
    // Fewer than 50 nonzero digits, shifted into varying bytes, give many equal keys in the larger
    // runs.
    for (uint32_t i = 0; i < n; i++) items[i] = {static_cast<uint32_t>(rng() % 50) << (8 * (i % 4)), 0, i};
    std::vector<LVRadixSortItem> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](auto &a, auto &b) { return a.key < b.key; });
    LVRadixSort(n, items.data(), nullptr);
    for (uint32_t i = 0; i < n; i++) {
      ASSERT_EQ(items[i].key, expected[i].key);
      ASSERT_EQ(items[i].value, expected[i].value);
    }
  }
  std::vector<LVRadixSortItem> items = {{3, 0, 0}, {1, 0, 1}, {2, 0, 2}};
  std::vector<LVRadixSortItem> scratch(3);
  // The sorted result must end up in items, not in the caller's scratch.
  LVRadixSort(3, items.data(), scratch.data());
  EXPECT_EQ(items[0].value, 1u);
  EXPECT_EQ(items[2].value, 0u);
}

TEST(HalfFloat, FromFloat) {
  struct Case {
    float in;
    uint16_t out;
  } cases[] = {
      {1.0f, 0x3c00},       {-2.0f, 0xc000},     {65504.0f, 0x7bff},     {1e6f, 0x7bff},
      {-1e6f, 0xfbff},      {1e-10f, 0x0000},    {-1e-10f, 0x8000},      {1.00048828125f, 0x3c00},
      {INFINITY, 0x7c00},   {-INFINITY, 0xfc00}, {0.0f, 0x0000},         {-0.0f, 0x8000},
      {6.103515625e-05f, 0x0400},  // smallest normal half
      {3.0e-05f, 0x0000},          // a half denormal becomes zero
      {0.5f, 0x3800},
  };
  // Finite values beyond the range clamp to the largest half, 0x7bff, and only true infinities
  // give 0x7c00.
  for (const Case &c : cases) EXPECT_EQ(LV::HalfFloat::from_float(c.in), c.out) << c.in;
  // NaN keeps its sign and a nonzero fraction, without which it would read as infinity.
  EXPECT_EQ(LV::HalfFloat::from_float(std::numeric_limits<float>::quiet_NaN()), 0x7c01);
  EXPECT_EQ(LV::HalfFloat::from_float(-std::numeric_limits<float>::quiet_NaN()), 0xfc01);
}

}  // namespace
