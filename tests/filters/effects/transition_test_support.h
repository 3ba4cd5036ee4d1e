// Support of the transition tests: a transition made by name over a source
// and a target pattern of one size, and the rendered output held against
// one of the patterns.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/filters/effects/distortion_test_support.h"

namespace transition_test {

using distortion_test::S;

struct Pair {
  filter_test::Pattern source, target;
  // Both of varied alpha, or an opaque source.
  Pair(int w, int h, bool opaqueSource = false)
      : source(filter_test::pattern(w, h, opaqueSource, 1)), target(filter_test::pattern(w, h, false, 7)) {}
};

using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;

// The transition with its defaults, both images and the inputs set.
inline Ref<JXFilter> make(const char* name, const Pair& images, const Inputs& inputs) {
  Ref<JXFilter> f = filter_test::make(name, {{"inputImage", images.source.image.get()},
                                             {"inputTargetImage", images.target.image.get()}});
  if (f)
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
  return f;
}

// The largest 8-bit difference of the image rendered over the pattern's
// rectangle from the pattern; 255 when nothing renders.
inline int worstFrom(JXImage* image, const filter_test::Pattern& p) {
  if (image == nullptr) return 255;
  const std::vector<uint8_t> got = filter_test::render(image, p.width, p.height);
  if (got.size() != p.bytes.size()) return 255;
  int worst = 0;
  for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(int(got[i]) - int(p.bytes[i])));
  return worst;
}

inline Ref<MRObject> N(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); }
inline Ref<MRObject> V(double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); }
inline Ref<MRObject> V(double x, double y, double z, double w) {
  return Ref<MRObject>(JXVector::vectorWithX(x, y, z, w));
}

}  // namespace transition_test
