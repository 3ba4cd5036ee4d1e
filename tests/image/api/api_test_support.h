// Support of the image API tests: strings, a keyed coder that keeps scalar
// values by key, and small engine images.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "image/api/jx_image.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

namespace api_test {

inline Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }
inline std::string text(const MRString* s) { return s ? s->UTF8String() : std::string("<null>"); }

// A width x height 8-bit RGBA image (premultiplied alpha last), every byte 255.
inline Ref<DXImage> rgba_image(size_t width, size_t height) {
  std::string pixels(width * height * 4, '\xff');
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(width, height, 8, 32, width * 4, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(),
                       nullptr, false, kDXRenderingIntentDefault);
}

inline Ref<JXImage> image(size_t width, size_t height) { return JXImage::imageWithDXImage(rgba_image(width, height).get()); }

// Context options without colour matching (so that every back end writes
// the same numbers), and the given ones.
inline Ref<MRDictionary> unmatched_options(std::initializer_list<std::pair<const char *, Ref<MRObject>>> more = {}) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(MRNull::null(), S("output_color_space").get());
  d->setObject(MRNull::null(), S("working_color_space").get());
  for (const auto &[key, value] : more) d->setObject(value.get(), S(key).get());
  return d;
}

}  // namespace api_test

// A keyed coder that keeps what it is given by key, in the forms the value
// classes write (ints, floats, rectangles), and hands it back.
class TestKeyedCoder : public MRObject {
  MR_DECLARE_CLASS(TestKeyedCoder, MRObject)

 public:
  struct Entry {
    char kind;  // 'i', 'f' or 'r'
    double number;
    DXRect rect;
  };
  std::map<std::string, Entry> values;
  bool keyed = true;
};
