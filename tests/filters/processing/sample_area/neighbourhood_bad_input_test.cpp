// Bad input to the neighbourhood filters, in one table: radii that are NaN,
// infinite, huge or negative, points that are not vectors or not finite,
// weights that are not finite numbers, and point lists beyond the pass
// limit. Each gives nil or a result at once; none crashes (run under the
// address sanitizer).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Runs a table of filters with extreme or malformed inputs and checks which of three outcomes each
// one gives: the very input object, a new image, or nil. Small builders turn literal values into
// the arrays the filters take. Every row starts from the same small image, puts its own inputs on
// top and reads the output once. Outputs are never rendered, so the test covers how a filter
// validates its inputs and builds its result, not the pixels.
enum class Expect { kInput, kResult, kNil };

// An empty list gives an empty array, not nil, which lets the table test the two separately.
// Coordinates are passed on unchecked, so NaN, infinity and 1e300 reach the filter under test.
Ref<MRObject> vectors(std::initializer_list<std::pair<double, double>> points) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (const auto& [x, y] : points) a->addObject(JXVector::vectorWithX(x, y).get());
  return a;
}

// Serves for weights and also as a malformed point list, since its elements are numbers where the
// filters expect vectors. 1e300 is finite as a double but lies beyond the range of float.
Ref<MRObject> numbers(std::initializer_list<double> values) {
  Ref<MRMutableArray> a = MRMutableArray::array();
  for (double v : values) a->addObject(MRNumber::numberWithDouble(v).get());
  return a;
}

// Every entry points to the same object, so a list of a million entries needs a million pointers
// but only one vector or number.
Ref<MRObject> repeated(MRObject* object, size_t count) {
  std::vector<MRObject*> objects(count, object);
  return MRArray::arrayWithObjects(objects.data(), objects.size());
}

TEST(JXNeighbourhoodFilters, BadInputGivesNilOrAResult) {
  // Declared first and therefore destroyed last, after the table and the references made below it.
  MRAutoreleasePool pool;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // This one image is the default input of every row, the object that kInput compares against, and
  // the means image of two variance rows.
  filter_test::Pattern p = filter_test::pattern(5, 4, false, 1);
  // The return type is spelled out so that numbers, vectors and arrays all fit the one value type
  // of the table.
  auto n = [](double v) -> Ref<MRObject> { return MRNumber::numberWithDouble(v); };
  Ref<JXVector> origin = JXVector::vectorWithX(0, 0);
  Ref<MRNumber> one = MRNumber::numberWithFloat(1);
  // The points and weights repeated this often are valid one by one and equal in number, so only
  // the length of the lists can be the reason for nil.
  const size_t million = 1000000;
  // To add a row, name only the inputs that differ from a freshly made filter with the shared
  // image. An inputImage entry of nullptr takes that image away again.
  const struct {
    const char* filter;
    // Applied in the order written, after the image is set, so a later entry for the same key
    // wins.
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
    // The outcome belongs to the filter, not just to the value. A radius of -1e9 hands back the
    // input from JXBoxBlur, gives a new image from JXMorphology and nil from
    // JXKuwaharaNagaoFilter. In these rows a non-finite radius, amount or centre hands back the
    // input, while a non-finite entry in a point or weight list gives nil.
    Expect expect;
  } cases[] = {
      // Radii: non-finite ones hand back the input; huge ones are held to
      // the filter's limit.
      {"JXMorphology", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXMorphology", {{"inputRadius", n(-inf)}}, Expect::kInput},
      {"JXMorphology", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXMorphology", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      {"JXDiscBlur", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXDiscBlur", {{"inputRadius", n(inf)}}, Expect::kInput},
      {"JXDiscBlur", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXDiscBlur", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      {"JXBoxBlur", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXBoxBlur", {{"inputRadius", n(inf)}}, Expect::kInput},
      {"JXBoxBlur", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXBoxBlur", {{"inputRadius", n(-1e9)}}, Expect::kInput},
      {"JXWindowedSincConvolution", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXWindowedSincConvolution", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXWindowedSincConvolution", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      // Point and weight lists.
      {"JXConvolution", {{"inputPoints", numbers({0})}, {"inputWeights", numbers({1})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{nan, 0}})}, {"inputWeights", numbers({1})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{0, 0}, {0, inf}})}, {"inputWeights", numbers({1, 1})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{1e300, 0}})}, {"inputWeights", numbers({1})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{0, 0}})}, {"inputWeights", vectors({{1, 1}})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{0, 0}})}, {"inputWeights", numbers({nan})}}, Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{0, 0}})}, {"inputWeights", numbers({1e300})}}, Expect::kNil},
      {"JXConvolution",
       {{"inputPoints", repeated(origin.get(), million)}, {"inputWeights", repeated(one.get(), million)}},
       Expect::kNil},
      {"JXConvolution", {{"inputPoints", vectors({{0, 0}})}, {"inputWeights", numbers({1})}, {"inputImage", nullptr}},
       Expect::kNil},
      {"JXMorphologyMin", {{"inputPoints", numbers({0, 1})}}, Expect::kNil},
      {"JXMorphologyMin", {{"inputPoints", vectors({{0, nan}})}}, Expect::kNil},
      {"JXMorphologyMax", {{"inputPoints", repeated(origin.get(), million)}}, Expect::kNil},
      {"JXMorphologyMax", {{"inputPoints", vectors({})}}, Expect::kNil},
      {"JXMorphologyMax", {{"inputPoints", vectors({{2, -1}})}}, Expect::kResult},
      // The edge-preserving and square-neighbourhood filters: radii and
      // counts beyond their limits are held to them; nil images give nil.
      {"JXBilateralFilter", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXBilateralFilter", {{"inputRadius", n(inf)}}, Expect::kInput},
      {"JXBilateralFilter", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXBilateralFilter", {{"inputRadius", n(-1e9)}}, Expect::kInput},
      {"JXBilateralFilter", {{"inputEdgeDetail", n(-inf)}}, Expect::kInput},
      {"JXBilateralFilter", {{"inputEdgeDetail", n(1e9)}}, Expect::kResult},
      {"JXBilateralFilter", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXBilateralConvolution", {{"inputPoints", vectors({{0, 0}})}, {"inputWeights", numbers({nan})}}, Expect::kNil},
      {"JXBilateralConvolution", {{"inputPoints", vectors({{0, inf}})}, {"inputWeights", numbers({1})}}, Expect::kNil},
      {"JXCheapMorphology", {{"inputRadius", n(nan)}}, Expect::kInput},
      {"JXCheapMorphology", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXCheapMorphology", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      {"JXCheapMorphology", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXMedianFilter", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXPseudoMedian", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXPseudoMedian", {{"inputRadius", n(-2)}}, Expect::kInput},
      {"JXPseudoMedian", {{"inputWeight", n(nan)}}, Expect::kInput},
      {"JXPseudoMedian", {{"inputWeight", n(1e9)}}, Expect::kResult},
      {"JXPseudoMedian", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXMorphologyGradient", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXMorphologyGradient", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      {"JXMorphologyGradient", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXMorphologyLaplacian", {{"inputRadius", n(-inf)}}, Expect::kInput},
      {"JXMorphologyLaplacian", {{"inputRadius", n(0)}}, Expect::kResult},
      {"JXMorphologyLaplacian", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXLocalContrast", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXLocalContrast", {{"inputRadius", n(-1e9)}}, Expect::kResult},
      {"JXLocalContrast", {{"inputContrast", n(inf)}}, Expect::kInput},
      {"JXLocalContrast", {{"inputContrast", nullptr}}, Expect::kResult},
      {"JXLocalContrast", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXVarianceConvolution", {{"inputRadius", n(1e9)}, {"inputMeans", p.image}}, Expect::kResult},
      {"JXVarianceConvolution", {{"inputRadius", n(-1e9)}, {"inputMeans", p.image}}, Expect::kNil},
      {"JXVarianceConvolution", {{"inputRadius", n(3)}}, Expect::kNil},  // no means
      {"JXKuwaharaNagaoFilter", {{"inputRadius", n(1e9)}}, Expect::kResult},
      {"JXKuwaharaNagaoFilter", {{"inputRadius", n(0)}}, Expect::kResult},
      {"JXKuwaharaNagaoFilter", {{"inputRadius", n(-1e9)}}, Expect::kNil},
      {"JXKuwaharaNagaoFilter", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXSymmetricNearestNeighbor", {{"inputIterations", n(nan)}}, Expect::kInput},
      {"JXSymmetricNearestNeighbor", {{"inputIterations", n(1e9)}}, Expect::kResult},
      {"JXSymmetricNearestNeighbor", {{"inputIterations", n(-1e9)}}, Expect::kResult},
      {"JXSymmetricNearestNeighbor", {{"inputImage", nullptr}}, Expect::kNil},
      {"JXDiffusion", {{"inputPass", n(1e9)}}, Expect::kResult},
      {"JXDiffusion", {{"inputCenter", JXVector::vectorWithX(nan, 0)}}, Expect::kInput},
      {"JXDiffusion", {{"inputCenter", JXVector::vectorWithX(1e30, -1e30)}}, Expect::kResult},
      {"JXDiffusion", {{"inputImage", nullptr}}, Expect::kNil},
  };
  for (const auto& c : cases) {
    std::string what = c.filter;
    // The label holds the filter and its keys but not the values, so the four JXMorphology rows
    // all read "JXMorphology inputRadius". The expectation that failed helps to tell them apart.
    for (const auto& [key, value] : c.inputs) what += std::string(" ") + key;
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", p.image.get()}});
    // The filter is used right below, so a name that makes no filter ends the whole test here
    // instead of failing one row.
    ASSERT_TRUE(f) << what;
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value.get(), S(key).get());
    // Reading the output is the step under test: the filter looks at the inputs set above and
    // either builds its result or declines.
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    switch (c.expect) {
      // Compares identity, not pixels: a new image that looks the same as the input would fail.
      case Expect::kInput: EXPECT_EQ(out.get(), p.image.get()) << what; break;
      case Expect::kNil: EXPECT_FALSE(out) << what; break;
      case Expect::kResult:
        // The cast of a null pointer is null, so this also fails when the filter gives nil.
        EXPECT_TRUE(dynamic_cast<JXImage*>(out.get())) << what;
        // The input is an image too and would pass the cast above, so this line is what separates
        // a new result from a filter that hands its input back.
        EXPECT_NE(out.get(), p.image.get()) << what;
        break;
    }
  }
}

}  // namespace
