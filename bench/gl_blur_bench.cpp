// The OpenGL back end's blur cascade (downsampling and narrow Gaussian
// passes) on llvmpipe's threads, over a 1024 x 1024 surface holding an
// opaque 512 x 512 square, at radius 3, 10 and 30, against OpenCV's
// GaussianBlur with sigma = r on the square's alpha (its default thread
// count). OpenCV runs first; ours compares the blurred alpha and reports
// ours_over_opencv (goal: at most 1 at radius 10, a third at 30). The
// tolerance, mean 1 and 8% over 2 levels, allows for the cascade's result
// at radius 30 being scaled up bilinearly from an eighth of the
// resolution (mean 0.58, 6.7% over 2 levels on this square).

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <map>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/output_distance.h"
#include "compositor/ogl/dxl_context.h"
#include "platform/dizuzi/gl/dxl.h"
#include "toolkit/shape.h"

namespace {

constexpr int kSize = 1024, kSquare0 = 256, kSquare1 = 768;

std::map<int, double> g_opencv_seconds;
std::map<int, std::vector<uint8_t>> g_opencv_alpha;

void BM_BlurOpenCV(benchmark::State &state) {
  const int r = int(state.range(0));
  cv::Mat square(kSize, kSize, CV_8UC1, cv::Scalar(0)), out;
  square(cv::Rect(kSquare0, kSquare0, kSquare1 - kSquare0, kSquare1 - kSquare0)).setTo(255);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cv::GaussianBlur(square, out, cv::Size(0, 0), r, r, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(out.data);
  }
  if (state.iterations())
    g_opencv_seconds[r] = bench::per_iteration(state, start);
  g_opencv_alpha[r].assign(out.data, out.data + size_t(kSize) * kSize);
}

void BM_BlurCascade(benchmark::State &state) {
  const int r = int(state.range(0));
  int32_t const attrs[] = {0};
  DXLPixelFormatObj format = nullptr;
  DXLContextObj dxl = nullptr;
  int32_t n = 0;
  if (DXLChoosePixelFormat(attrs, &format, &n) != kDXLNoError || n < 1 ||
      DXLCreateContext(format, nullptr, &dxl) != kDXLNoError) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  DXLSetCurrentContext(dxl);
  DXLDispatch const *gl = DXLGetDispatch(dxl);
  std::vector<uint8_t> alpha(size_t(kSize) * kSize);
  double seconds = 0;
  {
    LV::OGL::DXLContext ctx(dxl);
    LV::Shape clip(LV::Bounds{0, 0, kSize, kSize});
    LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    LV::OGL::Gstate root;
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
    if (!ctx.update()) {
      state.SkipWithError("unsupported OpenGL");
      return;
    }
    LV::Bounds const bounds{0, 0, kSize, kSize};
    LV::OGL::Surface *target = nullptr, *source = nullptr;
    std::vector<uint32_t> pixels(size_t(kSize) * kSize);
    auto frame = [&](bool read) {
      LV::OGL::Context::FrameScope scope(ctx, &root);
      ctx.init_state();
      if (!source) {
        source = ctx.create_surface(&bounds);
        ctx.push_surface(source, true);
        ctx.pending_state().function = LV::OGL::kFunctionColor;
        ctx.array_rect(kSquare0, kSquare0, kSquare1, kSquare1);
        ctx.array_color(0xffffffff);
        ctx.array_flush();
        ctx.array_empty();
        ctx.pop_surface();
      }
      if (!target) target = ctx.create_surface(&bounds);
      ctx.push_surface(target, true);
      LV::OGL::ContextState &s = ctx.pending_state();
      s.function = LV::OGL::kFunctionColorTextureAlpha;
      s.color = 0xffffffff;
      s.blend &= uint8_t(~LV::OGL::ContextState::kBlendEnabled);
      const DXSize radius{double(r), double(r)};
      ctx.blur_surface(source, &radius, nullptr);
      ctx.finish();
      if (read) {
        gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      }
      ctx.pop_surface();
      ctx.set_surface(nullptr);
      ctx.surface_set_ = nullptr;
      ctx.restore_state();
    };
    frame(false);  // programs compiled, surfaces made
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame(false);
    if (state.iterations())
      seconds = bench::per_iteration(state, start);
    frame(true);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(pixels[i] >> 24);
    for (LV::OGL::Surface *s : {target, source})
      if (s) ctx.finalize_surface(s);
  }
  DXLSetCurrentContext(nullptr);
  DXLReleaseContext(dxl);
  DXLReleasePixelFormat(format);
  auto peer = g_opencv_alpha.find(r);
  if (peer == g_opencv_alpha.end()) return;
  const bool same = report_distance(
      state, output_distance(alpha.data(), peer->second.data(), size_t(kSize), 1, 0, 0, kSize, kSize),
      OutputTolerance{1.0, 8.0});
  if (same && seconds > 0) state.counters["ours_over_opencv"] = seconds / g_opencv_seconds[r];
}

BENCHMARK(BM_BlurOpenCV)->Arg(3)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurCascade)->Arg(3)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
