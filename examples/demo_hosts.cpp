// Hosts of layer trees: a view on a window of the window server, driven by
// its display link, and LVRenderer drawing a tree into a pbuffer of an
// OpenGL context of the application's.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "demo_gallery.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/context_class.h"
#include "layer/hosts/renderer.h"
#include "layer/hosts/view.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/gl/dxl.h"

// Declared for the other pictures in demo_support.h, whose headers this
// file's window-server headers clash with.
std::vector<uint32_t> rendererFramePicture(int w, int h, double time, const std::function<void(LVRenderer *)> &build);

namespace {

// Both pictures take their size from these, as do the root layer, the window, its surface and the
// 1280-byte rows read back, so a change here keeps them in step.
constexpr int kW = 320, kH = 200;

DXRect rect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

// The three layers are held by reference for as long as the struct lives. Both users keep it in a
// local that outlasts the drawing.
struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> panel = LVLayer::layer();
  Ref<LVLayer> ball = LVLayer::layer();

  // Root and panel get the same position, (160, 100), so they share a centre. The ball's radius of
  // 20 is half its 40-point side, which makes it a circle. build opens no transaction itself; its
  // callers wrap it in one.
  void build() {
    root->setBounds({{0, 0}, {double(kW), double(kH)}});
    root->setPosition({kW / 2.0, kH / 2.0});
    root->setBackgroundColor(DXColorCreateGenericRGB(0.95, 0.95, 0.9, 1).get());
    panel->setBounds({{0, 0}, {220, 120}});
    panel->setPosition({kW / 2.0, kH / 2.0});
    panel->setBackgroundColor(DXColorCreateGenericRGB(0.2, 0.4, 0.8, 1).get());
    panel->setCornerRadius(14);
    panel->setBorderWidth(3);
    panel->setBorderColor(DXColorCreateGenericRGB(0.1, 0.2, 0.5, 1).get());
    ball->setBounds({{0, 0}, {40, 40}});
    ball->setCornerRadius(20);
    ball->setBackgroundColor(DXColorCreateGenericRGB(1, 0.75, 0.1, 1).get());
    ball->setPosition({40, 60});
    root->addSublayer(panel.get());
    panel->addSublayer(ball.get());
  }
  // The position is worked out from the frame number, not added to the last one, so a repeated
  // call does no harm: frame 0 gives x = 40, frame 9 gives 40 + 135 = 175. Actions are turned off
  // inside the transaction, before the move, and the flush follows the commit.
  void move_ball(int frame) {
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    ball->setPosition({40 + frame * 15.0, 60});
    LVTransaction::commit();
    LVTransaction::flush();
  }
};

// The window and its surface must exist before LVViewUpdate ties the view to them. The result has
// kW * kH words whatever happens, so hostsDemo does not test it for being empty.
std::vector<uint32_t> viewPicture() {
  const DXSConnectionID cid = DXSNewConnection();
  DXSWindowID wid = 0;
  DXSSurfaceID sid = 0;
  DXSNewWindow(cid, rect(200, 200, kW, kH), &wid);
  DXSAddSurface(cid, wid, rect(0, 0, kW, kH), &sid);
  LVViewRef view = LVViewCreate();
  Tree tree;
  LVTransaction::begin();
  tree.build();
  LVTransaction::commit();
  LVViewSetLayer(view, tree.root.get());
  LVViewUpdate(view, cid, wid, sid, 0, 0, rect(0, 0, kW, kH), 0);
  // Ten animation frames, each committed and drawn by the display link.
  for (int frame = 0; frame < 10; frame++) {
    tree.move_ball(frame);
    LVViewDraw(view, nullptr, LVCurrentMediaTime());
  }
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  // Read before the view is destroyed and the connection released, since the surface is reached
  // through cid, wid and sid.
  DXSCopySurfacePixels(cid, wid, sid, pixels.data(), kW * 4);
  LVViewDestroy(view);
  BQRelease(view);
  DXSReleaseConnection(cid);
  return pixels;
}

// The callback runs inside the call, so capturing the local tree by reference holds. It moves the
// ball from build's x = 40 to 180, close to the view's last 175.
std::vector<uint32_t> rendererPicture() {
  Tree tree;
  return rendererFramePicture(kW, kH, LVCurrentMediaTime(), [&](LVRenderer *r) {
    LVTransaction::begin();
    tree.build();
    tree.ball->setPosition({180, 60});
    r->context()->setLayer(tree.root.get());
    LVTransaction::commit();
    LVTransaction::flush();
  });
}

}  // namespace

// Returns w * h premultiplied words, top row first, or an empty vector when a step before the
// read-back fails; callers test empty().
std::vector<uint32_t> rendererFramePicture(int w, int h, double time, const std::function<void(LVRenderer *)> &build) {
  std::vector<uint32_t> pixels;
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  if (DXLChoosePixelFormat(attributes, &format, &count) != kDXLNoError || count < 1) return pixels;
  DXLContextObj ctx = nullptr;
  DXLPBufferObj pbuffer = nullptr;
  // Each step runs only if the one before it succeeded. What was not made stays null, which is
  // what the clean-up below tests.
  if (DXLCreateContext(format, nullptr, &ctx) == kDXLNoError &&
      DXLCreatePBuffer(w, h, GL_TEXTURE_2D, GL_RGBA8, 0, &pbuffer) == kDXLNoError &&
      DXLSetPBuffer(ctx, pbuffer, 0, 0, 0) == kDXLNoError && DXLSetCurrentContext(ctx) == kDXLNoError) {
    const DXLDispatch *gl = DXLGetDispatch(ctx);
    gl->Viewport(0, 0, w, h);
    // Column by column, as OpenGL reads it: x becomes 2x / w - 1, so with w = 320 the points 0,
    // 160 and 320 land on -1, 0 and 1. Depth is flattened to 0.
    const float ortho[16] = {2.0f / float(w), 0, 0, 0, 0, 2.0f / float(h), 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadMatrixf(ortho);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadMatrixf(identity);
    // Pixels that no layer covers keep alpha 0.
    gl->ClearColor(0, 0, 0, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    if (Ref<LVRenderer> r = LVRenderer::rendererWithDXLContext(ctx, nullptr)) {
      build(r.get());
      // What the tree drew with contexts of its own left this one current.
      DXLSetCurrentContext(ctx);
      r->setBounds(rect(0, 0, w, h));
      r->beginFrameAtTime(time, nullptr);
      r->render();
      r->endFrame();
      std::vector<uint32_t> rgba(size_t(w) * size_t(h));
      gl->Finish();
      gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      pixels.resize(rgba.size());
      // Rows come bottom first as bytes red, green, blue, alpha.
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          // Flips the rows: with h = 200, y = 0 reads row 199.
          const uint32_t q = rgba[size_t(h - 1 - y) * size_t(w) + size_t(x)];
          // Red and blue change places while alpha and green stay: 0xFF102030 becomes 0xFF302010.
          pixels[size_t(y) * size_t(w) + size_t(x)] =
              (q & 0xFF000000u) | (q & 0xFFu) << 16 | (q & 0xFF00u) | ((q >> 16) & 0xFFu);
        }
      r->context()->invalidate();
    }
    // Done after the renderer's reference has gone out of scope and before the pbuffer and context
    // are let go.
    DXLSetCurrentContext(nullptr);
  }
  if (pbuffer) DXLDestroyPBuffer(pbuffer);
  if (ctx) DXLReleaseContext(ctx);
  DXLReleasePixelFormat(format);
  return pixels;
}

bool hostsDemo(DemoGallery &gallery) {
  const std::vector<uint32_t> view = viewPicture();
  bool ok = gallery.add(view.data(), kW, kH, "helvin-demo-view.png",
                        "A view (LVView) on a window of the in-process window server, driven by its display link "
                        "for 10 animation frames (the ball moves 15 points a frame); the window's surface after "
                        "the last, drawn through OpenGL (EGL on Mesa) into a drawable copied into the surface");
  const std::vector<uint32_t> renderer = rendererPicture();
  // The earlier result comes last in the chain, so this picture is still written when the view's
  // failed.
  ok = !renderer.empty() &&
       gallery.add(renderer.data(), kW, kH, "helvin-demo-renderer.png",
                   "The same tree drawn by LVRenderer into a pbuffer of an application's OpenGL context (EGL on "
                   "Mesa), one frame") &&
       ok;
  return ok;
}
