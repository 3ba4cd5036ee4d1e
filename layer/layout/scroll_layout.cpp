// The scroll manager: every content layer (the mask first) at the origin,
// as large as the layer's bounds, and larger along the axes the layer's
// scroll mode lets scroll when its preferred size asks for more.

#include <algorithm>
#include <cstring>

#include "layer/layout/layout_managers.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/tree/layer.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(LVScrollLayoutManager, MRObject, [](MRClass* cls) {
  LVLayoutManagerAddClassMethods<LVScrollLayoutManager>(cls);
  // False leaves invalidateLayoutOfLayer: unregistered, although the C++ class still inherits a
  // body for it.
  LVLayoutManagerAddMethods(cls, false);
})

LVScrollLayoutManager* LVScrollLayoutManager::layoutManager() { return LVLayoutManagerShared<LVScrollLayoutManager>(); }

namespace {

// Without a mode, or with one not listed here, neither axis scrolls and content takes exactly the
// size of the bounds.
void scrollAxes(LVLayer* layer, bool* horizontal, bool* vertical) {
  MRString* mode = LVLayerGetScrollMode(layer);
  const char* m = mode ? mode->UTF8String() : "";
  const bool both = std::strcmp(m, "both") == 0;
  *horizontal = both || std::strcmp(m, "horizontally") == 0;
  *vertical = both || std::strcmp(m, "vertically") == 0;
}

}  // namespace

void LVScrollLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  bool h = false, v = false;
  scrollAxes(layer, &h, &v);
  // Read once before the walk, so all content is measured against the same size even if a
  // preferred size runs code that changes the layer.
  const DXSize b = layer->bounds().size;
  // Unlike LVLayoutItems, this walk does not leave out floating sublayers.
  Ref<LVSublayerEnumerator> e = layer->sublayerEnumerator();
  while (MRObject* object = e->nextObject()) {
    auto* content = static_cast<LVLayer*>(object);
    const DXSize p = LVLayoutPreferredSize(content);
    // With bounds 100 by 50, a preferred size of 300 by 80 and the mode "horizontally", the frame
    // becomes 300 by 50.
    const double w = h ? std::max(b.width, p.width) : b.width;
    const double ht = v ? std::max(b.height, p.height) : b.height;
    content->setFrame(DXRect{{0, 0}, {w, ht}});
  }
}

DXSize LVScrollLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  DXSize s{0, 0};
  Ref<LVSublayerEnumerator> e = layer->sublayerEnumerator();
  while (MRObject* object = e->nextObject()) {
    const DXSize p = LVLayoutPreferredSize(static_cast<LVLayer*>(object));
    // Width and height are taken independently: 200 by 50 and 120 by 90 give 200 by 90.
    s.width = std::max(s.width, p.width);
    s.height = std::max(s.height, p.height);
  }
  LVLayoutStoreSize(layer, s);
  return s;
}
