// The 2D-graphics renderer of the render server against renderInContext:.
// A client process commits a layer tree (backgrounds, borders, rounded
// clipping, a group at half opacity, a turned layer and a layer drawn by
// its delegate, whose pixels arrive as shared memory) to the render server
// of this process; a frame update of the served tree drawn by the renderer
// matches renderInContext: of the same tree drawn here.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderUpdate.h"
#include "layer/commit/context.h"
#include "layer/display/layer_display.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "render/context/context.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/display/display_test_support.h"
#include "tests/layer/display/render_tree.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/pipe_io.h"

namespace {

using render_tree::box;
using render_tree::rgba;

constexpr size_t kSize = 64;
// Alpha first in a little-endian 32-bit word puts the bytes in memory as B, G, R, A, which is also
// how cairo's ARGB32 lies on a little-endian machine, so writePng can hand the pixels over
// unchanged.
constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

// The painter is kept beside the tree so that the client can read how often it drew.
struct Scene {
  Ref<LVLayer> root;
  Ref<display_test::PaintDelegate> painter;
};

// Runs once in the client and once in the test process, so the served and the local drawing start
// from the same values. A change here changes both sides of the comparison.
Scene makeScene() {
  Scene s;
  s.root = box(DXRectMake(0, 0, 64, 64), rgba(1, 1, 1));
  s.root->setBorderWidth(2);
  s.root->setBorderColor(rgba(0, 0, 0.5).get());
  s.root->setCornerRadius(10);
  s.root->setMasksToBounds(true);

  Ref<LVLayer> group = box(DXRectMake(6, 34, 30, 24), rgba(1, 0, 0));
  group->setOpacity(0.5f);
  // The child spans x 12 to 42 in a group 30 wide. The group does not mask, so the last 12 points
  // stick out and must still take part in the half opacity.
  group->addSublayer(box(DXRectMake(12, 6, 30, 10), rgba(0, 0.8, 0)).get());
  s.root->addSublayer(group.get());

  Ref<LVLayer> turned = box(DXRectMake(40, 8, 16, 16), rgba(0, 0, 1));
  turned->setAffineTransform(DXAffineTransformMakeRotation(0.4));
  s.root->addSublayer(turned.get());

  Ref<LVLayer> clip = box(DXRectMake(8, 6, 22, 20), rgba(1, 0.9, 0.2));
  clip->setMasksToBounds(true);
  clip->setCornerRadius(7);
  // Sticks out of the clipping layer on the left, right and bottom; only its part from y 0 to 8
  // can show, cut by the rounded corners.
  clip->addSublayer(box(DXRectMake(-6, -6, 40, 14), rgba(0.8, 0, 0.8)).get());
  s.root->addSublayer(clip.get());

  Ref<LVLayer> drawn = LVLayer::layer();
  drawn->setFrame(DXRectMake(40, 36, 16, 16));
  s.painter = MRMake<display_test::PaintDelegate>();
  s.painter->rect = DXRectMake(0, 0, 8, 8);
  s.painter->rgb[0] = s.painter->rgb[1] = s.painter->rgb[2] = 0.2;
  drawn->setDelegate(s.painter.get());
  drawn->setBorderWidth(1);
  drawn->setBorderColor(rgba(0, 0, 0).get());
  drawn->setNeedsDisplay();
  s.root->addSublayer(drawn.get());
  return s;
}

// The client: commits the scene, reports its context id, waits.
int client(const std::string& name, int out, int in) {
  Ref<MRDictionary> options =
      MRDictionary::dictionaryWithPairs({{Str("port_name").get(), MRString::stringWithUTF8String(name.c_str()).get()}});
  auto* context = new LV::Context(options.get());
  // Each failing step returns its own code, 10 to 13, which becomes visible to the parent as the
  // exit status.
  if (!context->connect_remote()) return 10;
  Scene scene = makeScene();
  LVTransaction::begin();
  context->set_layer(scene.root.get());
  commit_test::commitAll();
  // The id is sent only after the commit and this call, because the parent looks the context up
  // and draws it as soon as it has read the id.
  LV::Context::synchronize();
  // The commit must have made the delegate draw exactly once.
  if (scene.painter->draws != 1) return 11;
  const uint32_t id = context->client_id();
  if (!pipe_io::write_all(out, &id, sizeof id)) return 12;
  char go = 0;
  // Blocks until the parent has finished drawing, which keeps the context alive in the meantime.
  // The byte's value is not looked at, only its arrival.
  if (!pipe_io::read_all(in, &go, 1)) return 13;
  context->invalidate();
  context->unref();
  return 0;
}

// The order of the members matters: the context is made from the pixels and the colour space, so
// both come first. The destructor body releases the context before the members go. The vector
// starts zeroed, which is a fully clear picture.
struct Canvas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(pixels.data(), kSize, kSize, 8, kSize * 4, space.get(), kBGRA);
  ~Canvas() { DXContextRelease(c); }
};

void writePng(const std::vector<uint8_t>& pixels, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(pixels.data()), CAIRO_FORMAT_ARGB32,
                                                           int(kSize), int(kSize), int(kSize * 4));
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

class RenderDXRemote : public LayerTest {};

TEST_F(RenderDXRemote, AServedTreeDrawsLikeRenderInContext) {
  ASSERT_TRUE(LVRenderServerStart());
  const std::string name = "hvtest.renderdx." + std::to_string(getpid());
  // The name is registered before the fork, so that it exists when the client connects to it.
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  const pipe_io::Child forked = pipe_io::fork_client(client, name);
  ASSERT_GT(forked.pid, 0);
  const pid_t child = forked.pid;
  const int from_child = forked.from_child, to_child = forked.to_child;
  uint32_t id = 0;
  ASSERT_TRUE(pipe_io::read_all(from_child, &id, sizeof id));

  Canvas served;
  ASSERT_TRUE(served.c);
  {
    // The enclosing block drops this reference before the client is told to go on and invalidate
    // its context.
    Ref<LV::Render::Context> render = LV::Render::Context::context_by_id(id);
    ASSERT_TRUE(render);
    const DXRect bounds = DXRectMake(0, 0, kSize, kSize);
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
    auto* ref = reinterpret_cast<LVRenderContextRef>(render.get());
    // The lock spans both adding the context to the update and rendering it, since the renderer
    // draws from what the update refers to.
    render->lock();
    LVRenderUpdateAddContext(update, ref);
    LVRenderDXRef renderer = LVRenderDXNew(0);
    LVRenderDXRender(renderer, update, served.c);
    render->unlock();
    LVRenderDXDestroy(renderer);
    LVRenderUpdateFinish(update);
    DXContextFlush(served.c);
  }
  char go = 1;
  ASSERT_TRUE(pipe_io::write_all(to_child, &go, 1));
  int status = 0;
  // Waiting for the client also collects its exit status; a value other than 0 names the step that
  // failed there.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(from_child);
  close(to_child);

  Canvas local;
  Scene scene = makeScene();
  scene.root->renderInContext(local.c);
  DXContextFlush(local.c);
  if (const char* dir = std::getenv("HELVIN_WRITE_PICTURES")) {
    writePng(served.pixels, std::string(dir) + "/render_dx_served.png");
    writePng(local.pixels, std::string(dir) + "/render_dx_local.png");
  }
  // The two draw the same shapes through the same drawing library; only
  // antialiased edges may differ a little.
  int differing = 0, worst = 0;
  size_t coloured = 0;
  // Counts bytes, not pixels: there are 64 * 64 * 4 = 16384 of them, so a single pixel can add up
  // to four to differing. A difference of 3 or less is not counted, though it still enters worst.
  // More than 8192 bytes must be nonzero, which the mostly white root provides and an empty canvas
  // does not.
  for (size_t i = 0; i < served.pixels.size(); ++i) {
    const int d = std::abs(int(served.pixels[i]) - int(local.pixels[i]));
    worst = std::max(worst, d);
    if (d > 3) ++differing;
    if (served.pixels[i]) ++coloured;
  }
  EXPECT_GT(coloured, served.pixels.size() / 2);  // the served tree was drawn at all
  EXPECT_LE(differing, 40);
  EXPECT_LE(worst, 48);
}

}  // namespace
