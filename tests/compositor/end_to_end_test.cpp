// A layer tree drawn end to end: one frame update of a small scene
// (backgrounds, a rounded and bordered layer, image contents, an opacity
// group of two overlapping sublayers) composited by the software rasteriser
// and by the OpenGL back end through LVRenderOGLRender, and drawn by the
// 2D-graphics renderer. The three pictures agree within a small tolerance;
// the software one also matches a reference picture.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compositor/ogl/gl_names.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderOGL.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "tests/compositor/ogl/gl_test_support.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

constexpr int kWidth = 96, kHeight = 64;
constexpr int kTexels = 8;

// Pictures are premultiplied 0xAARRGGBB words, top row first (cairo's
// layout).
using Picture = std::vector<uint32_t>;

// An 8 x 8 premultiplied image: a red-blue ramp over a checker of green,
// alpha falling towards the right.
Ref<Image> scene_image() {
  static uint32_t texels[kTexels * kTexels];
  for (int y = 0; y < kTexels; y++)
    for (int x = 0; x < kTexels; x++) {
      uint32_t const a = 255 - uint32_t(x) * 12;
      uint32_t const r = uint32_t(x) * 32 * a / 255, g = ((x ^ y) & 1) ? a / 2 : 0, b = uint32_t(y) * 32 * a / 255;
      texels[y * kTexels + x] = a << 24 | r << 16 | g << 8 | b;
    }
  size_t const rowbytes = kTexels * 4;
  return Image::new_image(kFormatBGRA8888, kTexels, kTexels, 1, nullptr, texels, &rowbytes, nullptr, nullptr);
}

// The scene, committed into the tree's render context.
void build_scene(Tree &tree, Image *image) {
  // A panel with rounded corners and a border.
  tree.commit(2, {DXRectMake(6, 6, 40, 30), 0x3366CCFF, {}, [](Layer *l) {
                    l->set_corner_radius(8);
                    l->set_border_width(3);
                    l->set_border_color(0x102040FF);
                  }});
  // Image contents stretched over two layers, sampled by nearest texel
  // and bilinearly.
  tree.commit(3, {DXRectMake(52, 6, 16, 24), 0, {}, [image](Layer *l) {
                    l->set_contents(image);
                    l->set_magnification_filter(kImageFilterNearest);
                  }});
  tree.commit(7, {DXRectMake(72, 6, 16, 24), 0, {}, [image](Layer *l) { l->set_contents(image); }});
  // An opacity group: the overlap shows the green sublayer only.
  tree.commit(5, {DXRectMake(0, 0, 36, 22), 0xE02020FF, {}, nullptr});
  tree.commit(6, {DXRectMake(24, 0, 36, 22), 0x20C040FF, {}, nullptr});
  tree.commit(4, {DXRectMake(18, 38, 60, 22), 0, {5, 6}, [](Layer *l) { l->set_opacity(0.5f); }});
  tree.commit(1, {DXRectMake(0, 0, kWidth, kHeight), 0xE8E4D8FF, {2, 3, 7, 4}, nullptr});
  tree.set_root(1);
}

DXRect scene_bounds() { return DXRectMake(0, 0, kWidth, kHeight); }

// Each renderer draws the first frame of a tree of its own: a second
// frame of one tree would have nothing left to redraw.
Picture draw_2d(Image *image) {
  Tree tree;
  build_scene(tree, image);
  Picture p(size_t(kWidth * kHeight), 0);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(p.data(), kWidth, kHeight, 8, kWidth * 4, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  {
    Frame frame(tree.context.get(), 0, scene_bounds());
    LVRenderDXRef r = LVRenderDXNew(0);
    tree.context->lock();
    LVRenderDXRender(r, frame.ref, c);
    tree.context->unlock();
    LVRenderDXDestroy(r);
  }
  DXContextFlush(c);
  DXContextRelease(c);
  return p;
}

// Composites one frame of the tree with the renderer.
void composite(Tree &tree, LVRenderOGLRef r) {
  Frame frame(tree.context.get(), 0, scene_bounds());
  tree.context->lock();
  LVRenderOGLRender(r, frame.ref);
  tree.context->unlock();
  LVRenderOGLCollect(r, frame.ref);
}

Picture draw_software(Image *image) {
  Tree tree;
  build_scene(tree, image);
  Picture p(size_t(kWidth * kHeight), 0);
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  EXPECT_NE(r, nullptr);
  if (!r) return p;
  // Without the flipped-destination flag the first row in memory is the
  // top one: the bitmap has cairo's layout.
  EXPECT_TRUE(LVRenderSoftwareSetDestination(r, p.data(), kWidth * 4, 32, p.data(), kWidth * 4, 0, 0, kWidth, kHeight));
  composite(tree, r);
  LVRenderOGLDestroy(r);
  return p;
}

// The largest channel difference of two pixels.
int difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// Pixels that differ by more than `tolerance` in a channel, the first few
// reported.
int count_differing(Picture const &a, Picture const &b, int tolerance, char const *what) {
  int differing = 0, worst = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      size_t const i = size_t(y * kWidth + x);
      int const d = difference(a[i], b[i]);
      worst = std::max(worst, d);
      if (d <= tolerance) continue;
      if (++differing <= 4)
        ADD_FAILURE() << what << ": pixel " << x << ", " << y << " (from the top)" << std::hex << ": " << a[i]
                      << " against " << b[i];
    }
  if (differing) ADD_FAILURE() << what << ": " << differing << " pixels differ, worst by " << worst;
  return differing;
}

// The points where the scene's parts must show, y from the top.
struct Probe {
  int x, y;
  uint32_t argb;
};

TEST(EndToEnd, SoftwareRasteriserAgainstThe2DRendererAndTheReference) {
  Ref<Image> image = scene_image();
  ASSERT_TRUE(image);
  Picture const sw = draw_software(image.get());
  Picture const dx = draw_2d(image.get());

  // Inside each part, away from its edges.
  Probe const probes[] = {
      {2, 2, 0xFFE8E4D8u},                  // root background
      {26, 64 - 21, 0xFF3366CCu},           // panel
      {7, 64 - 20, 0xFF102040u},            // panel border, left edge
      {26, 64 - 49, 0xFFE4827Cu},           // group: red alone at half opacity
      {48, 64 - 49, 0xFF84D28Cu},           // group: green over red, only green
  };
  for (Probe const &p : probes) {
    EXPECT_LE(difference(sw[size_t(p.y * kWidth + p.x)], p.argb), 2)
        << std::hex << "software at " << std::dec << p.x << ", " << p.y << ": " << std::hex
        << sw[size_t(p.y * kWidth + p.x)];
    EXPECT_LE(difference(dx[size_t(p.y * kWidth + p.x)], p.argb), 2)
        << std::hex << "2D renderer at " << std::dec << p.x << ", " << p.y << ": " << std::hex
        << dx[size_t(p.y * kWidth + p.x)];
  }
  // The rounded corner leaves the root background in the panel's corner.
  EXPECT_LE(difference(sw[size_t((64 - 7) * kWidth + 7)], 0xFFE8E4D8u), 24);

  // Rounded corners are covered by different means (coverage tables, the
  // 2D library's rasteriser): their edge pixels up to 24 levels apart,
  // everything else within 4.
  count_differing(sw, dx, 24, "software against 2D renderer");
  int soft = 0;
  for (size_t i = 0; i < sw.size(); i++) soft += difference(sw[i], dx[i]) > 4;
  EXPECT_LE(soft, 48) << "pixels more than 4 levels apart";

  Picture words = sw;
  std::string const path = std::string(HELVIN_TEST_DATA) + "/end_to_end_scene.png";
  if (std::getenv("HELVIN_WRITE_REFERENCE")) {
    cairo_surface_t *out = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(words.data()),
                                                               CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
  }
  cairo_surface_t *reference = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(reference), kWidth);
  ASSERT_EQ(cairo_image_surface_get_height(reference), kHeight);
  cairo_surface_flush(reference);
  Picture ref(sw.size());
  unsigned char const *data = cairo_image_surface_get_data(reference);
  int const stride = cairo_image_surface_get_stride(reference);
  for (int y = 0; y < kHeight; y++) std::memcpy(&ref[size_t(y * kWidth)], data + y * stride, size_t(kWidth) * 4);
  cairo_surface_destroy(reference);
  count_differing(sw, ref, 2, "software against the reference");
}

// A layer with a shadow: the software rasteriser blurs its silhouette
// under it, over the backdrop, and draws the layer itself on top.
TEST(EndToEnd, ALayerIsDrawnOverItsShadow) {
  Tree tree;
  tree.commit(2, {DXRectMake(16, 24, 40, 24), 0x3366CCFF, {}, [](Layer *l) {
                    l->set_shadow_opacity(1);
                    l->set_shadow_color(0x000000FF);
                    l->set_shadow_radius(2);
                    l->set_shadow_offset({6, -6});
                  }});
  tree.commit(1, {DXRectMake(0, 0, kWidth, kHeight), 0xE8E4D8FF, {2}, nullptr});
  tree.set_root(1);
  Picture p(size_t(kWidth * kHeight), 0);
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  ASSERT_NE(r, nullptr);
  LVRenderSoftwareSetDestination(r, p.data(), kWidth * 4, 32, p.data(), kWidth * 4, 0, 0, kWidth, kHeight);
  composite(tree, r);
  LVRenderOGLDestroy(r);
  auto at = [&](int x, int y_up) { return p[size_t((kHeight - 1 - y_up) * kWidth + x)]; };
  EXPECT_LE(difference(at(30, 36), 0xFF3366CCu), 1);  // the layer
  EXPECT_LE(difference(at(2, 60), 0xFFE8E4D8u), 1);   // the backdrop, far off
  // Beside the layer where the shadow falls: the backdrop darkened, fully
  // opaque still.
  uint32_t const shadowed = at(50, 21);
  EXPECT_EQ(shadowed >> 24, 0xFFu) << std::hex << shadowed;
  EXPECT_LT(shadowed & 0xFF, 0x60u) << std::hex << shadowed;
  // Where the blur fades out: the backdrop partly darkened.
  uint32_t const fading = at(50, 17);
  EXPECT_EQ(fading >> 24, 0xFFu) << std::hex << fading;
  EXPECT_GT(fading & 0xFF, 0x40u) << std::hex << fading;
  EXPECT_LT(fading & 0xFF, 0xD0u) << std::hex << fading;
}

class EndToEndOpenGL : public LV::OGL::test::GLTest {
 protected:
  // Composites the tree into an offscreen framebuffer of the platform
  // context and reads it back in cairo's layout.
  Picture draw_opengl(Image *image) {
    Tree tree;
    build_scene(tree, image);
    Picture p(size_t(kWidth * kHeight), 0);
    unsigned texture = 0, framebuffer = 0;
    gl->GenTextures(1, &texture);
    gl->BindTexture(GL_TEXTURE_2D, texture);
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->BindTexture(GL_TEXTURE_2D, 0);
    gl->GenFramebuffers(1, &framebuffer);
    gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    gl->Viewport(0, 0, kWidth, kHeight);
    gl->ClearColor(0, 0, 0, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    // Layer coordinates are pixels with y up.
    float const ortho[16] = {2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    float const identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadMatrixf(ortho);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadMatrixf(identity);

    LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderDXLCallbacks, DXLGetCurrentContext(), 0);
    EXPECT_NE(r, nullptr);
    if (r) {
      composite(tree, r);
      std::vector<uint32_t> rgba(p.size());
      gl->Finish();
      gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
      gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl->ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      // Rows come bottom first as bytes r, g, b, a.
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
          uint32_t const q = rgba[size_t((kHeight - 1 - y) * kWidth + x)];
          p[size_t(y * kWidth + x)] = (q & 0xFF000000u) | (q & 0xFF) << 16 | (q & 0xFF00) | ((q >> 16) & 0xFF);
        }
      LVRenderOGLDestroy(r);
    }
    gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    gl->DeleteFramebuffers(1, &framebuffer);
    gl->DeleteTextures(1, &texture);
    return p;
  }
};

TEST_F(EndToEndOpenGL, OpenGLBackEndAgainstTheSoftwareRasteriserAndThe2DRenderer) {
  Ref<Image> image = scene_image();
  ASSERT_TRUE(image);
  Picture const gl_picture = draw_opengl(image.get());
  Picture const sw = draw_software(image.get());
  Picture const dx = draw_2d(image.get());
  // The same primitives and coverage tables: only rounding apart.
  count_differing(gl_picture, sw, 3, "OpenGL against software");
  count_differing(gl_picture, dx, 24, "OpenGL against 2D renderer");
}

}  // namespace
