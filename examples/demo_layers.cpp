// The demo's layer-side pictures: the object runtime, a layer tree drawn by
// the layer side, the render server and both compositor back ends, and an
// animation.
#include "demo_support.h"

namespace {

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

}  // namespace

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

namespace {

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
  const int w = int(b.size.width), h = int(b.size.height);
  const std::vector<uint32_t> pixels = drawLayerTree(root, w, h);
  if (pixels.empty()) return false;
  return gallery().add(pixels.data(), w, h, "helvin-demo-layer-tree.png",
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
  return gallery().add(reinterpret_cast<const uint32_t*>(pixels.data()), int(w), int(h), "helvin-demo-server-dx.png",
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
  return gallery().add(pixels.data(), w, h, "helvin-demo-sw.png",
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
    written = gallery().add(pixels.data(), w, h, "helvin-demo-gl.png",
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
  if (!writeOpenGLPicture(served, bounds)) std::printf("no OpenGL context: helvin-demo-gl.png is not written\n");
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

}  // namespace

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
