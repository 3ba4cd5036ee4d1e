// The box manager: sublayers stacked along a row (bit 1) or a column, with
// the cross axis filled, centred or aligned to its far edge. Arithmetic in
// 32-bit floats.

#include <algorithm>
#include <cmath>

#include "layer/layout/layout_managers.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer.h"

MR_DEFINE_CLASS(LVBoxLayoutManager, MRObject, [](MRClass* cls) {
  LVLayoutManagerAddClassMethods<LVBoxLayoutManager>(cls);
  LVLayoutManagerAddMethods(cls, true);
})

LVBoxLayoutManager* LVBoxLayoutManager::layoutManager() { return LVLayoutManagerShared<LVBoxLayoutManager>(); }

// Places the items in one pass, with a running position that counts forwards along the main axis
// whatever the direction. Sizes that do not fit are not shrunk, so items can run past the far
// margin.
void LVBoxLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  const uint32_t flags = LVLayerGetLayoutFlags(layer);
  const DXRect b = layer->bounds();
  const DXSize m = LVLayerGetMargin(layer);
  const DXSize sp = LVLayerGetSpacing(layer);
  const bool horizontal = (flags & kLVBoxHorizontal) != 0;
  // The margin comes off both ends: bounds from 0 to 100 with a margin of 10 leave 10 to 90.
  const float x0 = float(b.origin.x + m.width), x1 = float(b.origin.x + b.size.width - m.width);
  const float y0 = float(b.origin.y + m.height), y1 = float(b.origin.y + b.size.height - m.height);
  const float mainStart = horizontal ? x0 : y0, mainEnd = horizontal ? x1 : y1;
  const float crossStart = horizontal ? y0 : x0, crossEnd = horizontal ? y1 : x1;
  const float gap = float(horizontal ? sp.width : sp.height);
  // A vertical box runs from the top down unless the reverse bit is set.
  const bool reverse = ((flags & kLVBoxReverse) != 0) != !horizontal;

  // The vector holds references, so the items stay alive if setting a frame changes the sublayers.
  std::vector<Ref<LVLayer>> items = LVLayoutItems(layer);
  const size_t n = items.size();
  // For an empty layer, n - 1 below would wrap round.
  if (n == 0) return;
  const float free = (mainEnd - mainStart) - float(n - 1) * gap;
  float pos = mainStart;
  for (const Ref<LVLayer>& item : items) {
    const DXSize p = LVLayoutPreferredSize(item.get());
    float mainSize = float(horizontal ? p.width : p.height);
    float crossSize = float(horizontal ? p.height : p.width);
    // Rounding down keeps the items within the free length: three items in 101 with gaps of 5
    // share 91 and get 30 each, leaving 1 empty.
    if (flags & kLVBoxEqualSizes) mainSize = std::floor(free / float(n));
    if (flags & kLVBoxFillCross) crossSize = crossEnd - crossStart;
    float mainPos = pos, crossPos;
    // Centring wins when both alignment bits are set. Only the offset is rounded: a 25 item in a
    // 50 span gets 12.5, so 13.
    if (flags & kLVBoxCentreCross)
      crossPos = crossStart + std::round((crossEnd - crossStart - crossSize) * 0.5f);
    else if (flags & kLVBoxAlignCrossEnd)
      crossPos = crossEnd - crossSize;
    else
      crossPos = crossStart;
    pos += mainSize + gap;
    // Mirrors the finished position, leaving pos untouched: between 0 and 100, a 30 item at 0
    // moves to 70.
    if (reverse) mainPos = mainStart + mainEnd - mainSize - mainPos;
    const DXRect frame = horizontal ? DXRect{{mainPos, crossPos}, {mainSize, crossSize}}
                                    : DXRect{{crossPos, mainPos}, {crossSize, mainSize}};
    item->setFrame(frame);
  }
}

DXSize LVBoxLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  const uint32_t flags = LVLayerGetLayoutFlags(layer);
  const DXSize m = LVLayerGetMargin(layer);
  const DXSize sp = LVLayerGetSpacing(layer);
  size_t all = 0;
  std::vector<Ref<LVLayer>> items = LVLayoutItems(layer, &all);
  double sumW = 0, sumH = 0, maxW = 0, maxH = 0;
  for (const Ref<LVLayer>& item : items) {
    const DXSize p = LVLayoutPreferredSize(item.get());
    sumW += p.width;
    sumH += p.height;
    maxW = std::max(maxW, p.width);
    maxH = std::max(maxH, p.height);
  }
  // Floating sublayers count in the spacing, though they take no place.
  const double gaps = all > 0 ? double(all - 1) : 0;
  // In a row, items 30 and 40 wide with spacing 5 and margin 10 give 5 + 20 + 70 = 95.
  DXSize s;
  if (flags & kLVBoxHorizontal)
    s = DXSize{gaps * sp.width + 2 * m.width + sumW, 2 * m.height + maxH};
  else
    s = DXSize{2 * m.width + maxW, gaps * sp.height + 2 * m.height + sumH};
  LVLayoutStoreSize(layer, s);
  return s;
}
