/*
 * Registers the layer class that answers preferredFrameSize from its own field, and builds a
 * parent under a given manager with one sublayer per size, added in order and also kept in items,
 * so tests reach them by index.
 */
#include "tests/layer/layout/layout_test_support.h"

#include "platform/runtime/message.h"

MR_DEFINE_CLASS(SizedLayer, LVLayer, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("preferredFrameSize"),
                 +[](MRObject* self, MRSelector) -> DXSize { return static_cast<SizedLayer*>(self)->preferred; });
})

Ref<SizedLayer> Sized(double w, double h) {
  Ref<SizedLayer> l = MRMake<SizedLayer>();
  l->preferred = DXSize{w, h};
  return l;
}

Tree MakeTree(DXRect bounds, MRObject* manager, const std::vector<DXSize>& sizes) {
  Tree t;
  t.root = MRMake<LVLayer>(bounds);
  t.root->setLayoutManager(manager);
  for (const DXSize& s : sizes) {
    t.items.push_back(Sized(s.width, s.height));
    t.root->addSublayer(t.items.back().get());
  }
  return t;
}
