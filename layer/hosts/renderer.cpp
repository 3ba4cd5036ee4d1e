/*
 * Draws a layer tree into a caller's GL context, one frame at a time. beginFrameAtTime() builds an
 * update from the context's render tree, render() draws it when its shape is not empty, and
 * endFrame() discards it; queries about the frame give defaults outside that span. The state and
 * the update's first arena chunk share one block, so at most one update exists at a time. Fences
 * set after drawing let a later frame report which earlier seed the GPU has finished.
 */
#include "layer/hosts/renderer.h"

#include <cmath>
#include <limits>
#include <new>

#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "layer/commit/context_class.h"
#include "layer/hosts/gl_fences.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/display.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "server/update/update.h"
#include "toolkit/debug_flags.h"

const char kLVRendererColorSpace[] = "kLVRendererColorSpace";
const char kLVRendererFlags[] = "kLVRendererFlags";

// The renderer's state and, after it, the first chunk of the frame
// update's arena: one block of 4096 bytes.
struct LVRenderer::Priv {
  Ref<LVContext> context;
  DXLContextObj gl_context = nullptr;         // retained
  DXLPixelFormatObj pixel_format = nullptr;   // retained
  int32_t virtual_screen = 0;
  LVRenderOGLRef renderer = nullptr;
  DXRect bounds = DXRectNull;
  Ref<DXColorSpace> color_space;
  LV::Render::Update* update = nullptr;
  LV::FenceRing fences;
  // Marks only where the arena starts. It runs on to the end of the block, so a Priv must be
  // placed in kBlockSize bytes.
  alignas(16) unsigned char arena[1];
};

namespace {

constexpr size_t kBlockSize = 4096;
constexpr size_t kArenaOffset = offsetof(LVRenderer::Priv, arena);
static_assert(kArenaOffset < kBlockSize);

// The display an OpenGL display mask names (this platform has one).
uint32_t display_for_mask(uint32_t mask) {
  const DXDirectDisplayID main = DXMainDisplayID();
  return (mask & DXDisplayIDToOpenGLDisplayMask(main)) != 0 ? main : 0;
}

}  // namespace

MR_DEFINE_CLASS(LVRenderer, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("layer"), MRImplementation<&LVRenderer::layer>());
  cls->addMethod(MR_SELECTOR("setLayer:"), MRImplementation<&LVRenderer::setLayer>());
  cls->addMethod(MR_SELECTOR("context"), MRImplementation<&LVRenderer::context>());
  cls->addMethod(MR_SELECTOR("bounds"), MRImplementation<&LVRenderer::bounds>());
  cls->addMethod(MR_SELECTOR("setBounds:"), MRImplementation<&LVRenderer::setBounds>());
  cls->addProperty("layer", "T@\"LVLayer\",&");
  cls->addProperty("context", "T@\"LVContext\",R");
})

Ref<LVRenderer> LVRenderer::rendererWithDXLContext(DXLContextObj context, const MRDictionary* options) {
  Ref<LVRenderer> r = MRMake<LVRenderer>();
  if (!r->initWithDXLContext(context, options)) return nullptr;
  return r;
}

LVRenderer::LVRenderer() = default;

LVRenderer::~LVRenderer() { destroy(); }

bool LVRenderer::initWithOptions(const MRDictionary* options) {
  // A second initialisation is refused. After a failure further down, priv_ stays set and the
  // destructor cleans up.
  if (priv_) return false;
  void* block = ::operator new(kBlockSize, std::nothrow);
  if (!block) return false;
  // Built in raw storage larger than the type, so destroy() takes the pointer back and runs the
  // destructor and operator delete by hand.
  priv_.reset(new (block) Priv);
  Priv& p = *priv_;
  p.context = LVContext::localContext();
  if (!p.context) return false;
  MRObject* space = options ? options->objectForKey(MRSTR(kLVRendererColorSpace).get()) : nullptr;
  // An option of another class is ignored, and the context's own colour space is used.
  if (space && space->isKindOfClass(DXColorSpace::classRecord())) {
    p.color_space = static_cast<DXColorSpace*>(space);
    p.context->setColorSpace(p.color_space.get());
  } else {
    p.color_space = p.context->colorSpace();
  }
  return true;
}

bool LVRenderer::initWithDXLContext(DXLContextObj gl_context, const MRDictionary* options) {
  if (!gl_context || !initWithOptions(options)) return false;
  Priv& p = *priv_;
  DXLPixelFormatObj format = DXLGetPixelFormat(gl_context);
  p.renderer = LVRenderOGLNew_(&kLVRenderDXLCallbacks, gl_context, format, 0);
  if (!p.renderer) return false;
  MRObject* flags = options ? options->objectForKey(MRSTR(kLVRendererFlags).get()) : nullptr;
  if (flags && flags->isKindOfClass(MRNumber::classRecord()))
    LVRenderOGLSetFeatureFlags(p.renderer, static_cast<MRNumber*>(flags)->unsignedIntValue());
  LVRenderOGLSetColorSpace(p.renderer, p.color_space.get());
  p.gl_context = DXLRetainContext(gl_context);
  p.pixel_format = DXLRetainPixelFormat(format);
  // Comes before update_display(), which looks up the display mask for this virtual screen.
  DXLGetVirtualScreen(gl_context, &p.virtual_screen);
  update_display();
  p.fences.create(gl_context);
  return true;
}

// When the mask cannot be read, the context keeps its display number. A mask without the main
// display sets it to 0.
void LVRenderer::update_display() {
  Priv& p = *priv_;
  int32_t mask = 0;
  if (p.pixel_format && DXLDescribePixelFormat(p.pixel_format, p.virtual_screen, kDXLPFADisplayMask, &mask) == 0)
    p.context->setDisplayNumber(display_for_mask(uint32_t(mask)));
}

void LVRenderer::destroy() {
  if (!priv_) return;
  Priv& p = *priv_;
  p.color_space = nullptr;
  // The update uses arena memory inside the block, so it has to go before the block does.
  endFrame();
  LVRenderOGLDestroy(p.renderer);
  p.renderer = nullptr;
  // The ring does not retain the GL context, so its fences are deleted before the context is
  // released below.
  p.fences.destroy();
  p.context = nullptr;
  DXLReleaseContext(p.gl_context);
  DXLReleasePixelFormat(p.pixel_format);
  Priv* raw = priv_.release();
  raw->~Priv();
  ::operator delete(raw);
}

LVLayer* LVRenderer::layer() const { return priv_ ? priv_->context->layer() : nullptr; }

void LVRenderer::setLayer(LVLayer* layer) {
  if (priv_) priv_->context->setLayer(layer);
}

LVContext* LVRenderer::context() const { return priv_ ? priv_->context.get() : nullptr; }

DXRect LVRenderer::bounds() const { return priv_ ? priv_->bounds : DXRectNull; }

void LVRenderer::setBounds(DXRect bounds) {
  if (priv_) priv_->bounds = bounds;
}

// Gives 1 when no fence has completed, so the update is not handed a 0.
uint32_t LVRenderer::take_retired_seed() {
  const uint32_t seed = priv_->fences.take_retired();
  return seed != 0 ? seed : 1;
}

void LVRenderer::beginFrameAtTime(double time, const void* timeStamp) {
  if (!priv_) return;
  Priv& p = *priv_;
  // Ends a frame left open, since the new update reuses the same arena memory.
  endFrame();
  const uint32_t retired = take_retired_seed();
  const LV::Bounds bounds(DXRectIntegral(p.bounds));
  // The update object itself is on the heap; only its first arena chunk lies in the block, with
  // the bytes left after kArenaOffset.
  p.update = new (std::nothrow)
      LV::Render::Update(p.arena, kBlockSize - kArenaOffset, time, timeStamp, retired, bounds);
  if (!p.update) return;
  Ref<LV::Render::Context> render_context = p.context->renderContext();
  if (!render_context) {
    // Dropping the update makes render() and the frame queries behave as if no frame had begun.
    endFrame();
    return;
  }
  render_context->lock();
  p.update->add_context(render_context.get());
  render_context->unlock();
}

// The null rectangle stands for no frame as well as for a frame with nothing to redraw.
DXRect LVRenderer::updateBounds() const {
  DXRect r = DXRectNull;
  if (priv_ && priv_->update && priv_->update->shape && !priv_->update->shape->is_empty())
  {
    LV::Bounds b;
    priv_->update->shape->get_bounds(b);
    b.get_rect(r);
  }
  return r;
}

// Counts only between beginFrameAtTime() and endFrame(); at other times the rectangle is dropped.
void LVRenderer::addUpdateRect(DXRect rect) {
  if (priv_ && priv_->update) priv_->update->invalidate(LV::Bounds(rect));
}

void LVRenderer::render() {
  if (!priv_ || !priv_->update) return;
  Priv& p = *priv_;
  // An empty shape draws nothing and sets no fence, so that frame's seed is not recorded.
  if (!p.update->shape || p.update->shape->is_empty()) return;
  const uint32_t debug = LVGetDebugFlags();
  if (debug & kLVDebugPrintTree) p.update->print_trees();
  if (p.renderer) {
    if (p.gl_context && p.pixel_format) {
      int32_t screen = 0;
      // The context can move to another virtual screen between frames, which may change the
      // display it draws to, so the display number is looked up again before drawing.
      if (DXLGetVirtualScreen(p.gl_context, &screen) == 0 && screen != p.virtual_screen) {
        p.virtual_screen = screen;
        update_display();
      }
    }
    LVRenderOGLRender(p.renderer, reinterpret_cast<LVRenderUpdateRef>(p.update));
    // Set after the drawing commands, so its completion means they are done. If frames with seeds
    // 7 and 8 are drawn, they fill the two slots, and the next beginFrameAtTime() tests the fence
    // of 7.
    p.fences.set_if_free(p.update->seed);
  }
  if (debug & kLVDebugPrintObjects) LVRenderShowStatistics();
}

double LVRenderer::nextFrameTime() const {
  // Infinity means that no further frame is due, and is also the answer when no frame is open.
  return priv_ && priv_->update ? priv_->update->next_time : std::numeric_limits<double>::infinity();
}

bool LVRenderer::hasMissingContent() const {
  return priv_ && priv_->update && (priv_->update->flags & LV::Render::Update::kFlagContentMissing) != 0;
}

uint32_t LVRenderer::retiredSeed() const { return priv_ && priv_->update ? priv_->update->retired_seed : 0; }

void LVRenderer::endFrame() {
  if (!priv_ || !priv_->update) return;
  delete priv_->update;
  priv_->update = nullptr;
}
