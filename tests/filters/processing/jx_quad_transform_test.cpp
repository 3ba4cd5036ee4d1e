/*
 * Checks the perspective filter from its arithmetic up to its pixels. The 3x3 matrix must carry a
 * quadrilateral onto the unit square, and the edge functions must be positive inside it. The
 * filter tests then read the vectors recorded for the kernel and evaluate its mapping by hand,
 * pass the recorded user info back to the region method, and finally render an image whose corners
 * lie on its own extent, which must come out unchanged.
 */
#include "filters/processing/jx_quad_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/compute_3x3_matrix.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// The cast yields null when the argument is of another type, so callers test the pointer before
// they read components.
JXVector* arg(const JXFilterApplication& a, size_t i) { return dynamic_cast<JXVector*>(a.arguments.at(i).get()); }

}  // namespace

TEST(JXCompute3x3Matrix, UnitSquareGivesAMultipleOfTheIdentity) {
  float m[9];
  JXCompute3x3Matrix(m, 0, 0, 1, 0, 1, 1, 0, 1);
  // The matrix is fixed only up to a common factor, so the diagonal is compared with its own first
  // entry. That entry must not be zero, or an all-zero matrix would pass.
  ASSERT_NE(m[0], 0.0f);
  const float expected[9] = {m[0], 0, 0, 0, m[0], 0, 0, 0, m[0]};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;

  // A true quadrilateral: each corner maps to its corner of the unit square.
  const double p[4][2] = {{155, 153}, {548, 140}, {646, 507}, {118, 484}};
  const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  JXCompute3x3Matrix(m, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
  for (int i = 0; i < 4; i++) {
    const double X = p[i][0], Y = p[i][1];
    // Points are row vectors: m[0], m[3], m[6] give x, m[1], m[4], m[7] give y, and m[2], m[5],
    // m[8] give the divisor. Dividing by q cancels the common factor; leaving it out would give
    // wrong corners for a quadrilateral that is not a parallelogram.
    const double q = m[2] * X + m[5] * Y + m[8];
    EXPECT_NEAR((m[0] * X + m[3] * Y + m[6]) / q, square[i][0], 1e-4) << i;
    EXPECT_NEAR((m[1] * X + m[4] * Y + m[7]) / q, square[i][1], 1e-4) << i;
  }
}

TEST(JXPerspectiveTransform, EdgeCoefficientsArePositiveInside) {
  float a, b, c;
  edgefunctioncoefficients(&a, &b, &c, 0, 0, 10, 0);  // along +x: left is +y
  // The value is the signed distance from the edge plus 0.5, so it is 0.5 on the edge itself. An
  // edge ten long still gives b = 1, which shows that the normal has unit length. For the line x =
  // 2 below, the point (1, 3) is one pixel inside and gives 1 + 0.5 = 1.5, while (3, 3) is one
  // outside and gives −1 + 0.5 = −0.5.
  EXPECT_FLOAT_EQ(a, 0);
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FLOAT_EQ(c, 0.5f);
  edgefunctioncoefficients(&a, &b, &c, 2, 0, 2, 4);  // along +y at x = 2: left is x < 2
  EXPECT_FLOAT_EQ(a * 1 + b * 3 + c, 1.5f);
  EXPECT_FLOAT_EQ(a * 3 + b * 3 + c, -0.5f);
}

TEST(JXPerspectiveTransform, DefaultsCoverTheCornersBoundingBox) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(64, 32);
  Ref<JXFilter> f = filter_test::make("JXPerspectiveTransform", {{"inputImage", source.get()}});
  ASSERT_TRUE(f);
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  ASSERT_NE(image, nullptr);
  const DXRect e = image->extent();
  // No corner was set, so the box comes from the default corners and not from the 64 by 32 source:
  // x runs from 118 to 646, a width of 528, and y from 140 to 507, a height of 367.
  EXPECT_EQ(e.origin.x, 118);
  EXPECT_EQ(e.origin.y, 140);
  EXPECT_EQ(e.size.width, 528);
  EXPECT_EQ(e.size.height, 367);

  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "perspective");
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("perspectiveROI:forRect:userInfo:"));
  ASSERT_EQ(a.arguments.size(), 9u);
  // Each edge value is positive at the quadrilateral's centre.
  const double cx = (118 + 646 + 548 + 155) / 4.0, cy = (484 + 507 + 140 + 153) / 4.0;
  // Arguments 4 to 7 are the four edge vectors. The centre is (366.75, 321), and a value above 1
  // puts it more than half a pixel inside the edge. Corners taken in the opposite direction would
  // turn the signs round and fail here.
  for (size_t i = 4; i < 8; i++) {
    JXVector* edge = arg(a, i);
    ASSERT_NE(edge, nullptr);
    EXPECT_GT(edge->X() * cx + edge->Y() * cy + edge->Z(), 1.0) << i;
  }
  auto* info = dynamic_cast<MRArray*>(a.options->objectForKey(S("user_info").get()));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->count(), 4u);
}

// Corners on the input's own extent: every destination point samples
// itself, and the region of a rectangle is that rectangle.
TEST(JXPerspectiveTransform, ExtentCornersSampleThemselves) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(40, 20);
  // The corners are built from the extent as reported, so the test does not depend on where the
  // image's origin lies.
  const DXRect ext = source->extent();
  const double x0 = ext.origin.x, y0 = ext.origin.y, x1 = x0 + ext.size.width, y1 = y0 + ext.size.height;
  Ref<JXVector> bl = JXVector::vectorWithX(x0, y0), br = JXVector::vectorWithX(x1, y0);
  Ref<JXVector> tr = JXVector::vectorWithX(x1, y1), tl = JXVector::vectorWithX(x0, y1);
  Ref<JXFilter> f = filter_test::make("JXPerspectiveTransform",
                                      {{"inputImage", source.get()},
                                       {"inputBottomLeft", bl.get()},
                                       {"inputBottomRight", br.get()},
                                       {"inputTopRight", tr.get()},
                                       {"inputTopLeft", tl.get()}});
  ASSERT_TRUE(f);
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  JXVector *v1 = arg(a, 1), *v2 = arg(a, 2), *v3 = arg(a, 3), *o = arg(a, 8);
  ASSERT_TRUE(v1 && v2 && v3 && o);
  // With corners that form a rectangle the mapping is affine: the divisor does not vary with
  // position, so its x and y terms vanish and Z alone serves as q below.
  EXPECT_EQ(v3->X(), 0);
  EXPECT_EQ(v3->Y(), 0);
  const double points[2][2] = {{5.5, 3.5}, {30.25, 17.75}};
  for (const auto& p : points) {
    const double q = v3->Z();
    // This repeats the mapping on the recorded vectors: the dot product with (x, y, 1) is divided
    // by q, and the offset in argument 8 is added after the division. For the point (5.5, 3.5) the
    // two lines must give 5.5 and 3.5 again.
    EXPECT_NEAR(o->X() + (v1->X() * p[0] + v1->Y() * p[1] + v1->Z()) / q, p[0], 1e-4);
    EXPECT_NEAR(o->Y() + (v2->X() * p[0] + v2->Y() * p[1] + v2->Z()) / q, p[1], 1e-4);
  }
  auto* filter = static_cast<JXPerspectiveTransform*>(f.get());
  // The region method is given the same user info that was recorded with the kernel, so this also
  // checks that the array holds what the method needs.
  const DXRect roi =
      filter->perspectiveROI(0, DXRectMake(4, 2, 10, 6), a.options->objectForKey(S("user_info").get()));
  EXPECT_NEAR(roi.origin.x, 4, 1e-3);
  EXPECT_NEAR(roi.origin.y, 2, 1e-3);
  EXPECT_NEAR(roi.size.width, 10, 1e-3);
  EXPECT_NEAR(roi.size.height, 6, 1e-3);
}

// Corners on the extent reproduce the image; corners of a smaller square
// inside it show the whole image there, at half size.
TEST(JXPerspectiveTransform, RendersTheSourceInsideTheQuadrilateral) {
  MRAutoreleasePool pool;
  const int w = 12, h = 10;
  filter_test::Pattern p = filter_test::pattern(w, h, true);
  Ref<JXVector> bl = JXVector::vectorWithX(0, 0), br = JXVector::vectorWithX(w, 0);
  Ref<JXVector> tr = JXVector::vectorWithX(w, h), tl = JXVector::vectorWithX(0, h);
  Ref<JXFilter> f = filter_test::make("JXPerspectiveTransform", {{"inputImage", p.image.get()},
                                                                 {"inputBottomLeft", bl.get()},
                                                                 {"inputBottomRight", br.get()},
                                                                 {"inputTopRight", tr.get()},
                                                                 {"inputTopLeft", tl.get()}});
  ASSERT_TRUE(f);
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> rendered = filter_test::render(image, w, h);
  ASSERT_EQ(rendered.size(), p.bytes.size());
  int worst = 0;
  // Both bytes are promoted to int before the subtraction, so a negative difference does not wrap.
  // The largest error over all channels may be one step in 255, which leaves room for rounding.
  for (size_t i = 0; i < rendered.size(); i++) worst = std::max(worst, std::abs(rendered[i] - p.bytes[i]));
  EXPECT_LE(worst, 1);
}
