// Support of the built-in filter tests: filters made by name with inputs,
// a small premultiplied RGBA_8 pattern as an image, rendering through the
// CPU back end and the largest 8-bit error against a reference.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "tests/image/api/api_test_support.h"

namespace filter_test {

using api_test::S;

// A filter made by name after setDefaults, with the given inputs set.
inline Ref<JXFilter> make(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return f;
  f->setDefaults();
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  return f;
}

struct Pattern {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // premultiplied RGBA_8, top row first
  Ref<JXImage> image;
};

// Varied colours over varied alpha (never 0); opaque when asked. Another
// salt gives other colours and alphas.
inline Pattern pattern(int width, int height, bool opaque, int salt = 0) {
  Pattern p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), nullptr};
  for (int j = 0; j < width * height; j++) {
    const int i = j + salt * 101;
    const int a = opaque ? 255 : 255 - (i * 7) % 160;
    p.bytes[j * 4 + 0] = static_cast<uint8_t>((i * 37) % (a + 1));
    p.bytes[j * 4 + 1] = static_cast<uint8_t>((i * 53 + 11) % (a + 1));
    p.bytes[j * 4 + 2] = static_cast<uint8_t>((i * 91 + 3) % (a + 1));
    p.bytes[j * 4 + 3] = static_cast<uint8_t>(a);
  }
  Ref<MRData> data = MRData::dataWithBytes(p.bytes.data(), p.bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  p.image = JXImage::imageWithBitmapData(data.get(), width * 4, DXSizeMake(width, height), kJXFormatRGBA8,
                                         unmatched.get());
  return p;
}

// The image's rectangle (0, 0, width, height) rendered without colour
// matching into transparent memory (pixels outside the image's extent stay
// transparent); empty when no context can be made.
inline std::vector<uint8_t> render(JXImage* image, int width, int height) {
  std::vector<uint8_t> dest(static_cast<size_t>(width) * height * 4, 0);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(dest.data(), width * 4,
                                                                    DXRectMake(0, 0, width, height), kJXFormatRGBA8,
                                                                    plain.get());
  if (!context) return {};
  context->render(image);
  return dest;
}

// The rectangle of the image grown by margin on each side, rendered into
// transparent RGBA_8 memory without colour matching. Without a working
// colour space the engine keeps intermediate images in the source's 8-bit
// format; with one, in its working format (14 bits a channel).
inline std::vector<uint8_t> renderGrown(JXImage* image, int width, int height, int margin, bool workingSpace) {
  const int w = width + 2 * margin, h = height + 2 * margin;
  std::vector<uint8_t> dest(static_cast<size_t>(w) * h * 4, 0);
  Ref<MRDictionary> plain =
      workingSpace ? MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()}})
                   : MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                        {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), w * 4, DXRectMake(-margin, -margin, w, h), kJXFormatRGBA8, plain.get());
  if (!context) return {};
  context->render(image);
  return dest;
}

// The same into 32-bit float RGBA memory.
inline std::vector<float> renderFloat(JXImage* image, int width, int height) {
  std::vector<float> dest(static_cast<size_t>(width) * height * 4, 0.0f);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), width * 16, DXRectMake(0, 0, width, height), kJXFormatRGBAf, plain.get());
  if (!context) return {};
  context->render(image);
  return dest;
}

// A reference pixel: unpremultiplied colour in [0, 1] in, the same out.
using Reference = std::function<void(const double in[4], double out[4])>;

// The largest 8-bit error of the rendered pixels against the reference,
// which runs on unpremultiplied colour; its result is premultiplied and
// clamped to [0, 255] before comparing.
// Runs the reference on pixel i of the pattern, unpremultiplied.
inline void referencePixel(const Pattern& p, int i, const Reference& reference, double out[4]) {
  const double a = p.bytes[i * 4 + 3] / 255.0;
  double in[4];
  for (int c = 0; c < 3; c++) in[c] = p.bytes[i * 4 + c] / 255.0 / a;
  in[3] = a;
  reference(in, out);
}

inline int worstError(const Pattern& p, const std::vector<uint8_t>& rendered, const Reference& reference) {
  int worst = 0;
  for (int i = 0; i < p.width * p.height; i++) {
    double out[4];
    referencePixel(p, i, reference, out);
    for (int c = 0; c < 4; c++) {
      const double v = std::clamp((c == 3 ? out[3] : out[c] * out[3]) * 255.0, 0.0, 255.0);
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(rendered[i * 4 + c] - v))));
    }
  }
  return worst;
}

// The largest difference of float-rendered pixels from the reference
// (unpremultiplied in and out, as above), premultiplied but not clamped.
inline double worstFloatError(const Pattern& p, const std::vector<float>& rendered, const Reference& reference) {
  double worst = 0;
  for (int i = 0; i < p.width * p.height; i++) {
    double out[4];
    referencePixel(p, i, reference, out);
    for (int c = 0; c < 4; c++)
      worst = std::max(worst, std::fabs(rendered[i * 4 + c] - (c == 3 ? out[3] : out[c] * out[3])));
  }
  return worst;
}

// The bytes at which two pictures of one size differ: how many, and the
// first (the size when none).
// The bytes of a fused-against-unfused comparison: the image cropped to a
// wider rectangle when `clamped` (so that its clamped edges show), then
// rendered as floats or, grown by 12 pixels, as 8-bit pixels in the
// working space or the output space.
inline std::vector<uint8_t> renderComparedBytes(JXImage* image, int width, int height, bool clamped, bool floats,
                                                bool workingSpace) {
  Ref<JXImage> out(image);
  if (clamped) out = out->imageByCroppingToRect(DXRectMake(-8, -8, width + 16, height + 16));
  if (!floats) return renderGrown(out.get(), width, height, 12, workingSpace);
  const std::vector<float> values = renderFloat(out.get(), width, height);
  const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
  return std::vector<uint8_t>(bytes, bytes + values.size() * sizeof(float));
}

// The compared bytes (renderComparedBytes) of the filter `name` at
// `radius` over `image` moved by (dx, dy), through JXAffineClamp first when
// `clamped`; empty when a filter gives no image.
inline std::vector<uint8_t> radiusFilterComparedBytes(const char* name, double radius, JXImage* image, double dx,
                                                      double dy, int width, int height, bool clamped, bool floats,
                                                      bool workingSpace) {
  Ref<JXImage> input = image->imageByApplyingTransform(DXAffineTransformMakeTranslation(dx, dy));
  if (clamped) {
    Ref<JXFilter> clamp = make("JXAffineClamp", {{"inputImage", input.get()}});
    if (!clamp) return {};
    input = Ref<JXImage>(dynamic_cast<JXImage*>(clamp->valueForKey(S("outputImage").get()).get()));
    if (!input) return {};
  }
  Ref<MRNumber> r = MRNumber::numberWithDouble(radius);
  Ref<JXFilter> f = make(name, {{"inputImage", input.get()}, {"inputRadius", r.get()}});
  if (!f) return {};
  Ref<JXImage> out(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  if (!out) return {};
  return renderComparedBytes(out.get(), width, height, clamped, floats, workingSpace);
}

struct Difference {
  size_t count = 0, first = 0;
};
inline Difference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d{0, a.size()};
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) {
      if (d.count++ == 0) d.first = i;
    }
  return d;
}

}  // namespace filter_test
