// RAW development of a 24-megapixel DNG (6000 x 4000, written by the test
// writer) into RGBA16 memory: the RAW filter at scale 1 and as a draft at
// scale 0.25, against LibRaw's dcraw_process and dcraw_make_mem_image with
// the same options (no white balance, sensor colours, linear 16 bits; half
// size for the draft). Our run reports ours_over_libraw, our time over the
// peer's last time of the same case, and decode_share, the part of our time
// spent decoding (the rest builds and renders the chain). The paired run
// takes both sides in turns and reports the median of their ratios, which
// holds under a changing load where the separate runs do not. LibRaw runs
// the threads it was built with; the engine runs its processor count.

#include <benchmark/benchmark.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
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

// One development by LibRaw alone; its seconds, or a negative number when
// LibRaw refuses the file.
double runLibRaw(bool draft) {
  const std::vector<unsigned char>& bytes = dng();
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
      raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS)
    return -1;
  int err = 0;
  libraw_processed_image_t* image = raw.dcraw_make_mem_image(&err);
  benchmark::DoNotOptimize(image);
  LibRaw::dcraw_clear_mem(image);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One development by the RAW filter into RGBA16 memory; its seconds (and
// in *decode those of the decode), or a negative number when there is no
// filter. The memory is left unwritten before the render, as LibRaw's
// image is: each side pays the first touch of its output pages once.
double runFilter(bool draft, const MRData* data, double* decode) {
  MRAutoreleasePool pool;
  auto start = std::chrono::steady_clock::now();
  Ref<JXRAWFilterImpl> f = JXRAWFilterImpl::filterWithImageData(data, nullptr);
  if (!f) return -1;
  f->setValue_forKey(MRNumber::numberWithBool(draft).get(), MRString::stringWithUTF8String("inputDraftMode").get());
  f->setValue_forKey(MRNumber::numberWithDouble(draft ? 0.25 : 1.0).get(),
                     MRString::stringWithUTF8String("inputScaleFactor").get());
  f->dxImage();
  *decode = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto* out = dynamic_cast<JXImage*>(f->outputImage());
  DXRect e = out->extent();
  size_t w = static_cast<size_t>(e.size.width), h = static_cast<size_t>(e.size.height);
  std::unique_ptr<uint16_t[]> memory(new uint16_t[w * h * 4]);
  Ref<MRDictionary> options =
      MRDictionary::dictionaryWithPairs({{MRString::stringWithUTF8String("output_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(memory.get(), static_cast<int64_t>(w * 8), e, kJXFormatRGBA16, options.get());
  context->render(out);
  benchmark::DoNotOptimize(memory.get());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Ref<MRData> dngData() {
  const std::vector<unsigned char>& bytes = dng();
  return MRData::dataWithBytes(bytes.data(), bytes.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double peerSeconds[2] = {0, 0};

void BM_RawLibRaw(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  dng();
  for (auto _ : state) {
    double t = runLibRaw(draft);
    if (t < 0) {
      state.SkipWithError("LibRaw refused the file");
      return;
    }
    peerSeconds[draft] = t;
  }
}

void BM_RawFilter(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  Ref<MRData> data = dngData();
  double total = 0, decodeTotal = 0;
  for (auto _ : state) {
    double decode = 0, t = runFilter(draft, data.get(), &decode);
    if (t < 0) {
      state.SkipWithError("no filter");
      return;
    }
    total += t;
    decodeTotal += decode;
  }
  if (state.iterations() > 0 && peerSeconds[draft] > 0)
    state.counters["ours_over_libraw"] = total / static_cast<double>(state.iterations()) / peerSeconds[draft];
  if (state.iterations() > 0) state.counters["decode_share"] = decodeTotal / total;
}

// The two sides in turns, the first side alternating (an even number of
// pairs, so that each side goes first as often), so that a change of the
// machine's load falls on both: ours_over_libraw is the median of the
// pairs' ratios, ours_ms and libraw_ms the medians of each side.
void BM_RawPaired(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  Ref<MRData> data = dngData();
  std::vector<double> ours, peer, ratio;
  for (auto _ : state) {
    double decode = 0, o = 0, p = 0;
    if (ours.size() % 2 == 0) {
      p = runLibRaw(draft);
      o = runFilter(draft, data.get(), &decode);
    } else {
      o = runFilter(draft, data.get(), &decode);
      p = runLibRaw(draft);
    }
    if (o < 0 || p < 0) {
      state.SkipWithError("a side refused the file");
      return;
    }
    ours.push_back(o);
    peer.push_back(p);
    ratio.push_back(o / p);
  }
  state.counters["ours_over_libraw"] = median(ratio);
  state.counters["ours_ms"] = median(ours) * 1e3;
  state.counters["libraw_ms"] = median(peer) * 1e3;
}

BENCHMARK(BM_RawLibRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawPaired)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
