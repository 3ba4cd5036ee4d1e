// A small program that uses the library as an application would.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

namespace {

// Every picture of the demo: a later picture is one gallery().add call.
DemoGallery& gallery() {
  static DemoGallery pictures(std::string(HELVIN_BUILD_DIR) + "/demo");
  return pictures;
}

// An application class with a dynamic property: its accessors are added by
// the method-resolution hook the first time they are called by selector.
class DemoCircle : public MRObject {
  MR_DECLARE_CLASS(DemoCircle, MRObject)
 public:
  double storedRadius = 1;
};

double demoRadius(MRObject* self, MRSelector) { return static_cast<DemoCircle*>(self)->storedRadius; }
void demoSetRadius(MRObject* self, MRSelector, double r) { static_cast<DemoCircle*>(self)->storedRadius = r; }

bool demoResolve(MRObject* cls, MRSelector, MRSelector sel) {
  MRClass* record = static_cast<MRClass*>(cls);
  if (std::strcmp(sel.name(), "radius") == 0) return record->addMethod(sel, &demoRadius);
  if (std::strcmp(sel.name(), "setRadius:") == 0) return record->addMethod(sel, &demoSetRadius);
  return false;
}

MR_DEFINE_CLASS(DemoCircle, MRObject, [](MRClass* cls) {
  cls->addProperty("radius", "Td,D");
  cls->addClassMethod(MR_SELECTOR("resolveInstanceMethod:"), &demoResolve);
})

void runtimeDemo() {
  MRAutoreleasePool pool;
  DemoCircle::classRecord();  // classes register by name on first use
  MRClass* cls = MRClassFromString("DemoCircle");
  Ref<MRObject> made = cls->createInstance();
  auto* circle = static_cast<DemoCircle*>(made.get());
  std::printf("class %s, superclass %s, property radius \"%s\"\n", MRStringFromClass(cls),
              MRStringFromClass(cls->superclass()), cls->propertyNamed("radius")->attributes);
  MRSend<void>(circle, MR_SELECTOR("setRadius:"), 2.5);
  std::printf("radius by selector: %g (method \"%s\")\n", MRSend<double>(circle, MR_SELECTOR("radius")),
              cls->lookupMethod(MR_SELECTOR("radius"))->types);
  Ref<MRString> radiusKey = MRString::stringWithUTF8String("radius");
  circle->setValue_forKey(MRNumber::numberWithDouble(4).get(), radiusKey.get());
  std::printf("radius by key: %s\n", circle->valueForKey(radiusKey.get())->description()->UTF8String());
  try {
    (void)circle->valueForKey(MRString::stringWithUTF8String("diameter").get());
  } catch (const MRException& e) {
    std::printf("%s: %s\n", e.name(), e.reason());
  }
  try {
    MRSend<void>(circle, MR_SELECTOR("roll"));
  } catch (const MRException& e) {
    std::printf("%s: %s\n", e.name(), e.reason());
  }
}

// The badge's delegate: draws a ringed disc with the 2D-graphics layer
// whenever the badge displays.
class DemoBadgeDrawer : public MRObject {
  MR_DECLARE_CLASS(DemoBadgeDrawer, MRObject)
};

void demoDrawBadge(MRObject*, MRSelector, MRObject* layer, DXContext* context) {
  const DXRect b = static_cast<LVLayer*>(layer)->bounds();
  DXContextSetRGBFillColor(context, 1, 0.8, 0.1, 1);
  DXContextFillEllipseInRect(context, b);
  DXContextSetRGBStrokeColor(context, 0.5, 0.2, 0, 1);
  DXContextSetLineWidth(context, 3);
  DXContextStrokeEllipseInRect(context, DXRectInset(b, 6, 6));
}

MR_DEFINE_CLASS(DemoBadgeDrawer, MRObject,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("drawLayer:inContext:"), &demoDrawBadge); })

// Draws the tree with renderInContext: into a bitmap and adds it to the
// pictures.
bool writeTreePicture(LVLayer* root) {
  const DXRect b = root->bounds();
  const size_t w = size_t(b.size.width), h = size_t(b.size.height);
  std::vector<unsigned char> pixels(w * h * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  DXContextRef context = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!context) return false;
  root->renderInContext(context);
  DXContextRelease(context);
  // The bitmap's layout is cairo's own: premultiplied BGRA, top row first.
  return gallery().add(reinterpret_cast<const uint32_t*>(pixels.data()), int(w), int(h), "layer-tree.png",
                       "The layer tree (a translucent rounded panel with a border and a shadow, holding a drawn "
                       "badge) drawn by the layer side's renderInContext: into a 2D-graphics bitmap context");
}

// Draws the tree the render server holds for the context with the server's
// 2D-graphics renderer: one frame update of the served tree, drawn into a
// bitmap added to the pictures.
bool writeServerPicture(uint32_t contextId, DXRect bounds) {
  LVRenderContextRef served = LVRenderContextById(contextId);
  if (!served) return false;
  const size_t w = size_t(bounds.size.width), h = size_t(bounds.size.height);
  std::vector<unsigned char> pixels(w * h * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  DXContextRef context = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!context) {
    LVRenderRelease(served);
    return false;
  }
  LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
  LVRenderDXRef renderer = LVRenderDXNew(0);
  LVRenderContextLock(served);
  LVRenderUpdateAddContext(update, served);
  LVRenderDXRender(renderer, update, context);
  LVRenderContextUnlock(served);
  LVRenderDXDestroy(renderer);
  LVRenderUpdateFinish(update);
  LVRenderRelease(served);
  DXContextRelease(context);
  return gallery().add(reinterpret_cast<const uint32_t*>(pixels.data()), int(w), int(h), "server-dx.png",
                       "The same tree as the render server holds it, drawn from one frame update by the server's "
                       "2D-graphics renderer (LVRenderDX)");
}

// Composites one frame update of the served tree with a compositing
// renderer into its destination. The whole area is redrawn: the tree drew
// before, so nothing of it is dirty any more.
void compositeServedTree(LVRenderOGLRef renderer, LVRenderContextRef served, DXRect bounds) {
  LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
  LVRenderContextLock(served);
  LVRenderUpdateAddContext(update, served);
  LVRenderUpdateAddRect(update, &bounds);
  LVRenderOGLRender(renderer, update);
  LVRenderContextUnlock(served);
  LVRenderOGLCollect(renderer, update);
  LVRenderUpdateFinish(update);
}

// The served tree composited by the software rasteriser into a bitmap.
bool writeSoftwarePicture(LVRenderContextRef served, DXRect bounds) {
  const int w = int(bounds.size.width), h = int(bounds.size.height);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  if (!renderer) return false;
  // The first row in memory is the top one, as cairo keeps it.
  LVRenderSoftwareSetDestination(renderer, pixels.data(), w * 4, 32, pixels.data(), w * 4, 0, 0, w, h);
  compositeServedTree(renderer, served, bounds);
  LVRenderOGLDestroy(renderer);
  return gallery().add(pixels.data(), w, h, "compositor-software.png",
                       "The served tree composited from one frame update by the compositor's software rasteriser "
                       "(LVRenderOGL with the software callbacks); the orange square is composited with the layer tree's "
                       "multiply mode (an LVFilter of type multiply)");
}

// The served tree composited by the OpenGL back end into an offscreen
// framebuffer of a surfaceless context; false when there is no OpenGL.
bool writeOpenGLPicture(LVRenderContextRef served, DXRect bounds) {
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t formats = 0;
  if (DXLChoosePixelFormat(attributes, &format, &formats) != kDXLNoError || formats < 1) return false;
  DXLContextObj gl_context = nullptr;
  if (DXLCreateContext(format, nullptr, &gl_context) != kDXLNoError) {
    DXLReleasePixelFormat(format);
    return false;
  }
  DXLSetCurrentContext(gl_context);
  const DXLDispatch* gl = DXLGetDispatch(gl_context);
  const int w = int(bounds.size.width), h = int(bounds.size.height);
  unsigned texture = 0, framebuffer = 0;
  gl->GenTextures(1, &texture);
  gl->BindTexture(GL_TEXTURE_2D, texture);
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl->BindTexture(GL_TEXTURE_2D, 0);
  gl->GenFramebuffers(1, &framebuffer);
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  gl->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  gl->Viewport(0, 0, w, h);
  gl->ClearColor(0, 0, 0, 0);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  // Layer coordinates are pixels, y up.
  const float ortho[16] = {2.0f / float(w), 0, 0, 0, 0, 2.0f / float(h), 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadMatrixf(ortho);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadMatrixf(identity);

  bool written = false;
  if (LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderDXLCallbacks, gl_context, 0)) {
    compositeServedTree(renderer, served, bounds);
    std::vector<uint32_t> rgba(size_t(w) * size_t(h)), pixels(rgba.size());
    gl->Finish();
    gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    LVRenderOGLDestroy(renderer);
    // Rows come bottom first as bytes red, green, blue, alpha.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t q = rgba[size_t(h - 1 - y) * size_t(w) + size_t(x)];
        pixels[size_t(y) * size_t(w) + size_t(x)] =
            (q & 0xFF000000u) | (q & 0xFFu) << 16 | (q & 0xFF00u) | ((q >> 16) & 0xFFu);
      }
    written = gallery().add(pixels.data(), w, h, "compositor-opengl.png",
                            "The served tree composited from one frame update by the compositor's OpenGL back end "
                            "(LVRenderOGL over EGL, offscreen framebuffer); the orange square multiplies what lies "
                            "under it (an LVFilter of type multiply)");
  }
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  gl->DeleteFramebuffers(1, &framebuffer);
  gl->DeleteTextures(1, &texture);
  DXLSetCurrentContext(nullptr);
  DXLReleaseContext(gl_context);
  DXLReleasePixelFormat(format);
  return written;
}

// The served tree through both compositor back ends.
bool writeCompositorPictures(uint32_t contextId, DXRect bounds) {
  LVRenderContextRef served = LVRenderContextById(contextId);
  if (!served) return false;
  const bool software = writeSoftwarePicture(served, bounds);
  if (!writeOpenGLPicture(served, bounds)) std::printf("no OpenGL context: compositor-opengl.png is not written\n");
  LVRenderRelease(served);
  return software;
}

// Animates the panel's position and opacity over two seconds from now and
// prints what the server's render layer shows at three media times.
bool animationDemo(LVContext* context, LVLayer* panel) {
  const double begin = LVCurrentMediaTime();
  LVTransaction::begin();
  Ref<LVBasicAnimation> move = LVBasicAnimation::animationWithKeyPath("position");
  move->setFromValue(MRValue::valueWithPoint({110, 70}).get());
  move->setToValue(MRValue::valueWithPoint({210, 170}).get());
  Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(MRNumber::numberWithFloat(0.75f).get());
  fade->setToValue(MRNumber::numberWithFloat(0.25f).get());
  for (LVBasicAnimation* a : {move.get(), fade.get()}) {
    a->setBeginTime(begin);
    a->setDuration(2);
    panel->addAnimation_forKey(a, a->keyPath());
  }
  LVTransaction::commit();
  LVTransaction::flush();
  LV::Context::synchronize();
  Ref<LV::Render::Context> served = LV::Render::Context::context_by_id(context->contextId());
  if (!served) return false;
  std::printf("the panel animates its position and opacity; the server shows:\n");
  bool shown = true;
  served->lock();
  for (double offset : {0.5, 1.0, 1.5}) {
    LV::Render::Handle* handle = served->lookup_handle(uint64_t(reinterpret_cast<uintptr_t>(panel)), false);
    LV::Render::AnimationFrame frame;
    if (handle) frame = LV::Render::evaluate_animations(handle, begin + offset);
    if (!frame.presentation) {
      shown = false;
      break;
    }
    const DXPoint p = frame.presentation->position();
    std::printf("  at begin + %.1f s: position (%g, %g), opacity %g\n", offset, p.x, p.y,
                double(frame.presentation->opacity()));
  }
  served->unlock();
  return shown;
}

// Builds a small layer tree, commits it to a render server thread of this
// process through a remote context and prints the tree the server holds.
bool renderServerDemo() {
  MRAutoreleasePool pool;
  if (!LVRenderServerStart()) {
    std::printf("the render server did not start\n");
    return false;
  }
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  options->setObject(MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get(),
                            MRString::stringWithUTF8String("port_number").get());
  Ref<LVContext> context = LVContext::remoteContextWithOptions(options.get());
  if (!context) {
    std::printf("no remote context\n");
    return false;
  }

  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> panel = LVLayer::layer();
  Ref<LVLayer> badge = LVLayer::layer();
  LVTransaction::begin();
  root->setBounds({{0, 0}, {320, 240}});
  root->setPosition({160, 120});
  root->setName(MRString::stringWithUTF8String("root").get());
  panel->setBounds({{0, 0}, {200, 100}});
  panel->setPosition({110, 70});
  panel->setOpacity(0.75f);
  panel->setBackgroundColor(DXColorCreateGenericRGB(0.2, 0.4, 0.8, 1).get());
  panel->setCornerRadius(12);
  panel->setBorderWidth(3);
  panel->setBorderColor(DXColorCreateGenericRGB(0.1, 0.2, 0.5, 1).get());
  panel->setShadowOpacity(0.6f);
  panel->setShadowOffset({4, -4});
  panel->setShadowRadius(3);
  panel->setShadowColor(DXColorCreateGenericRGB(0, 0, 0, 1).get());
  root->setBackgroundColor(DXColorCreateGenericRGB(0.95, 0.95, 0.9, 1).get());
  Ref<DemoBadgeDrawer> drawer = MRMake<DemoBadgeDrawer>();
  badge->setBounds({{0, 0}, {40, 40}});
  badge->setPosition({190, 10});
  badge->setDelegate(drawer.get());
  badge->setNeedsDisplay();
  // A square composited with the layer tree's multiply mode, over the
  // panel's corner and the root.
  Ref<LVLayer> tint = LVLayer::layer();
  tint->setBounds({{0, 0}, {70, 70}});
  tint->setPosition({225, 125});
  tint->setBackgroundColor(DXColorCreateGenericRGB(1, 0.6, 0.2, 1).get());
  tint->setCompositingFilter(LVFilter::filterWithType(MRString::stringWithUTF8String("multiply").get()).get());
  root->addSublayer(panel.get());
  panel->addSublayer(badge.get());
  root->addSublayer(tint.get());
  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  // Returns once the server has applied everything sent before.
  LV::Context::synchronize();

  Ref<LV::Render::Context> served = LV::Render::Context::context_by_id(context->contextId());
  if (!served || !served->root_layer()) {
    std::printf("the server holds no tree for context %u\n", context->contextId());
    return false;
  }
  std::printf("render tree of context %u on the server:\n", context->contextId());
  std::fflush(stdout);
  served->lock();
  LV::Render::show_object(served->root_layer());
  served->unlock();
  std::fprintf(stderr, "\n");
  const bool drawn = writeTreePicture(root.get());
  const bool served_drawn = writeServerPicture(context->contextId(), root->bounds()) &&
                           writeCompositorPictures(context->contextId(), root->bounds());
  const bool animated = animationDemo(context.get(), panel.get());
  context->invalidate();
  return drawn && served_drawn && animated;
}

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
Ref<JXImage> wheelImage(int w, int h, double radius) {
  return pictureImage(w, h, [&](int x, int y, double rgb[3]) {
    const double dx = x - w / 2.0, dy = y - h / 2.0, hue = (std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 6;
    const double ring = std::sqrt(dx * dx + dy * dy) < radius ? 1 : 0.35;
    const double check = ((x / 20 + y / 20) % 2) ? 0.15 : 0;
    for (int c = 0; c < 3; c++) {
      // Each channel peaks a third of the wheel after the last.
      const double d = std::fabs(std::fmod(hue - 2 * c + 6, 6) - 3);
      rgb[c] = std::clamp(d - 1, 0.0, 1.0) * ring + check;
    }
  });
}

// Renders the rectangle of the image on the CPU back end, without colour
// matching, into premultiplied 0xAARRGGBB words (cairo's layout), top row
// first, at words with the given stride in words. False without a context.
bool renderWords(JXImage* image, DXRect rect, uint32_t* words, int stride) {
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int w = int(rect.size.width), h = int(rect.size.height);
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()},
       {S("use_cl_context").get(), MRNumber::numberWithBool(false).get()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(rgba.data(), w * 4, rect, kJXFormatRGBA8,
                                                                    plain.get());
  if (!context) return false;
  context->render(image);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      words[size_t(y) * stride + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  return true;
}

// Draws the filter chain's image again through a JXOpenGLContext with the
// GL back end ("required_speed" 0), on an offscreen EGL context into a
// framebuffer object, adds the picture and prints its largest difference
// from the CPU back end's picture (words, top row first). True when there is
// no OpenGL context to draw with.
bool filterChainGLDemo(JXImage* image, DXRect extent, const std::vector<uint32_t>& cpu) {
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t formats = 0;
  DXLContextObj gl_context = nullptr;
  if (DXLChoosePixelFormat(attributes, &format, &formats) != kDXLNoError || formats < 1 ||
      DXLCreateContext(format, nullptr, &gl_context) != kDXLNoError) {
    std::printf("no OpenGL context: the filter chain is not drawn through JXOpenGLContext\n");
    if (format) DXLReleasePixelFormat(format);
    return true;
  }
  const int w = int(extent.size.width), h = int(extent.size.height);
  DXLContextObj previous = DXLGetCurrentContext();
  DXLSetCurrentContext(gl_context);
  const DXLDispatch* d = DXLGetDispatch(gl_context);
  unsigned texture = 0, framebuffer = 0;
  d->GenTextures(1, &texture);
  d->BindTexture(GL_TEXTURE_2D, texture);
  d->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  d->BindTexture(GL_TEXTURE_2D, 0);
  d->GenFramebuffers(1, &framebuffer);
  d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  d->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // The framebuffer shows the extent, in the image's coordinates (y up).
  d->Viewport(0, 0, w, h);
  d->MatrixMode(GL_PROJECTION);
  d->LoadIdentity();
  d->Ortho(extent.origin.x, extent.origin.x + w, extent.origin.y, extent.origin.y + h, -1, 1);
  d->MatrixMode(GL_MODELVIEW);
  d->LoadIdentity();
  d->ClearColor(0, 0, 0, 0);
  d->Clear(GL_COLOR_BUFFER_BIT);
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                                 {S("working_color_space").get(), MRNull::null()},
                                                                 {S("required_speed").get(), MRNumber::numberWithInt(0).get()}});
  Ref<JXContext> context = JXContext::contextWithDXLContext(gl_context, format, options.get());
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 0);
  if (context) {
    context->drawImage(image, extent, extent);
    context->invalidate();
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    d->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  d->BindFramebuffer(GL_FRAMEBUFFER, 0);
  d->DeleteFramebuffers(1, &framebuffer);
  d->DeleteTextures(1, &texture);
  DXLSetCurrentContext(previous);
  DXLReleaseContext(gl_context);
  DXLReleasePixelFormat(format);
  if (!context) return false;
  // The framebuffer's first row is the bottom one.
  std::vector<uint32_t> words(size_t(w) * h);
  int largest = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(size_t(h - 1 - y) * w + x) * 4];
      const uint32_t word = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      words[size_t(y) * w + x] = word;
      for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((word >> shift) & 0xFF) - int((cpu[size_t(y) * w + x] >> shift) & 0xFF)));
    }
  const bool added = gallery().add(words.data(), w, h, "helvin-demo-filters-gl.png",
                                   "The same filter chain drawn through a JXOpenGLContext by the image engine's OpenGL "
                                   "back end, on an offscreen EGL context");
  std::printf("largest difference of helvin-demo-filters-gl.png to filter-chain.png: %d levels\n", largest);
  return added;
}

// The filter chain's result drawn through the OpenCL back end (on the
// OpenCL CPU device), added to the pictures with its largest difference to
// the CPU back end's picture (cpu, 0xAARRGGBB words).
void openCLChainPicture(JXImage* image, DXRect rect, const std::vector<uint32_t>& cpu) {
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int w = int(rect.size.width), h = int(rect.size.height);
  std::vector<uint32_t> words(size_t(w) * h, 0);  // a little-endian BGRA_8 bitmap is cairo's layout
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()},
       {S("use_cl_context").get(), MRNumber::numberWithBool(true).get()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(words.data(), w * 4, rect, kJXFormatBGRA8, options.get());
  if (!context || !static_cast<JXBitmapContextImpl*>(context->_impl())->usesOpenCL()) {
    std::printf("no OpenCL device: helvin-demo-filters-cl.png is not written\n");
    return;
  }
  context->render(image);
  int largest = 0;
  for (size_t i = 0; i < words.size() && i < cpu.size(); i++)
    for (int shift = 0; shift < 32; shift += 8)
      largest = std::max(largest, std::abs(int((words[i] >> shift) & 0xFF) - int((cpu[i] >> shift) & 0xFF)));
  gallery().add(words.data(), w, h, "helvin-demo-filters-cl.png",
                "The same filter chain rendered by the image engine's OpenCL back end on the OpenCL CPU device");
  std::printf("largest difference of helvin-demo-filters-cl.png to filter-chain.png: %d levels\n", largest);
}

// Makes a 320 x 240 picture (a colour wheel over a checkerboard), runs it
// through a chain of built-in filters (colour controls, a Gaussian blur, a
// crop and a Lanczos scale by one half), renders the result on the CPU
// back end and adds it to the pictures.
bool filterChainDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  Ref<JXImage> image = wheelImage(320, 240, 100);

  struct Step {
    const char* name;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Step chain[] = {
      {"JXColorControls",
       {{"inputSaturation", MRNumber::numberWithDouble(1.5)}, {"inputContrast", MRNumber::numberWithDouble(1.2)}}},
      {"JXGaussianBlur", {{"inputRadius", MRNumber::numberWithDouble(4)}}},
      {"JXCrop", {{"inputRectangle", JXVector::vectorWithX(40, 30, 240, 180)}}},
      {"JXLanczosScaleTransform", {{"inputScale", MRNumber::numberWithDouble(0.5)}}},
  };
  for (const Step& step : chain) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(step.name).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(image.get(), S("inputImage").get());
    for (const auto& [key, value] : step.inputs) filter->setValue_forKey(value.get(), S(key).get());
    image = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    if (!image) return false;
  }

  // The chain's result covers its extent: 120 x 90 pixels from (20, 15).
  const DXRect extent = image->extent();
  const int ow = int(extent.size.width), oh = int(extent.size.height);
  std::vector<uint32_t> words(size_t(ow) * oh);
  if (!renderWords(image.get(), extent, words.data(), ow)) return false;
  openCLChainPicture(image.get(), extent, words);
  return gallery().add(words.data(), ow, oh, "filter-chain.png",
                       "A colour wheel over a checkerboard through JXColorControls, JXGaussianBlur (radius 4), JXCrop "
                       "and JXLanczosScaleTransform (0.5), rendered by the image engine's CPU back end into a "
                       "JXBitmapContext") &&
         filterChainGLDemo(image.get(), extent, words);
}

// What the image engine's OpenGL back end learns of the renderer behind a
// context: its class, speed rating and limits.
void acceleratorDemo() {
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t formats = 0;
  DXLContextObj gl_context = nullptr;
  if (DXLChoosePixelFormat(attributes, &format, &formats) != kDXLNoError || formats < 1 ||
      DXLCreateContext(format, nullptr, &gl_context) != kDXLNoError) {
    std::printf("no OpenGL context: no accelerator\n");
    if (format) DXLReleasePixelFormat(format);
    return;
  }
  if (fe_accel_struct* accel = fe_accel_new(fe_accel_dxl_vtable(), gl_context, format)) {
    double size[2] = {0, 0};
    fe_accel_max_texture_size(accel, size);
    const int32_t* fragment = fe_accel_program_limits(accel, 1);
    std::printf("OpenGL accelerator: class %d, speed %d, %d bytes of video memory, software %s\n",
                fe_accel_get(accel, 1, 0), fe_accel_get(accel, 9, 0), fe_accel_get(accel, 2, 0),
                fe_accel_get(accel, 8, 0) ? "yes" : "no");
    std::printf("  textures up to %g x %g, 3-D textures up to %d, framebuffer objects %s, float pixels %s\n", size[0],
                size[1], fe_accel_get(accel, 10, 0), fe_accel_get(accel, 15, 0) ? "yes" : "no",
                fe_accel_get(accel, 5, 0) ? "yes" : "no");
    std::printf("  fragment programs: %d instructions (%d ALU, %d texture, %d indirections), %d temporaries, "
                "%d parameters, %d local parameters, %d texture coordinates, %d texture units\n",
                fragment[FE_LIMIT_INSNS], fragment[FE_LIMIT_ALU_INSNS], fragment[FE_LIMIT_TEX_INSNS],
                fragment[FE_LIMIT_TEX_INDIRECTIONS], fragment[FE_LIMIT_TEMPS], fragment[FE_LIMIT_PARAMS],
                fragment[FE_LIMIT_LOCALS], fragment[FE_LIMIT_TEXCOORDS], fragment[FE_LIMIT_TEXUNITS]);
    fe_accel_release(accel);
  } else {
    std::printf("the OpenGL context offers no accelerator\n");
  }
  DXLReleaseContext(gl_context);
  DXLReleasePixelFormat(format);
}

// Six tiles of the colour filters on a colour wheel: multiply, soft light
// and hue blends of the wheel over warm and cool stripes, a warm colour
// cube of 16 entries an axis (the cube's dimension is a power of two), a
// sepia tone and a posterize to 4 levels.
bool colourFiltersDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> stripes = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool warm = ((x + y) / 16) % 2 == 0;
    rgb[0] = warm ? 0.95 : 0.25, rgb[1] = warm ? 0.6 : 0.55, rgb[2] = warm ? 0.2 : 0.9;
  });
  // A warm cube: red lifted, blue lowered, a little more contrast.
  const int d = 16;
  std::vector<float> table(size_t(d) * d * d * 4);
  for (int b = 0; b < d; b++)
    for (int g = 0; g < d; g++)
      for (int r = 0; r < d; r++) {
        float* e = &table[(size_t(r) + d * g + d * d * b) * 4];
        const auto curve = [](double v) { return v * v * (3 - 2 * v); };
        e[0] = float(std::min(1.0, curve(r / 15.0) * 1.08 + 0.04));
        e[1] = float(curve(g / 15.0) * 0.97 + 0.01);
        e[2] = float(curve(b / 15.0) * 0.8);
        e[3] = 1;
      }
  Ref<MRData> cube = MRData::dataWithBytes(table.data(), table.size() * sizeof(float));
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Tile tiles[] = {
      {"JXMultiplyBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXSoftLightBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXHueBlendMode", {{"inputBackgroundImage", stripes}}},
      {"JXColorCube", {{"inputCubeDimension", MRNumber::numberWithInt(d)}, {"inputCubeData", cube}}},
      {"JXSepiaTone", {}},
      {"JXColorPosterize", {{"inputLevels", MRNumber::numberWithInt(4)}}},
  };
  const int cols = 3, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "colour-filters.png",
                       "A colour wheel through JXMultiplyBlendMode, JXSoftLightBlendMode and JXHueBlendMode over "
                       "warm and cool stripes (top row), a warm 16-cubed JXColorCube, JXSepiaTone and "
                       "JXColorPosterize (4 levels) (bottom row), rendered by the image engine's CPU back end");
}

// Ten tiles of the neighbourhood filters on a picture of sharp edges and
// small dots: the picture itself, JXBoxBlur (radius 10), JXDiscBlur
// (radius 8), erosion and dilation by JXMorphology (radius 4 and -4),
// JXWindowedSincConvolution (radius 4, its negative lobes sharpening the
// edges), JXMedianFilter (the dots' rims worn), JXBilateralFilter (radius
// 3, the edges kept), JXKuwaharaNagaoFilter (radius 7) and JXLocalContrast
// (radius 5).
bool neighbourhoodDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> picture = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool light = ((x / 20) + (y / 20)) % 2 == 0;
    const bool dot = (x % 20 - 10) * (x % 20 - 10) + (y % 20 - 10) * (y % 20 - 10) < 9;
    rgb[0] = light ? 0.95 : 0.15, rgb[1] = light ? 0.8 : 0.3, rgb[2] = light ? 0.3 : 0.6;
    if (dot) rgb[0] = 1 - rgb[0], rgb[1] = 1 - rgb[1], rgb[2] = 1 - rgb[2];
  });
  struct Tile {
    const char* filter;
    double radius;
  };
  const Tile tiles[] = {{nullptr, 0},       {"JXBoxBlur", 10},         {"JXDiscBlur", 8},
                        {"JXMorphology", 4}, {"JXMorphology", -4},      {"JXWindowedSincConvolution", 4},
                        {"JXMedianFilter", 0}, {"JXBilateralFilter", 3}, {"JXKuwaharaNagaoFilter", 7},
                        {"JXLocalContrast", 5}};
  const int cols = 5, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXImage> out = picture;
    if (tiles[i].filter) {
      Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(picture.get(), S("inputImage").get());
      if (tiles[i].radius != 0)  // the median has no radius
        filter->setValue_forKey(MRNumber::numberWithDouble(tiles[i].radius).get(), S("inputRadius").get());
      out = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    }
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out.get(), DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "neighbourhood.png",
                       "A picture of sharp edges and dots (top left), JXBoxBlur (10), JXDiscBlur (8), JXMorphology "
                       "erosion (4) and dilation (-4) (top row), JXWindowedSincConvolution (4), JXMedianFilter, "
                       "JXBilateralFilter (3), JXKuwaharaNagaoFilter (7) and JXLocalContrast (5) (bottom row), "
                       "rendered by the image engine's CPU back end");
}

// Four tiles of the progressive blurs on a checked colour wheel:
// JXMotionBlur (radius 12 at 30 degrees), JXZoomBlur (amount 20 about the
// tile's centre), JXAxialBlur (none at the left edge, radius 8 at the
// right) and JXCheapBlur (4 passes).
bool blursDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> checks = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool light = ((x / 10) + (y / 10)) % 2 == 0;
    rgb[0] = light ? 0.9 : 0.15, rgb[1] = light ? 0.85 : 0.2, rgb[2] = light ? 0.7 : 0.35;
  });
  Ref<JXImage> picture = wheel->imageByCompositingOverImage(checks.get());
  if (!picture) return false;
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Tile tiles[] = {
      {"JXMotionBlur",
       {{"inputRadius", MRNumber::numberWithInt(12)}, {"inputAngle", MRNumber::numberWithDouble(0.5236)}}},
      {"JXZoomBlur", {{"inputAmount", MRNumber::numberWithInt(20)}, {"inputCenter", JXVector::vectorWithX(80, 60)}}},
      {"JXAxialBlur",
       {{"inputRadius", MRNumber::numberWithInt(8)},
        {"inputPoint0", JXVector::vectorWithX(0, 60)},
        {"inputPoint1", JXVector::vectorWithX(160, 60)}}},
      {"JXCheapBlur", {{"inputPasses", MRNumber::numberWithInt(4)}}},
  };
  const int cols = 2, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(picture.get(), S("inputImage").get());
    for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "blurs.png",
                       "A colour wheel over checks through JXMotionBlur (radius 12 at 30 degrees) and JXZoomBlur "
                       "(amount 20 about the centre) (top row), JXAxialBlur (no blur at the left edge, radius 8 at "
                       "the right) and JXCheapBlur (4 passes) (bottom row), rendered by the image engine's CPU back "
                       "end");
}

// Four tiles of the sharpening filters on a soft copy of a checked colour
// wheel (JXGaussianBlur, radius 1.5): the soft copy itself, JXUnsharpMask
// (radius 2.5, intensity 1), JXProSharpen and JXNoiseReduction (their
// defaults).
bool sharpenDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 50);
  Ref<JXImage> checks = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const bool light = ((x / 10) + (y / 10)) % 2 == 0;
    rgb[0] = light ? 0.9 : 0.15, rgb[1] = light ? 0.85 : 0.2, rgb[2] = light ? 0.7 : 0.35;
  });
  Ref<JXImage> picture = wheel->imageByCompositingOverImage(checks.get());
  Ref<JXFilter> soften = JXFilter::filterWithName(S("JXGaussianBlur").get());
  if (!picture || !soften) return false;
  soften->setDefaults();
  soften->setValue_forKey(picture.get(), S("inputImage").get());
  soften->setValue_forKey(MRNumber::numberWithDouble(1.5).get(), S("inputRadius").get());
  Ref<JXImage> soft = Ref<JXImage>(dynamic_cast<JXImage*>(soften->valueForKey(S("outputImage").get()).get()));
  if (!soft) return false;
  soft = soft->imageByCroppingToRect(DXRect{{0, 0}, {double(tw), double(th)}});
  struct Tile {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Tile tiles[] = {
      {nullptr, {}},
      {"JXUnsharpMask",
       {{"inputRadius", MRNumber::numberWithDouble(2.5)}, {"inputIntensity", MRNumber::numberWithDouble(1)}}},
      {"JXProSharpen", {}},
      {"JXNoiseReduction", {}},
  };
  const int cols = 2, rows = 2, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (int i = 0; i < cols * rows; i++) {
    Ref<JXImage> out = soft;
    if (tiles[i].filter) {
      Ref<JXFilter> filter = JXFilter::filterWithName(S(tiles[i].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(soft.get(), S("inputImage").get());
      for (const auto& [key, value] : tiles[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
      out = Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
    }
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out.get(), DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "helvin-demo-sharpen.png",
                       "A soft copy of a colour wheel over checks (top left), JXUnsharpMask (radius 2.5, intensity "
                       "1) (top right), JXProSharpen and JXNoiseReduction with their defaults (bottom row), "
                       "rendered by the image engine's CPU back end");
}

// The thirteen distortions, one cell each, on a colour wheel over a
// checkerboard: twirl, vortex, circular wrap, bump, linear bump, pinch and
// hole (top rows), circle splash, torus lens, glass lozenge, displacement,
// glass and the shaped water ripple.
bool distortionsDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  const int tw = 160, th = 120;
  Ref<JXImage> wheel = wheelImage(tw, th, 45);
  // Smooth red and green waves move the displacement's samples.
  Ref<JXImage> waves = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    rgb[0] = 0.5 + 0.5 * std::sin(y / 7.0), rgb[1] = 0.5 + 0.5 * std::cos(x / 9.0), rgb[2] = 0;
  });
  // A glass texture of round bumps, one period across 32 pixels.
  Ref<JXImage> bumps = pictureImage(33, 33, [](int x, int y, double rgb[3]) {
    const double v = 0.5 + 0.25 * (std::cos(x * M_PI / 16) + std::cos(y * M_PI / 16));
    rgb[0] = rgb[1] = rgb[2] = v;
  });
  struct Cell {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Ref<MRObject> centre = V(80, 60);
  const Cell cells[] = {
      {"JXTwirlDistortion", {{"inputCenter", centre}, {"inputRadius", N(55)}}},
      {"JXVortexDistortion", {{"inputCenter", centre}, {"inputRadius", N(55)}, {"inputAngle", N(40)}}},
      {"JXCircularWrap", {{"inputCenter", centre}, {"inputRadius", N(12)}}},
      {"JXBumpDistortion", {{"inputCenter", centre}, {"inputRadius", N(50)}, {"inputScale", N(0.6)}}},
      {"JXBumpDistortionLinear",
       {{"inputCenter", centre}, {"inputRadius", N(25)}, {"inputAngle", N(0.5)}, {"inputScale", N(1.8)}}},
      {"JXPinchDistortion", {{"inputCenter", centre}, {"inputRadius", N(60)}, {"inputScale", N(0.6)}}},
      {"JXHoleDistortion", {{"inputCenter", centre}, {"inputRadius", N(18)}}},
      {"JXCircleSplashDistortion", {{"inputCenter", centre}, {"inputRadius", N(35)}}},
      {"JXTorusLensDistortion", {{"inputCenter", centre}, {"inputRadius", N(50)}, {"inputWidth", N(22)}}},
      {"JXGlassLozenge", {{"inputPoint0", V(40, 60)}, {"inputPoint1", V(120, 60)}, {"inputRadius", N(25)}}},
      {"JXDisplacementDistortion", {{"inputDisplacementImage", waves}, {"inputScale", N(20)}}},
      {"JXGlassDistortion", {{"inputTexture", bumps}, {"inputCenter", V(0, 0)}, {"inputScale", N(24)}}},
      {"JXShapedWaterRipple",
       {{"inputPoint0", V(50, 40)}, {"inputPoint1", V(110, 80)}, {"inputCornerRadius", N(10)},
        {"inputWavePatternWidth", N(60)}, {"inputPhase", N(230)}, {"inputMaxDistance", N(45)},
        {"inputRefraction", N(6)}, {"inputShineConcentration", N(40)}}},
  };
  const int cols = 5, rows = 3, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < std::size(cells); i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(cells[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : cells[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "distortions.png",
                       "A colour wheel through JXTwirlDistortion, JXVortexDistortion, JXCircularWrap, "
                       "JXBumpDistortion, JXBumpDistortionLinear (top row), JXPinchDistortion, JXHoleDistortion, "
                       "JXCircleSplashDistortion, JXTorusLensDistortion, JXGlassLozenge (middle row), "
                       "JXDisplacementDistortion, JXGlassDistortion and JXShapedWaterRipple (bottom row), rendered "
                       "by the image engine's CPU back end");
}

// The ten transitions, one row each, between a colour wheel over checks and
// a picture of soft stripes, at times 0, 0.25, 0.5, 0.75 and 1.
bool transitionsDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  const int tw = 160, th = 120;
  Ref<JXImage> source = wheelImage(tw, th, 45);
  Ref<JXImage> target = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const double s = 0.5 + 0.5 * std::sin((x + 2 * y) / 9.0);
    rgb[0] = 0.15 + 0.7 * s, rgb[1] = 0.35 + 0.3 * (1 - s), rgb[2] = 0.75;
  });
  Ref<JXImage> back = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = ((x / 8 + y / 8) % 2) ? 0.9 : 0.75;
  });
  // Highlights across a strip, and a mask that falls away from the centre.
  Ref<JXImage> shading = pictureImage(64, 8, [](int x, int, double rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0.5 + 0.5 * std::sin(x / 64.0 * M_PI);
  });
  Ref<JXImage> mask = pictureImage(tw, th, [](int x, int y, double rgb[3]) {
    const double d = std::hypot(x - tw / 2.0, y - th / 2.0) / 100 + 0.15 * std::sin(x * 0.9) * std::cos(y * 1.3);
    rgb[0] = rgb[1] = rgb[2] = std::clamp(1 - d, 0.0, 1.0);
  });
  const Ref<MRObject> extent = Ref<MRObject>(JXVector::vectorWithX(0, 0, tw, th)), centre = V(80, 60);
  struct Row {
    const char* filter;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Row rows[] = {
      {"JXDissolveTransition", {}},
      {"JXSwipeTransition", {{"inputExtent", extent}, {"inputWidth", N(40)}, {"inputAngle", N(0.4)},
                             {"inputOpacity", N(0.6)}}},
      {"JXCopyMachineTransition", {{"inputExtent", extent}, {"inputWidth", N(50)}}},
      {"JXBarsSwipeTransition", {{"inputWidth", N(20)}, {"inputBarOffset", N(12)}}},
      {"JXFlashTransition", {{"inputExtent", extent}, {"inputCenter", centre}}},
      {"JXModTransition", {{"inputCenter", centre}, {"inputRadius", N(30)}, {"inputCompression", N(200)}}},
      {"JXDisintegrateWithMaskTransition", {{"inputMaskImage", Ref<MRObject>(mask)}, {"inputShadowRadius", N(4)}}},
      {"JXPageCurlTransition", {{"inputExtent", extent}, {"inputRadius", N(18)}, {"inputAngle", N(-2.5)},
                                {"inputBacksideImage", Ref<MRObject>(back)},
                                {"inputShadingImage", Ref<MRObject>(shading)}}},
      {"JXRippleTransition", {{"inputExtent", extent}, {"inputCenter", centre}, {"inputWidth", N(60)},
                              {"inputScale", N(12)}, {"inputShadingImage", Ref<MRObject>(shading)}}},
      {"JXRotatingCubeTransition", {{"inputExtent", extent}}},
  };
  const double times[] = {0, 0.25, 0.5, 0.75, 1};
  const int cols = 5, w = tw * cols, h = th * int(std::size(rows));
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t r = 0; r < std::size(rows); r++)
    for (int k = 0; k < cols; k++) {
      Ref<JXFilter> filter = JXFilter::filterWithName(S(rows[r].filter).get());
      if (!filter) return false;
      filter->setDefaults();
      filter->setValue_forKey(source.get(), S("inputImage").get());
      filter->setValue_forKey(target.get(), S("inputTargetImage").get());
      for (const auto& [key, value] : rows[r].inputs) filter->setValue_forKey(value.get(), S(key).get());
      filter->setValue_forKey(N(times[k]).get(), S("inputTime").get());
      auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
      if (!out) return false;
      uint32_t* corner = &words[r * th * w + size_t(k) * tw];
      if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
    }
  return gallery().add(words.data(), w, h, "transitions.png",
                       "A colour wheel turning into soft stripes at times 0, 0.25, 0.5, 0.75 and 1, one row each "
                       "through JXDissolveTransition, JXSwipeTransition, JXCopyMachineTransition, "
                       "JXBarsSwipeTransition, JXFlashTransition, JXModTransition, "
                       "JXDisintegrateWithMaskTransition, JXPageCurlTransition, JXRippleTransition and "
                       "JXRotatingCubeTransition, rendered by the image engine's CPU back end");
}

}  // namespace

// Draws a PDF figure twice, 112 pixels wide: as it is, and recoloured from
// dark blue at black to orange at white.
bool figureDemo() {
  MRAutoreleasePool pool;
  const int side = 128;
  std::vector<uint32_t> words(size_t(side) * 2 * side, 0);
  Ref<MRString> path = MRString::stringWithUTF8String(HELVIN_SOURCE_DIR "/examples/data/figure.pdf");
  for (int i = 0; i < 2; ++i) {
    DXRect rect{{0, 0}, {double(side), double(side)}};
    Ref<JXImage> figure = JXUIBundleBase::imageWithPDF(path.get(), 112, 0, DXPoint{side / 2.0, side / 2.0}, rect,
                                                       i == 1, 0.1f, 0.15f, 0.45f, 1.0f, 0.6f, 0.1f);
    if (!figure || !renderWords(figure.get(), rect, words.data() + i * side, 2 * side)) return false;
  }
  return gallery().add(words.data(), 2 * side, side, "figure.png",
                       "a PDF figure drawn at 112 pixels, plain and recoloured (UI-element bundles, CPU back end)");
}

// The colour wheel split into a full-size luma plane and half-size Cb and Cr
// planes (2 x 2 averages, full-range BT.601), rebuilt into one picture by
// JXCreateDXImageRefFromYCbCrData.
bool ycbcrDemo() {
  MRAutoreleasePool pool;
  const int w = 320, h = 240, cw = w / 2, ch = h / 2;
  Ref<JXImage> wheel = wheelImage(w, h, 100);
  std::vector<uint32_t> words(size_t(w) * h);
  if (!renderWords(wheel.get(), DXRect{{0, 0}, {double(w), double(h)}}, words.data(), w)) return false;
  std::vector<uint8_t> Y(size_t(w) * h), Cb(size_t(cw) * ch), Cr(size_t(cw) * ch);
  std::vector<double> u(size_t(w) * h), v(size_t(w) * h);
  const auto byte = [](double x) { return uint8_t(std::clamp(std::lround(x), 0L, 255L)); };
  for (size_t i = 0; i < words.size(); i++) {
    const double a = double(words[i] >> 24) / 255.0;
    const double r = a > 0 ? ((words[i] >> 16) & 255) / a : 0, g = a > 0 ? ((words[i] >> 8) & 255) / a : 0,
                 b = a > 0 ? (words[i] & 255) / a : 0;
    Y[i] = byte(0.299 * r + 0.587 * g + 0.114 * b);
    u[i] = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
    v[i] = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
  }
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) {
      const size_t t = size_t(2 * y) * w + 2 * x;
      Cb[size_t(y) * cw + x] = byte((u[t] + u[t + 1] + u[t + w] + u[t + w + 1]) / 4);
      Cr[size_t(y) * cw + x] = byte((v[t] + v[t + 1] + v[t + w] + v[t + w + 1]) / 4);
    }
  // Each plane an opaque RGB image with its sample in every channel (the
  // rebuilding reads the first), made through a bitmap context over it.
  const auto plane = [](const std::vector<uint8_t>& samples, int pw, int ph) {
    std::vector<uint8_t> bytes(samples.size() * 3);
    for (size_t i = 0; i < samples.size(); i++) bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = samples[i];
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    DXContextRef context =
        DXBitmapContextCreate(bytes.data(), pw, ph, 8, size_t(pw) * 3, rgb.get(), kDXImageAlphaNone);
    if (!context) return Ref<DXImage>();
    Ref<DXImage> image = DXBitmapContextCreateImage(context);
    DXContextRelease(context);
    return image;
  };
  Ref<DXImage> yPlane = plane(Y, w, h), cbPlane = plane(Cb, cw, ch), crPlane = plane(Cr, cw, ch);
  Ref<DXImage> rebuilt =
      Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(yPlane.get(), cbPlane.get(), crPlane.get(), nullptr, 0, 0));
  if (!rebuilt) return false;
  std::vector<uint32_t> out(size_t(w) * h);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  DXContextRef context = DXBitmapContextCreate(out.data(), w, h, 8, size_t(w) * 4, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!context) return false;
  DXContextDrawImage(context, DXRect{{0, 0}, {double(w), double(h)}}, rebuilt.get());
  DXContextRelease(context);
  return gallery().add(out.data(), w, h, "ycbcr.png",
                       "The colour wheel split into a full-size luma plane and half-size Cb and Cr planes, rebuilt "
                       "by JXCreateDXImageRefFromYCbCrData (bilinear chroma, BT.601 full range)");
}

// A ball lit by a new material's seven default lights (each a
// JXMaterialMapLightGenerator, added up), that ball through JXMaterialMap at
// four settings (as it is; pull 0.5; turned by 45 degrees with its rim
// widened by 0.3; flattened by 0.5), and below each a rounded-rectangle
// mask made a height field (JXAdvancedHeightFieldFromMask) and shaded with
// that map (JXAdvancedShadedMaterial over JXAdvancedMaskToAlpha).
bool materialsDemo() {
  MRAutoreleasePool pool;
  generator_filters::defineGeneratorFilters();
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto make = [&](const char* name, std::initializer_list<std::pair<const char*, Ref<MRObject>>> inputs) {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    if (!f) return Ref<JXImage>();
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  auto num = [](double v) { return Ref<MRObject>(MRNumber::numberWithFloat(float(v))); };
  struct Light {
    double x, y, z, r, g, b, brightness, power;
  };
  const Light lights[] = {
      {0.01, -0.875, 0.48402, 0.556757, 0.904888, 1, 0.742081, 2.154435},
      {-0.03, -0.67, 0.741755, 0.506635, 0.739327, 1, 0.475113, 7.443803},
      {0.023846, 0.355516, -0.934366, 0.903614, 0.807229, 1, 0.642534, 1},
      {0.01, 0.24, 0.970721, 0.272861, 0.396224, 1, 0.475113, 1.804722},
      {-0.01, 0.565, 0.82503, 0.981926, 1, 0.964839, 0.457014, 13.433995},
      {0.911333, 0.235613, -0.337577, 0.549712, 0.409855, 1, 0.443439, 7.443803},
      {-0.832537, 0.338728, -0.438344, 0.549709, 0.409857, 1, 0.122172, 7.443803},
  };
  Ref<JXImage> ball;
  for (const Light& l : lights) {
    Ref<JXImage> layer = make("JXMaterialMapLightGenerator",
                              {{"inputBallCenter", JXVector::vectorWithX(50, 50)}, {"inputBallRadius", num(50)},
                               {"inputLightPosition", JXVector::vectorWithX(l.x, l.y, l.z)},
                               {"inputLightPower", num(l.power)}, {"inputLightBrightness", num(l.brightness)},
                               {"inputLightColor", JXColor::colorWithRed(l.r, l.g, l.b)}});
    ball = !ball ? layer
                 : make("JXAdditionCompositing", {{"inputImage", layer}, {"inputBackgroundImage", ball}});
    if (!ball) return false;
  }
  ball = make("JXCrop", {{"inputImage", ball}, {"inputRectangle", JXVector::vectorWithX(0, 0, 100, 100)}});
  // The rounded-rectangle mask: white inside, black outside, opaque.
  const int mw = 100, mh = 60;
  std::vector<uint8_t> maskBytes(size_t(mw) * mh * 4);
  for (int y = 0; y < mh; y++)
    for (int x = 0; x < mw; x++) {
      const double qx = std::max(std::fabs(x + 0.5 - mw / 2.0) - (mw / 2.0 - 24), 0.0);
      const double qy = std::max(std::fabs(y + 0.5 - mh / 2.0) - (mh / 2.0 - 24), 0.0);
      const double v = std::clamp(20 + 0.5 - std::hypot(qx, qy), 0.0, 1.0);
      uint8_t* p = &maskBytes[(size_t(y) * mw + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(std::lround(v * 255));
      p[3] = 255;
    }
  Ref<MRData> maskData = MRData::dataWithBytes(maskBytes.data(), maskBytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<JXImage> mask = JXImage::imageWithBitmapData(maskData.get(), mw * 4, DXSize{double(mw), double(mh)}, kJXFormatRGBA8,
                                                   unmatched.get());
  Ref<JXImage> height = make("JXAdvancedHeightFieldFromMask",
                             {{"inputImage", mask}, {"inputRadius", num(10)},
                              {"inputEdgeClamp", Ref<MRObject>(MRNumber::numberWithBool(true))}});
  Ref<JXImage> white = make("JXAdvancedMaskToAlpha", {{"inputImage", mask}, {"inputColor", JXColor::colorWithRed(1, 1, 1)}});
  if (!ball || !height || !white) return false;
  struct Setting {
    double pull, angle, edge, flat;
  };
  const Setting settings[] = {{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0, 45, 0.3, 0}, {0, 0, 0, 0.5}};
  const int cell = 110, w = cell * 5, h = cell + 70;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  if (!renderWords(ball.get(), DXRect{{0, 0}, {100, 100}}, words.data() + 5, w)) return false;
  int column = 1;
  for (const Setting& s : settings) {
    Ref<JXImage> map = make("JXMaterialMap", {{"inputMaterialMap", ball}, {"inputPull", num(s.pull)},
                                              {"inputAngle", num(s.angle)}, {"inputChoke", num(1)},
                                              {"inputEdge", num(s.edge)}, {"inputFlat", num(s.flat)}});
    Ref<JXImage> cropped = map ? make("JXCrop", {{"inputImage", map}, {"inputRectangle", JXVector::vectorWithX(0, 0, 100, 100)}})
                               : Ref<JXImage>();
    Ref<JXImage> shaded = make("JXAdvancedShadedMaterial",
                               {{"inputImage", white}, {"inputHeightField", height}, {"inputShadingMap", cropped},
                                {"inputShadingHeightFactor", num(-1.6)}, {"inputShadingOpacity", num(1)},
                                {"inputShadingMapHasAlpha", Ref<MRObject>(MRNumber::numberWithBool(false))}});
    if (!cropped || !shaded) return false;
    uint32_t* at = words.data() + size_t(column) * cell + 5;
    if (!renderWords(cropped.get(), DXRect{{0, 0}, {100, 100}}, at, w) ||
        !renderWords(shaded.get(), DXRect{{0, 0}, {double(mw), double(mh)}}, at + size_t(cell) * w, w))
      return false;
    column++;
  }
  return gallery().add(words.data(), w, h, "materials.png",
                       "A ball lit by a new material's seven default lights (JXMaterialMapLightGenerator), then "
                       "through JXMaterialMap as it is, with pull 0.5, turned by 45 degrees with edge 0.3, and "
                       "flattened by 0.5; below each map a rounded-rectangle mask shaded with it "
                       "(JXAdvancedHeightFieldFromMask, JXAdvancedShadedMaterial)");
}

// The mean colour of a colour wheel (JXAreaAverage over the whole picture),
// printed, and the picture's histogram (JXHistogram, 256 bins, the tallest
// interior bin full height) drawn 100 pixels high by JXHistogramDisplay.
bool histogramDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  // The filter by name with its defaults, the inputs set, its output image.
  auto output = [&](const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(name).get());
    if (!filter) return Ref<JXImage>();
    filter->setDefaults();
    for (const auto& [key, value] : inputs) filter->setValue_forKey(value, S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get()));
  };
  Ref<JXImage> picture = wheelImage(320, 240, 100);
  Ref<JXImage> mean = output("JXAreaAverage", {{"inputImage", picture.get()},
                                                {"inputExtent", JXVector::vectorWithX(0, 0, 320, 240).get()}});
  uint32_t colour = 0;
  if (!mean || !renderWords(mean.get(), DXRect{{0, 0}, {1, 1}}, &colour, 1)) return false;
  std::printf("mean colour of the colour wheel: red %u, green %u, blue %u (of 255)\n", (colour >> 16) & 255,
              (colour >> 8) & 255, colour & 255);
  Ref<JXImage> bins =
      output("JXHistogram", {{"inputImage", picture.get()}, {"inputBuckets", MRNumber::numberWithInt(256).get()}});
  Ref<JXImage> drawn = output("JXHistogramDisplay", {{"inputImage", bins.get()},
                                                     {"inputHeight", MRNumber::numberWithInt(100).get()}});
  const int w = 256, h = 100;
  std::vector<uint32_t> words(size_t(w) * h);
  if (!drawn || !renderWords(drawn.get(), DXRect{{0, 0}, {double(w), double(h)}}, words.data(), w)) return false;
  return gallery().add(words.data(), w, h, "histogram.png",
                       "The red, green and blue histograms of the colour wheel (JXHistogram, 256 bins, a quarter of "
                       "the pixels counted, the tallest inner bin full height) drawn by JXHistogramDisplay, 100 "
                       "pixels high, on the CPU back end");
}

// One cell per UI-element generator filter, 96 pixels square: cubic
// gradients of two to five stops at smoothness 0 and 1, both cubic-ended
// gradients, both stripe profiles, strips, a grid, the transfer curve over
// the colour wheel, the seven backgrounds over a brushed texture made
// here, a repeated tile, chop lines over the wheel and the wheel cut to a
// ball.
bool widgetFiltersDemo() {
  MRAutoreleasePool pool;
  generator_filters::defineGeneratorFilters();
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto C = [](double r, double g, double b, double a = 1) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, a)); };
  const int cell = 96;
  using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;
  auto made = [&](const char* name, const Inputs& inputs) -> Ref<JXImage> {
    Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
    if (!f) return nullptr;
    for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
    return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
  };
  // Stops of the cubic gradients: dark blue, orange, pale yellow, teal, white.
  const double stops[5][3] = {{0.1, 0.1, 0.4}, {0.95, 0.5, 0.1}, {1, 0.95, 0.6}, {0.1, 0.6, 0.6}, {1, 1, 1}};
  auto cubic = [&](int n, double f) {
    Inputs in = {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputSmoothness", N(f)}};
    static const char* const keys[3][5] = {
        {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"},
        {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3", "inputLocation4"},
        {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3", "inputSpread4"}};
    for (int k = 0; k < n; k++) {
      const double* c = stops[k == n - 1 ? 4 : k];
      in.push_back({keys[0][k], C(c[0], c[1], c[2])});
      in.push_back({keys[1][k], N(double(k) / (n - 1))});
      in.push_back({keys[2][k], N(1)});
    }
    return made(("JXCubicGradientGenerator" + std::to_string(n)).c_str(), in);
  };
  Ref<JXImage> wheel = wheelImage(cell, cell, 44);
  // A brushed metal texture of 64 x 64 whose last row and column repeat
  // its first, and a small checked tile.
  std::vector<uint8_t> brushed(64 * 64 * 4), checks(17 * 17 * 4);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const int u = x % 63, v = y % 63;
      const double g = 0.5 + 0.25 * std::sin(u * 0.6 + 3 * std::sin(v * 0.1)) * std::cos(v * 0.4);
      uint8_t* p = &brushed[(size_t(y) * 64 + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(std::lround(g * 255));
      p[3] = 255;
    }
  for (int y = 0; y < 17; y++)
    for (int x = 0; x < 17; x++) {
      const bool on = ((x % 16) < 8) != ((y % 16) < 8);
      uint8_t* p = &checks[(size_t(y) * 17 + x) * 4];
      p[0] = on ? 230 : 40, p[1] = on ? 120 : 90, p[2] = on ? 40 : 160, p[3] = 255;
    }
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  auto bitmap = [&](std::vector<uint8_t>& bytes, int side) {
    Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
    return Ref<MRObject>(JXImage::imageWithBitmapData(data.get(), size_t(side) * 4, DXSize{double(side), double(side)},
                                                      kJXFormatRGBA8, unmatched.get()));
  };
  Ref<MRObject> texture = bitmap(brushed, 64), tile = bitmap(checks, 17);
  std::vector<Ref<JXImage>> cells;
  for (int n = 2; n <= 5; n++)
    for (double f : {0.0, 1.0}) cells.push_back(cubic(n, f));
  cells.push_back(made("JXCubicGradientGenerator",
                       {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputColor0", C(0.1, 0.1, 0.4)},
                        {"inputColor1", C(1, 0.8, 0.3)}, {"inputRedSlope0", N(2)}, {"inputGreenSlope1", N(2)},
                        {"inputGamma", N(1)}}));
  Inputs ends = {{"inputPoint0", V(8, 0)}, {"inputPoint1", V(88, 0)}, {"inputColor0", C(0.1, 0.3, 0.1)},
                 {"inputColor1", C(0.9, 1, 0.7)}, {"inputGamma", N(1)}};
  static const char* const endKeys[] = {"inputRedBreak0", "inputRedBreak1", "inputRedLinearSlope",
                                        "inputGreenBreak0", "inputGreenBreak1", "inputGreenLinearSlope",
                                        "inputBlueBreak0", "inputBlueBreak1", "inputBlueLinearSlope",
                                        "inputAlphaBreak0", "inputAlphaBreak1", "inputAlphaLinearSlope"};
  for (int i = 0; i < 12; i++) ends.push_back({endKeys[i], N(i % 3 == 0 ? 0.3 : i % 3 == 1 ? 0.7 : 1)});
  cells.push_back(made("JXLinearGradientWithCubicEndsGenerator", ends));
  for (double linear : {0.0, 1.0})
    cells.push_back(made("JXUIStripesGenerator",
                         {{"inputCenter", V(0, 0)}, {"inputColor1", C(0.15, 0.2, 0.5)}, {"inputColor2", C(0.9, 0.9, 1)},
                          {"inputWidth", N(16)}, {"inputAngle", N(0.6)}, {"inputSoftness", N(0.3)},
                          {"inputPhase", N(0)}, {"inputLinear", N(linear)}}));
  cells.push_back(made("JXStripGenerator", {{"inputCenter", V(0, 0)}, {"inputColor", C(0.2, 0.3, 0.6)},
                                             {"inputWidth", N(12)}, {"inputThickness", N(0.25)}, {"inputPhase", N(0)}}));
  cells.push_back(made("JXRectsGenerator", {{"inputCenter", V(0, 0)}, {"inputColor", C(0.6, 0.2, 0.3)},
                                             {"inputWidth", N(16)}, {"inputThickness", N(0.15)},
                                             {"inputXPhase", N(0)}, {"inputYPhase", N(0)}}));
  cells.push_back(made("JXTransferImage", {{"inputImage", Ref<MRObject>(wheel)}, {"inputK1", N(0.5)}, {"inputK2", N(1)}}));
  for (int type = 0; type <= 6; type++)
    cells.push_back(made("JXBackground", {{"inputMetalTexture", texture}, {"inputPaperWidth", N(cell)},
                                          {"inputBackgroundType", N(type)}}));
  cells.push_back(made("JXPatternRepeat", {{"inputImage", tile}, {"inputScale", N(1.5)}, {"inputCenter", V(48, 48)}}));
  cells.push_back(made("JXChopLines", {{"inputImage", Ref<MRObject>(wheel)}, {"inputChopType", N(3)},
                                       {"inputPoint1", V(20, 20)}, {"inputPoint2", V(36, 36)},
                                       {"inputPoint3", V(60, 60)}, {"inputPoint4", V(76, 76)},
                                       {"inputDisplayChopLines", N(1)}, {"inputFigurePoint1", V(30, 30)},
                                       {"inputFigurePoint2", V(66, 66)}, {"inputDisplayFigureRectangle", N(1)}}));
  cells.push_back(made("JXCropAlphaFilter", {{"inputImage", Ref<MRObject>(wheel)}, {"inputBallCenter", V(48, 48)},
                                             {"inputBallRadius", N(36)}}));
  const int cols = 5, rows = int((cells.size() + cols - 1) / cols), w = cell * cols, h = cell * rows;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  for (size_t i = 0; i < cells.size(); i++) {
    if (!cells[i]) return false;
    uint32_t* corner = &words[(i / cols) * cell * size_t(w) + (i % cols) * cell];
    if (!renderWords(cells[i].get(), DXRect{{0, 0}, {double(cell), double(cell)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "widget-filters.png",
                       "The UI-element generator filters, one cell each: JXCubicGradientGenerator2 to 5 at "
                       "smoothness 0 and 1, JXCubicGradientGenerator, JXLinearGradientWithCubicEndsGenerator, "
                       "JXUIStripesGenerator (hard and linear), JXStripGenerator, JXRectsGenerator, "
                       "JXTransferImage over the colour wheel, JXBackground types 0 to 6 over a brushed texture, "
                       "JXPatternRepeat of a checked tile, JXChopLines and JXCropAlphaFilter over the wheel "
                       "(CPU back end)");
}

// The tiles, halftones and generators, one cell each: the fourteen tiles
// and the kaleidoscope of a colour wheel, the five halftone screens, then
// the generators without an input image (shapes, patterns, gradients,
// lights and the sum of conics).
bool generatorsDemo() {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  auto N = [](double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); };
  auto V = [](double x, double y) { return Ref<MRObject>(JXVector::vectorWithX(x, y)); };
  auto C = [](double r, double g, double b) { return Ref<MRObject>(JXColor::colorWithRed(r, g, b, 1)); };
  const int tw = 120, th = 90;
  Ref<JXImage> wheel = wheelImage(tw, th, 40);
  Ref<MRAffineTransform> turn = MRAffineTransform::transform();
  turn->rotateByDegrees(20);
  turn->scaleBy(0.5);
  struct Cell {
    const char* filter;
    bool image;
    std::vector<std::pair<const char*, Ref<MRObject>>> inputs;
  };
  const Ref<MRObject> centre = V(60, 45);
  const Cell cells[] = {
      {"JXAffineClamp", true, {{"inputTransform", Ref<MRObject>(turn.get())}}},
      {"JXAffineTile", true, {{"inputTransform", Ref<MRObject>(turn.get())}}},
      {"JXOpTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}, {"inputScale", N(1.5)}}},
      {"JXPerspectiveTile", true,
       {{"inputTopLeft", V(10, 70)}, {"inputTopRight", V(70, 80)}, {"inputBottomRight", V(60, 10)},
        {"inputBottomLeft", V(5, 20)}}},
      {"JXParallelogramTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}, {"inputAcuteAngle", N(1.1)}}},
      {"JXFourfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXFourfoldTranslatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXGlideReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXFourfoldRotatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(30)}}},
      {"JXEightfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXTriangleTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXSixfoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}, {"inputAngle", N(0.4)}}},
      {"JXTwelvefoldReflectedTile", true, {{"inputCenter", centre}, {"inputWidth", N(50)}}},
      {"JXSixfoldRotatedTile", true, {{"inputCenter", centre}, {"inputWidth", N(40)}}},
      {"JXKaleidoscope", true, {{"inputCenter", centre}, {"inputCount", N(6)}}},
      {"JXCircularScreen", true, {{"inputCenter", centre}}},
      {"JXDotScreen", true, {{"inputCenter", centre}, {"inputAngle", N(0.3)}}},
      {"JXHatchedScreen", true, {{"inputCenter", centre}}},
      {"JXLineScreen", true, {{"inputCenter", centre}, {"inputAngle", N(0.6)}}},
      {"JXCMYKHalftone", true, {{"inputCenter", centre}, {"inputWidth", N(5)}}},
      {"JXConstantColorGenerator", false, {{"inputColor", C(0.2, 0.5, 0.8)}}},
      {"JXCheckerboardGenerator", false, {{"inputCenter", centre}, {"inputWidth", N(15)}}},
      {"JXStripesGenerator", false, {{"inputCenter", centre}, {"inputWidth", N(10)}, {"inputSharpness", N(0.5)}}},
      {"JXCircleGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(35)}, {"inputEdgeBlur", N(8)}, {"inputColor", C(1, 0.5, 0)}}},
      {"JXRectangleGenerator", false,
       {{"inputRectangle", Ref<MRObject>(JXVector::vectorWithX(20, 15, 80, 60))}, {"inputEdgeBlur", N(6)}, {"inputColor", C(0.2, 0.3, 0.9)}}},
      {"JXColorWheelGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(42)}}},
      {"JXRandomGenerator", false, {}},
      {"JXLinearGradient", false, {{"inputPoint0", V(10, 10)}, {"inputPoint1", V(110, 80)}}},
      {"JXRadialGradient", false, {{"inputCenter", centre}, {"inputRadius0", N(5)}, {"inputRadius1", N(45)}}},
      {"JXGaussianGradient", false, {{"inputCenter", centre}, {"inputRadius", N(45)}, {"inputColor0", C(0.8, 0, 0.4)}}},
      {"JXLenticularHaloGenerator", false,
       {{"inputCenter", centre}, {"inputHaloRadius", N(20)}, {"inputHaloWidth", N(20)}}},
      {"JXStarShineGenerator", false, {{"inputCenter", centre}, {"inputRadius", N(8)}, {"inputCrossScale", N(5)}}},
      {"JXSunbeamsGenerator", false, {{"inputCenter", centre}, {"inputSunRadius", N(12)}}},
      {"JXSumOf8Conics", false,
       {{"inputScreenScaling", V(0.01, 0.01)}, {"inputCenter1", V(0.5, 0.45)}, {"inputFocus1", V(0.8, 0.45)},
        {"inputBaseColor", C(0.1, 0.1, 0.2)}, {"inputCurveColor", C(1, 0.8, 0.3)},
        {"inputEccentricity1", Ref<MRObject>(JXVector::vectorWithX(1, 1, 1, 1))},
        {"inputAntialias1", Ref<MRObject>(JXVector::vectorWithX(0.05, 0.05, 0.05, 0.05))},
        {"inputFalloff1", Ref<MRObject>(JXVector::vectorWithX(5, 5, 5, 5))}}},
      {"JXMenuGenerator", true,
       {{"inputBarExtent", Ref<MRObject>(JXVector::vectorWithX(0, 60, 120, 22))},
        {"inputBarWhiteParams", Ref<MRObject>(JXVector::vectorWithX(0.3, 0.3, 0, 0))},
        {"inputBarRampParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0.2, 0, 0))},
        {"inputBarTopLine", N(0.5)}, {"inputBarRadius", N(4)}, {"inputBarColor", C(0.2, 0.4, 0.9)},
        {"inputDuzideExtent", Ref<MRObject>(JXVector::vectorWithX(8, 60, 22, 22))},
        {"inputDuzideBlackParams", Ref<MRObject>(JXVector::vectorWithX(0.4, 0.2, 0, 0))},
        {"inputDuzideRampParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0, 0, 0))},
        {"inputDuzideShineGeometry", Ref<MRObject>(JXVector::vectorWithX(11, 16, 10, 6))},
        {"inputDuzideShineParams", Ref<MRObject>(JXVector::vectorWithX(0.5, 0, 0, 0))},
        {"inputDuzideShadowParams", Ref<MRObject>(JXVector::vectorWithX(0, -1, 1, 0.6))},
        {"inputDuzideBevel", N(0.6)}, {"inputDuzideRadius", N(4)}}},
  };
  const int cols = 7, rows = 5, w = tw * cols, h = th * rows;
  std::vector<uint32_t> words(size_t(w) * h);
  for (size_t i = 0; i < std::size(cells); i++) {
    Ref<JXFilter> filter = JXFilter::filterWithName(S(cells[i].filter).get());
    if (!filter) return false;
    filter->setDefaults();
    if (cells[i].image) filter->setValue_forKey(wheel.get(), S("inputImage").get());
    for (const auto& [key, value] : cells[i].inputs) filter->setValue_forKey(value.get(), S(key).get());
    auto* out = dynamic_cast<JXImage*>(filter->valueForKey(S("outputImage").get()).get());
    if (!out) return false;
    uint32_t* corner = &words[size_t(i / cols) * th * w + size_t(i % cols) * tw];
    if (!renderWords(out, DXRect{{0, 0}, {double(tw), double(th)}}, corner, w)) return false;
  }
  return gallery().add(words.data(), w, h, "generators.png",
                       "A colour wheel through the fourteen tiles (JXAffineClamp to JXSixfoldRotatedTile) and "
                       "JXKaleidoscope, the five halftone screens, then the generators: constant colour, "
                       "checkerboard, stripes, circle, rectangle, colour wheel, random, the linear, radial and "
                       "Gaussian gradients, lenticular halo, star shine, sunbeams, the sum of eight conics and JXMenuGenerator "
                       "(CPU back end)");
}

bool imageSourcesDemo(DemoGallery& gallery);  // demo_sources.cpp

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  runtimeDemo();
  const bool served = renderServerDemo();
  const bool filtered = filterChainDemo();
  acceleratorDemo();
  const bool coloured = colourFiltersDemo();
  const bool neighbourhood = neighbourhoodDemo();
  const bool blurred = blursDemo();
  const bool sharpened = sharpenDemo();
  const bool distorted = distortionsDemo();
  const bool transitioned = transitionsDemo();
  const bool figured = figureDemo();
  const bool ycbcr = ycbcrDemo();
  const bool materials = materialsDemo();
  const bool histogram = histogramDemo();
  const bool widgets = widgetFiltersDemo();
  const bool generators = generatorsDemo();
  const bool sources = imageSourcesDemo(gallery());
  std::printf("every picture with what it shows: %s/index.html\n", gallery().folder().c_str());
  return served && filtered && coloured && neighbourhood && blurred && distorted && transitioned && figured && ycbcr &&
                 materials && histogram && widgets && sharpened && generators && sources
             ? 0
             : 1;
}
