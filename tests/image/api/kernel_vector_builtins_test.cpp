// The vector built-ins whose result is built on a dot product (normalize,
// faceforward, reflect) give every component: the kernels build their
// vectors from their arguments, so nothing folds at compile time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

TEST(KernelVectorBuiltins, DotBasedResultsKeepEveryComponent) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(2, 2, true);
  const double a[3] = {0.3, 0.4, 1.0}, n[3] = {0.0, 0.6, 0.8}, i[3] = {-0.3, -0.4, -0.8};
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double ni = n[0] * i[0] + n[1] * i[1] + n[2] * i[2];
  struct Row {
    const char* body;
    double want[3];
  } rows[] = {
      {"normalize(a)", {a[0] / la, a[1] / la, a[2] / la}},
      // faceforward(N, I, Nref): N where dot(Nref, I) < 0, else -N.
      {"faceforward(a, i, n)", {a[0], a[1], a[2]}},
      {"reflect(i, n)", {i[0] - 2 * ni * n[0], i[1] - 2 * ni * n[1], i[2] - 2 * ni * n[2]}},
  };
  for (const Row& r : rows) {
    // The vectors are built in the kernel from the arguments' parts and
    // a constant, and the result is read component by component, as
    // kernels use normals.
    const std::string source = std::string(
                                   "kernel vec4 k(sampler src, vec3 pa, vec3 pn, vec3 pi) { vec3 a = vec3(pa.xy, 1.0);"
                                   " vec3 n = vec3(pn.xy, 0.8); vec3 i = vec3(pi.xy, -0.8); vec3 v = ") +
                               r.body + "; return vec4(v.x, v.y, v.z, 2.0) * 0.25 + 0.5; }";
    Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(source.c_str()).get());
    ASSERT_TRUE(kernels && kernels->count() == 1) << r.body;
    auto* kernel = dynamic_cast<JXKernel*>(kernels->objectAtIndex(0));
    Ref<JXSampler> s = JXSampler::samplerWithImage(p.image.get());
    Ref<JXVector> va = JXVector::vectorWithX(a[0], a[1], a[2]), vn = JXVector::vectorWithX(n[0], n[1], n[2]),
                  vi = JXVector::vectorWithX(i[0], i[1], i[2]);
    Ref<JXImage> out = s->apply(kernel, {s.get(), va.get(), vn.get(), vi.get(), nullptr});
    std::vector<float> px = filter_test::renderFloat(out.get(), 1, 1);
    ASSERT_EQ(px.size(), 4u);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(px[c], r.want[c] * 0.25 + 0.5, 1e-4) << r.body << " component " << c;
  }
}
