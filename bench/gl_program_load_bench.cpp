// Loading a 40-instruction kernel as ARB programs on the GL back end
// (llvmpipe through the platform context): the first load (compile to the
// intermediate code, write the ARB text, GL parses and checks it) and a hit
// of the program cache, against Mesa compiling and linking the same
// computation written as a GLSL fragment shader. Each first load and each
// GLSL compile uses a different constant, so that no cache of the driver
// answers; Mesa's shader disk cache is switched off before the first
// context is made. Mesa's compile runs first; the first load reports
// ours_over_mesa_glsl, its time over Mesa's (below 1: faster). Both sides
// make a program the driver accepts (checked); no picture is drawn.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/dizuzi/gl/dxl.h"

namespace {

constexpr int kMads = 38;
double g_glsl_seconds = 0;  // Mesa's seconds per compile and link

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}  // with the texture read and the final multiply: 40 instructions

// The kernel: one texture read, a chain of multiply-adds, one multiply.
std::string arb_kernel(int variant) {
  std::string text = "##kernel chain" + std::to_string(variant) +
                     "\n##params sampler#0:src vec4#0:a vec4#1:b\n!!ARBfp1.0\nTEMP r0;\n"
                     "TEX r0, fragment.texcoord[0], texture[0], RECT;\n";
  for (int i = 0; i < kMads; i++)
    text += "MAD r0, r0, program.local[" + std::to_string(i % 2) + "], fragment.texcoord[0];\n";
  text += "MUL result.color, r0, {" + std::to_string(variant % 1000) + ".5, 1, 1, 1};\nEND\n";
  return text;
}

std::string glsl_shader(int variant) {
  std::string text =
      "#version 120\nuniform sampler2DRect src;\nuniform vec4 a, b;\nvoid main() {\n"
      "  vec4 r0 = texture2DRect(src, gl_TexCoord[0].xy);\n";
  for (int i = 0; i < kMads; i++) text += std::string("  r0 = r0 * ") + (i % 2 ? "b" : "a") + " + gl_TexCoord[0];\n";
  text += "  gl_FragColor = r0 * vec4(" + std::to_string(variant % 1000) + ".5, 1.0, 1.0, 1.0);\n}\n";
  return text;
}

struct Setup {
  DXLPixelFormatObj format = nullptr;
  DXLContextObj context = nullptr;
  fe_context_struct *gl = nullptr;
  bool ok = false;
  Setup() {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    const int32_t attrs[] = {0};
    int32_t n = 0;
    if (DXLChoosePixelFormat(attrs, &format, &n) != kDXLNoError || n < 1) return;
    if (DXLCreateContext(format, nullptr, &context) != kDXLNoError) return;
    gl = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    ok = gl != nullptr;
  }
};

Setup &setup() {
  static Setup s;
  return s;
}

fe_kernel_target key_for(fe_context_struct *context) {
  fe_kernel_request_entry sampler = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(context, &request, &key);
  return key;
}

void BM_GLLoadKernelFirst(benchmark::State &state) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const fe_kernel_target key = key_for(s.gl);
  int variant = 0;
  double seconds = 0;
  int64_t loads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fe_kernel_struct *kernel = fe_kernel_new_with_string(arb_kernel(variant++).c_str(), 0);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = fe_gl_load_kernel(s.gl, kernel, &key, false);
    seconds += seconds_since(start);
    loads++;
    state.PauseTiming();
    if (!loaded) state.SkipWithError("the kernel did not load");
    fe_release(kernel);
    state.ResumeTiming();
  }
  if (g_glsl_seconds > 0 && loads > 0) state.counters["ours_over_mesa_glsl"] = seconds / double(loads) / g_glsl_seconds;
}

void BM_GLLoadKernelHit(benchmark::State &state) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const fe_kernel_target key = key_for(s.gl);
  fe_kernel_struct *kernel = fe_kernel_new_with_string(arb_kernel(-1).c_str(), 0);
  if (!fe_gl_load_kernel(s.gl, kernel, &key, false)) state.SkipWithError("the kernel did not load");
  for (auto _ : state) benchmark::DoNotOptimize(fe_gl_load_kernel(s.gl, kernel, &key, false));
  fe_release(kernel);
}

void BM_MesaGLSLCompile(benchmark::State &state) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  DXLSetCurrentContext(s.context);
  const DXLDispatch *gl = DXLGetDispatch(s.context);
  int variant = 0;
  double seconds = 0;
  int64_t compiles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = glsl_shader(variant++);
    const char *source = text.c_str();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const unsigned shader = gl->CreateShader(GL_FRAGMENT_SHADER);
    gl->ShaderSource(shader, 1, &source, nullptr);
    gl->CompileShader(shader);
    const unsigned program = gl->CreateProgram();
    gl->AttachShader(program, shader);
    gl->LinkProgram(program);
    int linked = 0;
    gl->GetProgramiv(program, GL_LINK_STATUS, &linked);
    seconds += seconds_since(start);
    compiles++;
    state.PauseTiming();
    if (!linked) state.SkipWithError("the shader did not link");
    gl->DeleteProgram(program);
    gl->DeleteShader(shader);
    state.ResumeTiming();
  }
  DXLSetCurrentContext(nullptr);
  if (compiles > 0) g_glsl_seconds = seconds / double(compiles);
}

}  // namespace

BENCHMARK(BM_MesaGLSLCompile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLLoadKernelFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLLoadKernelHit)->Unit(benchmark::kNanosecond);
