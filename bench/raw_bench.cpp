// RAW development of a 24-megapixel DNG (6000 x 4000, written by the test
// writer) into RGBA16 memory: the RAW filter at scale 1 and as a draft at
// scale 0.25, against LibRaw's dcraw_process and dcraw_make_mem_image with
// the same options (no white balance, sensor colours, linear 16 bits; half
// size for the draft). Our run reports ours_over_libraw, our time over the
// peer's last time of the same case, and decode_share, the part of our time
// spent decoding (the rest builds and renders the chain). LibRaw runs the threads it was built
// with; the engine runs its processor count.

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "filters/processing/raw/jx_raw_filter.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "examples/dng_writer.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

const std::vector<unsigned char>& dng() {
  static const std::vector<unsigned char> bytes = [] {
    dng_writer::Picture p;
    p.width = kWidth;
    p.height = kHeight;
    p.asShotNeutral[0] = 0.5f;
    p.asShotNeutral[2] = 0.7f;
    const float cm[9] = {1.2f, -0.3f, -0.1f, -0.4f, 1.3f, 0.05f, 0.0f, -0.1f, 0.9f};
    for (int i = 0; i < 9; ++i) p.colorMatrix[i] = cm[i];
    dng_writer::paint(&p, [](uint32_t x, uint32_t y, double* rgb) {
      rgb[0] = 0.1 + 0.6 * x / kWidth;
      rgb[1] = 0.1 + 0.6 * y / kHeight;
      rgb[2] = 0.1 + 0.3 * ((x / 64 + y / 64) & 1);
    });
    return dng_writer::write(p);
  }();
  return bytes;
}

double peerSeconds[2] = {0, 0};

void BM_RawLibRaw(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  const std::vector<unsigned char>& bytes = dng();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    LibRaw raw;
    raw.imgdata.params.half_size = draft;
    raw.imgdata.params.use_camera_wb = 0;
    raw.imgdata.params.output_color = 0;
    raw.imgdata.params.no_auto_bright = 1;
    raw.imgdata.params.output_bps = 16;
    raw.imgdata.params.gamm[0] = raw.imgdata.params.gamm[1] = 1.0;
    raw.imgdata.params.user_qual = 3;
    for (int c = 0; c < 4; ++c) raw.imgdata.params.user_mul[c] = 1.0f;
    if (raw.open_buffer(const_cast<unsigned char*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS ||
        raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw refused the file");
      return;
    }
    int err = 0;
    libraw_processed_image_t* image = raw.dcraw_make_mem_image(&err);
    benchmark::DoNotOptimize(image);
    LibRaw::dcraw_clear_mem(image);
    peerSeconds[draft] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

void BM_RawFilter(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  const std::vector<unsigned char>& bytes = dng();
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  double total = 0, decodeTotal = 0;
  for (auto _ : state) {
    MRAutoreleasePool pool;
    auto start = std::chrono::steady_clock::now();
    Ref<JXRAWFilterImpl> f = JXRAWFilterImpl::filterWithImageData(data.get(), nullptr);
    if (!f) {
      state.SkipWithError("no filter");
      return;
    }
    f->setValue_forKey(MRNumber::numberWithBool(draft).get(), MRString::stringWithUTF8String("inputDraftMode").get());
    f->setValue_forKey(MRNumber::numberWithDouble(draft ? 0.25 : 1.0).get(),
                       MRString::stringWithUTF8String("inputScaleFactor").get());
    f->dxImage();
    decodeTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto* out = dynamic_cast<JXImage*>(f->outputImage());
    DXRect e = out->extent();
    size_t w = static_cast<size_t>(e.size.width), h = static_cast<size_t>(e.size.height);
    std::vector<uint16_t> memory(w * h * 4);
    Ref<MRDictionary> options =
        MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("output_color_space").get(), MRNull::null()}});
    Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(memory.data(), static_cast<int64_t>(w * 8),
                                                                      e, kJXFormatRGBA16, options.get());
    context->render(out);
    benchmark::DoNotOptimize(memory.data());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.iterations() > 0 && peerSeconds[draft] > 0)
    state.counters["ours_over_libraw"] = total / static_cast<double>(state.iterations()) / peerSeconds[draft];
  if (state.iterations() > 0) state.counters["decode_share"] = decodeTotal / total;
}

BENCHMARK(BM_RawLibRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
