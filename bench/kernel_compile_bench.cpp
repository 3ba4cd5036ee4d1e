// Compile latency of kernel-language kernels from source to optimised ARB
// text. Cold: a new parser reads the source each time. Warm: the source is
// parsed once and only lowering, optimisation and writing repeat.
#include <benchmark/benchmark.h>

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

struct compile_job {
  size_t bytes = 0;
  static void each(gsl_parser_struct *parser, gsl_decl_struct *decl, void *info) {
    sl_kernel_struct *k = gsl_basic_compile_kernel(parser, decl, 1, 0);
    if (!k) return;
    sl_kernel_optimize(k);
    char *text = sl_program_assemble(k->program, nullptr, nullptr);
    if (text) static_cast<compile_job *>(info)->bytes += strlen(text);
    free(text);
    sl_kernel_free(k);
  }
};

void quiet(gsl_parser_struct *, void *, uint32_t, const char *, int32_t, const char *, va_list) {}

void cold(benchmark::State &state, const std::string &source) {
  compile_job job;
  for (auto _ : state) {
    gsl_parser_struct *parser = gsl_parser_new();
    gsl_parser_set_error_handler(parser, quiet, nullptr);
    gsl_parser_read_buffer(parser, source.data(), source.size());
    gsl_parser_foreach_kernel(parser, compile_job::each, &job, false);
    gsl_parser_free(parser);
  }
  benchmark::DoNotOptimize(job.bytes);
  if (!job.bytes) state.SkipWithError("the kernel did not compile");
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

BENCHMARK(BM_KernelCompileSmallCold);
BENCHMARK(BM_KernelCompileSmallWarm);
BENCHMARK(BM_KernelCompileLargeCold);
BENCHMARK(BM_KernelCompileLargeWarm);
