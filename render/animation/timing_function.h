// Cubic timing curves: the easing of an animation's progress. A curve runs
// from (0, 0) to (1, 1) with the two inner control points (x1, y1) and
// (x2, y2); x is the input progress, y the eased output.
#pragma once

extern "C" {

// y of the curve at x: the curve parameter is found by Newton's method
// (at most eight evaluations, converged when x is met within epsilon),
// else by bisection on [0, 1]. Inputs outside [0, 1] are extrapolated when
// Newton's method converges, else give y(0) or y(1).
double LVMediaTimingFunctionSolve(double x1, double y1, double x2, double y2, double x, double epsilon);

// x of the curve at y: the same search with the two coordinates exchanged.
double LVMediaTimingFunctionInvert(double x1, double y1, double x2, double y2, double y, double epsilon);

}  // extern "C"
