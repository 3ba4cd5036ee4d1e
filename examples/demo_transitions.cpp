// The demo's layers in transition, drawn by the software compositor.
#include "demo_support.h"

#include "layer/animation/transition.h"

// Layers in transition, drawn by the software compositor from one frame
// update of a local context: each card turns from red to blue through a
// "push" from the left (top row) and a "cube" turn from the left (bottom
// row), seen at progress 0, 0.25, 0.5, 0.75 and 1 from left to right. Each
// card lies in a frame that casts a shadow (radius 4, offset (0, -4)); the
// frames of the pushes clip the moving states to the card.
bool layerTransitionsDemo() {
  MRAutoreleasePool pool;
  constexpr int kCols = 5, kRows = 2, kCell = 140, kRowHeight = 110;
  const int w = kCols * kCell, h = kRows * kRowHeight;
  Ref<LVContext> context = LVContext::localContext();
  if (!context) return false;
  Ref<LVLayer> root = LVLayer::layer();
  std::vector<Ref<LVLayer>> cards;
  LVTransaction::begin();
  root->setBounds({{0, 0}, {double(w), double(h)}});
  root->setPosition({w / 2.0, h / 2.0});
  root->setBackgroundColor(DXColorCreateGenericRGB(0.95, 0.95, 0.9, 1).get());
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) {
      // The card lies in a frame that casts the shadow and, for the
      // pushes, keeps the moving states within the card.
      Ref<LVLayer> frame = LVLayer::layer();
      frame->setBounds({{0, 0}, {90, 60}});
      // Row 0 at the top: y grows upwards.
      frame->setPosition({c * kCell + kCell / 2.0, (kRows - 1 - r) * kRowHeight + kRowHeight / 2.0});
      frame->setMasksToBounds(r == 0);
      frame->setShadowOpacity(0.6f);
      frame->setShadowRadius(4);
      frame->setShadowOffset({0, -4});
      frame->setShadowColor(DXColorCreateGenericRGB(0, 0, 0, 1).get());
      frame->setBackgroundColor(DXColorCreateGenericRGB(0.95, 0.95, 0.9, 1).get());
      Ref<LVLayer> card = LVLayer::layer();
      card->setBounds({{0, 0}, {90, 60}});
      card->setPosition({45, 30});
      card->setBackgroundColor(DXColorCreateGenericRGB(0.85, 0.2, 0.15, 1).get());
      frame->addSublayer(card.get());
      root->addSublayer(frame.get());
      cards.push_back(card);
    }
  context->setLayer(root.get());
  LVTransaction::commit();
  LVTransaction::flush();
  // The new state, with transitions begun so that the frame at `now` sees
  // each at its progress.
  const double now = LVCurrentMediaTime() + 10;
  const double progress[kCols] = {0, 0.25, 0.5, 0.75, 0.999};
  LVTransaction::begin();
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) {
      LVLayer* card = cards[size_t(r * kCols + c)].get();
      Ref<LVTransition> t = LVTransition::transition();
      t->setType(r == 0 ? kLVTransitionPush : "cube");
      t->setSubtype(kLVTransitionFromLeft);
      t->setDuration(1);
      t->setBeginTime(now - progress[c]);
      card->addAnimation_forKey(t.get(), nullptr);
      card->setBackgroundColor(DXColorCreateGenericRGB(0.15, 0.35, 0.85, 1).get());
    }
  LVTransaction::commit();
  LVTransaction::flush();
  LVRenderContextRef served = LVRenderContextById(context->contextId());
  if (!served) return false;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  LVRenderOGLRef renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  bool written = false;
  if (renderer) {
    LVRenderSoftwareSetDestination(renderer, pixels.data(), w * 4, 32, pixels.data(), w * 4, 0, 0, w, h);
    const DXRect bounds = {{0, 0}, {double(w), double(h)}};
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, now, nullptr, 0, &bounds);
    LVRenderContextLock(served);
    LVRenderUpdateAddContext(update, served);
    LVRenderUpdateAddRect(update, &bounds);
    LVRenderOGLRender(renderer, update);
    LVRenderContextUnlock(served);
    LVRenderOGLCollect(renderer, update);
    LVRenderUpdateFinish(update);
    LVRenderOGLDestroy(renderer);
    written = gallery().add(pixels.data(), w, h, "helvin-demo-layer-transitions.png",
                            "Layer transitions from red to blue at progress 0, 0.25, 0.5, 0.75 and 1: a push from "
                            "the left (top row, clipped to the card) and a cube turn from the left (bottom row), the "
                            "cards' frames with their shadows (software compositor, one frame update of a local "
                            "context)");
  }
  LVRenderRelease(served);
  context->invalidate();
  return written;
}
