// Layer effects drawn by both compositor back ends: a card's shadow, a
// coloured glow, a translucent group and a masked dissolve.

#include "demo_gallery.h"
#include "demo_support.h"
#include "helvin/LVMediaTime.h"
#include "layer/animation/transition.h"
#include "layer/commit/context_class.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"

namespace {

constexpr int kCell = 128, kCells = 4;

Ref<DXColor> rgba(double r, double g, double b, double a = 1) { return DXColorCreateGenericRGB(r, g, b, a); }

}  // namespace

bool effectsDemo(DemoGallery& gallery) {
  const int w = kCells * kCell, h = kCell;
  Ref<LVContext> context = LVContext::localContext();
  if (!context) return false;
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> dissolving;
  LVTransaction::begin();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setPosition({w / 2.0, h / 2.0});
  root->setBackgroundColor(rgba(0.93, 0.93, 0.9).get());
  auto at = [](int cell, double inset) {
    return DXRect{{cell * kCell + inset, inset}, {kCell - 2 * inset, kCell - 2 * inset}};
  };

  // A card casting a shadow of radius 8, offset (0, -4).
  Ref<LVLayer> card = frameLayer(at(0, 28), rgba(1, 1, 1).get());
  card->setCornerRadius(8);
  card->setShadowOpacity(0.7f);
  card->setShadowRadius(8);
  card->setShadowOffset({0, -4});
  card->setShadowColor(rgba(0, 0, 0).get());
  root->addSublayer(card.get());

  // A coloured glow: an orange shadow of radius 12 straight under the layer.
  Ref<LVLayer> glowing = frameLayer(at(1, 36), rgba(0.2, 0.25, 0.35).get());
  glowing->setCornerRadius(12);
  glowing->setShadowOpacity(1);
  glowing->setShadowRadius(12);
  glowing->setShadowOffset({0, 0});
  glowing->setShadowColor(rgba(1, 0.55, 0.1).get());
  root->addSublayer(glowing.get());

  // A translucent group: two overlapping squares under one opacity.
  Ref<LVLayer> group = frameLayer(at(2, 20), nullptr);
  group->setOpacity(0.5f);
  group->addSublayer(frameLayer({{0, 28}, {60, 60}}, rgba(0.85, 0.15, 0.1).get()).get());
  group->addSublayer(frameLayer({{28, 0}, {60, 60}}, rgba(0.1, 0.35, 0.85).get()).get());
  root->addSublayer(group.get());

  // A masked layer that dissolves from red to blue (shown half way).
  dissolving = frameLayer(at(3, 20), rgba(0.85, 0.15, 0.1).get());
  Ref<LVLayer> mask = frameLayer({{0, 0}, {kCell - 40.0, kCell - 40.0}}, rgba(0, 0, 0).get());
  mask->setCornerRadius((kCell - 40.0) / 2);
  dissolving->setMask(mask.get());
  root->addSublayer(dissolving.get());

  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  const double now = LVCurrentMediaTime() + 10;
  LVTransaction::begin();
  Ref<LVTransition> fade = LVTransition::transition();
  fade->setDuration(1);
  fade->setBeginTime(now - 0.5);
  dissolving->addAnimation_forKey(fade.get(), nullptr);
  dissolving->setBackgroundColor(rgba(0.15, 0.35, 0.85).get());
  LVTransaction::commit();
  LVTransaction::flush();

  const bool ok = addFramesOfBothBackEnds(
      gallery, context.get(), w, h, now, "helvin-demo-effects",
      "layer effects: a card's shadow (radius 8, offset (0, -4)), an orange glow (radius 12, offset 0), a "
      "translucent group of two squares (opacity 0.5) and a round mask dissolving from red to blue, half way");
  context->invalidate();
  return ok;
}
