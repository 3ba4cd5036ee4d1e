// The CPU back end's quad renderer and interpreter against two peers on a
// 4096 x 4096 RGBA_8 image:
//
// - an affine bilinear resample (turned by 10 degrees about the centre and
//   scaled by 0.8, transparent outside the source) against pixman (one
//   thread) and OpenCV's warpAffine;
// - a 4 x 4 colour matrix (nearest samples at pixel centres, results
//   clamped to 8 bits) against OpenCV's transform.
//
// Both sides run on one thread and on the back end's processor count
// (fe_system_processor_count: JX_CPU_COUNT when set, else every
// processor): OpenCV's thread count is set to it (cv::setNumThreads), and
// transform, which does not divide its work itself, runs in as many bands
// of rows through OpenCV's parallel loop. The peers run first and compare
// their output with ours (output_distance.h); each of our runs reports
// Mpx/s and ours_over_<peer>, our time over the peer's at the same thread
// count (below 1: the back end is faster), for every peer that made the
// same picture. The generated SSE code of the same programs (the resample
// as a program that reads unit 0 at coordinate set 0) runs last and also
// reports ours_over_interpreter.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/output_distance.h"
#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/quad_render.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/system_queries.h"

namespace {

constexpr int kSide = 4096;
constexpr double kPixels = double(kSide) * kSide;
constexpr double kAngle = 10.0 * 3.14159265358979323846 / 180.0;
constexpr double kScale = 0.8;

const char *const kMatrixProgram =
    "!!ARBfp1.0\n"
    "TEMP c, t;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL t, c.x, program.local[0];\n"
    "MAD t, c.y, program.local[1], t;\n"
    "MAD t, c.z, program.local[2], t;\n"
    "MAD_SAT result.color, c.w, program.local[3], t;\n"
    "END\n";

// Columns of the matrix: the result is r * col0 + g * col1 + b * col2 + a * col3.
const float kColumns[4][4] = {
    {0.9f, 0.1f, 0.05f, 0}, {0.05f, 0.85f, 0.1f, 0}, {0.05f, 0.05f, 0.85f, 0}, {0.02f, 0.01f, 0, 1}};

// The forward map of the resample: p' = c + s R (p - c).
void forward(double m[6]) {
  const double c = kSide / 2.0, cs = std::cos(kAngle) * kScale, sn = std::sin(kAngle) * kScale;
  m[0] = cs, m[1] = -sn, m[2] = c - cs * c + sn * c;
  m[3] = sn, m[4] = cs, m[5] = c - sn * c - cs * c;
}

// Its inverse, destination to source.
void inverse(double m[6]) {
  double f[6];
  forward(f);
  const double det = f[0] * f[4] - f[1] * f[3];
  m[0] = f[4] / det, m[1] = -f[1] / det, m[3] = -f[3] / det, m[4] = f[0] / det;
  m[2] = -(m[0] * f[2] + m[1] * f[5]);
  m[5] = -(m[3] * f[2] + m[4] * f[5]);
}

struct Scene {
  std::vector<uint32_t> source, destination;
  fe_bitmap_struct source_bitmap{}, destination_bitmap{};
  fe_fragment_texture_unit unit{};
  alignas(16) float params[64][4] = {};
  fe_vertex resample_quad[4], matrix_quad[4];
  fe_fragment_vm_program *matrix_program = nullptr;
  fe_jit_program *matrix_code = nullptr, *resample_code = nullptr;

  Scene() : source(size_t(kSide) * kSide), destination(size_t(kSide) * kSide) {
    std::mt19937 rng(11);
    for (uint32_t &p : source) p = rng() | 0xFF000000u;  // opaque, so premultiplied as it is
    fe_bitmap_init_with_data(&source_bitmap, source.data(), kSide * 4, 0, kSide, kSide, 1, FE_FORMAT_RGBA_8);
    fe_bitmap_init_with_data(&destination_bitmap, destination.data(), kSide * 4, 0, kSide, kSide, 1,
                             FE_FORMAT_RGBA_8);
    unit.bitmap = &source_bitmap;
    unit.target = FE_TARGET_RECT;
    for (int i = 0; i < 4; i++)
      for (int k = 0; k < 4; k++) params[i][k] = kColumns[i][k];
    double m[6];
    inverse(m);
    const float corners[4][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
    for (int i = 0; i < 4; i++) {
      fe_vertex v{};
      v.x = corners[i][0];
      v.y = corners[i][1];
      v.w = 1;
      v.count = 1;
      v.attr[0][3] = 1;
      v.attr[0][0] = v.x;
      v.attr[0][1] = v.y;
      matrix_quad[i] = v;
      v.attr[0][0] = static_cast<float>(m[0] * v.x + m[1] * v.y + m[2]);
      v.attr[0][1] = static_cast<float>(m[3] * v.x + m[4] * v.y + m[5]);
      resample_quad[i] = v;
    }
    std::string error;
    matrix_program = fe_fragment_vm_program_from_text(kMatrixProgram, &error);
    matrix_code = compile(kMatrixProgram);
    resample_code = compile("!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND\n");
  }

  static fe_jit_program *compile(const char *text) {
    char *reason = nullptr;
    fe_jit_program *p = nullptr;
    if (sl_program_struct *ir = sl_aa_parse_program(text, std::strlen(text), &reason)) {
      p = fe_jit_compile_fragment_program(ir, nullptr, 8);
      sl_program_free(ir);
    }
    std::free(reason);
    return p;
  }

  void state(fe_fragment_state *s, uint8_t wrap, uint8_t filter) {
    fe_fragment_state_init(s, &destination_bitmap);
    unit.wrap = wrap;
    unit.filter = filter;
    s->units[0] = &unit;
    s->params = &params[0][0];
    s->param_count = 64;
    s->mode = 7;
  }
};

Scene &scene() {
  static Scene *s = new Scene();
  return *s;
}

std::map<std::string, double> g_peer_seconds;

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

// The key of a peer's time: the case, the peer and the thread count.
std::string peer_key(const char *subject, const char *peer, int32_t threads) {
  return std::string(subject) + "_" + peer + "_" + std::to_string(threads);
}

// Our run's ratios to the peers of its case and thread count.
void report(benchmark::State &state, double seconds, const char *subject, int32_t threads,
            std::initializer_list<const char *> peers) {
  state.counters["Mpx/s"] = benchmark::Counter(kPixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads;
  for (const char *peer : peers) {
    auto it = g_peer_seconds.find(peer_key(subject, peer, threads));
    if (it != g_peer_seconds.end() && it->second > 0)
      state.counters[std::string("ours_over_") + peer] = seconds / it->second;
  }
}

// The interpreter's output of each case on one thread, made once, that
// every peer's output is compared with.
const std::vector<uint32_t> &our_output(bool matrix);

// Records a peer's time when its output (the scene's destination) is our
// picture (made before the peer ran) within the tolerance.
void report_peer(benchmark::State &state, double seconds, const char *subject, const char *peer, int32_t threads,
                 const std::vector<uint32_t> &ours, OutputTolerance tolerance) {
  state.counters["Mpx/s"] = benchmark::Counter(kPixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads;
  const OutputDistance d = output_distance(reinterpret_cast<const uint8_t *>(ours.data()),
                                           reinterpret_cast<const uint8_t *>(scene().destination.data()),
                                           size_t(kSide) * 4, 4, 0, 0, kSide, kSide);
  if (report_distance(state, d, tolerance)) g_peer_seconds[peer_key(subject, peer, threads)] = seconds;
}

// Bilinear weights of different precision round apart: OpenCV's
// warpAffine moves every sample to a grid of 1/32 pixel, which over random
// pixels puts a few values in a hundred more than 2 levels off. pixman
// keeps the matrix in 16.16 fixed point: across the 4096-pixel image its
// samples drift by up to 0.03 pixel from ours, which over random pixels is
// 15% of the values more than 2 levels off, beyond the tolerance, so its
// time is shown without a ratio. The matrix's products are the same up to
// float rounding.
constexpr OutputTolerance kResampleTolerance{0.5, 1.0};
constexpr OutputTolerance kOpenCVWarpTolerance{1.0, 5.0};
constexpr OutputTolerance kMatrixTolerance{0.1, 0.1};

// The thread count of a run: 1, or the back end's processor count.
int32_t thread_count(const benchmark::State &state) {
  return state.range(0) == 1 ? 1 : fe_system_processor_count();
}

// ---- The peers.

void BM_Resample_Pixman(benchmark::State &state) {
  const std::vector<uint32_t> &ours = our_output(false);
  Scene &s = scene();
  // The same bytes seen as a8r8g8b8, the order pixman's fast paths take: a
  // resample treats the four channels alike.
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, s.source.data(), kSide * 4);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, s.destination.data(), kSide * 4);
  double m[6];
  inverse(m);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 3; c++) t.matrix[r][c] = pixman_double_to_fixed(m[r * 3 + c]);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  report_peer(state, seconds_per_iteration(state, start), "resample", "pixman", 1, ours, kResampleTolerance);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_Resample_Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample_OpenCV(benchmark::State &state) {
  const std::vector<uint32_t> &ours = our_output(false);
  Scene &s = scene();
  const int32_t threads = thread_count(state);
  cv::setNumThreads(threads);
  cv::Mat src(kSide, kSide, CV_8UC4, s.source.data());
  cv::Mat dst(kSide, kSide, CV_8UC4, s.destination.data());
  double f[6];
  forward(f);
  // OpenCV places pixel centres at integers: the same map, shifted by half a pixel.
  cv::Mat m = (cv::Mat_<double>(2, 3) << f[0], f[1], f[2] + 0.5 * (f[0] + f[1]) - 0.5, f[3], f[4],
               f[5] + 0.5 * (f[3] + f[4]) - 0.5);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  report_peer(state, seconds_per_iteration(state, start), "resample", "opencv", threads, ours, kOpenCVWarpTolerance);
}
// Argument: 1 thread, or 0 for the back end's processor count.
BENCHMARK(BM_Resample_OpenCV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMatrix_OpenCV(benchmark::State &state) {
  const std::vector<uint32_t> &ours = our_output(true);
  Scene &s = scene();
  const int32_t threads = thread_count(state);
  cv::setNumThreads(threads);
  cv::Mat src(kSide, kSide, CV_8UC4, s.source.data());
  cv::Mat dst(kSide, kSide, CV_8UC4, s.destination.data());
  cv::Mat m(4, 4, CV_32F);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) m.at<float>(r, c) = kColumns[c][r];
  // transform runs on the calling thread: one band of rows per thread.
  auto bands = [&](const cv::Range &range) {
    for (int i = range.start; i < range.end; i++) {
      const int first = kSide * i / threads, end = kSide * (i + 1) / threads;
      cv::Mat out = dst.rowRange(first, end);
      cv::transform(src.rowRange(first, end), out, m);
    }
  };
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (threads == 1)
      cv::transform(src, dst, m);
    else
      cv::parallel_for_(cv::Range(0, threads), bands, threads);
  }
  report_peer(state, seconds_per_iteration(state, start), "matrix", "opencv", threads, ours, kMatrixTolerance);
}
BENCHMARK(BM_ColourMatrix_OpenCV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The CPU back end: the interpreter's copy of unit 0 (no program) for
// the resample, the matrix program for the colour matrix; one processor, or
// the process's bands on every thread.

void run_quad(benchmark::State &state, const fe_vertex *quad, const void *program, uint8_t wrap, uint8_t filter,
              int32_t processors) {
  Scene &s = scene();
  const bool matrix = quad == s.matrix_quad;
  const std::vector<uint32_t> &ours = our_output(matrix);
  fe_fragment_state fs;
  s.state(&fs, wrap, filter);
  const double cpu = process_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fe_fragment_render_quad_on(quad, program, &fs, nullptr, processors);
  const double seconds = seconds_per_iteration(state, start);
  if (seconds > 0 && state.iterations())
    state.counters["cpus_used"] = (process_cpu_seconds() - cpu) / (seconds * double(state.iterations()));
  const char *subject = matrix ? "matrix" : "resample";
  const bool interpreter = program == nullptr || program == s.matrix_program;
  // The generated code must draw the interpreter's picture.
  if (!interpreter) {
    const OutputDistance d = output_distance(reinterpret_cast<const uint8_t *>(ours.data()),
                                             reinterpret_cast<const uint8_t *>(s.destination.data()),
                                             size_t(kSide) * 4, 4, 0, 0, kSide, kSide);
    if (!report_distance(state, d, matrix ? kMatrixTolerance : kResampleTolerance)) return;
  }
  if (matrix)
    report(state, seconds, subject, processors, {"opencv"});
  else
    report(state, seconds, subject, processors, {"pixman", "opencv"});
  // The interpreter's time for the same quad and thread count, for the
  // generated code that runs after it.
  if (interpreter) {
    g_peer_seconds[peer_key(subject, "interpreter", processors)] = seconds;
  } else {
    report(state, seconds, subject, processors, {"interpreter"});
  }
}

const std::vector<uint32_t> &our_output(bool matrix) {
  static std::vector<uint32_t> outputs[2];
  std::vector<uint32_t> &out = outputs[matrix ? 1 : 0];
  if (out.empty()) {
    Scene &s = scene();
    fe_fragment_state fs;
    s.state(&fs, matrix ? FE_WRAP_CLAMP : FE_WRAP_BLACK, matrix ? FE_FILTER_NEAREST : FE_FILTER_LINEAR);
    std::fill(s.destination.begin(), s.destination.end(), 0);
    fe_fragment_render_quad_on(matrix ? s.matrix_quad : s.resample_quad, matrix ? s.matrix_program : nullptr, &fs,
                               nullptr, 1);
    out = s.destination;
  }
  return out;
}

void BM_Resample_Helvin_OneThread(benchmark::State &state) {
  run_quad(state, scene().resample_quad, nullptr, FE_WRAP_BLACK, FE_FILTER_LINEAR, 1);
}
BENCHMARK(BM_Resample_Helvin_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample_Helvin_AllThreads(benchmark::State &state) {
  run_quad(state, scene().resample_quad, nullptr, FE_WRAP_BLACK, FE_FILTER_LINEAR, fe_system_processor_count());
}
BENCHMARK(BM_Resample_Helvin_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMatrix_Helvin_OneThread(benchmark::State &state) {
  if (!scene().matrix_program) return state.SkipWithError("the matrix program does not compile");
  run_quad(state, scene().matrix_quad, scene().matrix_program, FE_WRAP_CLAMP, FE_FILTER_NEAREST, 1);
}
BENCHMARK(BM_ColourMatrix_Helvin_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMatrix_Helvin_AllThreads(benchmark::State &state) {
  if (!scene().matrix_program) return state.SkipWithError("the matrix program does not compile");
  run_quad(state, scene().matrix_quad, scene().matrix_program, FE_WRAP_CLAMP, FE_FILTER_NEAREST,
           fe_system_processor_count());
}
BENCHMARK(BM_ColourMatrix_Helvin_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The generated code of the same programs.

void BM_Resample_Jit_OneThread(benchmark::State &state) {
  if (!scene().resample_code) return state.SkipWithError("the generator refuses the resample program");
  run_quad(state, scene().resample_quad, scene().resample_code, FE_WRAP_BLACK, FE_FILTER_LINEAR, 1);
}
BENCHMARK(BM_Resample_Jit_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample_Jit_AllThreads(benchmark::State &state) {
  if (!scene().resample_code) return state.SkipWithError("the generator refuses the resample program");
  run_quad(state, scene().resample_quad, scene().resample_code, FE_WRAP_BLACK, FE_FILTER_LINEAR,
           fe_system_processor_count());
}
BENCHMARK(BM_Resample_Jit_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMatrix_Jit_OneThread(benchmark::State &state) {
  if (!scene().matrix_code) return state.SkipWithError("the generator refuses the matrix program");
  run_quad(state, scene().matrix_quad, scene().matrix_code, FE_WRAP_CLAMP, FE_FILTER_NEAREST, 1);
}
BENCHMARK(BM_ColourMatrix_Jit_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourMatrix_Jit_AllThreads(benchmark::State &state) {
  if (!scene().matrix_code) return state.SkipWithError("the generator refuses the matrix program");
  run_quad(state, scene().matrix_quad, scene().matrix_code, FE_WRAP_CLAMP, FE_FILTER_NEAREST,
           fe_system_processor_count());
}
BENCHMARK(BM_ColourMatrix_Jit_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
