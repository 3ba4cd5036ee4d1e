// The software rasteriser's shadow blur, a tent of half-width
// k = floor(1.88 r + 0.5) per axis (width 2k + 1, weights 1 .. k+1 .. 1),
// on a 1024 x 1024 ARGB image at radius 3, 10 and 30, against OpenCV's
// sepFilter2D with the same separable tent, one thread each. The peer's
// run reports how far its output lies from ours;
// ours gives ours_over_opencv, our time over the peer's (below 1 ours is
// faster; the goal: at most 1 at radius 3, 0.25 at 30).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "bench/output_distance.h"
#include "platform/dozedo/tent_convolve.h"

namespace {

constexpr int kSize = 1024;

struct Images {
  std::vector<uint8_t> source, ours, peer;
  Images() : source(size_t(kSize) * kSize * 4), ours(source.size()), peer(source.size()) {
    std::mt19937 random(7);
    for (size_t i = 0; i < source.size(); i += 4) {
      const uint8_t a = uint8_t(random());
      for (int c = 0; c < 3; ++c) source[i + size_t(c)] = uint8_t(random() % (a + 1));  // premultiplied
      source[i + 3] = a;
    }
  }
};

Images &images() {
  static Images i;
  return i;
}

uint32_t half_width(double r) { return uint32_t(std::floor(r * 1.87997120597325 + 0.5)); }

std::map<double, double> g_peer_seconds;
std::map<double, bool> g_same_output;

void run_ours(Images &im, uint32_t k) {
  DozedoBuffer const in{im.source.data(), kSize, kSize, kSize * 4};
  DozedoBuffer const out{im.ours.data(), kSize, kSize, kSize * 4};
  DozedoTentConvolve_ARGB8888(&in, &out, nullptr, 0, 0, 2 * k + 1, 2 * k + 1, nullptr, kDozedoEdgeExtend);
}

void BM_ShadowTentOpenCV(benchmark::State &state) {
  const double r = double(state.range(0));
  const uint32_t k = half_width(r);
  Images &im = images();
  cv::setNumThreads(1);
  cv::Mat kernel(1, int(2 * k + 1), CV_32F);
  double total = 0;
  for (int d = -int(k); d <= int(k); ++d) total += double(int(k) + 1 - std::abs(d));
  for (int d = -int(k); d <= int(k); ++d) kernel.at<float>(0, d + int(k)) = float((int(k) + 1 - std::abs(d)) / total);
  cv::Mat src(kSize, kSize, CV_8UC4, im.source.data()), dst(kSize, kSize, CV_8UC4, im.peer.data());
  const auto start = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    cv::sepFilter2D(src, dst, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    ++runs;
  }
  g_peer_seconds[r] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(runs);
  run_ours(im, k);
  // Both round a weighted mean: a level apart at most.
  g_same_output[r] = report_distance(
      state, output_distance(im.ours.data(), im.peer.data(), size_t(kSize) * 4, 4, 0, 0, kSize, kSize),
      OutputTolerance{0.5, 0.0});
}

void BM_ShadowTent(benchmark::State &state) {
  const double r = double(state.range(0));
  const uint32_t k = half_width(r);
  Images &im = images();
  const auto start = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    run_ours(im, k);
    ++runs;
  }
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(runs);
  if (g_peer_seconds.count(r) && g_same_output[r]) state.counters["ours_over_opencv"] = ours / g_peer_seconds[r];
  state.counters["taps"] = 2 * k + 1;
}

BENCHMARK(BM_ShadowTentOpenCV)->Arg(3)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowTent)->Arg(3)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
