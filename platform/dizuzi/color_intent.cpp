#include "platform/dizuzi/color_intent.h"

#include <lcms2.h>

namespace dx {

namespace {

cmsUInt32Number lcms_intent(DXColorRenderingIntent intent) {
  switch (intent) {
    case kDXRenderingIntentAbsoluteColorimetric:
      return INTENT_ABSOLUTE_COLORIMETRIC;
    case kDXRenderingIntentRelativeColorimetric:
      return INTENT_RELATIVE_COLORIMETRIC;
    case kDXRenderingIntentSaturation:
      return INTENT_SATURATION;
    default:
      return INTENT_PERCEPTUAL;
  }
}

// Black-point compensation is asked for explicitly: lcms2 applies it by
// itself only for perceptual and saturation into version-4 profiles, and
// version-2 profiles read from ICC data must convert alike.
bool compensates_black(DXColorRenderingIntent intent) {
  cmsUInt32Number const i = lcms_intent(intent);
  return i == INTENT_PERCEPTUAL || i == INTENT_SATURATION;
}

// The media white point as lcms2 reads it for the absolute intent: D50
// when the profile has none, and for version-2 display profiles.
cmsCIEXYZ media_white(cmsHPROFILE profile) {
  cmsCIEXYZ const d50 = *cmsD50_XYZ();
  if (cmsGetEncodedICCversion(profile) < 0x4000000 && cmsGetDeviceClass(profile) == cmsSigDisplayClass) return d50;
  auto const *tag = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
  return tag ? *tag : d50;
}

}  // namespace

void *create_color_transform(DXColorSpace *source, uint32_t in_format, DXColorSpace *destination,
                             uint32_t out_format, DXColorRenderingIntent intent, uint32_t flags) {
  if (!source || !destination) return nullptr;
  auto in = static_cast<cmsHPROFILE>(source->profile()), out = static_cast<cmsHPROFILE>(destination->profile());
  if (!in || !out || !in_format || !out_format) return nullptr;
  if (compensates_black(intent)) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  return cmsCreateTransform(in, in_format, out, out_format, lcms_intent(intent), flags);
}

bool connection_adjustment(DXColorSpace *source, DXColorSpace *destination, DXColorRenderingIntent intent,
                           double scale[3], double offset[3]) {
  for (int i = 0; i < 3; i++) scale[i] = 1, offset[i] = 0;
  if (!source || !destination) return false;
  auto in = static_cast<cmsHPROFILE>(source->profile()), out = static_cast<cmsHPROFILE>(destination->profile());
  if (!in || !out) return false;
  cmsUInt32Number const i = lcms_intent(intent);
  if (i == INTENT_ABSOLUTE_COLORIMETRIC) {
    cmsCIEXYZ const a = media_white(in), b = media_white(out);
    scale[0] = a.X / b.X, scale[1] = a.Y / b.Y, scale[2] = a.Z / b.Z;
    return true;
  }
  if (!compensates_black(intent)) return true;
  cmsCIEXYZ black_in{0, 0, 0}, black_out{0, 0, 0};
  cmsDetectBlackPoint(&black_in, in, i, 0);
  cmsDetectDestinationBlackPoint(&black_out, out, i, 0);
  if (black_in.X == black_out.X && black_in.Y == black_out.Y && black_in.Z == black_out.Z) return true;
  // The scaling about white that takes the source's black onto the
  // destination's: s · black_in + o = black_out and s · white + o = white.
  cmsCIEXYZ const white = *cmsD50_XYZ();
  double const w[3] = {white.X, white.Y, white.Z};
  double const bi[3] = {black_in.X, black_in.Y, black_in.Z}, bo[3] = {black_out.X, black_out.Y, black_out.Z};
  for (int k = 0; k < 3; k++) {
    double const t = bi[k] - w[k];
    scale[k] = (bo[k] - w[k]) / t;
    offset[k] = -w[k] * (bo[k] - bi[k]) / t;
  }
  return true;
}

}  // namespace dx
