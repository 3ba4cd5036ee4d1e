// What the demo's pictures share: the headers they use, where the pictures
// and the source files are, the gallery, the test pictures and the CPU
// renderer into words; and each picture's function, which main() calls.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dizuzi/image.h"
#include "helvin/JXYCbCrImage.h"
#include "helvin/JXImageFormats.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/Lumavis.h"
#include "helvin/LVMediaTime.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_cl_context.h"
#include "image/api/jx_dx_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "image/api/jx_vector.h"
#include "image/gpu/gl/accel.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/filters/lv_filter.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object.h"
#include "render/animation/evaluator.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/object.h"

#include "uibundle/bundle_base.h"
#include "image/api/jx_color.h"
#include "uibundle/filters/generator_filters.h"

#include "demo_gallery.h"

// Where the pictures go: demo/ in the build folder when built with the
// project, in the working folder when an application build gives none.
#ifndef HELVIN_BUILD_DIR
#define HELVIN_BUILD_DIR "."
#endif
// Where the figure's PDF file is: the source folder when built with the
// project, else the working folder.
#ifndef HELVIN_SOURCE_DIR
#define HELVIN_SOURCE_DIR "."
#endif

// Every picture of the demo: a later picture is one gallery().add call.
DemoGallery& gallery();

// An opaque w x h picture as an image whose numbers are used as they are
// (no colour matching); pixel (x, y) of the top row first is fill(x, y)
// as red, green, blue in [0, 1].
template <typename Fill>
Ref<JXImage> pictureImage(int w, int h, Fill fill) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double rgb[3];
      fill(x, y, rgb);
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      for (int c = 0; c < 3; c++) p[c] = uint8_t(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
      p[3] = 255;
    }
  Ref<MRData> data = MRData::dataWithBytes(pixels.data(), pixels.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), w * 4, DXSize{double(w), double(h)}, kJXFormatRGBA8,
                                      unmatched.get());
}

// A colour wheel of the given radius over a checkerboard.
Ref<JXImage> wheelImage(int w, int h, double radius);

// Renders the rectangle of the image on the CPU back end, without colour
// matching, into premultiplied 0xAARRGGBB words (cairo's layout), top row
// first, at words with the given stride in words. False without a context.
bool renderWords(JXImage* image, DXRect rect, uint32_t* words, int stride);

// An offscreen EGL context, current while the object lives, drawing into a
// framebuffer object of RGBA_8 pixels that shows a rectangle of the image
// engine's coordinates (y up). ok() is false without OpenGL.
class OffscreenGL {
 public:
  explicit OffscreenGL(DXRect shown) : w_(int(shown.size.width)), h_(int(shown.size.height)) {
    const int32_t attributes[] = {0};
    int32_t formats = 0;
    if (DXLChoosePixelFormat(attributes, &format_, &formats) != kDXLNoError || formats < 1 ||
        DXLCreateContext(format_, nullptr, &context_) != kDXLNoError) {
      context_ = nullptr;
      return;
    }
    previous_ = DXLGetCurrentContext();
    DXLSetCurrentContext(context_);
    const DXLDispatch* d = DXLGetDispatch(context_);
    d->GenTextures(1, &texture_);
    d->BindTexture(GL_TEXTURE_2D, texture_);
    d->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    d->BindTexture(GL_TEXTURE_2D, 0);
    d->GenFramebuffers(1, &framebuffer_);
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    d->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    d->Viewport(0, 0, w_, h_);
    d->MatrixMode(GL_PROJECTION);
    d->LoadIdentity();
    d->Ortho(shown.origin.x, shown.origin.x + w_, shown.origin.y, shown.origin.y + h_, -1, 1);
    d->MatrixMode(GL_MODELVIEW);
    d->LoadIdentity();
    d->ClearColor(0, 0, 0, 0);
    d->Clear(GL_COLOR_BUFFER_BIT);
  }
  ~OffscreenGL() {
    if (format_) DXLReleasePixelFormat(format_);
    if (!context_) return;
    const DXLDispatch* d = DXLGetDispatch(context_);
    d->BindFramebuffer(GL_FRAMEBUFFER, 0);
    d->DeleteFramebuffers(1, &framebuffer_);
    d->DeleteTextures(1, &texture_);
    DXLSetCurrentContext(previous_);
    DXLReleaseContext(context_);
  }
  OffscreenGL(const OffscreenGL&) = delete;
  OffscreenGL& operator=(const OffscreenGL&) = delete;

  bool ok() const { return context_ != nullptr; }
  DXLContextObj context() const { return context_; }
  DXLPixelFormatObj format() const { return format_; }
  // The framebuffer as premultiplied 0xAARRGGBB words, top row first, and
  // their largest difference from cpu (the same layout).
  std::vector<uint32_t> words(const std::vector<uint32_t>& cpu, int* largest) const {
    std::vector<uint8_t> rgba(size_t(w_) * h_ * 4, 0);
    const DXLDispatch* d = DXLGetDispatch(context_);
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    d->ReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(size_t(w_) * h_);
    *largest = 0;
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) {
        // The framebuffer's first row is the bottom one.
        const uint8_t* p = &rgba[(size_t(h_ - 1 - y) * w_ + x) * 4];
        const uint32_t word = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        out[size_t(y) * w_ + x] = word;
        for (int shift = 0; shift < 32; shift += 8)
          *largest = std::max(*largest,
                              std::abs(int((word >> shift) & 0xFF) - int((cpu[size_t(y) * w_ + x] >> shift) & 0xFF)));
      }
    return out;
  }

 private:
  int w_, h_;
  DXLPixelFormatObj format_ = nullptr;
  DXLContextObj context_ = nullptr, previous_ = nullptr;
  unsigned texture_ = 0, framebuffer_ = 0;
};

// The pictures, in the order main() makes them; each true when its picture
// (or what it prints) came out.
void runtimeDemo();
bool renderServerDemo();
bool filterChainDemo();
void acceleratorDemo();
bool colourFiltersDemo();
bool neighbourhoodDemo();
bool blursDemo();
bool sharpenDemo();
bool distortionsDemo();
bool transitionsDemo();
bool figureDemo();
bool ycbcrDemo();
bool materialsDemo();
bool histogramDemo();
bool widgetFiltersDemo();
bool generatorsDemo();
bool rawDemo();
bool imageContextsDemo();
bool layerTransitionsDemo();
bool imageSourcesDemo(DemoGallery& gallery);  // demo_sources.cpp
bool outlinesDemo();
class LVContext;
bool shapesDemo(DemoGallery& gallery);        // demo_shapes.cpp
// Of the shapes demo: a gradient layer of two colours over the frame, and
// a star of n points about (cx, cy) in one stroke order.
class LVGradientLayer;
class DXColor;
class DXPath;
Ref<LVGradientLayer> gradientLayer(const char* type, DXRect frame, DXPoint start, DXPoint end, DXColor* from,
                                   DXColor* to);
Ref<DXPath> starPath(double cx, double cy, double r, int n);
// One frame of a local context's tree at the time through the renderer,
// and one software frame of it (demo_sources.cpp).
bool compositeFrame(LVRenderOGLRef renderer, LVContext* context, int w, int h, double time);
std::vector<uint32_t> drawFrame(LVContext* context, int w, int h, double time);
// The same frame drawn by the OpenGL back end into an offscreen
// framebuffer, and its largest channel difference from cpu; empty without
// OpenGL (demo_sources.cpp).
std::vector<uint32_t> drawFrameGL(LVContext* context, int w, int h, double time, const std::vector<uint32_t>& cpu,
                                  int* largest);
// The layer tree drawn by renderInContext: into a w x h display-RGB
// bitmap (premultiplied BGRA, top row first); empty when no bitmap could
// be made (demo_support.cpp).
std::vector<uint32_t> drawLayerTree(LVLayer* root, int w, int h);
// A layer covering the frame (y up) with the background colour (none for
// null) (demo_sources.cpp).
Ref<LVLayer> frameLayer(DXRect frame, DXColor* color);
// The frame by both back ends: name-sw.png with "By the software
// compositor: " and the caption, and name-gl.png with the largest
// difference between the two (demo_sources.cpp).
bool addFramesOfBothBackEnds(DemoGallery& gallery, LVContext* context, int w, int h, double time, const char* name,
                             const std::string& caption);
bool hostsDemo(DemoGallery& gallery);         // demo_hosts.cpp
class LVRenderer;
// One frame of LVRenderer at the time, drawing the tree that `build` sets
// up and commits on the renderer's context, into a w x h pbuffer of a new
// OpenGL context; premultiplied BGRA words, top row first; empty without
// OpenGL (demo_hosts.cpp).
std::vector<uint32_t> rendererFramePicture(int w, int h, double time,
                                           const std::function<void(LVRenderer*)>& build);
bool layoutDemo();  // demo_layout.cpp
bool accumulatorDemo(DemoGallery& gallery);   // demo_accumulator.cpp
bool layerFiltersDemo(DemoGallery& gallery);  // demo_layer_filters.cpp
bool effectsDemo(DemoGallery& gallery);       // demo_effects.cpp
bool widgetsDemo();                           // demo_widgets.cpp
bool kindsDemo(DemoGallery& gallery);         // demo_kinds.cpp
bool particlesDemo(DemoGallery& gallery);     // demo_kinds.cpp
bool textAndOpenGLLayersDemo(DemoGallery& gallery);  // demo_text.cpp
bool pluginsDemo(DemoGallery& gallery);       // demo_plugins.cpp
