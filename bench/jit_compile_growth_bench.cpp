// How the SSE code generator's compile time grows with the program: a
// straight-line fragment program of N instructions (read once as text) is
// compiled to machine code, from the four-pixel form to the mapped code.
// Two shapes: a ring of twelve temporaries rewritten over and over
// (BM_JitCompileGrowth_Ring), and a fresh temporary for every instruction
// (BM_JitCompileGrowth_Fresh).
// The counter "us/insn" is the compile time per source instruction, which
// stays flat when generation is linear in the program; "generated" is 1
// when the generator took the program and 0 when it left it to the
// interpreter (programs above its instruction cap).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/interpreter/vm_program.h"

namespace {

constexpr int kTemps = 12;

// N arithmetic instructions over a ring of twelve temporaries: instruction
// i writes r[i % 12] from the two values written just before and five
// before, with a swizzle now and then, so that every result is read and
// about a dozen values are live at each point; a texture read every 64
// instructions empties the registers as a fetch does.
std::string ring_program(int n) {
  std::string text = "!!ARBfp1.0\nTEMP";
  for (int t = 0; t < kTemps; t++) text += (t ? ", r" : " r") + std::to_string(t);
  text += ";\n";
  for (int t = 0; t < kTemps; t++)
    text += "MAD r" + std::to_string(t) + ", fragment.texcoord[0], program.local[" + std::to_string(t % 4) +
            "], program.local[" + std::to_string(4 + t % 3) + "];\n";
  for (int i = kTemps; i < n; i++) {
    const std::string d = "r" + std::to_string(i % kTemps), a = "r" + std::to_string((i - 1) % kTemps),
                      b = "r" + std::to_string((i - 5) % kTemps), c = "r" + std::to_string((i - 7) % kTemps);
    if (i % 64 == 0) {
      text += "TEX " + d + ", " + a + ", texture[0], RECT;\n";
      continue;
    }
    switch (i % 7) {
      case 0: text += "ADD " + d + ", " + a + ", " + b + ";\n"; break;
      case 1: text += "MUL " + d + ", " + a + ", " + b + ".yzwx;\n"; break;
      case 2: text += "MAD " + d + ", " + a + ", " + b + ", " + c + ";\n"; break;
      case 3: text += "MAX " + d + ", " + a + ", " + b + ";\n"; break;
      case 4: text += "SUB " + d + ", " + a + ", " + b + ".x;\n"; break;
      case 5: text += "MIN " + d + ", " + a + ", " + b + ";\n"; break;
      default: text += "MAD " + d + ", " + a + ", program.local[1], " + b + ";\n"; break;
    }
  }
  text += "ADD result.color, r" + std::to_string((n - 1) % kTemps) + ", r" + std::to_string((n - 2) % kTemps) +
          ";\nEND\n";
  return text;
}

// N instructions, each writing a temporary of its own from the two written
// one and three instructions before it.
std::string fresh_program(int n) {
  std::string text = "!!ARBfp1.0\n";
  for (int i = 0; i < n; i++) text += "TEMP t" + std::to_string(i) + ";\n";
  text += "MOV t0, fragment.texcoord[0];\nMUL t1, t0, program.local[0];\nADD t2, t1, t0;\n";
  for (int i = 3; i < n; i++) {
    const std::string d = "t" + std::to_string(i), a = "t" + std::to_string(i - 1), b = "t" + std::to_string(i - 3);
    switch (i % 4) {
      case 0: text += "ADD " + d + ", " + a + ", " + b + ";\n"; break;
      case 1: text += "MUL " + d + ", " + a + ", " + b + ".yzwx;\n"; break;
      case 2: text += "MAD " + d + ", " + a + ", program.local[1], " + b + ";\n"; break;
      default: text += "SUB " + d + ", " + a + ", " + b + ";\n"; break;
    }
  }
  return text + "MOV result.color, t" + std::to_string(n - 1) + ";\nEND\n";
}

void compile_growth(benchmark::State &state, const std::string &text) {
  const int n = static_cast<int>(state.range(0));
  char *reason = nullptr;
  sl_program_struct *source = sl_aa_parse_program(text.c_str(), text.size(), &reason);
  std::free(reason);
  if (!source) return state.SkipWithError("the program does not parse");
  source->version = 6;
  bool generated = false;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fe_jit_program *code = fe_jit_compile_fragment_program(source, nullptr, 8);
    generated = code != nullptr;
    benchmark::DoNotOptimize(code);
    fe_fragment_program_free(code);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sl_program_free(source);
  if (state.iterations()) state.counters["us/insn"] = seconds * 1e6 / (double(state.iterations()) * n);
  state.counters["generated"] = generated ? 1 : 0;
}
void BM_JitCompileGrowth_Ring(benchmark::State &state) {
  compile_growth(state, ring_program(static_cast<int>(state.range(0))));
}
void BM_JitCompileGrowth_Fresh(benchmark::State &state) {
  compile_growth(state, fresh_program(static_cast<int>(state.range(0))));
}

void sizes(benchmark::internal::Benchmark *b) {
  for (int n : {100, 1000, 2500, 5000, 10000, 20000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_JitCompileGrowth_Ring)->Apply(sizes);
BENCHMARK(BM_JitCompileGrowth_Fresh)->Apply(sizes);

}  // namespace
