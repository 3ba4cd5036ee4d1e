// Support of the reduction filter tests: filters made by name, recording
// their kernel applications, float images of known pixels and rendering
// results (also promises) through a CPU context.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "tests/filters/processing/blur/blur_test_support.h"
#include "tests/filters/processing/filter_test_support.h"

namespace reduction_test {

using api_test::S;

inline Ref<MRNumber> n(double v) { return MRNumber::numberWithDouble(v); }
inline Ref<JXVector> rect(double x, double y, double w, double h) { return JXVector::vectorWithX(x, y, w, h); }

// The filter's output read with the recorder installed, and its output
// image, as the blur tests read them.
using Recorded = blur_test::Run;
using blur_test::outputImage;
using blur_test::outputOf;

inline MRObject* option(const JXFilterApplication& a, const char* key) {
  return a.options ? a.options->objectForKey(S(key).get()) : nullptr;
}

// Premultiplied float RGBA pixels, bottom row first (pixel (x, y) of image
// space at index (y * width + x) * 4).
struct FloatImage {
  int width = 0, height = 0;
  std::vector<float> pixels;
  Ref<JXImage> image;
  double at(int x, int y, int c) const { return pixels[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

// An RGBAf image without colour matching over the pixels; its origin at
// (0, 0).
inline FloatImage floatImage(int width, int height, std::vector<float> pixels) {
  FloatImage f{width, height, std::move(pixels), nullptr};
  // The engine takes the first row as the top one: hand it the rows turned.
  std::vector<float> top(f.pixels.size());
  for (int y = 0; y < height; y++)
    for (int i = 0; i < width * 4; i++)
      top[(static_cast<size_t>(height - 1 - y) * width) * 4 + i] = f.pixels[(static_cast<size_t>(y) * width) * 4 + i];
  Ref<MRData> data = MRData::dataWithBytes(top.data(), top.size() * sizeof(float));
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  f.image = JXImage::imageWithBitmapData(data.get(), static_cast<size_t>(width) * 16, DXSizeMake(width, height),
                                         kJXFormatRGBAf, unmatched.get());
  return f;
}

// Random premultiplied pixels (alpha in [0.2, 1], colour up to alpha).
inline FloatImage randomImage(int width, int height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> p(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    const float a = 0.2f + 0.8f * unit(rng);
    for (int c = 0; c < 3; c++) p[i + c] = unit(rng) * a;
    p[i + 3] = a;
  }
  return floatImage(width, height, std::move(p));
}

// One colour everywhere.
inline FloatImage flatImage(int width, int height, float r, float g, float b, float a) {
  std::vector<float> p(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  return floatImage(width, height, std::move(p));
}

// The rectangle (x, y, width, height) of the image rendered as float RGBA
// without colour matching, bottom row first.
inline std::vector<float> renderRect(JXImage* image, double x, double y, int width, int height,
                                     const MRDictionary* extra = nullptr) {
  std::vector<float> top(static_cast<size_t>(width) * height * 4, 0.0f);
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionaryWithDictionary(
      MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                         {S("working_color_space").get(), MRNull::null()}})
          .get());
  if (extra)
    for (MRObject* key : *extra->allKeys()) options->setObject(extra->objectForKey(key), key);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(top.data(), width * 16,
                                                                    DXRectMake(x, y, width, height), kJXFormatRGBAf,
                                                                    options.get());
  if (!context) return {};
  context->render(image);
  std::vector<float> out(top.size());
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width * 4; i++)
      out[(static_cast<size_t>(j) * width) * 4 + i] = top[(static_cast<size_t>(height - 1 - j) * width) * 4 + i];
  return out;
}

// The pixels of an RGBA_16 histogram image (n x 1) drawn through a CPU
// context as 16-bit RGBA.
inline std::vector<uint16_t> renderHistogram(JXImage* image, int width, int height = 1) {
  std::vector<uint16_t> out(static_cast<size_t>(width) * height * 4, 0);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(out.data(), width * 8,
                                                                    DXRectMake(0, 0, width, height), kJXFormatRGBA16,
                                                                    plain.get());
  if (!context) return {};
  context->render(image);
  return out;
}

}  // namespace reduction_test
