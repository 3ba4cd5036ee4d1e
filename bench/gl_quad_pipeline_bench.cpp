// 1,000 textured 256 x 256 quads through the GL back end's quad pipeline
// (fe_gl_begin, fe_gl_quad for each, fe_gl_end) into a 2048 x 2048
// accel-buffer destination drawn through a framebuffer object, against the
// floor: one glDrawArrays of the same quads from a vertex buffer, with the
// same ARB program, texture and framebuffer, straight through Mesa. Both
// wait for the GPU (finish) in every iteration and run llvmpipe on one
// thread (LP_NUM_THREADS, set before the first context is made). The floor
// runs first; the pipeline reports ours_over_floor, its time over the
// floor's (goal: at most 1.2). Both pictures are read back once and must
// agree.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "bench/bench_timing.h"

namespace {

constexpr int kTarget = 2048;
constexpr int kTile = 256;
constexpr int kQuads = 1000;

// Stays 0 until the floor has finished a run, so the pipeline reports no ratio when a filter
// leaves the floor out.
double g_floor_seconds = 0;
// Empty until the floor has run, which the pipeline takes as nothing to compare with.
std::vector<uint32_t> g_floor_picture;

using bench::seconds_since;

// The remainder by 1792 keeps a quad wholly inside the target: x is at most 1791, so its right
// edge is at most 2047. Quad 49 lands at x = 1813 - 1792 = 21, y = 2597 - 1792 = 805. Quads
// overlap, so the picture depends on both sides drawing them in the same order.
void position(int i, float *x, float *y) {
  *x = float((i * 37) % (kTarget - kTile));
  *y = float((i * 53) % (kTarget - kTile));
}

// RECT reads a rectangle texture, whose coordinates count texels, so the quads' corners use 0 and
// 256 rather than 0 and 1. The tint arrives in program.local[0], set once in Setup.
const char *const kKernel =
    "##kernel tint\n##params sampler#0:src vec4#0:tint\n!!ARBfp1.0\nTEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\nEND\n";

// Fixed-function vertex arrays, reached by name.
struct ArrayCalls {
  void (*EnableClientState)(unsigned);
  void (*DisableClientState)(unsigned);
  void (*VertexPointer)(int, unsigned, int, const void *);
  void (*TexCoordPointer)(int, unsigned, int, const void *);
  void (*ClientActiveTexture)(unsigned);
  // Needs to succeed before a pointer is called; one missing entry point makes the result false.
  bool load(const DXLDispatch *d) {
    EnableClientState = reinterpret_cast<decltype(EnableClientState)>(d->GetProcAddress("glEnableClientState"));
    DisableClientState = reinterpret_cast<decltype(DisableClientState)>(d->GetProcAddress("glDisableClientState"));
    VertexPointer = reinterpret_cast<decltype(VertexPointer)>(d->GetProcAddress("glVertexPointer"));
    TexCoordPointer = reinterpret_cast<decltype(TexCoordPointer)>(d->GetProcAddress("glTexCoordPointer"));
    ClientActiveTexture = reinterpret_cast<decltype(ClientActiveTexture)>(d->GetProcAddress("glClientActiveTexture"));
    return EnableClientState && DisableClientState && VertexPointer && TexCoordPointer && ClientActiveTexture;
  }
};

// Builds the state both benchmarks share, step by step. A failing step returns early with ok still
// false, and the benchmarks then skip themselves instead of drawing.
struct Setup {
  DXLPixelFormatObj format = nullptr;
  DXLContextObj client = nullptr;
  fe_context_struct *engine = nullptr;
  fe_buffer_struct *buffer = nullptr;
  fe_kernel_struct *kernel = nullptr;
  fe_texture_object_struct *texture = nullptr;
  unsigned name = 0;
  bool ok = false;
  Setup() {
    // The last argument replaces a value already in the environment, so a user's own setting
    // cannot change the thread count.
    setenv("LP_NUM_THREADS", "1", 1);
    const int32_t attrs[] = {0};
    int32_t n = 0;
    if (DXLChoosePixelFormat(attrs, &format, &n) != kDXLNoError || n < 1) return;
    if (DXLCreateContext(format, nullptr, &client) != kDXLNoError) return;
    engine = fe_context_gl_new(client, format, fe_accel_dxl_vtable(), nullptr);
    if (engine == nullptr) return;
    {
      DXLSetCurrentContext(client);
      const DXLDispatch *d = DXLGetDispatch(client);
      std::vector<uint32_t> pixels(size_t(kTile) * kTile);
      // Red holds x and green holds y, so a shifted or flipped tile shows in the comparison. Texel
      // x = 3, y = 2 is 0xFF800203, which little-endian memory stores as the bytes 3, 2, 0x80,
      // 0xFF that GL_RGBA expects.
      for (int y = 0; y < kTile; y++)
        for (int x = 0; x < kTile; x++) pixels[size_t(y * kTile + x)] = uint32_t(x) | uint32_t(y) << 8 | 0x80u << 16 | 0xFFu << 24;
      d->GenTextures(1, &name);
      d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
      d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kTile, kTile, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
      DXLSetCurrentContext(nullptr);
    }
    const DXRect whole = DXRectMake(0, 0, kTarget, kTarget);
    buffer = fe_buffer_new(FE_FORMAT_BGRA_8, &whole);
    if (!fe_buffer_begin(engine, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR)) return;
    kernel = fe_kernel_new_with_string(kKernel, 0);
    fe_kernel_request_entry sampler = {FE_FORMAT_RGBA_8, 0, {}}, output = {FE_FORMAT_BGRA_8, 0, {}};
    fe_kernel_request request = {1, 1, &sampler, &output};
    fe_kernel_target key;
    fe_context_kernel_target(engine, &request, &key);
    if (kernel == nullptr || !fe_gl_load_kernel(engine, kernel, &key, false)) return;
    const DXRect tile = DXRectMake(0, 0, kTile, kTile);
    texture = fe_gl_texture_wrap(engine, name, FE_FORMAT_RGBA_8, 1, 2, 3, &tile);
    fe_gl_bind_texture_object(engine, texture, 0);
    const float tint[1][4] = {{1, 0.5f, 0.75f, 1}};
    fe_gl_set_local_variables(engine, 1, tint);
    // The first run attaches the destination and binds the program.
    fe_gl_begin(engine);
    fe_gl_end(engine);
    // An empty begin and end must leave a program bound, because the floor binds none itself and
    // draws with what the engine left in the context.
    ok = static_cast<fe_context_gl_struct *>(engine)->current_program != nullptr;
  }
  // The context is asked of the engine rather than taken from client, so that the floor, the
  // clears and the read-back work where the engine has its framebuffer and program.
  DXLContextObj gl() const { return static_cast<DXLContextObj>(fe_gl_current_context(engine)); }
};

// Constructed on the first call and kept for later ones; a failed setup is not tried again.
Setup &setup() {
  static Setup s;
  return s;
}

// Leaves the engine's context current, so callers reset it. The format gives 0xAARRGGBB words,
// bottom row first; both pictures are read this way, so they compare word for word.
std::vector<uint32_t> read_picture(Setup &s) {
  DXLContextObj gl = s.gl();
  DXLSetCurrentContext(gl);
  std::vector<uint32_t> out(size_t(kTarget) * kTarget);
  DXLGetDispatch(gl)->ReadPixels(0, 0, kTarget, kTarget, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
  return out;
}

void clear(Setup &s) {
  DXLContextObj gl = s.gl();
  DXLSetCurrentContext(gl);
  DXLGetDispatch(gl)->Clear(GL_COLOR_BUFFER_BIT);
}

void BM_GLQuadsDrawArraysFloor(benchmark::State &state) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  DXLContextObj gl = s.gl();
  DXLSetCurrentContext(gl);
  const DXLDispatch *d = DXLGetDispatch(gl);
  ArrayCalls a{};
  if (!a.load(d)) {
    state.SkipWithError("no vertex arrays");
    return;
  }
  // Four vertices a quad: x, y, s, t.
  std::vector<float> data;
  // Built ahead of the timed loop: 1,000 quads of 16 floats, 64,000 bytes in all.
  for (int i = 0; i < kQuads; i++) {
    float x, y;
    position(i, &x, &y);
    // The corners go round the edge, as GL_QUADS needs. Quad 1 gives (37, 53), (293, 53), (293,
    // 309), (37, 309).
    const float c[4][4] = {{x, y, 0, 0}, {x + kTile, y, kTile, 0}, {x + kTile, y + kTile, kTile, kTile}, {x, y + kTile, 0, kTile}};
    for (const auto &v : c) data.insert(data.end(), v, v + 4);
  }
  unsigned vbo = 0;
  d->GenBuffers(1, &vbo);
  d->BindBuffer(GL_ARRAY_BUFFER, vbo);
  d->BufferData(GL_ARRAY_BUFFER, intptr_t(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  a.EnableClientState(GL_VERTEX_ARRAY);
  // With a buffer bound, the pointer is a byte offset into it: positions start at 0, texture
  // coordinates at 8, and a vertex takes 16 bytes.
  a.VertexPointer(2, GL_FLOAT, 16, nullptr);
  a.ClientActiveTexture(GL_TEXTURE0);
  a.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  a.TexCoordPointer(2, GL_FLOAT, 16, reinterpret_cast<const void *>(8));
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear(s);
    // Waits for the clear here, so that its work does not fall into the timed part.
    d->Finish();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    d->DrawArrays(GL_QUADS, 0, 4 * kQuads);
    d->Finish();
    seconds += seconds_since(start);
    runs++;
  }
  // Each iteration starts from a clear, so this is the picture of the last one alone. The library
  // may call the benchmark several times; a later call overwrites both results.
  g_floor_picture = read_picture(s);
  DXLSetCurrentContext(gl);
  // The engine draws in this same context afterwards, so the arrays and the buffer binding are
  // undone.
  a.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  a.DisableClientState(GL_VERTEX_ARRAY);
  d->BindBuffer(GL_ARRAY_BUFFER, 0);
  d->DeleteBuffers(1, &vbo);
  DXLSetCurrentContext(nullptr);
  if (runs > 0) g_floor_seconds = seconds / double(runs);
}

void BM_GLQuadPipeline(benchmark::State &state) {
  Setup &s = setup();
  if (!s.ok) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  // Zeroed once, so the third components stay 0; the loop sets the fourth ones to 1, which leaves
  // the coordinates undivided.
  fe_vertex_struct quad[4] = {};
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear(s);
    DXLGetDispatch(s.gl())->Finish();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    fe_gl_begin(s.engine);
    // Positions and vertices are worked out inside the timed part, so the ratio includes that
    // cost, which the floor does not pay.
    for (int i = 0; i < kQuads; i++) {
      float x, y;
      position(i, &x, &y);
      const float c[4][4] = {{x, y, 0, 0}, {x + kTile, y, kTile, 0}, {x + kTile, y + kTile, kTile, kTile}, {x, y + kTile, 0, kTile}};
      for (int v = 0; v < 4; v++) {
        quad[v].position[0] = c[v][0];
        quad[v].position[1] = c[v][1];
        quad[v].position[3] = 1;
        quad[v].n_texcoords = 1;
        quad[v].texcoord[0][0] = c[v][2];
        quad[v].texcoord[0][1] = c[v][3];
        quad[v].texcoord[0][3] = 1;
      }
      fe_gl_quad(s.engine, quad);
    }
    fe_gl_end(s.engine);
    fe_gl_finish(s.engine);
    seconds += seconds_since(start);
    runs++;
  }
  const std::vector<uint32_t> picture = read_picture(s);
  DXLSetCurrentContext(nullptr);
  // The match must be exact in all pixels; a difference ends the benchmark without a ratio.
  if (!g_floor_picture.empty() && picture != g_floor_picture) {
    state.SkipWithError("the pictures differ");
    return;
  }
  // 12 ms against a floor of 10 ms gives 1.2.
  if (g_floor_seconds > 0 && runs > 0) state.counters["ours_over_floor"] = seconds / double(runs) / g_floor_seconds;
}

}  // namespace

// Benchmarks run in the order they are registered, so this line must stay above the pipeline's.
BENCHMARK(BM_GLQuadsDrawArraysFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLQuadPipeline)->Unit(benchmark::kMillisecond);
