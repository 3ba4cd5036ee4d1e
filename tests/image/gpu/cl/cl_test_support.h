// Support of the OpenCL back-end tests: a CPU OpenCL context (or the reason
// there is none, for the skip), small source images, rendering an image
// through a bitmap context on OpenCL or on the CPU, and the differences of
// two renders.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/params.h"
#include "image/gpu/cl/cl_context.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace cl_test {

inline Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

// A context on the CPU device, one reference (the caller releases it), or
// null when this machine has no OpenCL.
inline fe_context_struct *cpu_context() {
  Ref<MRString> key = S("software_renderer");
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, key.get(), MRNumber::trueValue());
  fe_context_struct *context = fe_context_cl_new(&options);
  fe_params_free(&options);
  return context;
}

inline bool have_opencl() {
  static const bool have = [] {
    fe_context_struct *context = cpu_context();
    fe_release(context);
    return context != nullptr;
  }();
  return have;
}

#define CL_TEST_REQUIRE_OPENCL() \
  if (!cl_test::have_opencl()) GTEST_SKIP() << "no OpenCL platform with a CPU device on this machine"

// A width x height RGBA_8 pattern, premultiplied, rows top first; alpha
// varies when translucent.
inline std::vector<uint8_t> pattern(int width, int height, bool translucent = false) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t *p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      const int a = translucent ? 128 + ((x * 5 + y * 3) % 128) : 255;
      p[0] = static_cast<uint8_t>(((x * 37 + y * 11) % 256) * a / 255);
      p[1] = static_cast<uint8_t>(((y * 23 + 40) % 256) * a / 255);
      p[2] = static_cast<uint8_t>(((x * y * 7 + 90) % 256) * a / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  return bytes;
}

// The options of a bitmap context that leave pixels unmatched, on OpenCL
// or on the CPU back end.
inline Ref<MRDictionary> options(bool opencl) {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()},
                                            {S("use_cl_context").get(), MRNumber::numberWithBool(opencl).get()}});
}

inline Ref<JXImage> image_of(const std::vector<uint8_t> &bytes, int width, int height) {
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), width * 4, DXSizeMake(width, height), kJXFormatRGBA8,
                                      unmatched.get());
}

// The image drawn over bounds into memory of the format (4 channels of
// bytes_per_channel bytes), through OpenCL or the CPU; uses_cl tells which
// back end drew.
inline std::vector<uint8_t> render(JXImage *image, DXRect bounds, int32_t format, size_t bytes_per_pixel, bool opencl,
                                   bool *uses_cl = nullptr) {
  const auto width = static_cast<size_t>(bounds.size.width), height = static_cast<size_t>(bounds.size.height);
  std::vector<uint8_t> memory(width * height * bytes_per_pixel, 0);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(memory.data(), static_cast<int64_t>(width * bytes_per_pixel), bounds, format,
                                         options(opencl).get());
  if (!context) return {};
  if (uses_cl != nullptr) *uses_cl = static_cast<JXBitmapContextImpl *>(context->_impl())->usesOpenCL();
  context->render(image);
  return memory;
}

// The largest difference of two byte renders, in steps.
inline int largest_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  if (a.size() != b.size()) return 1 << 30;
  int most = 0;
  for (size_t i = 0; i < a.size(); i++) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

}  // namespace cl_test
