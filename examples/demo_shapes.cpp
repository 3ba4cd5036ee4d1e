// Gradient and shape layers drawn by the software compositor: an axial
// and a radial gradient, an even-odd star with a stroke, and a filled
// rounded outline.

#include <cmath>
#include <vector>

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVLayerKinds.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/context_class.h"
#include "layer/kinds/gradient_layer.h"
#include "layer/kinds/shape_layer.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"

namespace {

Ref<DXColor> rgb(double r, double g, double b) { return DXColorCreateGenericRGB(r, g, b, 1); }

// Turns a frame in the superlayer's coordinates into bounds at the origin plus a centre position:
// {272, 16} with size 224 by 224 gives (384, 128). The path is therefore given in the layer's own
// coordinates, starting from zero, and not in those of the frame.
Ref<LVShapeLayer> shapeLayer(DXRect frame, DXPath* path, DXColor* fill, DXColor* stroke, double width,
                             bool even_odd) {
  Ref<LVShapeLayer> s = LVShapeLayer::layer();
  s->setBounds({{0, 0}, frame.size});
  s->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
  s->setPath(path);
  s->setFillColor(fill);
  // A null stroke leaves the layer's default stroke colour in place, whereas fill is set in any
  // case.
  if (stroke) s->setStrokeColor(stroke);
  s->setLineWidth(width);
  if (even_odd) s->setFillRule(MRString::stringWithUTF8String(kLVFillRuleEvenOdd).get());
  return s;
}

}  // namespace

// Start and end are fractions of the layer's size, not points: {0, 0} to {1, 1} runs from corner
// to corner of the 112 by 224 frame. The type string is handed on without a check.
Ref<LVGradientLayer> gradientLayer(const char* type, DXRect frame, DXPoint start, DXPoint end,
                                   DXColor* from, DXColor* to) {
  Ref<LVGradientLayer> g = LVGradientLayer::layer();
  g->setBounds({{0, 0}, frame.size});
  g->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
  g->setColors(MRArray::arrayWithObjects({from, to}).get());
  g->setStartPoint(start);
  g->setEndPoint(end);
  g->setType(MRString::stringWithUTF8String(type).get());
  return g;
}

// A star of n points about (cx, cy) drawn in one stroke order, so that
// the even-odd rule leaves its middle open.
Ref<DXPath> starPath(double cx, double cy, double r, int n) {
  // Stepping two points at a time makes the edges cross. For n = 5 the order is 0, 2, 4, 1, 3, at
  // 90, 234, 18, 162 and 306 degrees. n must be odd: with 6 the order would be 0, 2, 4, 0, 2, 4,
  // missing half the points.
  Ref<DXPath> p = DXPathCreateMutable();
  for (int i = 0; i < n; i++) {
    const double a = M_PI / 2 + 2 * M_PI * (2 * i % n) / n;
    if (i == 0)
      DXPathMoveToPoint(p.get(), nullptr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      DXPathAddLineToPoint(p.get(), nullptr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  // Adds the last edge, back to the first point, so that the stroke has no gap there.
  DXPathCloseSubpath(p.get());
  return p;
}

bool shapesDemo(DemoGallery& gallery) {
  const int w = 512, h = 256;
  Ref<LVContext> context = LVContext::localContext();
  Ref<LVLayer> root = LVLayer::layer();
  // Groups the building of the whole tree, setLayer included, into one commit.
  LVTransaction::begin();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setPosition({w / 2.0, h / 2.0});
  root->setBackgroundColor(rgb(0.12, 0.12, 0.14).get());
  Ref<DXColor> orange = rgb(1, 0.55, 0.1), blue = rgb(0.1, 0.35, 0.95), white = rgb(1, 1, 1);
  Ref<DXColor> green = rgb(0.2, 0.8, 0.45), black = rgb(0, 0, 0);
  root->addSublayer(gradientLayer("axial", {{16, 16}, {112, 224}}, {0, 0}, {1, 1}, orange.get(), blue.get()).get());
  root->addSublayer(gradientLayer("radial", {{144, 16}, {112, 224}}, {0.5, 0.5}, {1, 1}, white.get(), green.get()).get());
  // Centre 112 and radius 100 leave 12 units between the tips and the edge of the 224 square, room
  // for the outer half of the stroke.
  Ref<DXPath> star = starPath(112, 112, 100, 5);
  root->addSublayer(shapeLayer({{272, 16}, {224, 224}}, star.get(), orange.get(), white.get(), 3, true).get());
  Ref<DXPath> ring = DXPathCreateMutable();
  DXPathAddEllipseInRect(ring.get(), nullptr, {{4, 4}, {48, 48}});
  root->addSublayer(shapeLayer({{452, 192}, {56, 56}}, ring.get(), blue.get(), black.get(), 2, false).get());
  context->setLayer(root.get());
  // Commit and flush come before drawFrame, which is handed only the context and so depends on the
  // tree having reached it.
  LVTransaction::commit();
  LVTransaction::flush();
  std::vector<uint32_t> pixels = drawFrame(context.get(), w, h, LVCurrentMediaTime() + 1);
  // The frame is already held in the pixels vector, so the context can go before the picture is
  // added.
  context->invalidate();
  return gallery.add(pixels.data(), w, h, "helvin-demo-shapes.png",
                     "Gradient layers (axial, radial) and shape layers (an even-odd star with a stroke, "
                     "a stroked circle), drawn by the software compositor");
}
