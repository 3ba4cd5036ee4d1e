#include "platform/dizuzi/color_code_fragment.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dizuzi/color_intent.h"

namespace {

// A source of parametric curves and a colorant matrix, or none.
struct shaper {
  const cmsToneCurve *curves[3];
  double matrix[3][3];  // RGB to XYZ (D50), columns red, green, blue
};

bool read_shaper(DXColorSpaceRef space, shaper *out) {
  if (space == nullptr || space->model() != kDXColorSpaceModelRGB) return false;
  auto profile = static_cast<cmsHPROFILE>(space->profile());
  if (profile == nullptr || !cmsIsMatrixShaper(profile)) return false;
  const cmsTagSignature trc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  const cmsTagSignature colorant[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; c++) {
    auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(profile, trc[c]));
    auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, colorant[c]));
    if (curve == nullptr || xyz == nullptr) return false;
    int type = cmsGetToneCurveParametricType(curve);
    if (type < 1 || type > 5) return false;
    out->curves[c] = curve;
    out->matrix[0][c] = xyz->X;
    out->matrix[1][c] = xyz->Y;
    out->matrix[2][c] = xyz->Z;
  }
  return true;
}

bool invert3(const double m[3][3], double out[3][3]) {
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 1e-12)) return false;
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

DXColorCodeFragmentStep curve_step(uint32_t type, uint32_t channel, const double *params, int count) {
  DXColorCodeFragmentStep step{};
  step.tag = type;
  step.curve.channel = channel;
  for (int i = 0; i < count && i < 7; i++) step.curve.params[i] = static_cast<float>(params[i]);
  return step;
}

int param_count(int lcms_type) {
  static const int counts[6] = {0, 1, 3, 4, 5, 7};
  return lcms_type >= 1 && lcms_type <= 5 ? counts[lcms_type] : 0;
}

// The value of a parametric curve (lcms2's type and parameters) at x.
double curve_value(int type, const double *p, double x) {
  auto power = [&](double base) { return std::pow(std::max(base, 0.0), p[0]); };
  switch (type) {
    case 1:
      return power(x);
    case 2:
      return x >= -p[2] / p[1] ? power(p[1] * x + p[2]) : 0;
    case 3:
      return x >= -p[2] / p[1] ? power(p[1] * x + p[2]) + p[3] : p[3];
    case 4:
      return x >= p[4] ? power(p[1] * x + p[2]) : p[3] * x;
    case 5:
      return x >= p[4] ? power(p[1] * x + p[2]) + p[5] : p[3] * x + p[6];
    default:
      return x;
  }
}

// The curve from linear values back to the encoded ones: a pure gamma for
// a pure gamma, otherwise the general curve (ICC type 4), X = (a'Y + b')^g'
// + e' for Y >= d', c'Y + f' below. It is written for Y less origin, the
// linear value that encodes as 0 (the matrix before it takes origin off),
// so that it passes through 0: a renderer that mirrors curves at 0 for
// negative values (colours outside the destination's range) then gives
// them values at or below 0, not the mirror image of the negative values
// below black.
DXColorCodeFragmentStep inverse_step(const cmsToneCurve *curve, uint32_t channel, double *origin) {
  int type = cmsGetToneCurveParametricType(curve);
  const double *p = cmsGetToneCurveParams(curve);
  double g = p[0];
  *origin = 0;
  if (type == 1) {
    const double q[1] = {1 / g};
    return curve_step(0, channel, q, 1);
  }
  double a = p[1], b = p[2];
  double ag = std::pow(a, -g);
  double q[7] = {1 / g, ag, 0, 0, 0, -b / a, -b / a};  // g a b c d e f
  switch (type) {
    case 2:  // (aX+b)^g above -b/a, 0 below
      break;
    case 3:  // (aX+b)^g + c above -b/a, c below
      q[2] = -p[3] * ag;
      q[4] = p[3];
      break;
    case 4: {  // (aX+b)^g above d, cX below
      double c = p[3], d = p[4];
      q[3] = c != 0 ? 1 / c : 0;
      q[4] = std::pow(std::max(a * d + b, 0.0), g);
      q[6] = 0;
      break;
    }
    case 5: {  // (aX+b)^g + e above d, cX + f below
      double c = p[3], d = p[4], e = p[5], f = p[6];
      q[2] = -e * ag;
      q[3] = c != 0 ? 1 / c : 0;
      q[4] = std::pow(std::max(a * d + b, 0.0), g) + e;
      q[6] = c != 0 ? -f / c : 0;
      break;
    }
    default:
      break;
  }
  // Y = Y'' + origin: b' + a' origin, d' - origin, f' + c' origin.
  double const y0 = curve_value(type, p, 0);
  if (std::isfinite(y0) && y0 != 0) {
    q[2] += q[1] * y0;
    q[4] -= y0;
    q[6] += q[3] * y0;
    *origin = y0;
  }
  return curve_step(4, channel, q, 7);
}

// The curve from encoded values to linear ones, less its value at an
// encoded 0, which goes to origin (the matrix after it adds it back): so it
// passes through 0 like the inverse curves. A curve that rises from 0 is
// left as it is; a constant below the break is made part of the curve.
DXColorCodeFragmentStep forward_step(const cmsToneCurve *curve, uint32_t channel, double *origin) {
  int type = cmsGetToneCurveParametricType(curve);
  const double *p = cmsGetToneCurveParams(curve);
  double const y0 = curve_value(type, p, 0);
  *origin = 0;
  if (!std::isfinite(y0) || y0 == 0)
    return curve_step(static_cast<uint32_t>(type - 1), channel, p, param_count(type));
  *origin = y0;
  double q[7] = {p[0], p[1], p[2], 0, 0, 0, 0};
  switch (type) {
    case 2:  // (aX+b)^g above -b/a, 0 below: the constant form
    case 3:
      q[3] = (type == 3 ? p[3] : 0) - y0;
      return curve_step(2, channel, q, 4);
    default:  // (aX+b)^g + e above d, cX + f below
      q[3] = p[3], q[4] = p[4];
      q[5] = (type == 5 ? p[5] : 0) - y0;
      q[6] = (type == 5 ? p[6] : 0) - y0;
      return curve_step(4, channel, q, 7);
  }
}

DXColorCodeFragment *parametric_fragment(DXColorSpaceRef source, DXColorSpaceRef destination,
                                         DXColorRenderingIntent intent) {
  shaper in, out;
  if (!read_shaper(source, &in) || !read_shaper(destination, &out)) return nullptr;
  double inverse[3][3];
  if (!invert3(out.matrix, inverse)) return nullptr;
  // Linear destination values: inverse · (scale · (source matrix · linear
  // source values) + offset), the intent's scale and offset acting on XYZ;
  // the curves' origins are taken off before and added back after.
  double scale[3], offset[3];
  if (!dx::connection_adjustment(source, destination, intent, scale, offset)) return nullptr;
  std::vector<DXColorCodeFragmentStep> steps;
  double origin_in[3], origin_out[3];
  for (uint32_t c = 0; c < 3; c++) steps.push_back(forward_step(in.curves[c], c, &origin_in[c]));
  DXColorCodeFragmentStep inverses[3];
  for (uint32_t c = 0; c < 3; c++) inverses[c] = inverse_step(out.curves[c], c, &origin_out[c]);
  DXColorCodeFragmentStep matrix{};
  matrix.tag = kDXColorCodeFragmentMatrix;
  for (int r = 0; r < 3; r++) {
    double bias = -origin_out[r];
    for (int k = 0; k < 3; k++) bias += inverse[r][k] * offset[k];
    for (int c = 0; c < 3; c++) {
      double sum = 0;
      for (int k = 0; k < 3; k++) sum += inverse[r][k] * scale[k] * in.matrix[k][c];
      matrix.matrix[r * 4 + c] = static_cast<float>(sum);
      bias += sum * origin_in[c];
    }
    matrix.matrix[r * 4 + 3] = static_cast<float>(bias);
  }
  steps.push_back(matrix);
  for (const DXColorCodeFragmentStep &step : inverses) steps.push_back(step);
  auto *fragment = static_cast<DXColorCodeFragment *>(calloc(1, sizeof(DXColorCodeFragment)));
  auto *memory = static_cast<DXColorCodeFragmentStep *>(malloc(sizeof(DXColorCodeFragmentStep) * steps.size()));
  if (fragment == nullptr || memory == nullptr) {
    free(fragment);
    free(memory);
    return nullptr;
  }
  memcpy(memory, steps.data(), sizeof(DXColorCodeFragmentStep) * steps.size());
  fragment->step_count = steps.size();
  fragment->steps = memory;
  fragment->texture_format = -1;
  return fragment;
}

// A cube of 16-bit RGBA texels converted through lcms2.
DXColorCodeFragment *cube_fragment(DXColorSpaceRef source, DXColorSpaceRef destination, int n,
                                   DXColorRenderingIntent intent) {
  if (n < 2 || n > 256 || source == nullptr || destination == nullptr) return nullptr;
  if (source->model() != kDXColorSpaceModelRGB || destination->model() != kDXColorSpaceModelRGB) return nullptr;
  auto t = static_cast<cmsHTRANSFORM>(dx::create_color_transform(source, TYPE_RGB_FLT, destination, TYPE_RGB_FLT,
                                                                 intent, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
  if (t == nullptr) return nullptr;
  size_t count = static_cast<size_t>(n) * n * n;
  std::vector<float> grid(count * 3), converted(count * 3);
  size_t k = 0;
  for (int b = 0; b < n; b++)
    for (int g = 0; g < n; g++)
      for (int r = 0; r < n; r++) {
        grid[k++] = static_cast<float>(r) / static_cast<float>(n - 1);
        grid[k++] = static_cast<float>(g) / static_cast<float>(n - 1);
        grid[k++] = static_cast<float>(b) / static_cast<float>(n - 1);
      }
  cmsDoTransform(t, grid.data(), converted.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(t);
  auto *texels = static_cast<uint16_t *>(malloc(count * 4 * sizeof(uint16_t)));
  auto *fragment = static_cast<DXColorCodeFragment *>(calloc(1, sizeof(DXColorCodeFragment)));
  if (texels == nullptr || fragment == nullptr) {
    free(texels);
    free(fragment);
    return nullptr;
  }
  for (size_t i = 0; i < count; i++) {
    for (int c = 0; c < 3; c++) {
      float v = converted[i * 3 + c];
      v = std::isfinite(v) ? std::fmin(std::fmax(v, 0.0f), 1.0f) : 0.0f;
      texels[i * 4 + c] = static_cast<uint16_t>(std::floor(v * 65535.0f + 0.5f));
    }
    texels[i * 4 + 3] = 65535;
  }
  fragment->texture_format = 1;
  fragment->grid_points = static_cast<uint32_t>(n);
  fragment->texture_data = texels;
  return fragment;
}

}  // namespace

bool DXColorTransformConvertRequired(DXColorTransformRef transform, DXColorSpaceRef source, MRObject *) {
  if (transform == nullptr || source == nullptr) return false;
  return !DXColorSpaceEqualToColorSpace(source, transform->destination());
}

DXColorCodeFragment *DXColorTransformCreateCodeFragment(DXColorTransformRef transform, DXColorSpaceRef source,
                                                        MRObject *, bool parametric, void *, int cube_size,
                                                        DXColorRenderingIntent intent) {
  if (transform == nullptr || source == nullptr) return nullptr;
  return parametric ? parametric_fragment(source, transform->destination(), intent)
                    : cube_fragment(source, transform->destination(), cube_size, intent);
}

int32_t DXColorCodeFragmentGetTextureFormat(const DXColorCodeFragment *fragment) {
  return fragment != nullptr ? fragment->texture_format : -1;
}

uint32_t DXColorCodeFragmentGetTextureGridPoints(const DXColorCodeFragment *fragment) {
  return fragment != nullptr ? fragment->grid_points : 0;
}

const void *DXColorCodeFragmentGetTextureData(const DXColorCodeFragment *fragment) {
  return fragment != nullptr ? fragment->texture_data : nullptr;
}

void DXColorCodeFragmentRelease(DXColorCodeFragment *fragment) {
  if (fragment == nullptr) return;
  free(fragment->steps);
  free(fragment->texture_data);
  free(fragment);
}
