// The OpenCL back end on the CPU OpenCL device, through a bitmap context,
// against OpenCV's OpenCL path (cv::UMat, on the same OpenCL device) and
// against our own CPU back end (generated SSE code), on one 4096 x 4096
// RGBA_8 image:
//
// - JXGaussianBlur at radius (standard deviation) 2 and 10 against
//   cv::GaussianBlur (transparent border);
// - JXAffineTransform turning the image by 10 degrees about its centre,
//   bilinear, against cv::warpAffine (transparent outside; OpenCV's rows
//   run down, so it gets the other sign of the angle);
// - JXColorMatrix against cv::transform with the same 4 x 5 matrix.
//
// Program building is kept apart: every case renders once before it is
// timed, and BM_CLFirstRender reports what that first render cost
// (building the OpenCL programs of the case) in build_ms. Our OpenCL runs
// report ours_over_opencv_cl and ours_over_sse, our time over the peer's
// (below 1: we are faster), and every run Mpx/s; the peers report how far
// their picture lies from ours (max_diff, mean_diff).
//
// Bitmap contexts render through OpenCL by default; so that the other
// benchmarks of this program keep timing the CPU back end as written,
// JX_DEFAULT_OPENCL_USAGE is set to off for the process unless it is set
// already (this file's contexts ask for what they time with
// "use_cl_context"). OpenCV is pointed at the OpenCL CPU device.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_color_matrix.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

const bool g_environment = [] {
  setenv("JX_DEFAULT_OPENCL_USAGE", "off", 0);
  setenv("OPENCV_OPENCL_DEVICE", ":CPU:", 0);
  return true;
}();

constexpr int kSide = 4096;
constexpr double kAngle = 10.0 * 3.14159265358979323846 / 180.0;
constexpr float kMatrix[4][5] = {
    {0.5f, 0.25f, 0.125f, 0, 0.05f}, {0.1f, 0.8f, 0.1f, 0, 0}, {0.3f, 0.3f, 0.3f, 0, 0.1f}, {0, 0, 0, 1, 0}};

enum Case { kGauss2, kGauss10, kAffine, kColorMatrix };
const char *const kCaseNames[] = {"gaussian_2", "gaussian_10", "affine_bilinear", "color_matrix"};

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

const std::vector<uint8_t> &source_bytes() {
  static std::vector<uint8_t> *bytes = [] {
    auto *b = new std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    std::mt19937 rng(42);
    for (size_t i = 0; i < b->size(); i += 4) {
      const uint32_t v = rng();
      (*b)[i] = uint8_t(v), (*b)[i + 1] = uint8_t(v >> 8), (*b)[i + 2] = uint8_t(v >> 16), (*b)[i + 3] = 255;
    }
    return b;
  }();
  return *bytes;
}

// A new image over the bytes for every render, so that no cached
// intermediate of an earlier iteration serves the next.
Ref<JXImage> source_image() {
  const std::vector<uint8_t> &bytes = source_bytes();
  Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), kSide * 4, DXSizeMake(kSide, kSide), kJXFormatRGBA8,
                                      unmatched.get());
}

Ref<JXImage> case_output(Case c) {
  JXGaussianBlur::classRecord();
  JXAffineTransform::classRecord();
  JXColorMatrix::classRecord();
  const char *name = c == kAffine ? "JXAffineTransform" : c == kColorMatrix ? "JXColorMatrix" : "JXGaussianBlur";
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return Ref<JXImage>();
  f->setDefaults();
  Ref<JXImage> input = source_image();
  f->setValue_forKey(input.get(), S("inputImage").get());
  if (c == kGauss2 || c == kGauss10) {
    f->setValue_forKey(MRNumber::numberWithDouble(c == kGauss2 ? 2 : 10).get(), S("inputRadius").get());
  } else if (c == kAffine) {
    const double cs = std::cos(kAngle), sn = std::sin(kAngle), m = kSide / 2.0;
    Ref<MRAffineTransform> turn =
        MRAffineTransform::transformWithStruct({cs, sn, -sn, cs, m - cs * m + sn * m, m - sn * m - cs * m});
    f->setValue_forKey(turn.get(), S("inputTransform").get());
  } else {
    const char *keys[5] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector", "inputBiasVector"};
    for (int k = 0; k < 4; k++)
      f->setValue_forKey(
          JXVector::vectorWithX(kMatrix[k][0], kMatrix[k][1], kMatrix[k][2], kMatrix[k][3]).get(), S(keys[k]).get());
    f->setValue_forKey(JXVector::vectorWithX(kMatrix[0][4], kMatrix[1][4], kMatrix[2][4], kMatrix[3][4]).get(),
                       S(keys[4]).get());
  }
  return Ref<JXImage>(dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get()));
}

// A bitmap context over kSide x kSide bytes, on OpenCL or the CPU.
struct Target {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kSide) * kSide * 4);
  Ref<JXBitmapContext> context;
  bool opencl = false;

  explicit Target(bool cl) {
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
        {{S("output_color_space").get(), MRNull::null()},
         {S("working_color_space").get(), MRNull::null()},
         {S("use_cl_context").get(), MRNumber::numberWithBool(cl).get()}});
    context = JXBitmapContext::contextWithBitmap(bytes.data(), kSide * 4, DXRectMake(0, 0, kSide, kSide),
                                                 kJXFormatRGBA8, options.get());
    opencl = context && static_cast<JXBitmapContextImpl *>(context->_impl())->usesOpenCL();
  }
};

Target &target(bool opencl) {
  static Target *targets[2] = {nullptr, nullptr};
  Target *&t = targets[opencl ? 1 : 0];
  if (!t) t = new Target(opencl);
  return *t;
}

void render(Target &t, Case c) {
  MRAutoreleasePool pool;
  Ref<JXImage> out = case_output(c);
  if (out) t.context->render(out.get());
}

std::map<std::string, double> g_seconds;      // per case and side: time of one render
std::map<Case, std::vector<uint8_t>> g_ours;  // our OpenCL picture of each case
std::map<Case, double> g_first_ms;            // the first OpenCL render of each case

double per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void set_rate(benchmark::State &state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Our OpenCL picture of the case, rendered once (building its programs).
const std::vector<uint8_t> &ours(Case c) {
  std::vector<uint8_t> &bytes = g_ours[c];
  if (bytes.empty()) {
    Target &t = target(true);
    const auto start = std::chrono::steady_clock::now();
    render(t, c);
    g_first_ms[c] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bytes = t.bytes;
  }
  return bytes;
}

void compare(benchmark::State &state, Case c, const uint8_t *peer) {
  const std::vector<uint8_t> &mine = ours(c);
  const int margin = c == kAffine ? 2 : 0;  // the turned square's edge pixels
  const OutputDistance d =
      output_distance(mine.data(), peer, size_t(kSide) * 4, 4, margin, margin, kSide - margin, kSide - margin);
  state.counters["max_diff"] = d.max;
  state.counters["mean_diff"] = d.mean;
}

void BM_CLFirstRender(benchmark::State &state) {
  const Case c = Case(state.range(0));
  state.SetLabel(kCaseNames[c]);
  if (!target(true).opencl) {
    state.SkipWithError("no OpenCL device");
    return;
  }
  ours(c);
  for (auto _ : state) benchmark::DoNotOptimize(g_first_ms[c]);
  state.counters["build_ms"] = g_first_ms[c];
}

void BM_CLOpenCVOpenCL(benchmark::State &state) {
  const Case c = Case(state.range(0));
  state.SetLabel(kCaseNames[c]);
  cv::ocl::setUseOpenCL(true);
  if (!cv::ocl::haveOpenCL() || !cv::ocl::useOpenCL()) {
    state.SkipWithError("OpenCV has no OpenCL device");
    return;
  }
  cv::Mat host(kSide, kSide, CV_8UC4, const_cast<uint8_t *>(source_bytes().data()));
  cv::UMat src = host.getUMat(cv::ACCESS_READ), dst;
  // Rows run down in OpenCV: our turn seen with y down is the turn by the
  // opposite angle, and OpenCV's pixel centres lie at integers.
  const double cs = std::cos(-kAngle), sn = std::sin(-kAngle), m = kSide / 2.0;
  const double f[6] = {cs, -sn, m - cs * m + sn * m, sn, cs, m - sn * m - cs * m};
  const cv::Mat turn = (cv::Mat_<double>(2, 3) << f[0], f[1], f[2] + 0.5 * (f[0] + f[1]) - 0.5, f[3], f[4],
                        f[5] + 0.5 * (f[3] + f[4]) - 0.5);
  cv::Mat matrix(4, 5, CV_32F);
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 5; k++) matrix.at<float>(r, k) = kMatrix[r][k] * (k == 4 ? 255.0f : 1.0f);
  auto run = [&] {
    if (c == kGauss2 || c == kGauss10) {
      const double sigma = c == kGauss2 ? 2 : 10;
      cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    } else if (c == kAffine) {
      cv::warpAffine(src, dst, turn, cv::Size(kSide, kSide), cv::INTER_LINEAR,
                     cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
    } else {
      cv::transform(src, dst, matrix);
    }
    cv::ocl::finish();
  };
  run();  // builds OpenCV's programs
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) run();
  g_seconds[std::string(kCaseNames[c]) + "/opencv_cl"] = per_iteration(state, start);
  cv::Mat out = dst.getMat(cv::ACCESS_READ);
  if (out.isContinuous() && out.total() * out.elemSize() == size_t(kSide) * kSide * 4) compare(state, c, out.data);
  set_rate(state);
}

void run_ours(benchmark::State &state, bool opencl) {
  const Case c = Case(state.range(0));
  state.SetLabel(kCaseNames[c]);
  Target &t = target(opencl);
  if (opencl && !t.opencl) {
    state.SkipWithError("no OpenCL device");
    return;
  }
  if (opencl)
    ours(c);
  else
    render(t, c);  // the CPU back end's programs are made first too
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) render(t, c);
  const double seconds = per_iteration(state, start);
  g_seconds[std::string(kCaseNames[c]) + (opencl ? "/ours_cl" : "/sse")] = seconds;
  if (!opencl) compare(state, c, t.bytes.data());
  if (opencl)
    for (const char *peer : {"opencv_cl", "sse"}) {
      auto it = g_seconds.find(std::string(kCaseNames[c]) + "/" + peer);
      if (it != g_seconds.end() && it->second > 0) state.counters[std::string("ours_over_") + peer] = seconds / it->second;
    }
  set_rate(state);
}

void BM_CLOursSSE(benchmark::State &state) { run_ours(state, false); }
void BM_CLOursOpenCL(benchmark::State &state) { run_ours(state, true); }

// Per case: the first render, the peers, then our OpenCL run with the
// ratios.
void cases(benchmark::internal::Benchmark *b) {
  for (int c = kGauss2; c <= kColorMatrix; c++) b->Arg(c);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_CLFirstRender)->Apply(cases)->Iterations(1);
BENCHMARK(BM_CLOpenCVOpenCL)->Apply(cases);
BENCHMARK(BM_CLOursSSE)->Apply(cases);
BENCHMARK(BM_CLOursOpenCL)->Apply(cases);
