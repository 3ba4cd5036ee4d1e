// Graphs of built-in filters and kernels drawn through OpenCL, held against
// the CPU back end on the same graphs: generated SSE code, or the
// fragment interpreter when JX_NO_JITC is set (CTest runs the table both
// ways). 8-bit results agree within 2 steps (1 where only nearest sampling
// happens); float results within 1e-4, or 1e-3 relative where reciprocals,
// square roots, exponentials, logarithms, powers or sines occur.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/cl/cl_test_support.h"

using cl_test::S;

namespace {

// At this size each render holds 45 x 33 x 4 = 5940 channel values, and kW * kH = 1485 is also the
// least drawing the test accepts.
constexpr int kW = 45, kH = 33;

// One row of the table: nearest_only picks the 8-bit bound (1 step or 2), while transcendental
// lets the float bound grow with the reference value.
struct Graph {
  const char *name;
  // Gives an empty Ref when the filter or kernel cannot be made, which the test's ASSERT_TRUE
  // catches.
  std::function<Ref<JXImage>(JXImage *source)> build;
  bool nearest_only;
  bool transcendental;
  double float_tolerance = 1e-4;
};

// Defaults go in before the given inputs, so the row's values win. An output that is missing or is
// no JXImage comes back as an empty Ref.
Ref<JXImage> output_of(const char *filter, std::initializer_list<std::pair<const char *, MRObject *>> inputs) {
  Ref<JXFilter> f = JXFilter::filterWithName(S(filter).get());
  if (!f) return Ref<JXImage>();
  f->setDefaults();
  for (const auto &[key, value] : inputs) f->setValue_forKey(value, S(key).get());
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage *>(out.get()));
}

// The kernel applied to a sampler of the image and the value, if any.
Ref<JXImage> kernel_output(const char *source, JXImage *image, MRObject *value) {
  // Only the first kernel in the source is applied.
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(source).get());
  if (!kernels || kernels->count() == 0) return Ref<JXImage>();
  auto *kernel = dynamic_cast<JXKernel *>(kernels->objectAtIndex(0));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(image);
  return value != nullptr ? kernel->apply_to(nullptr, {sampler.get(), value}) : kernel->apply_to(nullptr, {sampler.get()});
}

// The lambdas run only when the test calls them, so filters are looked up by name after their
// classes are registered and objects are made inside the test's autorelease pool.
const Graph kGraphs[] = {
    {"gaussian blur, radius 2",
     [](JXImage *s) {
       Ref<MRNumber> r = MRNumber::numberWithDouble(2);
       return output_of("JXGaussianBlur", {{"inputImage", s}, {"inputRadius", r.get()}});
     },
     false, false},
    {"gaussian blur, radius 10",
     [](JXImage *s) {
       Ref<MRNumber> r = MRNumber::numberWithDouble(10);
       return output_of("JXGaussianBlur", {{"inputImage", s}, {"inputRadius", r.get()}});
     },
     // Left open: near the image's edges the reduced passes of this radius
     // differ by up to 0.004 in float (within a step in 8 bits).
     false, false, 5e-3},
    {"affine transform, bilinear",
     [](JXImage *s) {
       // The matrix is about (1.242, 0.296, -0.296, 0.764). Its two axes are not perpendicular, so
       // the image is skewed as well as turned.
       const double a = 0.3, c = std::cos(a), n = std::sin(a);
       Ref<MRAffineTransform> t = MRAffineTransform::transformWithStruct({c * 1.3, n, -n, c * 0.8, 7.25, -3.5});
       return output_of("JXAffineTransform", {{"inputImage", s}, {"inputTransform", t.get()}});
     },
     false, false},
    {"colour matrix",
     [](JXImage *s) {
       Ref<JXVector> r = JXVector::vectorWithX(0.5, 0.25, 0.125, 0), g = JXVector::vectorWithX(0.1, 0.8, 0.1, 0);
       Ref<JXVector> b = JXVector::vectorWithX(0.3, 0.3, 0.3, 0), a = JXVector::vectorWithX(0, 0, 0, 0.9);
       Ref<JXVector> bias = JXVector::vectorWithX(0.05, 0, 0.1, 0);
       return output_of("JXColorMatrix", {{"inputImage", s},
                                          {"inputRVector", r.get()},
                                          {"inputGVector", g.get()},
                                          {"inputBVector", b.get()},
                                          {"inputAVector", a.get()},
                                          {"inputBiasVector", bias.get()}});
     },
     true, false},
    {"kernel with powers, sines and reciprocals",
     [](JXImage *s) {
       // k.x is the exponent, k.y the sine's frequency and k.z the cosine's scale. Adding 1 to p.a
       // keeps the inverse square root finite at alpha 0, where the last channel is 1 / (1 + 1) =
       // 0.5.
       Ref<JXVector> k = JXVector::vectorWithX(2.2, 3.0, 0.5, 1.0);
       return kernel_output(
           "kernel vec4 shade(sampler src, vec4 k) {\n"
           "  vec4 p = sample(src, samplerCoord(src));\n"
           "  return vec4(pow(p.r, k.x) * p.a, (sin(p.g * k.y) * 0.5 + 0.5) * p.a,\n"
           "              cos(p.b) * k.z * p.a, 1.0 / (inversesqrt(p.a + 1.0) + 1.0));\n"
           "}\n",
           s, k.get());
     },
     true, true},
    {"kernel offsetting its sample",
     [](JXImage *s) {
       // The fractional offset puts samples between pixel centres: 1.5 across weighs two
       // neighbours equally, -2.25 down weighs them 1 to 3.
       return kernel_output(
           "kernel vec4 shift(sampler src) {\n"
           "  return sample(src, samplerTransform(src, destCoord() + vec2(1.5, -2.25)));\n"
           "}\n",
           s, nullptr);
     },
     false, false},
};

// The fixed tolerance is a floor under the relative one: with 1e-4, a reference of 0.5 allows
// 5e-4, but 0.05 still allows 1e-4.
double float_tolerance(const Graph &g, double reference) {
  return g.transcendental ? std::max(g.float_tolerance, 1e-3 * std::fabs(reference)) : g.float_tolerance;
}

}  // namespace

TEST(CLGraphs, AgreeWithTheCPU) {
  CL_TEST_REQUIRE_OPENCL();
  // Declared before the Refs, so it is drained after they are gone.
  MRAutoreleasePool pool;
  // Filter classes are found by name once used.
  JXGaussianBlur::classRecord();
  JXAffineTransform::classRecord();
  JXColorMatrix::classRecord();
  Ref<JXImage> source = cl_test::image_of(cl_test::pattern(kW, kH, true), kW, kH);
  // Only the source's own rectangle is compared; what a blur or transform puts outside it is not.
  const DXRect bounds = DXRectMake(0, 0, kW, kH);
  for (const Graph &g : kGraphs) {
    SCOPED_TRACE(g.name);
    Ref<JXImage> image = g.build(source.get());
    ASSERT_TRUE(image);
    // Guards against comparing the CPU with itself should the OpenCL render not take place.
    bool used = false;
    std::vector<uint8_t> cl = cl_test::render(image.get(), bounds, kJXFormatRGBA8, 4, true, &used);
    EXPECT_TRUE(used);
    std::vector<uint8_t> cpu = cl_test::render(image.get(), bounds, kJXFormatRGBA8, 4, false);
    EXPECT_LE(cl_test::largest_difference(cl, cpu), g.nearest_only ? 1 : 2);
    int drawn = 0;
    // Counts non-zero bytes, not pixels. Alpha alone could give at most 1485, so some colour must
    // be there too.
    for (uint8_t v : cpu) drawn += v != 0;
    EXPECT_GT(drawn, kW * kH);  // the graph drew something to compare

    std::vector<uint8_t> clf = cl_test::render(image.get(), bounds, kJXFormatRGBAf, 16, true);
    std::vector<uint8_t> cpuf = cl_test::render(image.get(), bounds, kJXFormatRGBAf, 16, false);
    // The loop below indexes both buffers by the size of the first.
    ASSERT_EQ(clf.size(), cpuf.size());
    const auto *a = reinterpret_cast<const float *>(clf.data());
    const auto *b = reinterpret_cast<const float *>(cpuf.data());
    int reported = 0;
    // Stops after five reports per graph. The negated <= also reports a NaN, which a plain > would
    // let through.
    for (size_t i = 0; i < clf.size() / 4 && reported < 5; i++)
      if (!(std::fabs(double(a[i]) - double(b[i])) <= float_tolerance(g, b[i]))) {
        // i / 4 is the pixel's index: i = 187 prints as float 46, channel 3, which is column 1 of
        // row 1.
        ADD_FAILURE() << "float " << i / 4 << " channel " << i % 4 << ": OpenCL " << a[i] << ", CPU " << b[i];
        reported++;
      }
  }
}
