// Support of the progressive blur tests: recording a filter's applications,
// images made from premultiplied RGBA floats, and the second moment of an
// impulse's blur.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "tests/filters/processing/filter_test_support.h"

namespace blur_test {

using api_test::S;

struct Run {
  Ref<MRObject> out;
  std::vector<JXFilterApplication> applications;
  std::vector<std::string> kernels;
};

// The filter's output read with the recorder installed.
inline Run outputOf(JXFilter* f) {
  Run run;
  JXFilterApplyRecorder recorder;
  run.out = f->valueForKey(S("outputImage").get());
  run.applications = recorder.applications();
  for (const JXFilterApplication& a : run.applications) run.kernels.push_back(a.kernelName);
  return run;
}

// The filter's output image; null when it gave none or another object.
inline Ref<JXImage> outputImage(JXFilter* f) {
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

inline Ref<MRNumber> n(double v) { return MRNumber::numberWithDouble(v); }

inline JXVector* vectorArgument(const JXFilterApplication& a, size_t i) {
  return i < a.arguments.size() ? dynamic_cast<JXVector*>(a.arguments[i].get()) : nullptr;
}

inline double numberArgument(const JXFilterApplication& a, size_t i) {
  auto* v = i < a.arguments.size() ? dynamic_cast<JXVector*>(a.arguments[i].get()) : nullptr;
  if (v) return v->X();
  auto* number = i < a.arguments.size() ? dynamic_cast<MRNumber*>(a.arguments[i].get()) : nullptr;
  return number ? number->doubleValue() : std::nan("");
}

inline MRObject* option(const JXFilterApplication& a, const char* key) {
  return a.options ? a.options->objectForKey(S(key).get()) : nullptr;
}

// An RGBA_8 image over premultiplied bytes, without colour matching.
inline Ref<JXImage> imageOf(const std::vector<uint8_t>& bytes, int width, int height) {
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), width * 4, DXSizeMake(width, height), kJXFormatRGBA8,
                                      unmatched.get());
}

// One opaque white pixel at (x, y) of a transparent width × height image.
inline Ref<JXImage> impulse(int width, int height, int x, int y) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
  for (int c = 0; c < 4; c++) bytes[(static_cast<size_t>(y) * width + x) * 4 + c] = 255;
  return imageOf(bytes, width, height);
}

// Coloured blocks with transparent ones and a transparent margin: sharp
// edges and wide flat areas show a kernel's whole width.
inline std::vector<uint8_t> blocks(int width, int height, int margin) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
  const uint8_t colours[][4] = {{200, 40, 10, 255}, {0, 0, 0, 0}, {30, 120, 60, 160}, {250, 250, 250, 255},
                                {10, 20, 90, 90}};
  for (int y = margin; y < height - margin; y++)
    for (int x = margin; x < width - margin; x++) {
      const uint8_t* c = colours[((x - margin) / 7 + (y - margin) / 5) % 5];
      for (int k = 0; k < 4; k++) bytes[(static_cast<size_t>(y) * width + x) * 4 + k] = c[k];
    }
  return bytes;
}

// The image rendered into float RGBA memory through a context with the
// default working colour space, so intermediate images keep more than 8
// bits (the faint tails of a wide blur count in a moment); no colour
// matching on the way out.
inline std::vector<float> renderDeep(JXImage* image, int width, int height) {
  std::vector<float> dest(static_cast<size_t>(width) * height * 4, 0.0f);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), width * 16, DXRectMake(0, 0, width, height), kJXFormatRGBAf, plain.get());
  if (!context) return {};
  context->render(image);
  return dest;
}

// The second moment about its mean of the alpha rendered in floats, along
// x (alongX) or y. The least alpha is taken as the background, which the
// working space's round trip leaves slightly below 0 (a few 1e-5).
inline double secondMoment(const std::vector<float>& pixels, int width, int height, bool alongX) {
  double sum = 0, first = 0, second = 0;
  double background = 0;
  for (size_t i = 3; i < pixels.size(); i += 4) background = std::min(background, static_cast<double>(pixels[i]));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const double w = pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] - background;
      const double p = alongX ? x : y;
      sum += w;
      first += w * p;
      second += w * p * p;
    }
  if (sum <= 0) return std::nan("");
  const double mean = first / sum;
  return second / sum - mean * mean;
}

// The binomial pass of the directional blurs along one axis of a
// premultiplied float plane (4 channels): taps at 0, ±step, ±2·step; reads
// outside the plane give clear (clamp false) or the nearest edge pixel.
inline std::vector<double> binomialPass(const std::vector<double>& in, int width, int height, int step, bool alongX,
                                        bool clamp) {
  std::vector<double> out(in.size(), 0);
  const double w[5] = {1, 4, 6, 4, 1};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int k = -2; k <= 2; k++) {
        int sx = alongX ? x + k * step : x, sy = alongX ? y : y + k * step;
        if (clamp) {
          sx = std::clamp(sx, 0, width - 1);
          sy = std::clamp(sy, 0, height - 1);
        } else if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
          continue;
        }
        for (int c = 0; c < 4; c++)
          out[(static_cast<size_t>(y) * width + x) * 4 + c] +=
              w[k + 2] / 16 * in[(static_cast<size_t>(sy) * width + sx) * 4 + c];
      }
  return out;
}

// A premultiplied float plane (4 channels) whose pixel (0, 0) lies at
// (x0, y0) of the image's space; clear outside.
struct Plane {
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<double> v;

  double at(int x, int y, int c) const {
    x -= x0;
    y -= y0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return v[(static_cast<size_t>(y) * width + x) * 4 + c];
  }
  // Linear filtering at a point of the image's space (pixel centres at
  // half-integers).
  double bilinear(double x, double y, int c) const {
    const double fx = x - 0.5, fy = y - 0.5;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    return (1 - ty) * ((1 - tx) * at(ix, iy, c) + tx * at(ix + 1, iy, c)) +
           ty * ((1 - tx) * at(ix, iy + 1, c) + tx * at(ix + 1, iy + 1, c));
  }
};

// The bytes of a width × height image in a plane padded by pad on every
// side.
inline Plane planeOf(const std::vector<uint8_t>& bytes, int width, int height, int pad) {
  Plane p{-pad, -pad, width + 2 * pad, height + 2 * pad, {}};
  p.v.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 4; c++)
        p.v[(static_cast<size_t>(y + pad) * p.width + x + pad) * 4 + c] =
            bytes[(static_cast<size_t>(y) * width + x) * 4 + c] / 255.0;
  return p;
}

// A new plane of the same frame, each pixel (centre at x + 0.5, y + 0.5)
// computed by the function.
template <typename Pixel>
Plane mapPlane(const Plane& in, Pixel pixel) {
  Plane out = in;
  for (int y = 0; y < in.height; y++)
    for (int x = 0; x < in.width; x++)
      for (int c = 0; c < 4; c++)
        out.v[(static_cast<size_t>(y) * in.width + x) * 4 + c] = pixel(in.x0 + x + 0.5, in.y0 + y + 0.5, c);
  return out;
}

// The largest 8-bit error of the rendered image (0, 0, width, height)
// against the plane.
inline int worstError(const std::vector<uint8_t>& got, int width, int height, const Plane& want) {
  int worst = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 4; c++)
        worst = std::max(worst, static_cast<int>(std::lround(
                                    std::fabs(got[(static_cast<size_t>(y) * width + x) * 4 + c] -
                                              want.at(x, y, c) * 255))));
  return worst;
}

}  // namespace blur_test
