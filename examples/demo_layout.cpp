// The layout picture: a toolbar of buttons placed by a box manager, a form
// of labels and fields placed by a table manager, and a panel whose title,
// body and button are placed by constraints.
#include "demo_support.h"

#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "markup/layer_tree_archive.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"

namespace {

// Makes an opaque rounded rectangle that has a size but no position. The caller sets the position,
// or the layout manager of the superlayer does. A size passed here can be a mere starting value,
// as with the title and body below, whose edges are fixed by constraints.
Ref<LVLayer> box(double w, double h, double r, double g, double b) {
  Ref<LVLayer> l = LVLayer::layer();
  l->setBounds({{0, 0}, {w, h}});
  l->setBackgroundColor(DXColorCreateGenericRGB(r, g, b, 1).get());
  l->setCornerRadius(3);
  return l;
}

// Ties one edge of l to scale times an edge of the source, plus offset. The source is found by
// name, "superlayer" or the name of a sibling, so a sibling that serves as a source needs setName
// with the same string. For a superlayer 220 wide, MaxX with scale 1 and offset -8 puts the right
// edge at 212.
void constrain(LVLayer* l, int attr, const char* source, int srcAttr, double scale, double offset) {
  Ref<MRString> name = MRString::stringWithUTF8String(source);
  LVLayerAddConstraint(l, LVConstraint::constraintWithAttribute(attr, name.get(), srcAttr, scale, offset).get());
}

// Counts l itself and, by recursion, all layers below it, so a leaf gives 1. l must not be null.
size_t countLayers(LVLayer* l) {
  size_t n = 1;
  Ref<LVSublayerEnumerator> e = l->sublayerEnumerator();
  while (MRObject* sublayer = e->nextObject()) n += countLayers(static_cast<LVLayer*>(sublayer));
  return n;
}

}  // namespace

bool layoutDemo() {
  MRAutoreleasePool pool;
  // Everything up to the commit at the end, drawing included, runs inside this transaction. No
  // path returns in between, so begin and commit stay paired.
  LVTransaction::begin();
  Ref<LVLayer> root = box(480, 300, 0.93, 0.93, 0.9);
  // Undoes the corner radius that box() gives, so the background fills the bitmap to its corners.
  root->setCornerRadius(0);

  // Toolbar: a horizontal box, items centred on the cross axis.
  Ref<LVLayer> toolbar = box(460, 40, 0.3, 0.3, 0.35);
  // The position is the layer's centre: 460 by 40 about (240, 270) covers x 10 to 470 and y 250 to
  // 290.
  toolbar->setPosition({240, 270});
  toolbar->setLayoutManager(LVBoxLayoutManager::layoutManager());
  LVLayerSetLayoutFlags(toolbar.get(), kLVBoxHorizontal | kLVBoxCentreCross);
  LVLayerSetMargin(toolbar.get(), {8, 6});
  LVLayerSetSpacing(toolbar.get(), {6, 0});
  // The buttons get no position here, as the box manager places them in the order they are added.
  // They need 250 for their widths and 24 for four gaps, which fits the 444 left between the
  // margins.
  for (double w : {40.0, 40.0, 60.0, 30.0, 80.0}) toolbar->addSublayer(box(w, 24, 0.8, 0.6, 0.2).get());
  root->addSublayer(toolbar.get());

  // Form: a table of three rows, labels right-aligned, fields filling the
  // stretched column.
  Ref<LVLayer> form = box(220, 180, 1, 1, 1);
  form->setPosition({125, 130});
  form->setLayoutManager(LVTableLayoutManager::layoutManager());
  // The labels are 40, 50 and 60 wide, so the end alignment shows as a ragged left edge.
  LVLayerSetLayoutFlags(form.get(), kLVTableStretchColumns | kLVTableAlignColumnEnd | kLVTableCentreInRow);
  LVLayerSetMargin(form.get(), {10, 10});
  LVLayerSetSpacing(form.get(), {8, 12});
  for (uint32_t row = 0; row < 3; ++row) {
    Ref<LVLayer> label = box(40 + 10 * row, 14, 0.5, 0.5, 0.55);
    Ref<LVLayer> field = box(110, 24, 0.85, 0.9, 1);
    LVLayerSetTableRow(label.get(), row);
    LVLayerSetTableRow(field.get(), row);
    // Only the field's column is set; the label keeps the default one.
    LVLayerSetTableColumn(field.get(), 1);
    form->addSublayer(label.get());
    form->addSublayer(field.get());
  }
  root->addSublayer(form.get());

  // Panel: the title across the top, the body below it, the button at the
  // bottom right corner.
  Ref<LVLayer> panel = box(220, 180, 0.75, 0.82, 0.95);
  panel->setPosition({355, 130});
  panel->setLayoutManager(LVConstraintLayoutManager::layoutManager());
  Ref<LVLayer> title = box(10, 22, 0.2, 0.35, 0.7);
  // The body's constraints look this layer up as "title", so the two strings must match.
  title->setName(MRString::stringWithUTF8String("title").get());
  // Both X edges are constrained, which replaces the width of 10 by 204 (from 8 to 212). On Y only
  // the top edge is, so the height of 22 stays and the title spans 150 to 172.
  constrain(title.get(), kLVConstraintMinX, "superlayer", kLVConstraintMinX, 1, 8);
  constrain(title.get(), kLVConstraintMaxX, "superlayer", kLVConstraintMaxX, 1, -8);
  constrain(title.get(), kLVConstraintMaxY, "superlayer", kLVConstraintMaxY, 1, -8);
  Ref<LVLayer> button = box(60, 24, 0.8, 0.6, 0.2);
  button->setName(MRString::stringWithUTF8String("button").get());
  constrain(button.get(), kLVConstraintMaxX, "superlayer", kLVConstraintMaxX, 1, -8);
  constrain(button.get(), kLVConstraintMinY, "superlayer", kLVConstraintMinY, 1, 8);
  Ref<LVLayer> body = box(10, 10, 1, 1, 1);
  // All four edges hang on the two siblings: x follows the title, 8 to 212, and y runs from 6
  // above the button's top (32) to 6 below the title's bottom (150), so 38 to 144.
  constrain(body.get(), kLVConstraintMinX, "title", kLVConstraintMinX, 1, 0);
  constrain(body.get(), kLVConstraintMaxX, "title", kLVConstraintMaxX, 1, 0);
  constrain(body.get(), kLVConstraintMaxY, "title", kLVConstraintMinY, 1, -6);
  constrain(body.get(), kLVConstraintMinY, "button", kLVConstraintMaxY, 1, 6);
  panel->addSublayer(title.get());
  panel->addSublayer(button.get());
  panel->addSublayer(body.get());
  root->addSublayer(panel.get());

  // Lays out the three containers right away, because the transaction is still open and both the
  // archive and the drawing below read the sublayers' geometry. The root has no manager and is
  // left out.
  for (LVLayer* l : {toolbar.get(), form.get(), panel.get()}) MRSend<void>(l, MR_SELECTOR("layoutSublayers"));
  std::printf("layout demo: %zu layers in the tree\n", countLayers(root.get()));
  // The tree archived with its managers and constraints and read back.
  Ref<MRString> rootKey = MRString::stringWithUTF8String("rootLayer");
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(
      MRDictionary::dictionaryWithPairs({{rootKey.get(), static_cast<MRObject*>(root.get())}}).get());
  // A failed archive or read leaves copy null and prints 0 layers. That doesn't change the
  // function's result, which depends on the picture alone. A full round trip prints the same
  // number as the line before: 18, from the root, 6 for the toolbar, 7 for the form and 4 for the
  // panel.
  Ref<LVLayer> copy = archive ? LVLayerTreeRootLayer(archive.get()) : nullptr;
  std::printf("layout demo: %zu layers in the archived tree read back\n", copy ? countLayers(copy.get()) : 0);

  // Must agree with the root's bounds, since nothing scales the tree to the bitmap.
  const size_t w = 480, h = 300;
  std::vector<unsigned char> pixels(w * h * 4);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  // The context draws straight into pixels, so the vector must outlive it. Little-endian order
  // with alpha first makes each pixel one 32-bit word 0xAARRGGBB, which is what allows the cast to
  // uint32_t below.
  DXContextRef context = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(),
                                               kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  bool ok = false;
  if (context) {
    root->renderInContext(context);
    DXContextRelease(context);
    ok = gallery().add(reinterpret_cast<const uint32_t*>(pixels.data()), int(w), int(h), "helvin-demo-layout.png",
                       "A toolbar laid out by the box manager, a form of labels and fields by the table manager and "
                       "a panel whose title, body and button are placed by constraints");
  }
  LVTransaction::commit();
  return ok;
}
