// Text layers and OpenGL layers: four text layers (justified, truncated at
// the end, right-aligned and centred) drawn with renderInContext:, and an
// OpenGL layer's triangle shown from its image queue by LVRenderer.

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/context_class.h"
#include "layer/hosts/renderer.h"
#include "layer/kinds/opengl_layer.h"
#include "layer/kinds/text_layer.h"
#include "layer/layout/packed_layout.h"
#include "layer/transaction/transaction_class.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/runtime/message.h"

namespace {

// Builds two pictures by different routes and hands them to the gallery. The text layers form a
// detached tree that drawLayerTree draws straight into a bitmap, with no context or renderer. The
// triangle goes through a renderer instead: a callback commits the tree on the renderer's context,
// makes the OpenGL layer draw a frame, and the composited result comes back as pixels.
// drawTriangle is reached through a selector registered on the layer's class, not through a C++
// override.
Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

constexpr const char *kText =
    "Text layers lay their string out in lines that break between words and fill the width inside "
    "their margins; the last line of a justified paragraph keeps its natural width.";

Ref<LVTextLayer> textLayer(DXRect frame, const char *alignment, bool wrapped, double size, const char *text) {
  Ref<LVTextLayer> t = LVTextLayer::layer();
  t->setFrame(frame);
  t->setFont(S("DejaVu Sans").get());
  t->setFontSize(size);
  t->setWrapped(wrapped);
  t->setAlignmentMode(S(alignment).get());
  t->setString(S(text).get());
  t->setForegroundColor(DXColorCreateGenericRGB(0.12, 0.14, 0.2, 1).get());
  t->setBackgroundColor(DXColorCreateGenericRGB(0.93, 0.95, 0.98, 1).get());
  LVLayerSetMargin(t.get(), {8, 6});
  return t;
}

bool textPicture(DemoGallery &gallery) {
  constexpr int w = 480, h = 330;
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setBackgroundColor(DXColorCreateGenericRGB(0.55, 0.6, 0.68, 1).get());
  // With y growing upwards, the four frames stack from the top with gaps of 10: 170 to 320, 120 to
  // 160, 65 to 110 and 10 to 55. A changed height means moving the frames above it and h.
  root->addSublayer(textLayer({{10, 170}, {460, 150}}, "justified", true, 16, kText).get());
  // Kept in a variable because the truncation mode is set on top of what textLayer does; wrapping
  // is off so the text stays on one line and has something to cut.
  Ref<LVTextLayer> cut = textLayer({{10, 120}, {460, 40}}, "natural", false, 18,
                                   "A single line far too long for its layer ends with the truncation token at the end");
  cut->setTruncationMode(S("end").get());
  root->addSublayer(cut.get());
  root->addSublayer(textLayer({{10, 65}, {460, 45}}, "right", true, 15, "Right-aligned: lines end at the margin.").get());
  root->addSublayer(textLayer({{10, 10}, {460, 45}}, "center", true, 15, "Centred lines sit in the middle.").get());
  const std::vector<uint32_t> pixels = drawLayerTree(root.get(), w, h);
  // The pixels are already taken here, so this commit has no effect on the picture.
  LVTransaction::commit();
  if (pixels.empty()) return false;
  return gallery.add(pixels.data(), w, h, "helvin-demo-text.png",
                     "Text layers (DejaVu Sans through fontconfig, shaped by HarfBuzz, broken by ICU's line-break "
                     "rules): a justified paragraph, a line truncated at its end, right-aligned and centred text; "
                     "drawn by renderInContext:");
}

// An OpenGL layer that draws one triangle.
class DemoTriangleLayer : public LVOpenGLLayer {
  MR_DECLARE_CLASS(DemoTriangleLayer, LVOpenGLLayer)

 public:
  // Hands the base class this class's own record, the one drawTriangle is registered on.
  DemoTriangleLayer() : LVOpenGLLayer(DemoTriangleLayer::classRecord()) {}
};

void drawTriangle(MRObject *, MRSelector, DXLContextObj context, DXLPixelFormatObj, double, const ZVTimeStamp *) {
  const DXLDispatch *gl = DXLGetDispatch(context);
  auto color = reinterpret_cast<void (*)(float, float, float)>(gl->GetProcAddress("glColor3f"));
  // The same 200 x 160 as the layer's bounds in glLayerPicture; change both together.
  gl->Viewport(0, 0, 200, 160);
  gl->ClearColor(0.1f, 0.1f, 0.15f, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  // Without glColor3f the frame is just the clear colour; returning before Begin leaves no open
  // primitive.
  if (!color) return;
  // No matrix is set here, so under GL's initial identity matrices these are clip coordinates: x =
  // -0.8 lands at (-0.8 + 1) / 2 * 200 = 20 pixels, and the apex at (100, 144).
  const float points[3][4] = {{-0.8f, -0.75f, 0, 1}, {0.8f, -0.75f, 0, 1}, {0, 0.8f, 0, 1}};
  const float colours[3][3] = {{0.95f, 0.3f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.25f, 0.4f, 0.95f}};
  gl->Begin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    // The colour is current state that Vertex4fv captures, so it must be set before each vertex.
    color(colours[i][0], colours[i][1], colours[i][2]);
    gl->Vertex4fv(points[i]);
  }
  gl->End();
}

}  // namespace

MR_DEFINE_CLASS(DemoTriangleLayer, LVOpenGLLayer, [](MRClass *cls) {
  // The selector's four colons match drawTriangle's four parameters after the receiver and
  // selector.
  cls->addMethod(MR_SELECTOR("drawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &drawTriangle);
})

namespace {

std::vector<uint32_t> glLayerPicture(int w, int h) {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<DemoTriangleLayer> layer = MRMake<DemoTriangleLayer>();
  std::vector<uint32_t> pixels = rendererFramePicture(w, h, LVCurrentMediaTime() + 1, [&](LVRenderer *r) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {double(w), double(h)}});
    root->setPosition({w / 2.0, h / 2.0});
    root->setBackgroundColor(DXColorCreateGenericRGB(0.9, 0.88, 0.82, 1).get());
    layer->setBounds({{0, 0}, {200, 160}});
    layer->setPosition({w / 2.0, h / 2.0});
    layer->setAsynchronous(true);
    root->addSublayer(layer.get());
    r->context()->setLayer(root.get());
    LVTransaction::commit();
    LVTransaction::flush();
    // The layer's frame, drawn into a pooled buffer and queued.
    LVTransaction::begin();
    // The first transaction has already put the layer in the context's tree before it is asked to
    // draw.
    layer->layerDidBecomeVisible(true);
    layer->displayFrame();
    LVTransaction::commit();
    LVTransaction::flush();
  });
  // Undoes the call in the callback, once the pixels have been read.
  layer->layerDidBecomeVisible(false);
  return pixels;
}

}  // namespace

bool textAndOpenGLLayersDemo(DemoGallery &gallery) {
  bool ok = textPicture(gallery);
  constexpr int w = 320, h = 220;
  const std::vector<uint32_t> gl = glLayerPicture(w, h);
  // The add comes before ok, so a failed text picture does not stop this one; an empty result
  // makes the whole demo return false.
  ok = !gl.empty() &&
       gallery.add(gl.data(), w, h, "helvin-demo-gl-layer.png",
                   "An OpenGL layer (asynchronous) drawing a triangle into a pooled offscreen buffer of its own GL "
                   "context; the frame reaches the render side through the layer's image queue, without a "
                   "commit, and LVRenderer composites it over the root layer") &&
       ok;
  return ok;
}
