// Compile latency of kernel-language kernels from source to optimised ARB
// text. Cold: a new parser reads the source each time. Warm: the source is
// parsed once and only lowering, optimisation and writing repeat.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/language/parser.h"
#include "image/compiler/lowering/driver.h"
#include "image/compiler/optimize.h"

namespace {

const char small_kernel[] = "kernel vec4 k(sampler s){return sample(s, samplerCoord(s));}";

std::string large_kernel() {
  return "float wave(float x, float t) { return sin(x * 3.0 + t) * cos(x - t); }\n"
         "kernel vec4 k(sampler s, sampler m, float t, vec2 c, vec4 tint) {\n"
         "  vec2 p = samplerCoord(s);\n"
         "  vec4 acc = vec4(0.0);\n"
         "  for (int i = 0; i < 12; i++) {\n"
         "    float a = float(i) * 0.5235988;\n"
         "    vec2 o = vec2(cos(a), sin(a)) * (2.0 + wave(float(i), t));\n"
         "    acc = acc + sample(s, p + o) * 0.0833;\n"
         "  }\n"
         "  vec4 mask = sample(m, samplerCoord(m));\n"
         "  float d = length(destCoord() - c);\n"
         "  float g = smoothstep(0.0, 100.0, d) * atan(d, t + 1.0);\n"
         "  vec4 r = mix(acc, tint, clamp(g, 0.0, 1.0));\n"
         "  return premultiply(vec4(sqrt(r.rgb), r.a * mask.a));\n"
         "}\n";
}

// A kernel of the given number of lines: a chain of vector arithmetic,
// texture reads and functions in which every line feeds a later one, so
// that nothing is dead and the optimiser sees a program that grows with it.
std::string kernel_of_lines(int lines) {
  std::string k = "kernel vec4 k(sampler s, sampler m, float t, vec4 tint) {\n"
                  "  vec2 p = samplerCoord(s);\n"
                  "  vec4 a0 = sample(s, p);\n"
                  "  vec4 a1 = sample(m, samplerCoord(m));\n"
                  "  vec4 a2 = a0 * a1 + tint;\n";
  const int body = lines - 7;
  for (int i = 3; i < 3 + body; i++) {
    const std::string a = "a" + std::to_string(i - 1), b = "a" + std::to_string(i - 2),
                      c = "a" + std::to_string(i - 3), v = "a" + std::to_string(i);
    std::string e;
    switch (i % 6) {
      case 0: e = a + " * 0.75 + " + c + " * 0.25"; break;
      case 1: e = "mix(" + a + ", " + b + ", clamp(t * 0.1, 0.0, 1.0))"; break;
      case 2: e = a + " + sample(s, p + " + b + ".xy * 0.01)"; break;
      case 3: e = "vec4(sin(" + a + ".x), cos(" + b + ".y), " + a + ".z * " + c + ".w, " + a + ".w)"; break;
      case 4: e = "max(" + a + ", " + b + ") - min(" + c + ", vec4(0.5))"; break;
      default: e = a + " * " + b + ".wzyx + vec4(t, 1.0, 0.5, 0.25)"; break;
    }
    k += "  vec4 " + v + " = " + e + ";\n";
  }
  k += "  return premultiply(clamp(a" + std::to_string(2 + body) + ", 0.0, 1.0));\n}\n";
  return k;
}

using stage_clock = std::chrono::steady_clock;

// Page faults of the calling thread so far.
long thread_page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double seconds_since(stage_clock::time_point start) {
  return std::chrono::duration<double>(stage_clock::now() - start).count();
}

// The time of each stage of a compile, summed over the iterations.
struct stage_times {
  double parse = 0;     // reading the source into declarations
  double lower = 0;     // the syntax tree to the program
  double optimize = 0;  // the optimiser alone
  double assemble = 0;  // the program to its text
  double release = 0;   // freeing the parser and its tree

  void report(benchmark::State &state) const {
    if (!state.iterations()) return;
    const double ms = 1000 / double(state.iterations());
    if (parse > 0) state.counters["parse_ms"] = parse * ms;
    state.counters["lower_ms"] = lower * ms;
    state.counters["optimize_ms"] = optimize * ms;
    state.counters["assemble_ms"] = assemble * ms;
    if (release > 0) state.counters["free_ms"] = release * ms;
  }
};

struct compile_job {
  size_t bytes = 0;
  stage_times times;
  static void each(gsl_parser_struct *parser, gsl_decl_struct *decl, void *info) {
    compile_job *job = static_cast<compile_job *>(info);
    auto start = stage_clock::now();
    sl_kernel_struct *k = gsl_basic_compile_kernel(parser, decl, 1, 0);
    job->times.lower += seconds_since(start);
    if (!k) return;
    start = stage_clock::now();
    sl_kernel_optimize(k);
    job->times.optimize += seconds_since(start);
    start = stage_clock::now();
    char *text = sl_program_assemble(k->program, nullptr, nullptr);
    job->times.assemble += seconds_since(start);
    if (text) job->bytes += strlen(text);
    free(text);
    sl_kernel_free(k);
  }
};

void quiet(gsl_parser_struct *, void *, uint32_t, const char *, int32_t, const char *, va_list) {}

void cold(benchmark::State &state, const std::string &source) {
  compile_job job;
  const long faults = thread_page_faults();
  for (auto _ : state) {
    gsl_parser_struct *parser = gsl_parser_new();
    gsl_parser_set_error_handler(parser, quiet, nullptr);
    const auto start = stage_clock::now();
    gsl_parser_read_buffer(parser, source.data(), source.size());
    job.times.parse += seconds_since(start);
    gsl_parser_foreach_kernel(parser, compile_job::each, &job, false);
    const auto freeing = stage_clock::now();
    gsl_parser_free(parser);
    job.times.release += seconds_since(freeing);
  }
  benchmark::DoNotOptimize(job.bytes);
  if (!job.bytes) state.SkipWithError("the kernel did not compile");
  job.times.report(state);
  // Page faults per compile: memory given back to the system and touched
  // again by the next compile shows here.
  if (state.iterations())
    state.counters["faults"] = double(thread_page_faults() - faults) / double(state.iterations());
}

void warm(benchmark::State &state, const std::string &source) {
  gsl_parser_struct *parser = gsl_parser_new();
  gsl_parser_set_error_handler(parser, quiet, nullptr);
  gsl_parser_read_buffer(parser, source.data(), source.size());
  compile_job job;
  for (auto _ : state) gsl_parser_foreach_kernel(parser, compile_job::each, &job, false);
  gsl_parser_free(parser);
  benchmark::DoNotOptimize(job.bytes);
  if (!job.bytes) state.SkipWithError("the kernel did not compile");
}

void BM_KernelCompileSmallCold(benchmark::State &state) { cold(state, small_kernel); }
void BM_KernelCompileSmallWarm(benchmark::State &state) { warm(state, small_kernel); }
void BM_KernelCompileLargeCold(benchmark::State &state) { cold(state, large_kernel()); }
void BM_KernelCompileLargeWarm(benchmark::State &state) { warm(state, large_kernel()); }

}  // namespace

// Cold compiles of kernels from 56 to 406 lines: the time per line shows
// how the compiler grows with the kernel (flat when it is linear).
void BM_KernelCompileLines(benchmark::State &state) {
  const int lines = int(state.range(0));
  const std::string source = kernel_of_lines(lines);
  cold(state, source);
  state.counters["lines"] = lines;
  state.counters["us_per_line"] =
      benchmark::Counter(double(state.iterations()) * lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_KernelCompileLines)->Arg(56)->Arg(106)->Arg(206)->Arg(406)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelCompileSmallCold);
BENCHMARK(BM_KernelCompileSmallWarm);
BENCHMARK(BM_KernelCompileLargeCold);
BENCHMARK(BM_KernelCompileLargeWarm);
