// The fragment interpreter running a colour program of 20 instructions (one
// texture read, a colour matrix, clamping, gamma, saturation and
// premultiplication) over a 4096 x 4096 RGBA_8 image into an RGBA_8
// destination: on the calling thread alone, and in bands on every thread of
// the work queue; then the same program as generated SSE code, with
// ours_over_interpreter, the generated code's time over the interpreter's
// (below 1: the generated code is faster). The rate is reported in megapixels per
// second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/quad_render.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/system_queries.h"

namespace {

// One lazily built scene holds the source, the destination, the parameters and the same program
// text compiled twice, for the interpreter and for the code generator. Each benchmark takes a
// fresh fragment state pointing into that scene and draws one quad covering the image. The
// interpreter benchmarks store their times under "one" and "all", and the generated-code
// benchmarks divide by the matching entry, so they have to run later. The two compilations can
// fail separately, and each benchmark checks the one it needs.
constexpr uint64_t kSide = 4096;

const char *const kColourProgram =
    "!!ARBfp1.0\n"
    "TEMP c, t, u;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL t, c, program.local[0];\n"
    "ADD t, t, program.local[1];\n"
    "DP3 u.x, t, program.local[2];\n"
    "DP3 u.y, t, program.local[3];\n"
    "DP3 u.z, t, program.local[4];\n"
    "MOV u.w, c.w;\n"
    "MAX u, u, 0.0;\n"
    "MIN u, u, 1.0;\n"
    "POW t.x, u.x, 0.8;\n"
    "POW t.y, u.y, 0.8;\n"
    "POW t.z, u.z, 0.8;\n"
    "MOV t.w, u.w;\n"
    "LRP t, program.local[5], t, u;\n"
    "DP3 u.x, t, {0.2126, 0.7152, 0.0722, 0};\n"
    "SUB c, t, u.x;\n"
    "MAD t, c, program.local[6], u.x;\n"
    "CMP t, t, 0.0, t;\n"
    "MUL t.xyz, t, t.w;\n"
    "MOV_SAT result.color, t;\n"
    "END\n";

// Fragment states hold pointers to these members, so the scene must outlive them and must not
// move.
struct Scene {
  fe_bitmap_struct source{}, destination{};
  fe_fragment_texture_unit unit{};
  // Row i is program.local[i]. The program reads rows 0 to 6; the others stay zero.
  alignas(16) float params[64][4] = {};
  fe_vertex quad[4];
  fe_fragment_vm_program *program = nullptr;
  fe_jit_program *code = nullptr;

  Scene() {
    fe_bitmap_init(&source, kSide, kSide, 1, FE_FORMAT_RGBA_8);
    fe_bitmap_init(&destination, kSide, kSide, 1, FE_FORMAT_RGBA_8);
    std::mt19937 rng(7);
    auto *p = static_cast<uint32_t *>(source.data);
    for (size_t i = 0; i < static_cast<size_t>(source.imagebytes) / 4; i++) p[i] = rng();
    unit.bitmap = &source;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = FE_FILTER_LINEAR;
    unit.target = FE_TARGET_RECT;
    const float rows[7][4] = {{1.1f, 1.0f, 0.9f, 1}, {0.01f, 0, -0.01f, 0}, {0.9f, 0.1f, 0, 0},
                              {0.05f, 0.9f, 0.05f, 0}, {0, 0.1f, 0.9f, 0}, {0.7f, 0.7f, 0.7f, 0.7f},
                              {1.2f, 1.2f, 1.2f, 1}};
    for (int i = 0; i < 7; i++)
      for (int k = 0; k < 4; k++) params[i][k] = rows[i][k];
    fe_fragment_row_quad(quad, 0, 0, kSide);
    // Moves the last two corners down to y = 4096 in both position and texture coordinate. RECT
    // coordinates count texels, so changing them together keeps one texel per pixel.
    for (int i : {2, 3}) quad[i].y = quad[i].attr[0][1] = static_cast<float>(kSide);
    std::string error;
    program = fe_fragment_vm_program_from_text(kColourProgram, &error);
    char *reason = nullptr;
    // The generator works from a parsed program, freed once compiled. If parsing fails, code stays
    // null. reason starts null, so freeing it is valid even when nothing was written.
    if (sl_program_struct *ir = sl_aa_parse_program(kColourProgram, std::strlen(kColourProgram), &reason)) {
      code = fe_jit_compile_fragment_program(ir, nullptr, 8);
      sl_program_free(ir);
    }
    std::free(reason);
  }

  void state(fe_fragment_state *s) {
    fe_fragment_state_init(s, &destination);
    s->units[0] = &unit;
    s->params = &params[0][0];
    // Counts rows of four floats, not single floats: 64 here for 256 values.
    s->param_count = 64;
    s->mode = 7;
  }
};

Scene &scene() {
  static Scene *s = new Scene();
  return *s;
}

void report(benchmark::State &state) {
  // The library multiplies this value by the iterations and divides by the elapsed time. An image
  // is 16.777 megapixels, so 0.1 s per iteration shows as about 168.
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kSide * kSide) * 1e-6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Keyed by threading mode, so a single-thread time is never divided by a multi-thread one.
std::map<std::string, double> g_interpreter_seconds;

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void BM_FragmentInterpreter_OneThread(benchmark::State &state) {
  Scene &s = scene();
  if (!s.program) return state.SkipWithError("the colour program does not compile");
  fe_fragment_state fs;
  s.state(&fs);
  // The direct renderer calls take their extent from the state set here; the generated-code
  // counterpart sets the same values.
  fs.width = fs.height = static_cast<double>(kSide);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fe_fragment_vm_render__sse(s.program, &fs, 4, s.quad);
  g_interpreter_seconds["one"] = seconds_per_iteration(state, start);
  report(state);
}
BENCHMARK(BM_FragmentInterpreter_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FragmentInterpreter_AllThreads(benchmark::State &state) {
  Scene &s = scene();
  if (!s.program) return state.SkipWithError("the colour program does not compile");
  fe_fragment_state fs;
  s.state(&fs);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fe_fragment_render_quad(s.quad, s.program, &fs, nullptr);
  g_interpreter_seconds["all"] = seconds_per_iteration(state, start);
  state.counters["threads"] = fe_system_processor_count();
  report(state);
}
// Real time is needed because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_FragmentInterpreter_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adds no counter when the matching interpreter benchmark has not run. For example, 0.05 s against
// 0.2 s gives 0.25.
void versus_interpreter(benchmark::State &state, double seconds, const char *which) {
  auto it = g_interpreter_seconds.find(which);
  if (it != g_interpreter_seconds.end() && seconds > 0) state.counters["ours_over_interpreter"] = seconds / it->second;
}

void BM_FragmentJit_OneThread(benchmark::State &state) {
  Scene &s = scene();
  // A null program ends the run with an error, before the renderer could be handed it.
  if (!s.code) return state.SkipWithError("the generator refuses the colour program");
  fe_fragment_state fs;
  s.state(&fs);
  fs.width = fs.height = static_cast<double>(kSide);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) jit_program_renderer(s.code, &fs, 4, s.quad);
  versus_interpreter(state, seconds_per_iteration(state, start), "one");
  report(state);
}
BENCHMARK(BM_FragmentJit_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FragmentJit_AllThreads(benchmark::State &state) {
  Scene &s = scene();
  if (!s.code) return state.SkipWithError("the generator refuses the colour program");
  fe_fragment_state fs;
  s.state(&fs);
  auto start = std::chrono::steady_clock::now();
  // Goes through the same-named entry point as the interpreter, with the same quad and state
  // setup, so the ratio compares like with like.
  for (auto _ : state) fe_fragment_render_quad(s.quad, s.code, &fs, nullptr);
  versus_interpreter(state, seconds_per_iteration(state, start), "all");
  state.counters["threads"] = fe_system_processor_count();
  report(state);
}
// Both generated-code benchmarks must stay registered below the interpreter ones, whose times they
// read.
BENCHMARK(BM_FragmentJit_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
