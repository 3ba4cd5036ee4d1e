/*
 * Checks how a sampler turns an image and option pairs into an extent, a wrap mode, a definition,
 * a filter mode and a colour space, and how it applies a kernel. Options arrive as a list of pairs
 * or as a dictionary, and a malformed matrix or unknown wrap mode leaves the default in place.
 * Several checks look through _feSampler() at the engine's own node, because that node, and not
 * the API object, is what a kernel receives as its argument.
 */
#include "image/api/jx_sampler.h"

#include <gtest/gtest.h>

#include "helvin/JXSampler.h"
#include "image/api/array_utils.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "image/engine/nodes/image_nodes.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

namespace {

// Compares exactly, without a tolerance, because the extents expected here are whole numbers.
void expect_rect(DXRect got, DXRect want) {
  EXPECT_EQ(got.origin.x, want.origin.x);
  EXPECT_EQ(got.origin.y, want.origin.y);
  EXPECT_EQ(got.size.width, want.size.width);
  EXPECT_EQ(got.size.height, want.size.height);
}

// The key and matrix are temporaries passed as bare pointers; they live until the full expression
// ends, which covers the call.
Ref<JXSampler> scaled(JXImage* image, double s) {
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerAffineMatrix).get(), JX_arrayWithAffineTransform(DXAffineTransform{s, 0, 0, s, 0, 0}).get()}});
}

}  // namespace

TEST(JXSampler, ExtentsThroughTheMatrixAreMadeIntegral) {
  Ref<JXImage> ten = image(10, 10);
  EXPECT_FALSE(JXSampler::samplerWithImage(nullptr));
  expect_rect(JXSampler::samplerWithImage(ten.get())->extent(), DXRect{{0, 0}, {10, 10}});
  expect_rect(scaled(ten.get(), 0.5)->extent(), DXRect{{0, 0}, {5, 5}});
  // 10 * 0.25 is 2.5, which grows to 3 so that no partly covered pixel is lost; 10 * 0.5 is
  // already the whole number 5.
  expect_rect(scaled(ten.get(), 0.25)->extent(), DXRect{{0, 0}, {3, 3}});
  // Five numbers are no matrix: the identity stays.
  Ref<MRArray> five = MRArray::arrayWithObjects({MRNumber::numberWithDouble(2).get(), MRNumber::numberWithDouble(0).get(),
                                                 MRNumber::numberWithDouble(0).get(), MRNumber::numberWithDouble(2).get(),
                                                 MRNumber::numberWithDouble(0).get()});
  Ref<JXSampler> s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {{S(kJXSamplerAffineMatrix).get(), five.get()}});
  expect_rect(s->extent(), DXRect{{0, 0}, {10, 10}});
}

TEST(JXSampler, WrapModesAndDefinitions) {
  Ref<JXImage> ten = image(10, 10);
  struct Case {
    std::vector<const char*> modes;  // wrap_mode entries in order
    const char* wrap;
    // True when the definition has no bounds, which shows as a null region.
    bool infinite;
  } cases[] = {
      {{}, "black", false},
      {{"clamp"}, "clamp", true},
      {{"periodic"}, "periodic", true},
      {{"bogus"}, "black", false},
      {{"clamp", "black"}, "black", false},  // the later entry wins
  };
  for (const Case& c : cases) {
    // Keeps the strings alive, as pairs holds only bare pointers. Growing this vector moves the
    // references but not the strings, so pointers stored earlier stay valid.
    std::vector<Ref<MRString>> held;
    std::vector<JXSampler::KeyValue> pairs;
    for (const char* m : c.modes) {
      held.push_back(S(kJXSamplerWrapMode));
      held.push_back(S(m));
      pairs.push_back({held[held.size() - 2].get(), held.back().get()});
    }
    Ref<JXSampler> s;
    // The pairs are passed as a braced list whose length is fixed in the source, so each count has
    // its own call. The default branch passes exactly two; a row with three modes would need
    // another.
    switch (pairs.size()) {
      case 0: s = JXSampler::samplerWithImage(ten.get()); break;
      case 1: s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {pairs[0]}); break;
      default: s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {pairs[0], pairs[1]}); break;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(text(s->wrapMode().get()), c.wrap);
    Ref<JXFilterShape> d = s->definition();
    // Clamp and periodic give colour everywhere, so they have no region; black wrap ends at the
    // image's edge.
    EXPECT_EQ(d->DXSRegion() == nullptr, c.infinite) << c.wrap;
    if (!c.infinite) expect_rect(d->extent(), DXRect{{0, 0}, {10, 10}});
  }
  // With black wrap the definition goes through the matrix.
  expect_rect(scaled(ten.get(), 2)->definition()->extent(), DXRect{{0, 0}, {20, 20}});
}

TEST(JXSampler, FilterModesColourSpacesAndOptions) {
  Ref<JXImage> ten = image(10, 10);
  // The name "sharp" selects point sampling and is not refused.
  Ref<JXSampler> s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {{S(kJXSamplerFilterMode).get(), S("sharp").get()}});
  EXPECT_EQ(s->_feSampler()->filter_mode, FE_FILTER_POINT);
  s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  EXPECT_EQ(s->_feSampler()->filter_mode, FE_FILTER_LINEAR);

  // Three cases are kept apart: no option gives a null pointer, the null object comes back as
  // itself, and a real colour space comes back as the same object.
  EXPECT_EQ(JXSampler::samplerWithImage(ten.get())->colorSpace(), nullptr);
  s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {{S(kJXSamplerColorSpace).get(), MRNull::null()}});
  EXPECT_EQ(s->colorSpace(), MRNull::null());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<MRDictionary> opts = MRDictionary::dictionaryWithPairs({{S(kJXSamplerColorSpace).get(), rgb.get()}});
  s = JXSampler::samplerWithImage(ten.get(), opts.get());
  EXPECT_EQ(s->colorSpace(), rgb.get());

  // A blur of 0 or less does nothing.
  s = JXSampler::samplerWithImage_keysAndValues(ten.get(), {{S(kJXSamplerBlur).get(), MRNumber::numberWithDouble(-1).get()}});
  EXPECT_TRUE(s);
  // The same pointer shows that no blur node was put between the sampler and the image.
  EXPECT_EQ(s->_feSampler()->image, ten->_feImage());
  // A blur above 0 reads the Gaussian blur's output through the other
  // options (before, no sampler was made).
  Ref<JXSampler> blurred = JXSampler::samplerWithImage_keysAndValues(
      ten.get(), {{S(kJXSamplerBlur).get(), MRNumber::numberWithDouble(2).get()},
                  {S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
  ASSERT_TRUE(blurred);
  // A different node means the sampler reads the blur's output; the wrap mode given beside the
  // blur must still take effect.
  EXPECT_NE(blurred->_feSampler()->image, ten->_feImage());
  EXPECT_EQ(text(blurred->wrapMode().get()), "clamp");

  // Copying hands back the same object, not a second sampler.
  EXPECT_EQ(s->copy().get(), s.get());
  EXPECT_FALSE(text(s->description().get()).empty());
}

TEST(JXSampler, AppliesAKernelWithItselfAsTheFilter) {
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(
      S("kernel vec4 scaled(sampler src, vec4 amount) { return sample(src, samplerCoord(src)) * amount; }").get());
  ASSERT_TRUE(kernels);
  // A bare pointer into the array, so kernels must stay alive while k is used. The source defines
  // one kernel, found at index 0.
  auto* k = static_cast<JXKernel*>(kernels->objectAtIndex(0));
  Ref<JXImage> ten = image(10, 10);
  Ref<JXSampler> s = JXSampler::samplerWithImage(ten.get());
  Ref<JXVector> amount = JXVector::vectorWithX(1, 1, 1, 1);
  // The arguments follow the kernel's parameter order: the sampler for src, then the vector for
  // amount.
  Ref<JXImage> out = s->apply(k, {s.get(), amount.get()});
  ASSERT_TRUE(out);
  // The cast relies on apply giving an image whose engine node is a promise.
  auto* promise = static_cast<fe_promise_struct*>(out->_feImage());
  EXPECT_EQ(promise->arguments[0], s->_feSampler());
  EXPECT_EQ(promise->delegate, s.get());
  EXPECT_EQ(promise->roi_callback, nullptr);  // a sampler has no region-of-interest method
}
