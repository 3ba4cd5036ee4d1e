// LVRenderer frames of a 100-layer tree at 1920 x 1080 into an offscreen
// framebuffer of an EGL context, against the same frame drawn with
// LVRenderOGLRender directly (the renderer's overhead: its frame bracket,
// fences and virtual-screen check); and the offscreen buffer pool at a
// steady frame rate, counting the buffers it makes.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <set>

#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "layer/commit/context_class.h"
#include "layer/hosts/buffer_pool.h"
#include "layer/hosts/renderer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "render/context/context.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Runs once per process through target(). gl is assigned only after both the pixel format and the
// context exist, so a null gl is the sign of failure that each benchmark tests before it uses ctx
// or format.
struct Target {
  DXLPixelFormatObj format = nullptr;
  DXLContextObj ctx = nullptr;
  const DXLDispatch *gl = nullptr;
  unsigned texture = 0, framebuffer = 0;
  Target() {
    const int32_t attributes[] = {0};
    int32_t count = 0;
    if (DXLChoosePixelFormat(attributes, &format, &count) != kDXLNoError || DXLCreateContext(format, nullptr, &ctx))
      return;
    DXLSetCurrentContext(ctx);
    gl = DXLGetDispatch(ctx);
    gl->GenTextures(1, &texture);
    gl->BindTexture(GL_TEXTURE_2D, texture);
    // The null pointer allocates the texture's storage without uploading pixels; the frames drawn
    // later fill it.
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->GenFramebuffers(1, &framebuffer);
    gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    gl->Viewport(0, 0, kW, kH);
    // Column-major, so the last four numbers are the translation: x maps to 2x / 1920 - 1, taking
    // 0, 960 and 1920 to -1, 0 and 1. The third row is zero, which flattens all depth to 0.
    const float ortho[16] = {2.0f / kW, 0, 0, 0, 0, 2.0f / kH, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadMatrixf(ortho);
  }
};

Target &target() {
  static Target t;
  return t;
}

// A full-screen root with 100 coloured, partly translucent layers in a grid.
void build_tree(LVContext *context) {
  // Keeps a reference to each layer after the function returns; every call adds 101 more, the grid
  // and its root.
  static std::vector<Ref<LVLayer>> keep;
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds({{0, 0}, {double(kW), double(kH)}});
  root->setPosition({kW / 2.0, kH / 2.0});
  root->setBackgroundColor(DXColorCreateGenericRGB(0.9, 0.9, 0.9, 1).get());
  for (int i = 0; i < 100; i++) {
    Ref<LVLayer> l = LVLayer::layer();
    l->setBounds({{0, 0}, {150, 80}});
    // Steps of 180 by 100 exceed the 150 by 80 size, so no two layers overlap. Layer 37 gets
    // position (1360, 380), and the last one (1720, 980).
    l->setPosition({100.0 + (i % 10) * 180, 80.0 + (i / 10) * 100});
    // The remainders by 7, 5 and 3 repeat together only after 105 layers, so all 100 colours
    // differ.
    l->setBackgroundColor(DXColorCreateGenericRGB((i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 1).get());
    l->setOpacity(i % 2 ? 0.8f : 1.0f);
    root->addSublayer(l.get());
    keep.push_back(l);
  }
  keep.push_back(root);
  context->setLayer(root.get());
  LVTransaction::commit();
  if (LV::Transaction *t = LV::Transaction::get()) t->commit();
}

void BM_LVRendererFrame(benchmark::State &state) {
  Target &t = target();
  if (!t.gl) return state.SkipWithError("no OpenGL context");
  Ref<LVRenderer> r = LVRenderer::rendererWithDXLContext(t.ctx, nullptr);
  build_tree(r->context());
  r->setBounds(DXRectMake(0, 0, kW, kH));
  for (auto _ : state) {
    r->beginFrameAtTime(0, nullptr);
    // The tree stays the same from frame to frame, so the whole area is marked for redrawing by
    // hand.
    r->addUpdateRect(DXRectMake(0, 0, kW, kH));
    r->render();
    r->endFrame();
    // Waits until the GPU has completed the frame; otherwise the iteration could end with drawing
    // still queued.
    t.gl->Finish();
  }
}
BENCHMARK(BM_LVRendererFrame)->Unit(benchmark::kMillisecond);

void BM_LVRenderOGLRenderDirect(benchmark::State &state) {
  Target &t = target();
  if (!t.gl) return state.SkipWithError("no OpenGL context");
  Ref<LVContext> context = LVContext::localContext();
  build_tree(context.get());
  Ref<LV::Render::Context> rc = context->renderContext();
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderDXLCallbacks, t.ctx, 0);
  const DXRect bounds = DXRectMake(0, 0, kW, kH);
  for (auto _ : state) {
    LVRenderUpdateRef u = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
    // The lock covers only the adding of the context; drawing runs without it.
    rc->lock();
    LVRenderUpdateAddContext(u, reinterpret_cast<LVRenderContextRef>(rc.get()));
    rc->unlock();
    // The same full rectangle as in the renderer's benchmark, so that both redraw an equal area.
    LVRenderUpdateAddRect(u, &bounds);
    LVRenderOGLRender(r, u);
    LVRenderUpdateFinish(u);
    t.gl->Finish();
  }
  LVRenderOGLDestroy(r);
  context->invalidate();
}
BENCHMARK(BM_LVRenderOGLRenderDirect)->Unit(benchmark::kMillisecond);

// A steady frame loop over the pool: one buffer drawn and released a frame.
void BM_BufferPoolSteadyFrames(benchmark::State &state) {
  Target &t = target();
  if (!t.gl) return state.SkipWithError("no OpenGL context");
  LV::OpenGLBufferPool pool(t.ctx, t.format, 512, 512, 0);
  // Distinct buffer ids seen: a reused buffer adds nothing, so the size shows how many the pool
  // handed out however many frames run.
  std::set<uint64_t> made;
  for (auto _ : state) {
    LV::OpenGLBuffer *b = pool.create_buffer();
    b->attach();
    b->detach();
    // The id is read before release(), after which the loop no longer holds a reference to b.
    made.insert(b->id);
    b->release();
    pool.collect();
  }
  state.counters["buffers_made"] = double(made.size());
  // The target's framebuffer is bound only once, in its constructor, so it is bound again here for
  // whatever next uses the shared context.
  t.gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, t.framebuffer);
}
BENCHMARK(BM_BufferPoolSteadyFrames);

}  // namespace
