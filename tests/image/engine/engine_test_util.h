// Fixtures shared by the image-engine tests: option lists, a context of a
// test class, 2D-graphics images and regions.
#pragma once

#include <string>
#include <vector>

#include "image/engine/context.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/shape.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace engine_test {

// Options built from (key, value) pairs; keys and values live as long as the list.
struct Options {
  std::vector<Ref<MRString>> keys;
  std::vector<Ref<MRObject>> values;
  fe_params_struct list;
  Options() { fe_params_init(&list); }
  ~Options() { fe_params_free(&list); }
  Options(const Options &) = delete;
  Options &operator=(const Options &) = delete;
  Options &add(const char *key, Ref<MRObject> value) {
    keys.push_back(MRString::stringWithUTF8String(key));
    values.push_back(value);
    fe_params_add(&list, keys.back().get(), values.back().get());
    return *this;
  }
  fe_params_struct *get() { return &list; }
};

inline Ref<MRObject> number(double v) { return MRNumber::numberWithDouble(v); }
inline Ref<MRObject> text(const char *t) { return MRString::stringWithUTF8String(t); }
inline Ref<MRObject> numbers(std::initializer_list<double> values) {
  Ref<MRMutableArray> array = MRMutableArray::array();
  for (double v : values) array->addObject(MRNumber::numberWithDouble(v).get());
  return array;
}

// An engine object released at the end of the scope.
template <class T>
struct Held {
  T *p = nullptr;
  Held() = default;
  explicit Held(T *object) : p(object) {}
  ~Held() { fe_release(reinterpret_cast<fe_object_struct *>(p)); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
  T *operator->() const { return p; }
  T *get() const { return p; }
};

// A region released at the end of the scope.
struct Region {
  DXSRegionRef r = nullptr;
  explicit Region(DXSRegionRef region) : r(region) {}
  ~Region() { DXSReleaseRegion(r); }
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;
};

inline const fe_class_struct kTestContextClass = {"fe-context-test", sizeof(fe_class_struct),
                                                  sizeof(fe_context_struct), nullptr, nullptr, nullptr,
                                                  nullptr, 0, nullptr};
inline fe_type_struct *test_context_type() {
  static fe_type_struct *type = fe_new_type(&kTestContextClass, fe_context_type_id());
  return type;
}

// A constructed context of the test class (no back end).
inline fe_context_struct *new_context(fe_params_struct *options = nullptr) {
  auto *context = static_cast<fe_context_struct *>(fe_new(test_context_type()));
  fe_context_construct(context, options);
  return context;
}

// An 8-bit RGBA image of the size (premultiplied alpha last), or without
// alpha when opaque.
inline Ref<DXImage> rgb_image(size_t width, size_t height, bool opaque = false) {
  std::vector<unsigned char> pixels(width * height * 4, 255);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  uint32_t info = opaque ? kDXImageAlphaNoneSkipLast : kDXImageAlphaPremultipliedLast;
  return DXImageCreate(width, height, 8, 32, width * 4, rgb.get(), info, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

inline fe_image_struct *buffer_image(size_t width, size_t height, bool opaque = false,
                                     fe_params_struct *options = nullptr) {
  Ref<DXImage> image = rgb_image(width, height, opaque);
  return fe_image_new(image.get(), options);
}

inline DXRect bounds(DXSRegionRef region) {
  DXRect r;
  DXSGetRegionBounds(region, &r);
  return r;
}

inline int rect_count(DXSRegionRef region) {
  int n = 0;
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  for (const DXRect *r = DXSNextRect(e); r != nullptr; r = DXSNextRect(e)) n++;
  DXSReleaseRegionEnumerator(e);
  return n;
}

inline void expect_rect(const DXRect &r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.origin.x, x);
  EXPECT_DOUBLE_EQ(r.origin.y, y);
  EXPECT_DOUBLE_EQ(r.size.width, w);
  EXPECT_DOUBLE_EQ(r.size.height, h);
}

}  // namespace engine_test
