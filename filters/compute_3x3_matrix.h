// The projective map that takes a point of the plane to the unit square
// whose corners (0, 0), (1, 0), (1, 1), (0, 1) are four given points; shared
// by the perspective filters.
#pragma once

// m receives nine values: for a point (X, Y), s = m0·X + m3·Y + m6,
// t = m1·X + m4·Y + m7, q = m2·X + m5·Y + m8, and (s/q, t/q) is its place in
// the unit square. The matrix is not normalised.
void JXCompute3x3Matrix(float m[9], double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                        double y3);
