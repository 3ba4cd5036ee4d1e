// Bad input to the colour filters, in one table: nil images, numbers that
// are NaN or infinite, cube dimensions NaN, -5 and 1e10, short tables and
// tables holding NaN. Each case raises an exception or gives a result that
// renders; none reads outside the client's bytes (run under the address
// sanitizer).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "image/api/jx_color.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Each row passes in one of two ways: the output renders, or evaluating or rendering it raises an
// MRException with one of two expected names. Rows differ only in the inputs they override, so a
// new case needs only a new row.
TEST(JXColourFilters, BadInputRaisesOrRenders) {
  MRAutoreleasePool pool;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // p owns the image; the raw pointer below is borrowed and handed to every filter, so p has to
  // live until the loop ends.
  filter_test::Pattern p = filter_test::pattern(4, 3, false, 1);
  JXImage* image = p.image.get();
  auto n = [](double v) -> Ref<MRObject> { return MRNumber::numberWithDouble(v); };
  // A table of 16 d^3 bytes, or fewer, of the given float.
  auto table = [](size_t entries, float value, size_t bytes) -> Ref<MRObject> {
    // An entry is four floats, 16 bytes. The min below keeps the copy within the vector:
    // table(512, 0.5f, 8191) fills 8192 bytes and copies all but the last one, while a larger
    // request would be cut to 8192.
    std::vector<float> t(entries * 4, value);
    return MRData::dataWithBytes(t.data(), std::min(bytes, t.size() * sizeof(float)));
  };
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const Ref<MRObject> nanColour = JXColor::colorWithRed(nan, inf, -inf, nan);
  // The byte counts sit on the edges: dimension 8 needs 512 entries or 8192 bytes and gets 8191,
  // dimension 2 needs exactly its 128, and -5 is tried with one whole entry and with one byte
  // less.
  const struct {
    const char* filter;
    // Key and value pairs set on the filter in order; a null value sets the input to nil instead
    // of leaving it as it was.
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  } cases[] = {
      {"JXMultiplyBlendMode", {{"inputBackgroundImage", nullptr}}},
      {"JXHueBlendMode", {{"inputImage", nullptr}}},
      {"JXBlendWithMask", {{"inputMaskImage", nullptr}}},
      {"JXMixOver", {{"inputFilteredImage", nullptr}, {"inputMode", nullptr}}},
      {"JXColorCube", {{"inputCubeDimension", n(nan)}, {"inputCubeData", table(8, 0.5f, 128)}}},
      {"JXColorCube", {{"inputCubeDimension", n(-5)}, {"inputCubeData", table(1, 0.5f, 16)}}},
      {"JXColorCube", {{"inputCubeDimension", n(-5)}, {"inputCubeData", table(1, 0.5f, 15)}}},
      {"JXColorCube", {{"inputCubeDimension", n(1e10)}, {"inputCubeData", table(8, 0.5f, 128)}}},
      {"JXColorCube", {{"inputCubeDimension", n(inf)}, {"inputCubeData", table(8, 0.5f, 128)}}},
      {"JXColorCube", {{"inputCubeDimension", n(2000)}, {"inputCubeData", table(8, 0.5f, 128)}}},
      {"JXColorCube", {{"inputCubeDimension", n(8)}, {"inputCubeData", table(512, 0.5f, 8191)}}},
      {"JXColorCube", {{"inputCubeDimension", n(4)}, {"inputCubeData", table(64, fnan, 1024)}}},
      {"JXColorCube", {{"inputCubeDimension", n(2)}, {"inputCubeData", table(8, float(inf), 128)}}},
      {"JXColorCube", {{"inputImage", nullptr}}},
      {"JXFalseColor", {{"inputColor0", nanColour}}},
      {"JXFalseColor", {{"inputColor1", nullptr}}},
      {"JXColorMonochrome", {{"inputIntensity", n(nan)}}},
      {"JXColorMonochrome", {{"inputColor", nanColour}}},
      {"JXSepiaTone", {{"inputIntensity", n(-inf)}}},
      {"JXColorPosterize", {{"inputLevels", n(nan)}}},
      {"JXColorPosterize", {{"inputLevels", n(inf)}}},
      {"JXColorPosterize", {{"inputLevels", n(1e30)}}},
      {"JXColorMap", {{"inputGradientImage", nullptr}}},
      {"JXColorInvert", {{"inputImage", nullptr}}},
      {"JXGamutRollOff", {{"inputBreakpoint", n(nan)}}},
      {"JXGamutRollOff", {{"inputBreakpoint", n(-inf)}}},
      {"JXGamutRollOff", {{"inputBreakpoint", n(1e30)}}},
      {"JXLuminanceGamutMapping", {{"inputImage", nullptr}}},
  };
  for (const auto& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", image}});
    ASSERT_TRUE(f) << c.filter;
    Ref<MRArray> keys = f->inputKeys();
    // The filters take different image inputs, and setting a key that a filter does not have can
    // raise, so each key is looked up before it is set.
    for (const char* key : {"inputBackgroundImage", "inputFilteredImage", "inputMaskImage", "inputGradientImage"})
      if (keys->containsObject(S(key).get())) f->setValue_forKey(image, S(key).get());
    // The row's own values go in last, so a null background or mask replaces the image set just
    // above. Setting happens outside the try block: an exception raised here fails the test even
    // if its name is one of the accepted ones.
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value.get(), S(key).get());
    try {
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      auto* result = dynamic_cast<JXImage*>(out.get());
      ASSERT_NE(result, nullptr) << c.filter;
      // Bytes and floats are both rendered, but only the presence of pixels is checked, not their
      // values.
      EXPECT_FALSE(filter_test::render(result, 4, 3).empty()) << c.filter;
      EXPECT_FALSE(filter_test::renderFloat(result, 4, 3).empty()) << c.filter;
    } catch (const MRException& e) {
      const std::string name = e.name();
      EXPECT_TRUE(name == "JXKernelNilArgument" || name == "JXColorCubeData") << c.filter << ": " << name;
    }
  }
}

}  // namespace
