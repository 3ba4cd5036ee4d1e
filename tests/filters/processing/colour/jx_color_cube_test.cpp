// JXColorCube: the effective dimension, the table checks and their
// exception, the cache of the lookup image, what the filter applies, and
// the lookup against a double-precision trilinear reference.

#include "filters/processing/colour/jx_color_cube.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

Ref<MRNumber> number(double v) { return MRNumber::numberWithDouble(v); }

// A table of dimension d whose entry (r, g, b) is fn of the entry's colour.
std::vector<float> table(int d, const std::function<void(const double in[3], float out[4])>& fn) {
  std::vector<float> t(static_cast<size_t>(d) * d * d * 4);
  for (int b = 0; b < d; b++)
    for (int g = 0; g < d; g++)
      for (int r = 0; r < d; r++) {
        const double in[3] = {r / double(d - 1), g / double(d - 1), b / double(d - 1)};
        fn(in, &t[(static_cast<size_t>(r) + d * g + d * d * b) * 4]);
      }
  return t;
}

Ref<MRData> dataOf(const std::vector<float>& t, size_t bytes) {
  std::vector<uint8_t> raw(bytes, 0);
  if (!t.empty() && bytes > 0) std::memcpy(raw.data(), t.data(), std::min(bytes, t.size() * sizeof(float)));
  return MRData::dataWithBytes(raw.data(), raw.size());
}

Ref<JXFilter> cube(JXImage* image, double dimension, MRData* data) {
  return filter_test::make("JXColorCube", {{"inputImage", image},
                                           {"inputCubeDimension", number(dimension).get()},
                                           {"inputCubeData", data}});
}

TEST(JXColorCube, PowerOfTwo) {
  const struct {
    float x;
    uint32_t p;
  } cases[] = {{3, 2},   {64, 64},  {100, 64},  {2000, 1024}, {0, 1},    {-5, 1},        {1, 1},
               {1.99f, 1}, {2, 2}, {1023, 512}, {1024, 1024}, {1e10f, 1024}, {std::numeric_limits<float>::quiet_NaN(), 1024},
               {-std::numeric_limits<float>::infinity(), 1}, {std::numeric_limits<float>::infinity(), 1024}};
  for (const auto& c : cases) EXPECT_EQ(JXColorCube::powerOfTwo(c.x), c.p) << c.x;
}

// The default and the identity of the data are one object, the identity
// table of dimension 2 (128 bytes), made anew on each call.
TEST(JXColorCube, DefaultTableIsTheIdentityOfDimensionTwo) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = filter_test::make("JXColorCube", {});
  ASSERT_TRUE(f);
  Ref<MRDictionary> a = f->customAttributes(), b = f->customAttributes();
  auto entry = [](const MRDictionary* attrs, const char* key) {
    return static_cast<const MRDictionary*>(attrs->objectForKey(S("inputCubeData").get()))->objectForKey(S(key).get());
  };
  EXPECT_EQ(entry(a.get(), "JXAttributeDefault"), entry(a.get(), "JXAttributeIdentity"));
  EXPECT_NE(entry(a.get(), "JXAttributeDefault"), entry(b.get(), "JXAttributeDefault"));
  auto* data = dynamic_cast<MRData*>(f->valueForKey(S("inputCubeData").get()).get());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->length(), 128u);
  const auto* v = static_cast<const float*>(data->bytes());
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(v[i * 4 + 0], float(i & 1));
    EXPECT_EQ(v[i * 4 + 1], float((i >> 1) & 1));
    EXPECT_EQ(v[i * 4 + 2], float((i >> 2) & 1));
    EXPECT_EQ(v[i * 4 + 3], 1.0f);
  }
}

// The kernel gets the input's sampler, the clamped lookup sampler and
// ((d - 1)/d, 0.5/d) of the effective dimension; the result keeps the
// input's domain.
TEST(JXColorCube, AppliesTheLookupWithTheEffectiveDimension) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(6, 4);
  std::vector<float> identity2 = table(2, [](const double in[3], float o[4]) {
    for (int c = 0; c < 3; c++) o[c] = float(in[c]);
    o[3] = 1;
  });
  // Dimension 3 with 27 entries of data uses d = 2.
  Ref<JXFilter> f = cube(image.get(), 3, dataOf(identity2, 16 * 27).get());
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "applyColorCube");
  ASSERT_EQ(a.arguments.size(), 3u);
  auto* lookup = dynamic_cast<JXSampler*>(a.arguments[1].get());
  ASSERT_NE(lookup, nullptr);
  // d^2 x d pixels.
  EXPECT_TRUE(DXRectEqualToRect(static_cast<JXColorCube*>(f.get())->cubeImage()->extent(), DXRectMake(0, 0, 4, 2)));
  auto* v = dynamic_cast<JXVector*>(a.arguments[2].get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->X(), 0.5);
  EXPECT_EQ(v->Y(), 0.25);
  EXPECT_EQ(a.options->count(), 1u);
  EXPECT_TRUE(DXRectEqualToRect(static_cast<JXImage*>(out.get())->extent(), DXRectMake(0, 0, 6, 4)));
  // Only the first 128 bytes are read: bytes after them (here 1.0 in every
  // float) change nothing, and the pattern maps to itself.
  std::vector<float> padded(27 * 4, 1.0f);
  std::copy(identity2.begin(), identity2.end(), padded.begin());
  filter_test::Pattern p = filter_test::pattern(9, 7, false, 3);
  Ref<JXFilter> g = cube(p.image.get(), 3, dataOf(padded, 16 * 27).get());
  const std::vector<uint8_t> bytes =
      filter_test::render(static_cast<JXImage*>(g->valueForKey(S("outputImage").get()).get()), p.width, p.height);
  ASSERT_EQ(bytes.size(), p.bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) EXPECT_LE(std::abs(int(bytes[i]) - int(p.bytes[i])), 1) << i;
}

// Dimension 4 needs 16 x 64 bytes: one fewer raises, exactly that many
// renders. Dimensions whose table would need 16 GiB (2000 and 1e10 give
// 1024) raise on a short table instead of reading it; a dimension that is
// not a finite number returns the input.
TEST(JXColorCube, ShortTablesRaise) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  std::vector<float> t = table(4, [](const double in[3], float o[4]) {
    for (int c = 0; c < 3; c++) o[c] = float(in[c]);
    o[3] = 1;
  });
  const struct {
    double dimension;
    size_t bytes;
    bool raises;
  } cases[] = {{4, 1023, true},  {4, 1024, false}, {4, 0, true},     {2000, 128, true}, {1e10, 1024, true},
               {-5, 16, false}, {-5, 15, true}, {1, 16, false}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = cube(image.get(), c.dimension, dataOf(t, c.bytes).get());
    try {
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      EXPECT_FALSE(c.raises) << c.dimension << " " << c.bytes;
      ASSERT_TRUE(out);
      EXPECT_FALSE(filter_test::render(static_cast<JXImage*>(out.get()), 2, 2).empty());
    } catch (const MRException& e) {
      EXPECT_TRUE(c.raises) << c.dimension << " " << c.bytes;
      EXPECT_STREQ(e.name(), "JXColorCubeData");
      EXPECT_STREQ(e.reason(), "JXColorCube filter passed invalid color cube data");
    }
  }
}

TEST(JXColorCube, NonFiniteDimensionReturnsTheInput) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2);
  Ref<MRData> data = dataOf({}, 16);
  for (double dimension : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    JXFilterApplyRecorder recorder;
    EXPECT_EQ(cube(image.get(), dimension, data.get())->valueForKey(S("outputImage").get()).get(), image.get())
        << dimension;
    EXPECT_TRUE(recorder.applications().empty());
  }
}

// A dimension whose lookup image would be wider than a texture (256: 65,536
// columns) gives no lookup image and caches nothing, and the table is never
// read: here it is memory that may not be read at all.
TEST(JXColorCube, LookupWiderThanATextureIsNil) {
  MRAutoreleasePool pool;
  const size_t bytes = size_t(16) * 256 * 256 * 256;
  void* unreadable = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  {
    Ref<MRData> data = MRData::dataWithBytesNoCopy(unreadable, bytes, false);
    Ref<JXFilter> f = cube(api_test::image(2, 2).get(), 256, data.get());
    auto* c = static_cast<JXColorCube*>(f.get());
    EXPECT_EQ(c->cubeImage(), nullptr);
    EXPECT_EQ(c->cubeImage(), nullptr);
    try {
      f->valueForKey(S("outputImage").get());
      ADD_FAILURE() << "applied without a lookup image";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), "JXKernelNilArgument");
    }
  }
  munmap(unreadable, bytes);
}

// The lookup image is kept while only the image changes and made anew
// when the data or the dimension is set; nil data returns the input.
TEST(JXColorCube, CachesTheLookupImage) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(2, 2), other = api_test::image(3, 3);
  Ref<JXFilter> f = filter_test::make("JXColorCube", {{"inputImage", image.get()}});
  auto* c = static_cast<JXColorCube*>(f.get());
  JXImage* first = c->cubeImage();
  ASSERT_NE(first, nullptr);
  Ref<JXImage> held(first);
  f->setValue_forKey(other.get(), S("inputImage").get());
  f->setValue_forKey(image.get(), S("inputImage").get());
  EXPECT_EQ(c->cubeImage(), first);
  f->setValue_forKey(f->valueForKey(S("inputCubeData").get()).get(), S("inputCubeData").get());
  EXPECT_NE(c->cubeImage(), first);
  JXImage* second = c->cubeImage();
  f->setValue_forKey(number(2).get(), S("inputCubeDimension").get());
  EXPECT_NE(c->cubeImage(), second);
  f->setValue_forKey(nullptr, S("inputCubeData").get());
  EXPECT_EQ(f->valueForKey(S("outputImage").get()).get(), image.get());
}

// The trilinear interpolation of the table's 8-bit entries, in double.
struct Lookup {
  int d;
  std::vector<double> entries;  // the table's values as the lookup image holds them
  explicit Lookup(int dimension, const std::vector<float>& t) : d(dimension), entries(t.size()) {
    for (size_t i = 0; i < t.size(); i++) {
      const float v = t[i];
      entries[i] = !(v > 0) ? 0 : v >= 1 ? 1 : std::lround(v * 255.0f) / 255.0;
    }
  }
  void operator()(const double in[4], double out[4]) const {
    double t[3], w[3];
    int i0[3], i1[3];
    for (int c = 0; c < 3; c++) {
      t[c] = std::clamp(in[c], 0.0, 1.0) * (d - 1);
      i0[c] = std::min(int(std::floor(t[c])), d - 1);
      i1[c] = std::min(i0[c] + 1, d - 1);
      w[c] = t[c] - i0[c];
    }
    for (int k = 0; k < 4; k++) {
      double v = 0;
      for (int corner = 0; corner < 8; corner++) {
        const int r = corner & 1 ? i1[0] : i0[0], g = corner & 2 ? i1[1] : i0[1], b = corner & 4 ? i1[2] : i0[2];
        const double weight =
            (corner & 1 ? w[0] : 1 - w[0]) * (corner & 2 ? w[1] : 1 - w[1]) * (corner & 4 ? w[2] : 1 - w[2]);
        v += weight * entries[(size_t(r) + size_t(d) * g + size_t(d) * d * b) * 4 + k];
      }
      out[k] = v;
    }
    out[3] *= in[3];
  }
};

// A warm, curved table of dimension 4 and one with NaN, infinite and
// out-of-range entries (saturated; NaN gives 0) against the reference;
// the default table maps colours to themselves within 8-bit quantisation.
TEST(JXColorCubePixels, LookupMatchesTrilinearReference) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    int d;
    std::vector<float> t;
  } cases[] = {
      {"curved", 4, table(4, [](const double in[3], float o[4]) {
         o[0] = float(std::sqrt(in[0]) * 0.9 + 0.1 * in[2]);
         o[1] = float(in[1] * in[1]);
         o[2] = float(in[2] * 0.7 + 0.2 * in[0]);
         o[3] = float(1 - 0.3 * in[1]);
       })},
      {"unruly", 2, table(2, [&](const double in[3], float o[4]) {
         o[0] = in[0] > 0 ? nan : 0.5f;
         o[1] = in[1] > 0 ? inf : -inf;
         o[2] = in[2] > 0 ? 7.0f : -3.0f;
         o[3] = in[0] > 0 ? nan : 1.0f;
       })},
      {"identity", 2, table(2, [](const double in[3], float o[4]) {
         for (int c = 0; c < 3; c++) o[c] = float(in[c]);
         o[3] = 1;
       })},
  };
  for (const auto& c : cases) {
    Ref<MRData> data = dataOf(c.t, c.t.size() * sizeof(float));
    Ref<JXFilter> f = cube(p.image.get(), c.d, data.get());
    auto* out = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(out, nullptr) << c.what;
    Lookup reference(c.d, c.t);
    EXPECT_LE(filter_test::worstError(p, filter_test::render(out, p.width, p.height), reference), 2) << c.what;
    EXPECT_LE(filter_test::worstFloatError(p, filter_test::renderFloat(out, p.width, p.height), reference), 1e-4)
        << c.what;
  }
  // The filter's own default table.
  Ref<JXFilter> f = filter_test::make("JXColorCube", {{"inputImage", p.image.get()}});
  auto* out = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
  ASSERT_NE(out, nullptr);
  const std::vector<uint8_t> bytes = filter_test::render(out, p.width, p.height);
  int worst = 0;
  for (size_t i = 0; i < bytes.size(); i++) worst = std::max(worst, std::abs(int(bytes[i]) - int(p.bytes[i])));
  EXPECT_LE(worst, 1);
}

}  // namespace
