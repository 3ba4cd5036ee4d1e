// Colour spaces built in a test from ICC profiles that lcms2 writes: a D65
// white, given primaries and one tone curve for every channel. Shared by
// the platform, image-engine and compositor tests of colour conversion.
#pragma once

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dizuzi/color_space.h"

namespace test {

// The sRGB primaries (x, y of red, green and blue).
inline constexpr double kSRGBPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// An RGB space of a D65 white, the primaries and the curve (kept by the
// caller) on every channel; null when the profile cannot be written.
inline Ref<DXColorSpace> rgb_space_with_curve(const double primaries[6], const cmsToneCurve *curve) {
  cmsToneCurve *curves[3] = {const_cast<cmsToneCurve *>(curve), const_cast<cmsToneCurve *>(curve),
                             const_cast<cmsToneCurve *>(curve)};
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE xyY = {{primaries[0], primaries[1], 1.0},
                               {primaries[2], primaries[3], 1.0},
                               {primaries[4], primaries[5], 1.0}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &xyY, curves);
  if (!profile) return nullptr;
  cmsUInt32Number size = 0;
  std::vector<uint8_t> bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes.empty() ? nullptr : DXColorSpaceCreateWithICCProfile(bytes.data(), bytes.size());
}

// The same with one parametric curve (lcms2's curve type and parameters).
inline Ref<DXColorSpace> rgb_space(const double primaries[6], int curve_type, const double *params) {
  cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, curve_type, params);
  Ref<DXColorSpace> space = rgb_space_with_curve(primaries, curve);
  cmsFreeToneCurve(curve);
  return space;
}

// The same with a 256-entry table of x^gamma: a curve no parametric form
// holds.
inline Ref<DXColorSpace> rgb_space_with_table(const double primaries[6], double gamma) {
  std::vector<cmsUInt16Number> table(256);
  for (size_t i = 0; i < table.size(); i++)
    table[i] = static_cast<cmsUInt16Number>(65535.0 * std::pow(double(i) / 255.0, gamma) + 0.5);
  cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, 256, table.data());
  Ref<DXColorSpace> space = rgb_space_with_curve(primaries, curve);
  cmsFreeToneCurve(curve);
  return space;
}

}  // namespace test
