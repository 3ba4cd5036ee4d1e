// Support of the stylize tests: the applications of one kernel among a
// filter's recorded ones, the radii of the blurs read, and the input
// pattern's pixels read around a destination pixel in double precision.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "image/api/jx_sampler.h"
#include "tests/filters/effects/distortion_test_support.h"

namespace stylize_test {

using namespace distortion_test;

// The recorded applications of the kernel, in order.
inline std::vector<JXFilterApplication> of(const Output& out, const std::string& kernel) {
  std::vector<JXFilterApplication> found;
  for (const JXFilterApplication& a : out.applications)
    if (a.kernelName == kernel) found.push_back(a);
  return found;
}

// The radii of the Gaussian blurs that blur samplers made while the
// output was read, in the order of their first application.
inline std::vector<double> blurRadii(const Output& out) {
  std::vector<double> radii;
  std::vector<const JXFilter*> seen;
  for (const JXFilterApplication& a : out.applications) {
    if (!a.filter || std::string(a.filter->isa()->name()) != "JXGaussianBlur") continue;
    if (std::find(seen.begin(), seen.end(), a.filter) != seen.end()) continue;
    seen.push_back(a.filter);
    Ref<MRObject> r = const_cast<JXFilter*>(a.filter)->valueForKey(S("inputRadius").get());
    auto* n = dynamic_cast<MRNumber*>(r.get());
    radii.push_back(n ? n->doubleValue() : NAN);
  }
  return radii;
}

inline JXSampler* samplerArgument(const JXFilterApplication& a, size_t i) {
  return i < a.arguments.size() ? dynamic_cast<JXSampler*>(a.arguments[i].get()) : nullptr;
}

// The pattern's pixel (dx, dy) pixels away (y up) from the pixel whose
// centre is (x, y) in working space; transparent outside.
inline Pixel around(const filter_test::Pattern& p, double x, double y, int dx, int dy) {
  const int col = static_cast<int>(std::floor(x)) + dx;
  const int row = p.height - 1 - static_cast<int>(std::floor(y)) - dy;
  return texel(p, col, row);
}

inline void expectVector(JXVector* v, std::initializer_list<double> want, double tolerance, const std::string& what) {
  ASSERT_TRUE(v) << what;
  ASSERT_EQ(v->count(), want.size()) << what;
  size_t i = 0;
  for (double w : want) EXPECT_NEAR(v->valueAtIndex(i++), w, tolerance) << what << " [" << i - 1 << "]";
}

}  // namespace stylize_test
