// The white-balance colour math of the RAW pipeline: 3 x 3 matrix helpers,
// the Bradford chromatic adaptation, an RGB-to-XYZ matrix from primaries
// and a white, and the two-way conversion between a chromaticity (x, y)
// and a correlated colour temperature with a tint.
//
// A vector is three doubles, a matrix nine doubles in row-major order.
// Chromaticities are CIE 1931 (x, y); temperature and tint work in the
// CIE 1960 (u, v) plane, one tint unit being 1/3000 of a uv unit along the
// isotemperature line. Every function reads all its inputs before writing
// its output, so in-place calls are exact; none keeps state or allocates.
#pragma once

namespace raw_color_math {

// The Bradford cone-response matrix, its stored inverse and the D50 white.
extern const double kBradford[9];
extern const double kInvBradford[9];
extern const double kD50[3];

// out = M applied to v.
void VectorMatrix(const double* v, const double* M, double* out);
// out = B x A: the product that first applies A, then B.
void MatrixMatrix(const double* A, const double* B, double* out);
// out = M^-1; returns -1 with out untouched when the determinant is
// exactly 0, else 0.
int InvertMatrix(const double* M, double* out);
// out = the Bradford adaptation from srcWhite to dstWhite (XYZ). A zero or
// non-finite cone response of either white gives the identity.
void GetAdaptationMatrix(const double* srcWhite, const double* dstWhite, double* out);
// out = the RGB-to-XYZ matrix of these primary and white chromaticities,
// adapted to D50; untouched when the primaries are (nearly) collinear.
void phosphors_to_rgbxyz_matrix(double* out, double rx, double ry, double gx, double gy, double bx, double by,
                                double wx, double wy);
// out = the RGB-to-XYZ matrix of the white-balance matrix's RGB space.
void rgb_to_xyz_matrix(double* out);
// The daylight-locus point of temperature T (clamped to 2000 ... 50000).
void temp_to_xy(double* x, double* y, double T);
// The direction (radians) of the isotemperature line at T in the uv plane.
double temp_to_angle(double T);
// The largest usable positive tint at T, at most 150.
double maxTintForTemp(double T);
// The chromaticity of (T, tint).
void tempTint_to_xy(double* x, double* y, double T, double tint);
// The XYZ (Y = 1) of (T, tint); untouched when its y is below 1e-20.
void tempTint_to_XYZ(double* out, double T, double tint);
// The matrix that takes colours seen under the white (T, tint) to colours
// seen under D50, in the RGB space of rgb_to_xyz_matrix.
void tempTint_to_matrix(double* out, double T, double tint);
// The temperature and tint of (x, y).
void xy_to_tempTint(double* T, double* tint, double x, double y);

}  // namespace raw_color_math
