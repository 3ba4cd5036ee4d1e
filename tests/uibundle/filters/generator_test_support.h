// Support of the generator filter tests: filters made by name (no
// defaults, as the bundles make them), their applications read under a
// recorder, small images from a pixel function, and float renders.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "tests/filters/processing/filter_test_support.h"
#include "uibundle/filters/generator_filters.h"

namespace generator_test {

using api_test::S;
using api_test::text;
using Pixel = std::array<double, 4>;  // premultiplied RGBA in [0, 1]

// A filter made by name with the inputs set, nothing else.
inline Ref<JXFilter> make(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs = {}) {
  generator_filters::defineGeneratorFilters();
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return f;
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  return f;
}

struct Output {
  Ref<MRObject> object;
  std::vector<JXFilterApplication> applications;
  JXImage* image() const { return dynamic_cast<JXImage*>(object.get()); }
  const JXFilterApplication& last() const { return applications.back(); }
  std::vector<std::string> kernels() const {
    std::vector<std::string> out;
    for (const JXFilterApplication& a : applications) out.push_back(a.kernelName);
    return out;
  }
};

inline Output read(JXFilter* f) {
  JXFilterApplyRecorder recorder;
  Output out;
  out.object = f->valueForKey(S("outputImage").get());
  out.applications = recorder.applications();
  return out;
}

inline MRObject* option(const JXFilterApplication& a, const char* key) {
  return a.options ? a.options->objectForKey(S(key).get()) : nullptr;
}
inline DXRect definitionExtent(const JXFilterApplication& a) {
  auto* shape = dynamic_cast<JXFilterShape*>(option(a, "definition"));
  return shape ? shape->extent() : DXRectNull;
}
inline double number(const JXFilterApplication& a, size_t i) {
  auto* n = i < a.arguments.size() ? dynamic_cast<MRNumber*>(a.arguments[i].get()) : nullptr;
  return n ? n->doubleValue() : NAN;
}
inline JXVector* vector(const JXFilterApplication& a, size_t i) {
  return i < a.arguments.size() ? dynamic_cast<JXVector*>(a.arguments[i].get()) : nullptr;
}
inline JXSampler* sampler(const JXFilterApplication& a, size_t i) {
  return i < a.arguments.size() ? dynamic_cast<JXSampler*>(a.arguments[i].get()) : nullptr;
}

inline Ref<MRNumber> num(double v) { return MRNumber::numberWithDouble(v); }
inline Ref<JXVector> vec(double x, double y) { return JXVector::vectorWithX(x, y); }
inline Ref<JXVector> vec(double x, double y, double z) { return JXVector::vectorWithX(x, y, z); }
inline Ref<JXColor> colour(double r, double g, double b, double a = 1) { return JXColor::colorWithRed(r, g, b, a); }

// The value with one number replaced: the number itself, or one component
// of a vector.
inline Ref<MRObject> withNumber(MRObject* original, size_t component, double value) {
  if (auto* v = dynamic_cast<JXVector*>(original)) {
    std::vector<double> values(v->count());
    for (size_t i = 0; i < values.size(); i++) values[i] = v->valueAtIndex(i);
    values[component] = value;
    return JXVector::vectorWithValues(values.data(), values.size());
  }
  return num(value);
}

inline void expectRect(DXRect got, double x, double y, double w, double h, const std::string& what = "") {
  EXPECT_NEAR(got.origin.x, x, 1e-3) << what;
  EXPECT_NEAR(got.origin.y, y, 1e-3) << what;
  EXPECT_NEAR(got.size.width, w, 1e-3) << what;
  EXPECT_NEAR(got.size.height, h, 1e-3) << what;
}

// A width x height image at the origin (y up: pixel centre (x + 0.5,
// y + 0.5) has working-space coordinates (x + 0.5, y + 0.5)) whose pixels
// the function gives, premultiplied, in [0, 1]; stored as RGBA_8, so the
// function's values are rounded to 8 bits (pixelAt reads them back).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // top row first
  Ref<JXImage> image;
  // The stored pixel whose centre is nearest the working-space point;
  // transparent outside.
  Pixel at(int col, int rowFromBottom) const {
    if (col < 0 || rowFromBottom < 0 || col >= width || rowFromBottom >= height) return {0, 0, 0, 0};
    const size_t i = (static_cast<size_t>(height - 1 - rowFromBottom) * width + col) * 4;
    return {bytes[i] / 255.0, bytes[i + 1] / 255.0, bytes[i + 2] / 255.0, bytes[i + 3] / 255.0};
  }
  // Bilinear between pixel centres, transparent outside.
  Pixel bilinear(double x, double y) const {
    const double u = x - 0.5, v = y - 0.5;
    const int c0 = static_cast<int>(std::floor(u)), r0 = static_cast<int>(std::floor(v));
    const double fu = u - c0, fv = v - r0;
    Pixel out{};
    for (int k = 0; k < 4; k++) {
      const double bottom = at(c0, r0)[k] * (1 - fu) + at(c0 + 1, r0)[k] * fu;
      const double top = at(c0, r0 + 1)[k] * (1 - fu) + at(c0 + 1, r0 + 1)[k] * fu;
      out[k] = bottom * (1 - fv) + top * fv;
    }
    return out;
  }
};

inline Picture picture(int width, int height, const std::function<Pixel(double x, double y)>& f) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), nullptr};
  for (int row = 0; row < height; row++)
    for (int col = 0; col < width; col++) {
      const Pixel v = f(col + 0.5, height - row - 0.5);
      for (int k = 0; k < 4; k++)
        p.bytes[(static_cast<size_t>(row) * width + col) * 4 + k] =
            static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v[k], 0.0), 1.0) * 255));
    }
  Ref<MRData> data = MRData::dataWithBytes(p.bytes.data(), p.bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  p.image = JXImage::imageWithBitmapData(data.get(), width * 4, DXSizeMake(width, height), kJXFormatRGBA8,
                                         unmatched.get());
  return p;
}

// The image's rectangle (0, 0, w, h) rendered into float RGBA; the pixel
// of column col and row rowFromBottom.
struct Render {
  int width = 0, height = 0;
  std::vector<float> values;
  Pixel at(int col, int rowFromBottom) const {
    const size_t i = (static_cast<size_t>(height - 1 - rowFromBottom) * width + col) * 4;
    return {values[i], values[i + 1], values[i + 2], values[i + 3]};
  }
  bool empty() const { return values.empty(); }
};

inline Render render(JXImage* image, int width, int height) {
  Render r{width, height, {}};
  if (image != nullptr) r.values = filter_test::renderFloat(image, width, height);
  return r;
}

// The image rendered into float RGBA with the context's bounds at the
// working-space rectangle (whole pixels).
inline Render renderIn(JXImage* image, DXRect bounds) {
  const int width = static_cast<int>(bounds.size.width), height = static_cast<int>(bounds.size.height);
  Render r{width, height, std::vector<float>(static_cast<size_t>(width) * height * 4, 0.0f)};
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(r.values.data(), width * 16, bounds, kJXFormatRGBAf, plain.get());
  if (image == nullptr || !context) return Render{width, height, {}};
  context->render(image);
  return r;
}

// The largest difference, in levels of 255, of the render from the expected
// premultiplied pixels at the pixel centres, leaving out a margin of
// pixels at the render's edges; 255 for an empty render.
inline double worstError(const Render& r, const std::function<Pixel(double x, double y)>& expected, int margin = 0) {
  if (r.empty()) return 255;
  double worst = 0;
  for (int row = margin; row < r.height - margin; row++)
    for (int col = margin; col < r.width - margin; col++) {
      const Pixel want = expected(col + 0.5, row + 0.5), got = r.at(col, row);
      for (int k = 0; k < 4; k++) worst = std::fmax(worst, std::fabs(got[k] - want[k]) * 255);
    }
  return worst;
}

// True when every value of the render is a number in [0, 1].
inline bool clean(const Render& r) {
  for (float v : r.values)
    if (!(v >= 0 && v <= 1)) return false;
  return true;
}

}  // namespace generator_test
