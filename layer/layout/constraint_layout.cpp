// The constraint manager: sublayers placed by the relations of their
// constraints, solved once per layout on an arena whose first block is on
// the stack.

#include <cmath>

#include "layer/layout/constraint.h"
#include "layer/layout/constraint_solver.h"
#include "layer/layout/layout_managers.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_geometry.h"
#include "platform/razador/array.h"

MR_DEFINE_CLASS(LVConstraintLayoutManager, MRObject, [](MRClass* cls) {
  LVLayoutManagerAddClassMethods<LVConstraintLayoutManager>(cls);
  LVLayoutManagerAddMethods(cls, true);
})

LVConstraintLayoutManager* LVConstraintLayoutManager::layoutManager() {
  return LVLayoutManagerShared<LVConstraintLayoutManager>();
}

namespace {

using namespace LV::Layout;

constexpr size_t kStackBlock = 8192;

// The frame of the cell's derived axes (bit 0: x, bit 1: y).
unsigned derivedFrame(const Cell* c, DXRect* f) {
  unsigned axes = 0;
  *f = DXRect{};
  if (cell_axis_complete(c, 0)) {
    f->origin.x = LVLayoutRound(c->values[kLVConstraintMinX]);
    f->size.width = LVLayoutRound(c->values[kLVConstraintMaxX]) - f->origin.x;
    axes |= 1;
  }
  if (cell_axis_complete(c, 1)) {
    f->origin.y = LVLayoutRound(c->values[kLVConstraintMinY]);
    f->size.height = LVLayoutRound(c->values[kLVConstraintMaxY]) - f->origin.y;
    axes |= 2;
  }
  return axes;
}

// Whether placing the cell's layer would change nothing, told from the
// cell alone (once, when first asked).
bool keeps(Cell* c) {
  if (!c->keep) {
    DXRect f;
    const unsigned axes = derivedFrame(c, &f);
    c->keep = c->known && (c->floating || LVLayerFrameAxesKeepGeometry(c->geometry, f, axes)) ? 1 : 2;
  }
  return c->keep == 1;
}

// The layer of the cell i places ahead in the sublayers' order when
// placing will read it, or null.
LVLayer* layerAhead(const Solver& s, size_t i, size_t ahead, bool trusted) {
  if (i + ahead >= s.cellCount) return nullptr;
  Cell* c = s.cells + i + ahead;
  return trusted && i + ahead >= s.freshFrom && keeps(c) ? nullptr : c->layer;
}

}  // namespace

void LVConstraintLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  alignas(16) char buffer[kStackBlock];
  Solver s;
  solver_init(&s, layer, buffer, sizeof buffer, Gather::kSingleAxisPreferredSizes);
  if (s.super) {
    const DXRect b = layer->bounds();
    solver_set_value(&s, s.super, kLVConstraintMinX, b.origin.x);
    solver_set_value(&s, s.super, kLVConstraintWidth, b.size.width);
    solver_set_value(&s, s.super, kLVConstraintMinY, b.origin.y);
    solver_set_value(&s, s.super, kLVConstraintHeight, b.size.height);
    // Newest cell first; only the solver's memory is read.
    for (size_t i = s.cellCount; i-- > 1 && s.missing > 0;) {
      Cell* c = s.cells + i;
      if (c->xConstraints == 1) solver_set_value(&s, c, kLVConstraintWidth, c->values[kLVConstraintWidth]);
      if (c->yConstraints == 1) solver_set_value(&s, c, kLVConstraintHeight, c->values[kLVConstraintHeight]);
    }
    // The cells in the enumerator's order, whose copy of the sublayers
    // holds these layers whatever layout did to the tree so far. Until a
    // layer is placed no code but the solver's ran since the fresh cells
    // read their layers, so a layer that placing would not change is left
    // alone without reading it again (a big tree does not fit the caches).
    // Once one is placed, observers and actions may have changed any
    // layer, and the rest are read as they are now.
    bool trusted = true;
    FloatingReader floating;
    for (size_t i = 1; i < s.cellCount; ++i) {
      prefetch_layers([&](size_t ahead) { return layerAhead(s, i, ahead, trusted); });
      Cell* c = s.cells + i;
      if (!c->known) continue;
      const bool fresh = trusted && i >= s.freshFrom;
      if (fresh && keeps(c)) continue;
      LVLayer* sublayer = c->layer;
      if (fresh ? c->floating : floating.isFloating(sublayer)) continue;
      DXRect f;
      const unsigned axes = derivedFrame(c, &f);
      // The axes not derived keep the layer's frame.
      LVLayerSetFrameAxes(sublayer, f, axes);
      trusted = false;
    }
  }
  solver_free(&s);
}

DXSize LVConstraintLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  alignas(16) char buffer[kStackBlock];
  Solver s;
  solver_init(&s, layer, buffer, sizeof buffer, Gather::kNothing);
  if (!s.super) {
    solver_free(&s);
    return DXSize{0, 0};
  }
  solver_set_value(&s, s.super, kLVConstraintMinX, 0);
  solver_set_value(&s, s.super, kLVConstraintMinY, 0);
  FloatingReader floating;
  for (size_t i = 1; i < s.cellCount && s.missing > 0; ++i) {
    Cell* c = s.cells + i;
    LVLayer* sublayer = c->layer;
    if (floating.isFloating(sublayer)) continue;
    const DXSize p = LVLayoutPreferredSize(sublayer);
    solver_set_value(&s, c, kLVConstraintWidth, p.width);
    solver_set_value(&s, c, kLVConstraintHeight, p.height);
  }
  const DXSize b = layer->bounds().size;
  const Cell* sc = s.super;
  const DXSize size{(sc->known & (1u << kLVConstraintWidth)) ? LVLayoutRound(sc->values[kLVConstraintWidth]) : b.width,
                    (sc->known & (1u << kLVConstraintHeight)) ? LVLayoutRound(sc->values[kLVConstraintHeight]) : b.height};
  solver_free(&s);
  LVLayoutStoreSize(layer, size);
  return size;
}
