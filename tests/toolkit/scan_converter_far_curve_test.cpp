// Curves far from y = 0: records hold x(y) = a*y^2 + b*y + c in absolute y
// as 32-bit floats and are evaluated in floats, so a curved record with a
// large a far down the mask rounds x by whole pixels. The records of a flat
// ellipse there must still follow its outline, and its mask the reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/toolkit/scan_converter_reference.h"
#include "tests/toolkit/scan_converter_test_util.h"

namespace {

using LV::ScanConverter::Curve;
using LV::ScanConverter::Path;
using scan_reference::Outline;

struct Ellipse {
  double cx, cy, rx, ry;
};

// The ellipse's outline as the path builds it: four cubics, each cut into
// 256 straight pieces (within 0.003 of the cubics here).
std::vector<scan_reference::Segment> fine_outline(const Ellipse &e) {
  Outline o;
  o.ellipse(e.cx, e.cy, e.rx, e.ry);
  return scan_reference::segments_of(o);
}

double distance_to(const std::vector<scan_reference::Segment> &outline, double x, double y) {
  double best = INFINITY;
  for (const scan_reference::Segment &s : outline) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = ((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    best = std::fmin(best, std::hypot(s.x0 + dx * t - x, s.y0 + dy * t - y));
  }
  return best;
}

// The largest distance from the outline of a record's point, evaluated as
// the sweeps evaluate it, at the record's ends and middle.
double worst_record_distance(const Ellipse &e, double tolerance) {
  scan_test::Arena arena;
  Path p(arena.heap);
  p.tolerance = tolerance;
  scan_test::add_ellipse(p, e.cx, e.cy, e.rx, e.ry);
  const std::vector<scan_reference::Segment> outline = fine_outline(e);
  double worst = 0;
  p.for_each([&](const Curve &c) {
    for (const float y : {c.top, 0.5f * (c.top + c.bottom), c.bottom})
      worst = std::fmax(worst, distance_to(outline, c.x_at(y), y));
  });
  return worst;
}

// Flat ellipses whose top and bottom lie far from y = 0, and one near it.
const Ellipse kFar[] = {{520, 3000, 500, 40}, {1030, 1500, 1000, 20}, {300, 6000.5, 280, 90}};
const Ellipse kNear = {520, 50, 500, 40};

TEST(ScanConverterFarCurve, RecordsFollowTheOutline) {
  for (double tolerance : {0.05, 0.25}) {
    for (const Ellipse &e : kFar) {
      const double worst = worst_record_distance(e, tolerance);
      std::printf("ellipse at y %g, tolerance %g: worst %.4f\n", e.cy, tolerance, worst);
      EXPECT_LT(worst, 2 * tolerance) << e.cy << " " << tolerance;
    }
    EXPECT_LT(worst_record_distance(kNear, tolerance), 2 * tolerance) << tolerance;
  }
}

// The mask over the ellipse's rows against the supersampled reference.
TEST(ScanConverterFarCurve, MaskFollowsTheReference) {
  const Ellipse e = kFar[0];
  Outline o;
  o.width = 1040;
  o.height = int(e.cy + e.ry) + 2;
  o.ellipse(e.cx, e.cy, e.rx, e.ry);
  const int y0 = int(e.cy - e.ry) - 2;
  const int rows = o.height - y0;
  scan_test::Arena arena;
  Path p(arena.heap);
  p.clip_box = {0, double(y0), double(o.width), double(o.height)};
  scan_reference::build_path(o, p);
  std::vector<uint8_t> mask(size_t(o.width) * rows);
  LV::ScanConverter::render_mask(p, LV::ScanConverter::kFillRuleNonZero, mask.data(), o.width, 0, y0, o.width,
                                 o.height);
  const std::vector<uint8_t> reference = scan_reference::reference_mask(o, false);
  const std::vector<uint8_t> band(reference.begin() + ptrdiff_t(y0) * o.width, reference.end());
  const scan_reference::Error err = scan_reference::compare(band, mask.data(), o.width, rows, o.width);
  std::printf("mean %.3f  max %3d  over 8: %.3f%%\n", err.mean, err.max, err.over_8);
  EXPECT_LE(err.mean, 1.5);
  EXPECT_LE(err.over_8, 2.0);
  EXPECT_LE(err.max, 24);
}

}  // namespace
