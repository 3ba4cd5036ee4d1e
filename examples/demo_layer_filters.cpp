// Layer filters drawn by both compositor back ends: a blurred layer, a
// frosted panel over stripes, a colour tint, a multiply compositing
// filter and a chain of image filters through the image-filter bridge.

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVMediaTime.h"
#include "layer/commit/context_class.h"
#include "layer/filters/lv_filter.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

constexpr int kCell = 128, kCells = 5;

Ref<DXColor> rgba(double r, double g, double b, double a = 1) { return DXColorCreateGenericRGB(r, g, b, a); }
Ref<MRString> str(const char* s) { return MRString::stringWithUTF8String(s); }

// Vertical stripes across a cell, for the filters above them to show.
void addStripes(LVLayer* root, int cell) {
  const double x0 = cell * kCell;
  for (int i = 0; i < 8; i++) {
    Ref<DXColor> c = i % 2 ? rgba(0.95, 0.95, 0.9) : rgba(0.15, 0.3, 0.7);
    root->addSublayer(frameLayer({{x0 + 8 + i * 14, 8}, {14, kCell - 16}}, c.get()).get());
  }
}

// A small picture: a red square with a yellow one inside.
Ref<LVLayer> picture(DXRect frame) {
  Ref<LVLayer> l = frameLayer(frame, rgba(0.85, 0.15, 0.1).get());
  const double w = frame.size.width, h = frame.size.height;
  l->addSublayer(frameLayer({{w * 0.3, h * 0.3}, {w * 0.4, h * 0.4}}, rgba(1, 0.85, 0.1).get()).get());
  return l;
}

Ref<LVFilter> layerFilter(const char* type) { return LVFilter::filterWithType(str(type).get()); }

Ref<MRObject> imageFilter(const char* name, std::initializer_list<std::pair<const char*, double>> values) {
  Ref<JXFilter> f = JXFilter::filterWithName(str(name).get());
  if (!f) return nullptr;
  f->setDefaults();
  for (const auto& [key, value] : values) f->setValue_forKey(MRNumber::numberWithDouble(value).get(), str(key).get());
  return f;
}

}  // namespace

bool layerFiltersDemo(DemoGallery& gallery) {
  const int w = kCells * kCell, h = kCell;
  Ref<LVContext> context = LVContext::localContext();
  if (!context) return false;
  Ref<LVLayer> root = LVLayer::layer();
  LVTransaction::begin();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setPosition({w / 2.0, h / 2.0});
  root->setBackgroundColor(rgba(0.9, 0.9, 0.86).get());
  const DXRect inner{{24, 24}, {kCell - 48.0, kCell - 48.0}};
  auto at = [&](int cell) { return DXRect{{cell * kCell + inner.origin.x, inner.origin.y}, inner.size}; };

  // 1: a blurred picture.
  Ref<LVLayer> blurred = picture(at(0));
  Ref<LVFilter> blur = layerFilter("gaussianBlur");
  blur->setValue_forKey(MRNumber::numberWithDouble(4).get(), str("inputRadius").get());
  blurred->setFilters(MRArray::arrayWithObjects({blur.get()}).get());
  root->addSublayer(blurred.get());

  // 2: a frosted panel: the stripes under it blurred, a light veil over.
  addStripes(root.get(), 1);
  Ref<LVLayer> panel = frameLayer(at(1), rgba(1, 1, 1, 0.35).get());
  Ref<LVFilter> frost = layerFilter("gaussianBlur");
  frost->setValue_forKey(MRNumber::numberWithDouble(6).get(), str("inputRadius").get());
  panel->setBackgroundFilters(MRArray::arrayWithObjects({frost.get()}).get());
  root->addSublayer(panel.get());

  // 3: a picture tinted by multiplying its colours.
  Ref<LVLayer> tinted = picture(at(2));
  Ref<LVFilter> tint = layerFilter("multiplyColor");
  tint->setValue_forKey(rgba(0.4, 0.8, 1).get(), str("inputColor").get());
  tinted->setFilters(MRArray::arrayWithObjects({tint.get()}).get());
  root->addSublayer(tinted.get());

  // 4: an orange square multiplied over the stripes.
  addStripes(root.get(), 3);
  Ref<LVLayer> multiplied = frameLayer(at(3), rgba(1, 0.6, 0.2).get());
  multiplied->setCompositingFilter(layerFilter("multiply").get());
  root->addSublayer(multiplied.get());

  // 5: image filters through the bridge: grey, then blurred.
  Ref<LVLayer> chained = picture(at(4));
  Ref<MRObject> grey = imageFilter("JXColorControls", {{"inputSaturation", 0}});
  Ref<MRObject> soft = imageFilter("JXGaussianBlur", {{"inputRadius", 3}});
  if (grey && soft) chained->setFilters(MRArray::arrayWithObjects({grey.get(), soft.get()}).get());
  root->addSublayer(chained.get());

  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  const double time = LVCurrentMediaTime() + 1;
  const bool ok = addFramesOfBothBackEnds(
      gallery, context.get(), w, h, time, "helvin-demo-layer-filters",
      "layer filters: a Gaussian blur, a frosted panel (a background blur under a light veil), a multiplyColor tint, "
      "a multiply compositing filter over stripes, and JXColorControls + JXGaussianBlur through the image-filter "
      "bridge");
  context->invalidate();
  return ok;
}
