// Shared pieces of the image-filter tests: render filters wrapping built-in
// image filters by name, and a test pattern of premultiplied 0xAARRGGBB
// words with an opaque square over a ramp of alpha.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/filter.h"

namespace LV::OGL::test {

// The named filter with its defaults and the given number inputs.
inline Ref<LV::Render::Filter> image_filter(char const *name,
                                            std::vector<std::pair<char const *, double>> values = {}) {
  static int const defined = JXBuiltinFiltersDefine();
  (void)defined;
  Ref<JXFilter> f = JXFilter::filterWithName(MRSTR(name).get());
  f->setDefaults();
  for (auto const &[k, v] : values) f->setValue_forKey(MRNumber::numberWithDouble(v).get(), MRSTR(k).get());
  return LV::Render::Filter::new_image_filter(f.get());
}

inline std::vector<uint32_t> filter_pattern(int w, int h) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t const a = (x > 8 && x < 30 && y > 5 && y < 24) ? 255u : uint32_t(x * 4);
      uint32_t const r = (uint32_t(x) * 5 * a) / 255, g = (uint32_t(y) * 6 * a) / 255, b = a / 2;
      p[size_t(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
    }
  return p;
}

}  // namespace LV::OGL::test
