// Cubic timing curves: the solver against a bisection reference for the
// built-in curves, the inverse, extrapolation outside [0, 1], and searches
// that must end.

#include <gtest/gtest.h>

#include <cmath>

#include "render/animation/timing_function.h"

namespace {

struct Curve {
  const char *name;
  double x1, y1, x2, y2;
};

const Curve kBuiltinCurves[] = {
    {"linear", 0, 0, 1, 1},       {"easeIn", 0.42, 0, 1, 1},  {"easeOut", 0, 0, 0.58, 1},
    {"easeInEaseOut", 0.42, 0, 0.58, 1}, {"default", 0.25, 0.1, 0.25, 1},
};

double bezier(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

// y at x by plain bisection on the parameter, to the last bit.
double reference_solve(const Curve &c, double x) {
  double low = 0, high = 1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (low + high) / 2;
    (bezier(c.x1, c.x2, mid) < x ? low : high) = mid;
  }
  return bezier(c.y1, c.y2, (low + high) / 2);
}

TEST(TimingFunction, SolveMatchesABisectionReference) {
  const double epsilon = 1e-5;
  for (const Curve &c : kBuiltinCurves) {
    for (int i = 0; i <= 100; ++i) {
      const double x = i / 100.0;
      const double y = LVMediaTimingFunctionSolve(c.x1, c.y1, c.x2, c.y2, x, epsilon);
      // The search meets x within epsilon; y follows within the curve's
      // slope (at most 3.4 for these curves) times that.
      EXPECT_NEAR(y, reference_solve(c, x), 4 * epsilon) << c.name << " at " << x;
    }
  }
}

TEST(TimingFunction, InvertThenSolveGivesTheInput) {
  const double epsilon = 0.005 / 2;
  for (const Curve &c : kBuiltinCurves) {
    for (int i = 0; i <= 20; ++i) {
      const double y = i / 20.0;
      const double x = LVMediaTimingFunctionInvert(c.x1, c.y1, c.x2, c.y2, y, epsilon);
      EXPECT_NEAR(LVMediaTimingFunctionSolve(c.x1, c.y1, c.x2, c.y2, x, epsilon), y, 12 * epsilon)
          << c.name << " at " << y;
    }
  }
}

TEST(TimingFunction, KnownValues) {
  EXPECT_NEAR(LVMediaTimingFunctionSolve(0.42, 0, 0.58, 1, 0.5, 1e-5), 0.5, 1e-9);
  for (double x : {0.0, 0.1, 0.5, 0.9, 1.0}) EXPECT_NEAR(LVMediaTimingFunctionSolve(0, 0, 1, 1, x, 1e-5), x, 1e-5);
  // Where Newton's method converges outside [0, 1] nothing is clamped.
  EXPECT_NEAR(LVMediaTimingFunctionSolve(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, -0.5, 1e-5), -0.5, 1e-5);
  EXPECT_NEAR(LVMediaTimingFunctionSolve(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1.5, 1e-5), 1.5, 1e-5);
}

TEST(TimingFunction, OutsideTheCurveWithoutConvergenceGivesTheEnds) {
  // Flat ends: the slope at the first guess is almost 0, so Newton's
  // method stops before it converges and the clamps answer.
  EXPECT_EQ(LVMediaTimingFunctionSolve(0, 0, 1, 1, -1e-9, 1e-12), 0);
  EXPECT_EQ(LVMediaTimingFunctionSolve(0, 0, 1, 1, 1 + 1e-9, 1e-12), 1);
}

TEST(TimingFunction, SearchesEndForEveryInput) {
  // A zero or tiny epsilon can never be met exactly, and non-numbers never
  // compare: the search ends anyway.
  for (double epsilon : {0.0, 1e-300, 5e-33}) {
    for (const Curve &c : kBuiltinCurves) {
      const double y = LVMediaTimingFunctionSolve(c.x1, c.y1, c.x2, c.y2, 0.3, epsilon);
      EXPECT_NEAR(y, reference_solve(c, 0.3), 1e-9) << c.name;
    }
  }
  EXPECT_TRUE(std::isnan(LVMediaTimingFunctionSolve(0.42, 0, 0.58, 1, NAN, 1e-5)));
  const double y = LVMediaTimingFunctionSolve(NAN, 0, 0.58, 1, 0.5, 1e-5);
  (void)y;
  // Control points outside [0, 1] give a curve that turns back; it is
  // still searched to an end.
  const double wild = LVMediaTimingFunctionSolve(-2, 3, 4, -5, 0.5, 1e-12);
  EXPECT_TRUE(std::isfinite(wild));
}

}  // namespace
