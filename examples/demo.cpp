// A small program that uses the library as an application would.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderUpdate.h"
#include "helvin/Lumavis.h"
#include "helvin/LVMediaTime.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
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

// Where the picture goes: the build folder when built with the project, the
// working folder when an application build gives none.
#ifndef HELVIN_BUILD_DIR
#define HELVIN_BUILD_DIR "."
#endif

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

// Draws the tree with renderInContext: into a bitmap and writes it as a PNG
// file in the build folder.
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
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, int(w), int(h), int(w * 4));
  const std::string path = std::string(HELVIN_BUILD_DIR) + "/helvin-demo.png";
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (written) std::printf("the layer tree drawn with renderInContext: %s\n", path.c_str());
  return written;
}

// Draws the tree the render server holds for the context with the server's
// 2D-graphics renderer: one frame update of the served tree, drawn into a
// bitmap written as a PNG file in the build folder.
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
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, int(w), int(h), int(w * 4));
  const std::string path = std::string(HELVIN_BUILD_DIR) + "/helvin-demo-server.png";
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (written) std::printf("the served tree drawn by the render server: %s\n", path.c_str());
  return written;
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
  root->addSublayer(panel.get());
  panel->addSublayer(badge.get());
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
  const bool served_drawn = writeServerPicture(context->contextId(), root->bounds());
  const bool animated = animationDemo(context.get(), panel.get());
  context->invalidate();
  return drawn && served_drawn && animated;
}

}  // namespace

int main() {
  std::printf("Helvin %s (%.2f)\n", HelvinVersionString, HelvinVersionNumber);
  runtimeDemo();
  return renderServerDemo() ? 0 : 1;
}
