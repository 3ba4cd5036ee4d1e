/*
 * Scrolls by moving the origin of the layer's bounds, limited to the axes that the scroll mode
 * allows. Requests made in another layer's coordinates come in through the underscored methods,
 * which convert them and call scrollToPoint or scrollToRect. Both ask axes for the allowed
 * directions and finish in setBounds, which keeps the size as it was. The mode itself is stored by
 * key in the layer, with "both" as the default.
 */
#include "layer/kinds/scroll_layer.h"

#include <algorithm>
#include <cstring>

#include "helvin/LVAtom.h"
#include "layer/kinds/kind_layer.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

const char *const kLVScrollNone = "none";
const char *const kLVScrollVertically = "vertically";
const char *const kLVScrollHorizontally = "horizontally";
const char *const kLVScrollBoth = "both";

namespace {

// Interned once and kept, as the getter and the setter both need it.
LVAtom modeAtom() {
  static const LVAtom a = LVInternAtomWithCString("scrollMode", true);
  return a;
}

// Besides the mode this turns masksToBounds on, so that sublayers scrolled out of the bounds are
// clipped. Other keys get LVLayer's answer.
MRObject *defaultValueForKey(MRObject *, MRSelector, MRObject *key) {
  const char *k = static_cast<MRString *>(key)->UTF8String();
  static MRObject *both = MRString::stringWithUTF8String(kLVScrollBoth).leak();
  static MRObject *yes = MRNumber::numberWithBool(true).leak();
  if (std::strcmp(k, "scrollMode") == 0) return both;
  if (std::strcmp(k, "masksToBounds") == 0) return yes;
  return MRSend<MRObject *>(LVLayer::classRecord(), MR_SELECTOR("defaultValueForKey:"), key);
}

// Which axes the mode allows, compared as atoms.
void axes(LVScrollLayer *layer, bool *horizontal, bool *vertical) {
  // The Ref keeps the mode string alive while its characters are read. A null mode becomes 0, and
  // "none" or an unknown name equals none of the atoms compared below, so both axes come out
  // false.
  Ref<MRString> mode = layer->scrollMode();
  const LVAtom m = mode ? LVInternAtomWithCString(mode->UTF8String(), true) : 0;
  const LVAtom both = LVInternAtomWithCString(kLVScrollBoth, true);
  *horizontal = m == both || m == LVInternAtomWithCString(kLVScrollHorizontally, true);
  *vertical = m == both || m == LVInternAtomWithCString(kLVScrollVertically, true);
}

// p is in the coordinates of the given layer and must be converted before it can serve as a bounds
// origin.
void scrollPointFromLayer(MRObject *self, MRSelector, DXPoint p, MRObject *layer) {
  auto *s = static_cast<LVScrollLayer *>(self);
  s->scrollToPoint(s->convertPoint_fromLayer(p, static_cast<LVLayer *>(layer)));
}

void scrollRectFromLayer(MRObject *self, MRSelector, DXRect r, MRObject *layer) {
  auto *s = static_cast<LVScrollLayer *>(self);
  s->scrollToRect(s->convertRect_fromLayer(r, static_cast<LVLayer *>(layer)));
}

// Intersects the scroll layer's bounds with those of the given layer, in that layer's coordinates.
// If mine spans x 0 to 100 and theirs 60 to 200, the result starts at 60 and is 40 wide.
DXRect visibleRectOfLayer(MRObject *self, MRSelector, MRObject *layer) {
  auto *s = static_cast<LVScrollLayer *>(self);
  auto *l = static_cast<LVLayer *>(layer);
  const DXRect mine = s->convertRect_toLayer(s->bounds(), l);
  const DXRect theirs = l->bounds();
  const double x0 = std::max(mine.origin.x, theirs.origin.x), y0 = std::max(mine.origin.y, theirs.origin.y);
  const double x1 = std::min(mine.origin.x + mine.size.width, theirs.origin.x + theirs.size.width);
  const double y1 = std::min(mine.origin.y + mine.size.height, theirs.origin.y + theirs.size.height);
  // Rectangles that merely touch count as not overlapping and give the zero rectangle.
  if (x1 <= x0 || y1 <= y0) return DXRect{{0, 0}, {0, 0}};
  return DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// The attribute descriptions: the layer's, and the scroll mode as one of
// its four names.
MRDictionary *attributes() {
  static MRDictionary *const table = [] {
    MRAutoreleasePool pool;
    return LVKindAttributeTable(
        LVLayer::classRecord(),
        {{"scrollMode",
          LVKindAttribute_("MRString", "enum",
                           {{"enumNames", LVKindNames({kLVScrollNone, kLVScrollVertically, kLVScrollHorizontally,
                                                       kLVScrollBoth})}})}});
  }();
  return table;
}

}  // namespace

MR_DEFINE_CLASS(LVScrollLayer, LVLayer, [](MRClass *cls) {
  cls->addProperty("scrollMode", "T@\"MRString\",C,D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  cls->addMethod(MR_SELECTOR("_scrollPoint:fromLayer:"), &scrollPointFromLayer);
  cls->addMethod(MR_SELECTOR("_scrollRect:fromLayer:"), &scrollRectFromLayer);
  cls->addMethod(MR_SELECTOR("_visibleRectOfLayer:"), &visibleRectOfLayer);
  LVKindAddAttributesMethod<&attributes>(cls);
})

Ref<MRString> LVScrollLayer::scrollMode() {
  MRObject *mode = nullptr;
  LVLayer_getter(this, modeAtom(), kLVValueCopiedPointer, &mode);
  // The getter hands out the stored object without a reference.
  return Ref<MRString>(static_cast<MRString *>(mode));
}

void LVScrollLayer::setScrollMode(MRString *mode) {
  // The setter reads through a pointer to an MRObject pointer, so the string is first put in a
  // variable of that type.
  MRObject *value = mode;
  LVLayer_setter(this, modeAtom(), kLVValueCopiedPointer, &value);
}

// A barred axis keeps its old origin. With the origin at (0, 0) and the mode "vertically",
// scrolling to (30, 40) gives (0, 40).
void LVScrollLayer::scrollToPoint(DXPoint p) {
  bool h = false, v = false;
  axes(this, &h, &v);
  DXRect b = bounds();
  if (h) b.origin.x = p.x;
  if (v) b.origin.y = p.y;
  setBounds(b);
}

void LVScrollLayer::scrollToRect(DXRect r) {
  const DXRect b = bounds();
  const bool inside = r.origin.x >= b.origin.x && r.origin.y >= b.origin.y &&
                      r.origin.x + r.size.width <= b.origin.x + b.size.width &&
                      r.origin.y + r.size.height <= b.origin.y + b.size.height;
  // A rectangle already in full view moves nothing, so the bounds are not set again.
  if (inside) return;
  bool h = false, v = false;
  axes(this, &h, &v);
  if (!h && !v) return;
  DXPoint origin = b.origin;
  if (h) {
    // Moves just far enough to show the far edge. With bounds from 0 to 100 and r from 150 to 170,
    // the origin becomes 170 - 100 = 70.
    if (origin.x + b.size.width < r.origin.x + r.size.width) origin.x = r.origin.x + r.size.width - b.size.width;
    // Has to come after the far edge, so that the near edge wins when r is wider than the bounds.
    // For r from 150 to 350 the line above gives 250, and this one brings it back to 150.
    if (r.origin.x < origin.x) origin.x = r.origin.x;
  }
  if (v) {
    if (origin.y + b.size.height < r.origin.y + r.size.height) origin.y = r.origin.y + r.size.height - b.size.height;
    if (r.origin.y < origin.y) origin.y = r.origin.y;
  }
  setBounds(DXRect{origin, b.size});
}
