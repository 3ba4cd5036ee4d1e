// The demo's pictures of image sources: a tiled layer whose tiles are
// drawn on demand (a 4096 x 4096 layer at scale 1 and 1/8, a 16384 x 16384
// one at scale 0.1), and a layer fed by an image queue at 30 images a
// second, shown at t = 1.

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVMediaTime.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/commit/context_class.h"
#include "layer/kinds/tiled_layer.h"
#include "layer/sources/image_queue.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/context.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"
#include "render/context/context.h"

namespace {

// One frame update of the whole w x h area of the render context at the
// time, drawn by the renderer.
void renderFrame(LVRenderOGLRef renderer, LV::Render::Context* render, int w, int h, double time) {
  const DXRect bounds{{0, 0}, {double(w), double(h)}};
  LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, time, nullptr, 0, &bounds);
  LVRenderContextRef ref = reinterpret_cast<LVRenderContextRef>(render);
  LVRenderContextLock(ref);
  LVRenderUpdateAddContext(update, ref);
  LVRenderUpdateAddRect(update, &bounds);
  LVRenderOGLRender(renderer, update);
  LVRenderContextUnlock(ref);
  LVRenderOGLCollect(renderer, update);
  LVRenderUpdateFinish(update);
}

}  // namespace

// One software frame of a local context's tree.
std::vector<uint32_t> drawFrame(LVContext* context, int w, int h, double time) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  Ref<LV::Render::Context> render = context->renderContext();
  if (!render) return pixels;
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  LVRenderSoftwareSetDestination(renderer, pixels.data(), w * 4, 32, pixels.data(), w * 4, 0, 0, w, h);
  renderFrame(renderer, render.get(), w, h, time);
  LVRenderOGLDestroy(renderer);
  return pixels;
}

// One OpenGL frame of a local context's tree, drawn into an offscreen
// framebuffer; empty without OpenGL. The largest channel difference from
// the software frame cpu goes to *largest.
std::vector<uint32_t> drawFrameGL(LVContext* context, int w, int h, double time, const std::vector<uint32_t>& cpu,
                                  int* largest) {
  Ref<LV::Render::Context> render = context->renderContext();
  OffscreenGL gl(DXRect{{0, 0}, {double(w), double(h)}});
  if (!render || !gl.ok()) return {};
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderDXLCallbacks, gl.context(), 0);
  if (!renderer) return {};
  renderFrame(renderer, render.get(), w, h, time);
  DXLGetDispatch(gl.context())->Finish();
  std::vector<uint32_t> words = gl.words(cpu, largest);
  LVRenderOGLDestroy(renderer);
  return words;
}

// A layer covering the frame (y up) with the background colour (none for
// null).
Ref<LVLayer> frameLayer(DXRect frame, DXColor* color) {
  Ref<LVLayer> l = LVLayer::layer();
  l->setBounds({{0, 0}, frame.size});
  l->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
  if (color) l->setBackgroundColor(color);
  return l;
}

// The frame by both compositor back ends as two pictures: name-sw.png
// with the caption, and name-gl.png (when there is OpenGL) with a caption
// naming the largest difference between the two.
bool addFramesOfBothBackEnds(DemoGallery& gallery, LVContext* context, int w, int h, double time, const char* name,
                             const std::string& caption) {
  std::vector<uint32_t> cpu = drawFrame(context, w, h, time);
  const std::string sw = std::string(name) + "-sw.png", gl_name = std::string(name) + "-gl.png";
  bool ok = gallery.add(cpu.data(), w, h, sw.c_str(), "By the software compositor: " + caption);
  int largest = 0;
  std::vector<uint32_t> gl = drawFrameGL(context, w, h, time, cpu, &largest);
  if (gl.empty()) {
    std::printf("no OpenGL context: %s is not written\n", gl_name.c_str());
    return ok;
  }
  return gallery.add(gl.data(), w, h, gl_name.c_str(),
                     "The same by the OpenGL compositor (largest channel difference from the software picture: " +
                         std::to_string(largest) + ")") &&
         ok;
}

namespace {

// Draws a picture that shows its level of detail: a grid every 256 image
// pixels, rings about the centre, colours by position.
class DemoTileDrawer : public MRObject {
  MR_DECLARE_CLASS(DemoTileDrawer, MRObject)
};

void demoDrawTiles(MRObject*, MRSelector, MRObject* layer, DXContext* context) {
  const DXRect b = static_cast<LVLayer*>(layer)->bounds();
  const double w = b.size.width, h = b.size.height;
  for (int i = 0; i < 16; i++) {
    const double t = i / 15.0;
    DXContextSetRGBFillColor(context, 0.15 + 0.6 * t, 0.3, 0.85 - 0.6 * t, 1);
    DXContextFillRect(context, DXRect{{w * i / 16, 0}, {w / 16 + 1, h}});
  }
  DXContextSetRGBStrokeColor(context, 1, 1, 1, 0.8);
  DXContextSetLineWidth(context, w / 512);
  for (double r = w / 32; r < w * 0.7; r += w / 16)
    DXContextStrokeEllipseInRect(context, DXRect{{w / 2 - r, h / 2 - r}, {2 * r, 2 * r}});
  DXContextSetRGBStrokeColor(context, 0, 0, 0, 0.7);
  DXContextSetLineWidth(context, 2);
  for (double x = 0; x <= w; x += 256) DXContextStrokeRect(context, DXRect{{x, 0}, {256, h}});
  for (double y = 0; y <= h; y += 256) DXContextStrokeRect(context, DXRect{{0, y}, {w, 256}});
}

MR_DEFINE_CLASS(DemoTileDrawer, MRObject,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("drawLayer:inContext:"), &demoDrawTiles); })

// A tiled layer of the side shown at the scale in a w x h view; frames are
// drawn until the tiles they ask for have arrived.
std::vector<uint32_t> tiledView(double side, int levels, double scale, int w, int h) {
  MRObject* drawer = DemoTileDrawer::classRecord()->createInstance().leak();
  Ref<LVContext> context = LVContext::localContext();
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVTiledLayer> tiled = LVTiledLayer::layer();
  LVTransaction::begin();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setPosition({w / 2.0, h / 2.0});
  root->setMasksToBounds(true);
  tiled->setDelegate(drawer);
  tiled->setLevelsOfDetail(static_cast<unsigned long>(levels));
  tiled->setBounds({{0, 0}, {side, side}});
  tiled->setAnchorPoint({0, 1});
  tiled->setPosition({0, double(h)});
  LVTransform3D m;
  LVTransform3DMakeScale_(&m, scale, scale, 1);
  tiled->setTransform(m);
  root->addSublayer(tiled.get());
  tiled->setNeedsDisplay();
  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  std::vector<uint32_t> pixels;
  for (int frame = 0; frame < 60; frame++) {
    pixels = drawFrame(context.get(), w, h, LVCurrentMediaTime() + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  pixels = drawFrame(context.get(), w, h, LVCurrentMediaTime() + 1);
  LVTransaction::begin();
  tiled->setContents(nullptr);
  LVTransaction::commit();
  LVTransaction::flush();
  context->invalidate();
  drawer->release();
  return pixels;
}

// Images of 320 x 180 in BGRA, each with a bar at its frame's place.
std::vector<uint32_t> queueImage(int frame) {
  std::vector<uint32_t> p(320 * 180);
  for (int y = 0; y < 180; y++)
    for (int x = 0; x < 320; x++) {
      const bool bar = x >= frame * 10 && x < frame * 10 + 10;
      p[size_t(y) * 320 + size_t(x)] = bar ? 0xFFFFD040u : 0xFF000000u | uint32_t(40 + y / 2) << 8 | uint32_t(60 + x / 4);
    }
  return p;
}

}  // namespace

bool imageSourcesDemo(DemoGallery& gallery) {
  // A 4096 x 4096 tiled layer at scale 1 (its top left) and at 1/8 (all of
  // it), side by side.
  std::vector<uint32_t> near = tiledView(4096, 4, 1, 512, 512);
  std::vector<uint32_t> far = tiledView(4096, 4, 0.125, 512, 512);
  std::vector<uint32_t> both(1024 * 512);
  for (int y = 0; y < 512; y++) {
    std::memcpy(&both[size_t(y) * 1024], &near[size_t(y) * 512], 512 * 4);
    std::memcpy(&both[size_t(y) * 1024 + 512], &far[size_t(y) * 512], 512 * 4);
  }
  bool ok = gallery.add(both.data(), 1024, 512, "helvin-demo-tiled.png",
                          "A 4096 x 4096 tiled layer (LVTiledLayer, four levels of detail) whose tiles its image "
                          "provider asks for and draws on demand: at scale 1 (left, its top left corner) and 1/8 "
                          "(right, all of it), software rasteriser");
  std::vector<uint32_t> large = tiledView(16384, 8, 0.1, 1638, 1638);
  ok = gallery.add(large.data(), 1638, 1638, "helvin-demo-tiles.png",
                     "A 16384 x 16384 image provider (a tiled layer of eight levels) drawn at scale 0.1: only the "
                     "tiles of the level the frame asks for are drawn, on demand") && ok;

  // A layer fed by a producer at 30 images a second, drawn at t = 1.
  Ref<LVContext> context = LVContext::localContext();
  Ref<LVLayer> root = LVLayer::layer();
  LZAreraQueueRef queue = LZAreraQueueCreate(320, 180, 32);
  LZAreraQueueSetFlags(queue, 1, 1);
  std::vector<std::vector<uint32_t>> images;
  const double start = LVCurrentMediaTime();
  for (int frame = 0; frame <= 30; frame++) {
    images.push_back(queueImage(frame));
    // Registered buffers of the queue, in BGRA (render format 1).
    const uint64_t id = LZAreraQueueRegisterBuffer(queue, images.back().data(), 320 * 4, 320, 180, 1);
    LZAreraQueueInsertImage(queue, 3, id, 1, nullptr, nullptr, start + frame / 30.0);
  }
  LVTransaction::begin();
  root->setBounds({{0, 0}, {320, 180}});
  root->setPosition({160, 90});
  root->setContents(LZAreraQueueGetObject(queue));
  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  std::vector<uint32_t> shown = drawFrame(context.get(), 320, 180, start + 1);
  ok = gallery.add(shown.data(), 320, 180, "helvin-demo-queue.png",
                     "A layer whose contents is an image queue (LZAreraQueue) fed with 31 registered buffers at 30 "
                     "images a second, drawn at t = 1: the bar of the thirtieth image is shown") && ok;
  context->invalidate();
  LZAreraQueueInvalidate(queue);
  LZAreraQueueRelease(queue);
  return ok;
}
