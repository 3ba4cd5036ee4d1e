// DNG fixtures of the RAW filter tests: a camera whose colour matrix mixes
// the channels, and pictures painted in the colours the decoder is to give
// (its linear RGB space) or in sensor values.
#pragma once

#include <vector>

#include "filters/processing/raw/jx_raw_filter.h"
#include "filters/processing/raw/raw_color_math.h"
#include "platform/dizuzi/image_decode_raw.h"
#include "platform/razador/data.h"
#include "examples/dng_writer.h"

namespace raw_fixtures {

// The camera's channels as a mix of the decoded RGB.
inline const double kMix[9] = {0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.15, 0.85};

// camera = kMix x rgb.
inline void cameraOf(const double* rgb, double* camera) { raw_color_math::VectorMatrix(rgb, kMix, camera); }

// A picture of the fixture camera: XYZ to camera = kMix x (RGB to XYZ)^-1.
inline dng_writer::Picture picture(uint32_t width, uint32_t height, const float neutral[3] = nullptr) {
  dng_writer::Picture p;
  p.width = width;
  p.height = height;
  double inverse[9], cm[9];
  raw_color_math::InvertMatrix(dx::rawLinearRGBPrimaries(), inverse);
  raw_color_math::MatrixMatrix(inverse, kMix, cm);
  for (int i = 0; i < 9; ++i) p.colorMatrix[i] = static_cast<float>(cm[i]);
  if (neutral)
    for (int c = 0; c < 3; ++c) p.asShotNeutral[c] = neutral[c];
  return p;
}

// Every photosite of the picture from decoded colours.
inline void paintDecoded(dng_writer::Picture* p, const std::function<void(uint32_t, uint32_t, double*)>& rgbAt) {
  dng_writer::paint(p, [&](uint32_t x, uint32_t y, double* camera) {
    double rgb[3] = {0, 0, 0};
    rgbAt(x, y, rgb);
    cameraOf(rgb, camera);
  });
}

inline Ref<MRData> data(const dng_writer::Picture& p) {
  std::vector<unsigned char> bytes = dng_writer::write(p);
  return MRData::dataWithBytes(bytes.data(), bytes.size());
}

inline Ref<JXRAWFilterImpl> filter(const dng_writer::Picture& p, const MRDictionary* options = nullptr) {
  return JXRAWFilterImpl::filterWithImageData(data(p).get(), options);
}

}  // namespace raw_fixtures
