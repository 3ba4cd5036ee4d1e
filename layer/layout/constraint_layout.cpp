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

// The layer at place j of the cells' order, or null past either end.
LVLayer* orderedLayer(const Solver& s, ptrdiff_t j) {
  return j >= 0 && size_t(j) < s.orderCount ? s.order[j]->layer : nullptr;
}

// Prefetches for the walk over the cells from the last of the order to
// the first (see prefetch_layers): the cells themselves too.
void prefetchBackwards(const Solver& s, ptrdiff_t i) {
  if (i >= 24) __builtin_prefetch(s.order[i - 24]);
  prefetch_layers([&](ptrdiff_t ahead) { return orderedLayer(s, i - ahead); });
}

}  // namespace

void LVConstraintLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  alignas(16) char buffer[kStackBlock];
  Solver s;
  solver_init(&s, layer, buffer, sizeof buffer);
  if (s.super) {
    const DXRect b = layer->bounds();
    solver_set_value(&s, s.super, kLVConstraintMinX, b.origin.x);
    solver_set_value(&s, s.super, kLVConstraintWidth, b.size.width);
    solver_set_value(&s, s.super, kLVConstraintMinY, b.origin.y);
    solver_set_value(&s, s.super, kLVConstraintHeight, b.size.height);
    ptrdiff_t back = ptrdiff_t(s.orderCount);
    for (Cell* c = s.cells; c && s.missing > 0; c = c->next) {
      if (c == s.super) continue;
      prefetchBackwards(s, --back);
      const bool oneX = c->xConstraints == 1, oneY = c->yConstraints == 1;
      if (!oneX && !oneY) continue;
      const DXSize p = LVLayoutPreferredSize(c->layer);
      if (oneX) solver_set_value(&s, c, kLVConstraintWidth, p.width);
      if (oneY) solver_set_value(&s, c, kLVConstraintHeight, p.height);
    }
    Ref<LVSublayerEnumerator> e = layer->sublayerEnumerator();
    size_t place = 0;
    while (MRObject* object = e->nextObject()) {
      auto* sublayer = static_cast<LVLayer*>(object);
      const size_t hint = place++;
      // The enumerator's copy holds these layers, whatever layout did to
      // the tree so far.
      prefetch_layers([&](uint64_t ahead) { return static_cast<LVLayer*>(e->peek(ahead)); });
      if (hint + 24 < s.orderCount) __builtin_prefetch(s.order[hint + 24]);
      if (sublayer->isFloating()) continue;
      Cell* c = solver_cell(&s, sublayer, hint);
      if (!c || !c->known) continue;
      DXRect f = c->known == 0xFF ? DXRect{} : sublayer->frame();
      if (cell_axis_complete(c, 0)) {
        f.origin.x = LVLayoutRound(c->values[kLVConstraintMinX]);
        f.size.width = LVLayoutRound(c->values[kLVConstraintMaxX]) - f.origin.x;
      }
      if (cell_axis_complete(c, 1)) {
        f.origin.y = LVLayoutRound(c->values[kLVConstraintMinY]);
        f.size.height = LVLayoutRound(c->values[kLVConstraintMaxY]) - f.origin.y;
      }
      sublayer->setFrame(f);
    }
  }
  solver_free(&s);
}

DXSize LVConstraintLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  alignas(16) char buffer[kStackBlock];
  Solver s;
  solver_init(&s, layer, buffer, sizeof buffer);
  if (!s.super) {
    solver_free(&s);
    return DXSize{0, 0};
  }
  solver_set_value(&s, s.super, kLVConstraintMinX, 0);
  solver_set_value(&s, s.super, kLVConstraintMinY, 0);
  Ref<LVSublayerEnumerator> e = layer->sublayerEnumerator();
  for (size_t place = 0; s.missing > 0; ++place) {
    MRObject* object = e->nextObject();
    if (!object) break;
    auto* sublayer = static_cast<LVLayer*>(object);
    if (sublayer->isFloating()) continue;
    Cell* c = solver_cell(&s, sublayer, place);
    if (!c) continue;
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
