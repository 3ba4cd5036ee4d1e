// The wrapped manager: sublayers flowed in lines (or, "vertical", in
// columns) from one corner of the inner bounds, a new line beginning where
// the next item would pass the far edge. Items keep their size; their
// positions are set. Arithmetic in 32-bit floats.

#include <algorithm>
#include <cstring>

#include "layer/layout/layout_managers.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(LVWrappedLayoutManager, MRObject, [](MRClass* cls) {
  LVLayoutManagerAddClassMethods<LVWrappedLayoutManager>(cls);
  LVLayoutManagerAddMethods(cls, true);
})

LVWrappedLayoutManager* LVWrappedLayoutManager::layoutManager() { return LVLayoutManagerShared<LVWrappedLayoutManager>(); }

namespace {

struct Cursor;
// Places one item of the given size, moves the pen past it and returns the item's middle.
typedef DXPoint (*AddItem)(Cursor* c, float w, float h);

// The pen marks the corner of the next item that lies nearest the starting corner. The directions
// are 1 or -1, and the end lies on the far side of the start in that direction. widest and tallest
// measure the current column or line.
struct Cursor {
  float penX, penY, dirX, dirY;
  float startX, startY, endX, endY;
  float spacingX, spacingY;
  float widest, tallest;
  AddItem add;
};

// A null string matches no text.
bool is(MRString* s, const char* text) { return s && std::strcmp(s->UTF8String(), text) == 0; }

DXPoint centre(Cursor* c, float w, float h) {
  return DXPoint{c->penX + 0.5f * w * c->dirX, c->penY + 0.5f * h * c->dirY};
}

DXPoint addItemHoriz(Cursor* c, float w, float h) {
  // Spacing is left out of the test. With start 0, end 100, spacing 10 and widths of 40, the pen
  // goes 0, 50, 100: the second item ends at 90 and stays, the third would end at 140 and wraps.
  // An item at the start of a line never wraps, so one wider than the line does not leave an empty
  // line before it.
  if ((c->dirX > 0 && c->penX > c->startX && c->penX + w > c->endX) ||
      (c->dirX < 0 && c->penX < c->startX && c->penX - w < c->endX)) {
    c->penX = c->startX;
    c->penY += (c->spacingY + c->tallest) * c->dirY;
    c->tallest = 0;
  }
  const DXPoint p = centre(c, w, h);
  c->penX += (c->spacingX + w) * c->dirX;
  c->widest = std::max(c->widest, w);
  c->tallest = std::max(c->tallest, h);
  return p;
}

DXPoint addItemVert(Cursor* c, float w, float h) {
  if ((c->dirY > 0 && c->penY > c->startY && c->penY + h > c->endY) ||
      (c->dirY < 0 && c->penY < c->startY && c->penY - h < c->endY)) {
    c->penY = c->startY;
    // The next column clears the widest item of this one, whatever the widths of the others.
    c->penX += (c->spacingX + c->widest) * c->dirX;
    c->widest = 0;
  }
  const DXPoint p = centre(c, w, h);
  c->penY += (c->spacingY + h) * c->dirY;
  c->widest = std::max(c->widest, w);
  c->tallest = std::max(c->tallest, h);
  return p;
}

Cursor initState(LVLayer* layer, DXRect r) {
  const DXSize m = LVLayerGetMargin(layer);
  const DXSize sp = LVLayerGetSpacing(layer);
  Cursor c{};
  c.startX = float(r.origin.x + m.width);
  c.startY = float(r.origin.y + m.height);
  c.endX = float(r.origin.x + r.size.width - m.width);
  c.endY = float(r.origin.y + r.size.height - m.height);
  c.dirX = c.dirY = 1;
  c.spacingX = float(sp.width);
  c.spacingY = float(sp.height);
  // A null or unknown direction flows in lines.
  c.add = is(LVLayerGetWrappedDirection(layer), "vertical") ? &addItemVert : &addItemHoriz;
  MRString* origin = LVLayerGetWrappedOrigin(layer);
  const bool right = is(origin, "topRight") || is(origin, "bottomRight");
  // A null origin means top left; an unknown string matches neither test and starts at the bottom
  // left.
  const bool top = !origin || is(origin, "topLeft") || is(origin, "topRight");
  if (top) {
    // Swapping keeps the end ahead of the pen. With bounds of 100 by 100 and margins of 10,
    // "topRight" starts at (90, 90), ends at (10, 10) and moves by -1 on both axes.
    std::swap(c.startY, c.endY);
    c.dirY = -c.dirY;
  }
  if (right) {
    std::swap(c.startX, c.endX);
    c.dirX = -c.dirX;
  }
  c.penX = c.startX;
  c.penY = c.startY;
  return c;
}

}  // namespace

void LVWrappedLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  Cursor c = initState(layer, layer->bounds());
  for (const Ref<LVLayer>& item : LVLayoutItems(layer)) {
    const DXSize p = LVLayoutPreferredSize(item.get());
    item->setPosition(c.add(&c, float(p.width), float(p.height)));
  }
}

DXSize LVWrappedLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  // Runs the same cursor as the layout, so lines break at the same items; the result therefore
  // depends on the current bounds.
  Cursor c = initState(layer, layer->bounds());
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Ref<LVLayer>& item : LVLayoutItems(layer)) {
    const DXSize p = LVLayoutPreferredSize(item.get());
    const DXPoint q = c.add(&c, float(p.width), float(p.height));
    const double l = q.x - 0.5 * p.width, b = q.y - 0.5 * p.height;
    // The first item seeds the box, since starting from zeros would stretch it to the coordinate
    // origin.
    if (!any) {
      x0 = l, y0 = b, x1 = l + p.width, y1 = b + p.height;
      any = true;
    } else {
      x0 = std::min(x0, l), y0 = std::min(y0, b);
      x1 = std::max(x1, l + p.width), y1 = std::max(y1, b + p.height);
    }
  }
  // Without items the margins are not added and nothing is cached.
  if (!any) return DXSize{0, 0};
  const DXSize m = LVLayerGetMargin(layer);
  // Two 40 by 20 items on one line with spacing 10 and margins of 5 give 100 by 30.
  const DXSize s{x1 - x0 + 2 * m.width, y1 - y0 + 2 * m.height};
  LVLayoutStoreSize(layer, s);
  return s;
}
