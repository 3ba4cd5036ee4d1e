// The image-filter bridge on the software context: surfaces as images,
// images rendered into the current target, chains of filters against the
// same filters rendered straight into a bitmap, measuring, and what bad
// input and raising filters do.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "compositor/jx/jx_bridge.h"
#include "compositor/prepare/filter_items.h"
#include "filters/builtin_filters.h"
#include "helvin/JXContextOptions.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/ivar.h"
#include "render/objects/filter.h"
#include "../jx_test_support.h"
#include "sw_fixture.h"

// An image filter whose output raises.
class RaisingOutputFilter : public JXFilter {
  MR_DECLARE_CLASS(RaisingOutputFilter, JXFilter)
 public:
  RaisingOutputFilter() = default;
  Ref<JXImage> inputImage;
};

namespace {
MRObject *raisingOutput(MRObject *, MRSelector) { MRException::raise("TestFilterError", "no output today"); }
}  // namespace

MR_DEFINE_CLASS(RaisingOutputFilter, JXFilter, [](MRClass *cls) {
  MRAddIvar<&RaisingOutputFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), &raisingOutput);
})

namespace LV::OGL {
namespace {

using RFilter = LV::Render::Filter;
using test::image_filter;


// A surface of the context filled from words (row 0 at the bounds' y).
Surface *filled_surface(SWContext &c, LV::Bounds b, std::vector<uint32_t> const &words) {
  auto *s = static_cast<SWSurface *>(c.create_surface(&b));
  for (int y = 0; y < b.height; y++)
    std::memcpy(s->pixels + y * s->rowbytes, words.data() + size_t(y) * size_t(b.width), size_t(b.width) * 4);
  return s;
}


// Draws the chain of filters (in order) over the surface through the
// bridge, as a chain item of a layer at the origin draws it, into the
// frame's destination.
void emit_chain(test::SWFrame &f, Surface *s, std::vector<RFilter *> const &chain, LV::Bounds roi) {
  std::vector<FilterChainLink> links(chain.size());
  for (size_t i = 0; i < chain.size(); i++) links[i] = {i + 1 < chain.size() ? &links[i + 1] : nullptr, chain[i]};
  Filter item;
  item.chain = links.data();
  Layer l;
  Gstate g;
  LVTransform3D identity = f.identity;
  g.transform = &identity;
  emit_filter(f.ctx, item, l, s, g, &roi);
}

int max_channel_difference(std::vector<uint32_t> const &a, std::vector<uint32_t> const &b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int s = 0; s < 32; s += 8)
      worst = std::max(worst, std::abs(int((a[i] >> s) & 0xff) - int((b[i] >> s) & 0xff)));
  return worst;
}

Ref<MRDictionary> output_options(SWContext &c) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(c.color_space(), MRSTR(kJXContextOutputColorSpace).get());
  return d;
}

TEST(SWImageBridge, AChainThroughTheBridgeEqualsTheFiltersRenderedIntoABitmap) {
  int const w = 48, h = 40;
  std::vector<uint32_t> const words = test::filter_pattern(w, h);
  Ref<RFilter> controls = image_filter("JXColorControls", {{"inputSaturation", 0.4},
                                                          {"inputBrightness", 0.1},
                                                          {"inputContrast", 1.3}});
  Ref<RFilter> blur = image_filter("JXGaussianBlur", {{"inputRadius", 3}});
  test::SWFrame f(w, h);
  Surface *s = filled_surface(f.ctx, LV::Bounds{0, 0, w, h}, words);

  // Through the bridge as a chain item draws it, into the destination.
  emit_chain(f, s, {controls.get(), blur.get()}, LV::Bounds{0, 0, w, h});
  // The chain's inputs were cleared again.
  EXPECT_FALSE(controls->image_filter()->valueForKey(MRSTR("inputImage").get()));

  // The same filters rendered straight into a bitmap.
  std::vector<uint32_t> expected(words.size(), 0);
  Ref<MRData> data = MRData::dataWithBytes(words.data(), words.size() * 4);
  Ref<JXImage> image = JXImage::imageWithBitmapData_colorSpace(data.get(), size_t(w) * 4,
                                                               DXSize{double(w), double(h)}, 22, f.ctx.color_space());
  ASSERT_TRUE(image);
  for (RFilter *k : {controls.get(), blur.get()}) {
    MRObject *jf = k->image_filter();
    jf->setValue_forKey(image.get(), MRSTR("inputImage").get());
    Ref<MRObject> out = jf->valueForKey(MRSTR("outputImage").get());
    jf->setValue_forKey(nullptr, MRSTR("inputImage").get());
    image = Ref<JXImage>(dynamic_cast<JXImage *>(out.get()));
    ASSERT_TRUE(image);
  }
  Ref<JXBitmapContext> reference = JXBitmapContext::contextWithBitmap(
      expected.data(), w * 4, DXRectMake(0, 0, w, h), 22, output_options(f.ctx).get());
  ASSERT_TRUE(reference);
  reference->render(image.get());

  EXPECT_LE(max_channel_difference(f.pixels, expected), 1);
  EXPECT_NE(f.pixels, std::vector<uint32_t>(words.size(), 0)) << "something was drawn";
  f.ctx.release_surface(s);
}

// A destination whose rows run bottom-up in memory is addressed with
// negative row bytes; the bridge hands the bitmap context its last row and
// positive row bytes. Both destinations show the same picture, one the
// other's rows reversed.
TEST(SWImageBridge, AChainDrawsTheSamePictureIntoDestinationsOfEitherRowOrder) {
  int const w = 24, h = 20;
  std::vector<uint32_t> const words = test::filter_pattern(w, h);
  Ref<RFilter> blur = image_filter("JXGaussianBlur", {{"inputRadius", 2}});
  std::vector<uint32_t> pictures[2];
  for (int flipped = 0; flipped < 2; flipped++) {
    test::SWFrame f(w, h, flipped ? kFeatureFlippedDestination : 0);
    Surface *s = filled_surface(f.ctx, LV::Bounds{0, 0, w, h}, words);
    emit_chain(f, s, {blur.get()}, LV::Bounds{0, 0, w, h});
    f.ctx.release_surface(s);
    pictures[flipped] = f.pixels;
  }
  std::vector<uint32_t> reversed(pictures[0].size());
  for (int y = 0; y < h; y++)
    std::copy_n(pictures[0].begin() + (h - 1 - y) * w, w, reversed.begin() + y * w);
  EXPECT_NE(pictures[1], std::vector<uint32_t>(pictures[1].size(), 0)) << "something was drawn";
  EXPECT_EQ(reversed, pictures[1]);
}

TEST(SWImageBridge, SurfacePixelsKeepTheirDevicePlaceBothWays) {
  test::SWFrame f(64, 64);
  LV::Bounds const b{10, 20, 8, 4};
  std::vector<uint32_t> words(32, 0);
  words[0] = 0xffff0000;       // device (10, 20)
  words[3 * 8 + 7] = 0xff0000ff;  // device (17, 23)
  Surface *s = filled_surface(f.ctx, b, words);
  // Placed through a scale and read back through it: the pixels land where
  // they were in device space.
  DXAffineTransform const m = DXAffineTransformMakeScale(2, 1);
  void const *image = f.ctx.create_jximage(s, &m);
  ASSERT_NE(image, nullptr);
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  for (Probe p : {Probe{10, 20, 0xffff0000}, Probe{17, 23, 0xff0000ff}, Probe{11, 20, 0}}) {
    uint32_t pixel = 0x12345678;
    Ref<JXBitmapContext> one = JXBitmapContext::contextWithBitmap(&pixel, 4, DXRectMake(p.x, p.y, 1, 1), 22,
                                                                  output_options(f.ctx).get());
    one->setCTM(m);
    one->render(static_cast<JXImage *>(const_cast<void *>(image)));
    EXPECT_EQ(pixel, p.expected) << p.x << "," << p.y;
  }
  // Rendered into a surface: the same rows.
  Surface *t = f.ctx.create_surface(&b);
  f.ctx.push_surface(t, true);
  f.ctx.render_jximage(f.ctx.jxcontext(), image, &m, &b, true);
  auto *sw = static_cast<SWSurface *>(t);
  EXPECT_EQ(reinterpret_cast<uint32_t *>(sw->pixels)[0], 0xffff0000u);
  EXPECT_EQ(reinterpret_cast<uint32_t *>(sw->pixels + 3 * sw->rowbytes)[7], 0xff0000ffu);
  EXPECT_EQ(reinterpret_cast<uint32_t *>(sw->pixels)[1], 0u);
  EXPECT_FALSE(t->is_clear);
  f.ctx.pop_surface();
  f.ctx.release_surface(t);
  f.ctx.release_surface(s);
}

TEST(SWImageBridge, MeasuringAPlaceholderGivesDeviceRegions) {
  test::SWFrame f(8, 8);
  void const *placeholder = nullptr;
  void const *image = create_null_jximage(nullptr, &placeholder);
  ASSERT_TRUE(image && placeholder);
  // A blur of radius 2 needs its reach around the request.
  Ref<RFilter> blur = image_filter("JXGaussianBlur", {{"inputRadius", 2}});
  void const *out = apply_jxfilter(blur.get(), image, true);
  ASSERT_NE(out, nullptr);
  LV::Bounds const roi{10, 20, 100, 200};
  LV::Bounds region;
  measure_jximage(f.ctx.jxcontext(), out, nullptr, &roi, 1, &placeholder, &region, true);
  EXPECT_TRUE(region.contains(roi)) << region.x << "," << region.y << " " << region.width << "x" << region.height;
  EXPECT_LT(region.width, 200);

  // Nothing between the placeholder and the result: the request, from
  // placeholder texture space (10, 20)-(110, 220) back in device space,
  // with the one pixel around it that sampling the moved placeholder
  // reads.
  image = create_null_jximage(nullptr, &placeholder);
  LV::Bounds const exact{10 - 16384, 20 - 16384, 100, 200};
  measure_jximage(f.ctx.jxcontext(), image, nullptr, &exact, 1, &placeholder, &region, true);
  EXPECT_EQ(region, (LV::Bounds{exact.x - 1, exact.y - 1, exact.width + 2, exact.height + 2}));

  // Without an image context every region is the null bounds.
  image = create_null_jximage(nullptr, &placeholder);
  region = LV::Bounds{1, 2, 3, 4};
  measure_jximage(nullptr, image, nullptr, &roi, 1, &placeholder, &region, true);
  EXPECT_EQ(region, LV::Bounds::null_);
}

TEST(SWImageBridge, BadInputYieldsNothingAndTheFrameGoesOn) {
  test::SWFrame f(8, 8);
  EXPECT_EQ(f.ctx.create_jximage(nullptr, nullptr), nullptr);
  Ref<RFilter> blur = image_filter("JXGaussianBlur", {{"inputRadius", 2}});
  // A filter that wants an input image is not called without one.
  EXPECT_EQ(apply_jxfilter(blur.get(), nullptr, true), nullptr);
  EXPECT_EQ(apply_jxcomposite(image_filter("JXMultiplyBlendMode").get(), nullptr, nullptr, true), nullptr);

  // An output that raises: logged, null, and the input not left behind.
  Ref<RaisingOutputFilter> raising = MRMake<RaisingOutputFilter>();
  Ref<RFilter> r = RFilter::new_image_filter(raising.get());
  ASSERT_TRUE(r && (r->flags() & RFilter::kFlagInputImage));
  void const *image = Ref<JXImage>(JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get())).leak();
  testing::internal::CaptureStderr();
  void const *out = apply_jxfilter(r.get(), image, true);
  std::string const log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(log.find("Lumavis: ignoring exception: no output today"), std::string::npos) << log;
  EXPECT_FALSE(r->image_filter()->valueForKey(MRSTR("inputImage").get()));

  // Radii that are not numbers or positive, through the bridge: whatever
  // the filter makes of them, nothing raises out of the bridge.
  for (double radius : {std::nan(""), double(INFINITY), -4.0}) {
    Ref<RFilter> odd = image_filter("JXGaussianBlur", {{"inputRadius", radius}});
    void const *in = Ref<JXImage>(JXImage::imageWithColor(JXColor::colorWithRed(0, 1, 0, 1).get())).leak();
    void const *o = apply_jxfilter(odd.get(), in, true);
    LV::Bounds const b{0, 0, 8, 8};
    f.ctx.render_jximage(f.ctx.jxcontext(), o, nullptr, &b, true);
  }
}

}  // namespace
}  // namespace LV::OGL
