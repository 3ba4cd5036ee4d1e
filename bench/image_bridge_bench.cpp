// The compositor's image-filter bridge on the software back end: a 1024 x
// 1024 layer blurred by JXGaussianBlur of radius 10 through the bridge
// (surface to image, filter, render into the destination), against the
// same filter rendered straight into a bitmap context, and against
// libvips's gaussblur of sigma 10 on the same bytes. Same thread count on
// every side (libvips's concurrency set to the processor count).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>
#include <vips/vips8>

#include "compositor/jx/jx_bridge.h"
#include "compositor/software/sw_context.h"
#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "helvin/JXContextOptions.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/system_queries.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/objects/filter.h"
#include "toolkit/shape.h"

namespace {

constexpr int kSide = 1024;

std::vector<uint32_t> const &pixels() {
  static auto *p = [] {
    auto *v = new std::vector<uint32_t>(size_t(kSide) * kSide);
    uint32_t x = 12345;
    for (auto &w : *v) {
      x = x * 1103515245u + 12345u;
      w = 0xff000000u | (x >> 8);
    }
    return v;
  }();
  return *p;
}

Ref<LV::Render::Filter> blur() {
  static int const defined = JXBuiltinFiltersDefine();
  (void)defined;
  Ref<JXFilter> f = JXFilter::filterWithName(MRString::stringWithUTF8String("JXGaussianBlur").get());
  f->setDefaults();
  f->setValue_forKey(MRNumber::numberWithDouble(10).get(), MRString::stringWithUTF8String("inputRadius").get());
  return LV::Render::Filter::new_image_filter(f.get());
}

void BM_BridgeGaussianBlur(benchmark::State &state) {
  std::vector<uint32_t> out(size_t(kSide) * kSide);
  LV::OGL::SWContext c;
  c.set_destination(out.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide);
  LV::Shape clip(LV::Bounds{0, 0, kSide, kSide});
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  LV::OGL::Gstate g;
  g.clip = &clip;
  g.transform = &identity;
  LV::OGL::Context::FrameScope scope(c, &g);
  LV::Bounds const b{0, 0, kSide, kSide};
  auto *s = static_cast<LV::OGL::SWSurface *>(c.create_surface(&b));
  for (int y = 0; y < kSide; y++) std::memcpy(s->pixels + y * s->rowbytes, &pixels()[size_t(y) * kSide], kSide * 4);
  Ref<LV::Render::Filter> f = blur();
  for (auto _ : state) {
    void const *image = LV::OGL::apply_jxfilter(f.get(), c.create_jximage(s, nullptr), true);
    c.render_jximage(c.jxcontext(), image, nullptr, &b, true);
  }
  benchmark::DoNotOptimize(out.data());
  c.release_surface(s);
  state.counters["threads"] = fe_system_processor_count();
}
BENCHMARK(BM_BridgeGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same filter on the same bytes, colour-managed as the bridge does it:
// the input tagged with the compositor's colour space and the context
// writing in it.
void BM_DirectGaussianBlur(benchmark::State &state) {
  std::vector<uint32_t> out(size_t(kSide) * kSide);
  Ref<LV::Render::Filter> f = blur();
  LV::OGL::SWContext compositor;
  DXColorSpace *space = compositor.color_space();
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  if (space) options->setObject(space, MRString::stringWithUTF8String(kJXContextOutputColorSpace).get());
  Ref<JXBitmapContext> ctx = JXBitmapContext::contextWithBitmap(out.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide),
                                                                22, options.get());
  for (auto _ : state) {
    MRAutoreleasePool pool;
    Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint32_t *>(pixels().data()), pixels().size() * 4, false);
    Ref<JXImage> in = JXImage::imageWithBitmapData_colorSpace(data.get(), kSide * 4, DXSize{kSide, kSide}, 22, space);
    MRObject *jf = f->image_filter();
    jf->setValue_forKey(in.get(), MRString::stringWithUTF8String("inputImage").get());
    Ref<MRObject> o = jf->valueForKey(MRString::stringWithUTF8String("outputImage").get());
    jf->setValue_forKey(nullptr, MRString::stringWithUTF8String("inputImage").get());
    ctx->render(static_cast<JXImage *>(o.get()));
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["threads"] = fe_system_processor_count();
}
BENCHMARK(BM_DirectGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsGaussblur(benchmark::State &state) {
  if (VIPS_INIT("helvin-bench")) state.SkipWithError("no libvips");
  vips_concurrency_set(fe_system_processor_count());
  std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
  for (auto _ : state) {
    vips::VImage src = vips::VImage::new_from_memory(const_cast<uint32_t *>(pixels().data()), pixels().size() * 4,
                                                     kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    vips::VImage blurred = src.gaussblur(10, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER));
    size_t n = 0;
    void *mem = blurred.write_to_memory(&n);
    std::memcpy(out.data(), mem, std::min(n, out.size()));
    g_free(mem);
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["threads"] = fe_system_processor_count();
}
BENCHMARK(BM_VipsGaussblur)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
