// Dashed paths: the on pieces of a pattern, its phase, and patterns that
// leave the path as it is.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/dizuzi/path.h"

namespace {

struct Piece {
  DXPoint from, to;
};

// The dashes of a dashed path made of move and line elements.
std::vector<Piece> pieces(DXPath* path) {
  std::vector<Piece> out;
  DXPoint current{0, 0};
  for (const DXPath::Element& e : path->elements()) {
    if (e.type == kDXPathElementMoveToPoint) current = e.points[0];
    if (e.type == kDXPathElementAddLineToPoint) {
      out.push_back({current, e.points[0]});
      current = e.points[0];
    }
  }
  return out;
}

Ref<DXPath> line(double x0, double y0, double x1, double y1) {
  Ref<DXPath> p = DXPathCreateMutable();
  DXPathMoveToPoint(p.get(), nullptr, x0, y0);
  DXPathAddLineToPoint(p.get(), nullptr, x1, y1);
  return p;
}

TEST(DXPathDash, OnPiecesOfThePattern) {
  Ref<DXPath> p = line(0, 0, 10, 0);
  const double pattern[] = {2, 1};
  Ref<DXPath> d = DXPathCreateDashedPath(p.get(), nullptr, 0, pattern, 2);
  ASSERT_TRUE(d);
  const std::vector<Piece> got = pieces(d.get());
  ASSERT_EQ(got.size(), 4u);
  const double starts[] = {0, 3, 6, 9};
  const double ends[] = {2, 5, 8, 10};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].from.x, starts[i], 1e-12);
    EXPECT_NEAR(got[i].to.x, ends[i], 1e-12);
  }
  // The phase moves into the pattern: 1.5 in, the first dash is 0.5 long.
  d = DXPathCreateDashedPath(p.get(), nullptr, 1.5, pattern, 2);
  ASSERT_FALSE(pieces(d.get()).empty());
  EXPECT_NEAR(pieces(d.get())[0].to.x, 0.5, 1e-12);
  // A closed square dashes its closing side too.
  Ref<DXPath> square = DXPathCreateMutable();
  DXPathAddRect(square.get(), nullptr, DXRect{{0, 0}, {4, 4}});
  const double even[] = {1, 1};
  d = DXPathCreateDashedPath(square.get(), nullptr, 0, even, 2);
  EXPECT_EQ(pieces(d.get()).size(), 8u);
}

TEST(DXPathDash, PatternsThatCannotDashLeaveThePath) {
  Ref<DXPath> p = line(0, 0, 10, 0);
  const double zeros[] = {0, 0};
  const double negative[] = {1, -1};
  const double tiny[] = {1e-12, 1e-12};
  const double nan[] = {NAN, 1};
  for (const double* pattern : {zeros, negative, tiny, nan}) {
    Ref<DXPath> d = DXPathCreateDashedPath(p.get(), nullptr, 0, pattern, 2);
    ASSERT_TRUE(d);
    EXPECT_TRUE(DXPathEqualToPath(d.get(), p.get()));
  }
  EXPECT_FALSE(DXPathCreateDashedPath(nullptr, nullptr, 0, zeros, 2));
}

}  // namespace
