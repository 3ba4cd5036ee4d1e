/*
 * Builds a fixed layer tree out of coloured boxes, one branch for each drawing feature under test.
 * The make function adds the branches to a white root in back-to-front order and returns the
 * delegate beside the root, so that a test can reach both. The stored reference picture depends on
 * the numbers and the order here.
 */
#include "tests/layer/display/render_tree.h"

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"

namespace render_tree {

Ref<DXColor> rgba(double r, double g, double b, double a) { return DXColorCreateGenericRGB(r, g, b, a); }

Ref<LVLayer> box(DXRect frame, Ref<DXColor> background) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setFrame(frame);
  layer->setBackgroundColor(background.get());
  return layer;
}

Tree make() {
  Tree tree;
  tree.root = box(DXRectMake(0, 0, 64, 64), rgba(1, 1, 1));
  tree.root->setBorderWidth(2);
  tree.root->setBorderColor(rgba(0, 0, 0.5).get());
  tree.root->setCornerRadius(10);
  tree.root->setMasksToBounds(true);

  // Green over red, then the two at half opacity as one.
  Ref<LVLayer> group = box(DXRectMake(6, 34, 30, 24), rgba(1, 0, 0));
  group->setOpacity(0.5f);
  group->addSublayer(box(DXRectMake(12, 6, 30, 10), rgba(0, 0.8, 0)).get());
  tree.root->addSublayer(group.get());

  Ref<LVLayer> shadowed = box(DXRectMake(38, 8, 18, 18), rgba(0, 0, 1));
  shadowed->setShadowOpacity(0.8f);
  // Moves the shadow right and down: the layer spans x 38 to 56 and y 8 to 26, its unblurred
  // shadow 41 to 59 and 5 to 23, still inside the root's border.
  shadowed->setShadowOffset(DXSize{3, -3});
  shadowed->setShadowRadius(1.5);
  shadowed->setShadowColor(rgba(0, 0, 0).get());
  tree.root->addSublayer(shadowed.get());

  Ref<LVLayer> clip = box(DXRectMake(8, 6, 22, 20), rgba(1, 0.9, 0.2));
  clip->setMasksToBounds(true);
  clip->setCornerRadius(7);
  // Larger than its parent on three sides, so it shows whether the rounded mask cuts it.
  clip->addSublayer(box(DXRectMake(-6, -6, 40, 14), rgba(0.8, 0, 0.8)).get());
  tree.root->addSublayer(clip.get());

  // Drawn by its delegate: a dark square in its lower-left quarter.
  Ref<LVLayer> drawn = LVLayer::layer();
  drawn->setFrame(DXRectMake(40, 36, 16, 16));
  tree.painter = MRMake<display_test::PaintDelegate>();
  tree.painter->rect = DXRectMake(0, 0, 8, 8);
  tree.painter->rgb[0] = 0.2;
  tree.painter->rgb[1] = 0.2;
  tree.painter->rgb[2] = 0.2;
  drawn->setDelegate(tree.painter.get());
  drawn->setBorderWidth(1);
  drawn->setBorderColor(rgba(0, 0, 0).get());
  // Marks the layer as needing its delegate, since it has no background or contents of its own.
  drawn->setNeedsDisplay();
  tree.root->addSublayer(drawn.get());
  return tree;
}

}  // namespace render_tree
