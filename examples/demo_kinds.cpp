// The layer kinds drawn by both compositor back ends: an axial and a
// radial gradient, an even-odd star with a stroke, a circle filled with a
// pattern, an emitter's particles and contents cross-fading half way
// (helvin-demo-kinds-sw.png and -gl.png); and a fountain of particles
// (helvin-demo-particles.png). Every layer is made through the layer model.

#include <cmath>
#include <vector>

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVLayerKinds.h"
#include "helvin/LVMediaTime.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context_class.h"
#include "layer/kinds/emitter_cell.h"
#include "layer/kinds/emitter_layer.h"
#include "layer/kinds/gradient_layer.h"
#include "layer/kinds/shape_layer.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/dizuzi/pattern.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"

namespace {

Ref<DXColor> rgba(double r, double g, double b, double a = 1) { return DXColorCreateGenericRGB(r, g, b, a); }

// A w x h platform image of premultiplied 0xAARRGGBB texels from texel(x, y),
// the top row first.
template <typename Texel>
Ref<DXImage> imageOf(int w, int h, Texel texel) {
  // The product is taken in size_t so that it cannot overflow int. The vector is the bitmap
  // context's backing store and has to outlive that context.
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[size_t(y) * w + x] = texel(x, y);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  // Little-endian 32-bit order with alpha first lets each uint32_t be read as 0xAARRGGBB:
  // 0xFF1A59F2 is alpha FF, red 1A, green 59, blue F2. Rows are w * 4 bytes apart with no padding,
  // matching how the vector was filled.
  DXContextRef c = DXBitmapContextCreate(pixels.data(), size_t(w), size_t(h), 8, size_t(w) * 4, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!c) return nullptr;
  Ref<DXImage> image = DXBitmapContextCreateImage(c);
  // The context is a raw reference, not a Ref, so it is released by hand once the image has been
  // made from it.
  DXContextRelease(c);
  return image;
}

// A white dot of the given side, soft towards its clear rim.
Ref<DXImage> dotImage(int side) {
  return imageOf(side, side, [side](int x, int y) {
    // Distances run from texel centres, hence the 0.5. For side 16, c is 8 and the dot fades to
    // nothing at radius 7.5. Texel (7, 7) lies 0.707 from the middle and gets 255 * 0.906 = 231.
    const double c = side / 2.0, r = std::hypot(x + 0.5 - c, y + 0.5 - c);
    // The multiplication repeats one level in all four bytes, so 231 gives 0xE7E7E7E7: white
    // premultiplied by its own alpha. Corner texels lie beyond the rim, and max keeps their
    // negative level from wrapping round in the unsigned cast.
    return uint32_t(std::lround(255 * std::max(0.0, 1 - r / (c - 0.5)))) * 0x01010101u;
  });
}

// Position is the middle of the frame, so this relies on an anchor point at the layer's centre. A
// frame at (16, 152) of 112 x 120 gives position (72, 212). Bounds start at zero, so paths and
// emitter positions are given in the layer's own coordinates.
template <typename Kind>
void place(Kind* layer, DXRect frame) {
  layer->setBounds({{0, 0}, frame.size});
  layer->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
}

// Sparks of one colour thrown up and aside by the angle, falling back.
Ref<LVEmitterCell> spark(DXImage* dot, DXColor* color, double longitude) {
  Ref<LVEmitterCell> c = LVEmitterCell::emitterCell();
  c->setContents(dot);
  c->setColor(color);
  c->setBirthRate(40);
  // At 40 births a second, about 64 sparks of a cell are alive at once. Over a full life
  // alphaSpeed takes off 0.8, so a colour starting at alpha 0.9 ends near 0.1 and does not vanish
  // abruptly.
  c->setLifetime(1.6f);
  c->setVelocity(70);
  c->set<kLVValueDouble>("velocityRange", 25);
  c->set<kLVValueDouble>("emissionLongitude", longitude);
  c->set<kLVValueDouble>("emissionRange", 0.6);
  c->set<kLVValueDouble>("yAcceleration", -60);
  c->set<kLVValueDouble>("scale", 0.7);
  c->set<kLVValueDouble>("scaleRange", 0.3);
  c->set<kLVValueDouble>("spinRange", 4);
  c->set<kLVValueFloat>("alphaSpeed", -0.5f);
  return c;
}

}  // namespace

// Builds the whole tree in one transaction, steps the software compositor up to the shown moment,
// then draws that moment once through OpenGL. Having no OpenGL context is not a failure: the
// result then rests on the software picture alone.
bool kindsDemo(DemoGallery& gallery) {
  const int w = 512, h = 288;
  Ref<LVContext> context = LVContext::localContext();
  Ref<LVLayer> root = LVLayer::layer();
  // The particles are stepped frame by frame from begin to shown, where the
  // cross-fade is half way.
  const double begin = LVCurrentMediaTime() + 1, shown = begin + 2;
  LVTransaction::begin();
  place(root.get(), {{0, 0}, {double(w), double(h)}});
  root->setBackgroundColor(rgba(0.12, 0.12, 0.14).get());
  Ref<DXColor> orange = rgba(1, 0.55, 0.1), blue = rgba(0.1, 0.35, 0.95), white = rgba(1, 1, 1);
  Ref<DXColor> green = rgba(0.2, 0.8, 0.45);
  root->addSublayer(gradientLayer("axial", {{16, 152}, {112, 120}}, {0, 0}, {1, 1}, orange.get(), blue.get()).get());
  root->addSublayer(
      gradientLayer("radial", {{144, 152}, {112, 120}}, {0.5, 0.5}, {1, 1}, white.get(), green.get()).get());

  Ref<LVShapeLayer> star = LVShapeLayer::layer();
  place(star.get(), {{272, 152}, {120, 120}});
  Ref<DXPath> points = starPath(60, 60, 56, 5);
  star->setPath(points.get());
  star->setFillColor(orange.get());
  star->setStrokeColor(white.get());
  star->setLineWidth(3);
  // Even-odd leaves clear any area the path winds round twice, so a star whose outline crosses
  // itself shows a hole in the middle.
  star->setFillRule(MRString::stringWithUTF8String(kLVFillRuleEvenOdd).get());
  root->addSublayer(star.get());

  // A circle filled with a checker of two blues.
  Ref<DXImage> checker = imageOf(8, 8, [](int x, int y) { return (x < 4) != (y < 4) ? 0xFF1A59F2u : 0xFF8CB3FFu; });
  Ref<DXPattern> pattern = DXPatternCreateWithImage(checker.get(), {1, 0, 0, 1, 0, 0}, kDXPatternTilingConstantSpacing);
  Ref<DXColor> checkered = DXColorCreateWithPattern(pattern.get(), 1);
  Ref<LVShapeLayer> disc = LVShapeLayer::layer();
  place(disc.get(), {{404, 152}, {100, 120}});
  Ref<DXPath> ring = DXPathCreateMutable();
  // Equal sides make the ellipse a circle of radius 46, centred at (50, 60) in the 100 x 120
  // layer.
  DXPathAddEllipseInRect(ring.get(), nullptr, {{4, 14}, {92, 92}});
  disc->setPath(ring.get());
  disc->setFillColor(checkered.get());
  root->addSublayer(disc.get());

  Ref<DXImage> dot = dotImage(16);
  Ref<DXColor> warm = rgba(1, 0.55, 0.15, 0.9), cool = rgba(0.3, 0.7, 1, 0.9);
  Ref<LVEmitterLayer> sparks = LVEmitterLayer::layer();
  place(sparks.get(), {{16, 16}, {240, 120}});
  sparks->setEmitterPosition({120, 10});
  sparks->setRenderMode(kLVEmitterLayerAdditive);
  sparks->setSeed(2024);
  // Angles turn from the positive x axis, so taking 0.5 from a quarter turn leans the warm sparks
  // towards larger x, and adding it leans the cool ones towards smaller x.
  Ref<LVEmitterCell> left = spark(dot.get(), warm.get(), M_PI / 2 - 0.5);
  Ref<LVEmitterCell> right = spark(dot.get(), cool.get(), M_PI / 2 + 0.5);
  sparks->setEmitterCells(MRArray::arrayWithObjects({left.get(), right.get()}).get());
  root->addSublayer(sparks.get());

  // Stripes fading into rings over two seconds, half way at the frame shown.
  Ref<DXImage> stripes = imageOf(48, 32, [](int x, int) { return (x / 6) % 2 ? 0xFFE6C21Au : 0xFF402A8Cu; });
  // The distance is cut to an int before the remainder, giving rings four texels wide: (16, 16) is
  // in ring 0, light grey, and (21, 16), 5.5 away, is in ring 1, green.
  Ref<DXImage> rings = imageOf(32, 32, [](int x, int y) {
    return int(std::hypot(x + 0.5 - 16, y + 0.5 - 16) / 4) % 2 ? 0xFF20B070u : 0xFFF0F0F0u;
  });
  Ref<LVLayer> fading = LVLayer::layer();
  place(fading.get(), {{272, 16}, {224, 120}});
  // The layer's own contents equal the animation's end value, so nothing jumps when the animation
  // ends.
  fading->setContents(rings.get());
  Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("contents");
  fade->setFromValue(stripes.get());
  fade->setToValue(rings.get());
  // The fade runs from shown - 1 to shown + 1, which puts it at 0.5 at shown.
  fade->setBeginTime(shown - 1);
  fade->setDuration(2);
  fading->addAnimation_forKey(fade.get(), fade->keyPath());
  root->addSublayer(fading.get());

  context->setLayer(root.get());
  LVTransaction::commit();
  // The committed tree has to reach the context before the first frame is drawn.
  LVTransaction::flush();
  std::vector<uint32_t> sw;
  // Each pass overwrites sw, so just the last frame is kept. At f = 120 its time is begin + 2, the
  // same value as shown, which makes it comparable with the OpenGL frame.
  for (int f = 0; f <= 120; f++) sw = drawFrame(context.get(), w, h, begin + f / 60.0);
  bool ok = gallery.add(sw.data(), w, h, "helvin-demo-kinds-sw.png",
                        "Layer kinds through the software compositor: axial and radial gradient layers, an "
                        "even-odd star with a stroke, a circle filled with a pattern, an additive emitter's "
                        "sparks, and contents cross-fading half way from stripes to rings");
  int largest = 0;
  std::vector<uint32_t> gl = drawFrameGL(context.get(), w, h, shown, sw, &largest);
  // The context is invalidated only after both back ends have drawn from it; the pixels live on in
  // their own vectors.
  context->invalidate();
  if (gl.empty()) {
    std::printf("no OpenGL context: helvin-demo-kinds-gl.png is not written\n");
    return ok;
  }
  std::printf("kinds: OpenGL and software differ by at most %d levels\n", largest);
  // The add call stands before ok so that short-circuiting cannot skip the OpenGL picture when the
  // software one failed.
  return gallery.add(gl.data(), w, h, "helvin-demo-kinds-gl.png",
                     "The same layer kinds at the same moment through the OpenGL compositor") &&
         ok;
}

bool particlesDemo(DemoGallery& gallery) {
  const int w = 320, h = 240;
  Ref<DXImage> dot = dotImage(32);

  Ref<LVContext> context = LVContext::localContext();
  Ref<LVLayer> root = LVLayer::layer();
  LVTransaction::begin();
  place(root.get(), {{0, 0}, {double(w), double(h)}});
  root->setBackgroundColor(rgba(0.05, 0.06, 0.1).get());
  // Water thrown up from the bottom middle, falling back under gravity,
  // fading as it goes.
  Ref<LVEmitterCell> drop = LVEmitterCell::emitterCell();
  drop->setContents(dot.get());
  drop->setBirthRate(120);
  // Longer than the 2 s stepped below, so the drops born first are still in flight in the picture,
  // faded from alpha 0.8 to about 0.1.
  drop->setLifetime(2.2f);
  drop->setVelocity(170);
  drop->set<kLVValueDouble>("velocityRange", 30);
  drop->set<kLVValueDouble>("emissionLongitude", M_PI / 2);
  drop->set<kLVValueDouble>("emissionRange", 0.3);
  // At speed 170 straight up, a drop peaks after about 1.2 s, some 103 units above the emitter,
  // well inside the 240 high layer.
  drop->set<kLVValueDouble>("yAcceleration", -140);
  drop->set<kLVValueDouble>("scale", 0.5);
  drop->set<kLVValueDouble>("scaleRange", 0.2);
  drop->set<kLVValueFloat>("alphaSpeed", -0.35f);
  drop->set<kLVValueFloat>("greenRange", 0.3f);
  Ref<DXColor> water = rgba(0.35, 0.65, 1, 0.8);
  drop->setColor(water.get());
  Ref<LVEmitterLayer> fountain = LVEmitterLayer::layer();
  place(fountain.get(), {{0, 0}, {double(w), double(h)}});
  fountain->setEmitterPosition({w / 2.0, 12});
  fountain->setRenderMode(kLVEmitterLayerAdditive);
  fountain->setSeed(7);
  fountain->setEmitterCells(MRArray::arrayWithObjects({drop.get()}).get());
  root->addSublayer(fountain.get());
  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  // Stepped frame by frame to 2 s: each frame's update moves the particles.
  const double begin = LVCurrentMediaTime() + 1;
  std::vector<uint32_t> pixels;
  // Only the final frame is kept, but the earlier ones must be drawn to carry the particles
  // forward.
  for (int f = 0; f <= 120; f++) pixels = drawFrame(context.get(), w, h, begin + f / 60.0);
  context->invalidate();
  return gallery.add(pixels.data(), w, h, "helvin-demo-particles.png",
                     "An emitter layer of the layer model: a fountain of seed 7 stepped frame by frame to 2 s, "
                     "its particles added up, drawn by the software compositor");
}
