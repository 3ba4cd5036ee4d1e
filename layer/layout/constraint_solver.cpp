#include "layer/layout/constraint_solver.h"

#include "layer/layout/constraint.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/model/attr_list.h"
#include "layer/tree/layer.h"
#include "platform/razador/array.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/layer_atoms.h"

namespace LV::Layout {

// One step of the propagation that a recursive walk would keep on its
// stack: the cell whose value was just set and the next relation of its
// list to look at.
struct Frame {
  Frame* below;
  Cell* cell;
  Relation* relation;
};

namespace {

uint64_t stringHash(const void* key) { return static_cast<const MRObject*>(key)->hash(); }
int stringCompare(const void* stored, const void* probe) {
  return static_cast<const MRObject*>(stored)->isEqual(static_cast<const MRObject*>(probe)) ? 0 : 1;
}

// A stored object property of the layer, read from its current state
// without the transaction's lock (as layout reads the layout manager);
// neither property has a default. Null when the stored object is not of
// the property's kind (values set by key may be of any class).
template <class T>
T* storedObject(LVLayer* layer, LVAtom atom) {
  MRObject* object = nullptr;
  LVAttrListGet(LVLayerGetState(layer)->attributes, atom, kLVValueCopiedPointer, &object);
  return dynamic_cast<T*>(object);
}

Cell* newCell(Solver* s, LVLayer* layer) {
  auto* c = static_cast<Cell*>(x_heap_calloc(s->heap, sizeof(Cell)));
  if (!c) {
    s->failed = true;
    return nullptr;
  }
  c->layer = layer;
  c->constraints = storedObject<MRArray>(layer, lv_atom::constraints);
  c->next = s->cells;
  s->cells = c;
  s->missing += 8;
  x_hash_table_insert(s->layers, layer, c);
  return c;
}

Relation* nextIn(const Relation* r, const Cell* cell) {
  return r->constrained == cell ? r->nextInConstrained : r->nextInSource;
}

// Stores a value that is not known yet and completes the axis when two or
// more of its values are known.
void store(Solver* s, Cell* c, int a, double v) {
  c->values[a] = v;
  c->known = uint8_t(c->known | (1u << a));
  --s->missing;
  const int base = a > 3 ? 4 : 0;
  const unsigned bits = (c->known >> base) & 0xF;
  if (bits == 0xF || __builtin_popcount(bits) < 2) return;
  double* v4 = c->values + base;
  const bool minK = bits & 1, midK = bits & 2, maxK = bits & 4, sizeK = bits & 8;
  if (!sizeK) {
    if (!minK)
      v4[3] = 2 * (v4[2] - v4[1]);
    else if (maxK)
      v4[3] = v4[2] - v4[0];
    else
      v4[3] = 2 * (v4[1] - v4[0]);
    --s->missing;
  }
  if (!minK) {
    v4[0] = maxK ? v4[2] - v4[3] : v4[1] - 0.5 * v4[3];
    --s->missing;
  }
  if (!maxK) {
    v4[2] = v4[0] + v4[3];
    --s->missing;
  }
  if (!midK) {
    v4[1] = v4[0] + 0.5 * v4[3];
    --s->missing;
  }
  c->known = uint8_t(c->known | (0xFu << base));
}

bool push(Solver* s, Frame** top, Cell* cell, int a) {
  Frame* f = s->freeFrames;
  if (f) {
    s->freeFrames = f->below;
  } else {
    f = static_cast<Frame*>(x_heap_malloc(s->heap, sizeof(Frame)));
    if (!f) {
      s->failed = true;
      return false;
    }
  }
  f->below = *top;
  f->cell = cell;
  f->relation = a > 3 ? cell->y : cell->x;
  *top = f;
  return true;
}

}  // namespace

void solver_init(Solver* s, LVLayer* superlayer, void* buffer, size_t length) {
  *s = Solver{};
  s->heap = x_heap_new_with_ptr(0, buffer, length);
  if (!s->heap) {
    s->failed = true;
    return;
  }
  s->names = x_hash_table_new_(&stringHash, &stringCompare, nullptr, nullptr, s->heap, nullptr);
  s->layers = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, s->heap, nullptr);
  if (!s->names || !s->layers) {
    s->failed = true;
    return;
  }
  static MRString* const kSuperlayer = MRString::stringWithUTF8String("superlayer").leak();
  s->super = newCell(s, superlayer);
  if (!s->super) return;
  x_hash_table_insert(s->names, kSuperlayer, s->super);
  Ref<LVSublayerEnumerator> e = superlayer->sublayerEnumerator();
  const size_t count = e->remaining();
  s->order = static_cast<Cell**>(x_heap_malloc(s->heap, (count ? count : 1) * sizeof(Cell*)));
  if (!s->order) {
    s->failed = true;
    return;
  }
  while (MRObject* object = e->nextObject()) {
    auto* layer = static_cast<LVLayer*>(object);
    Cell* c = newCell(s, layer);
    if (!c) return;
    if (s->orderCount < count) s->order[s->orderCount++] = c;
    // A later layer of the same name takes the name over.
    if (MRString* name = storedObject<MRString>(layer, lv_atom::name)) x_hash_table_insert(s->names, name, c);
  }
  for (Cell* c = s->cells; c; c = c->next) {
    if (c == s->super || !c->constraints) continue;
    const size_t n = c->constraints->count();
    for (size_t i = 0; i < n; ++i) {
      LVConstraint* k = as_constraint(c->constraints->objectAtIndex(i));
      if (!k) continue;
      const int32_t attr = k->attribute(), srcAttr = k->sourceAttribute();
      if (attr >= 0 && attr <= 3) ++c->xConstraints;
      if (attr >= 4 && attr <= 7) ++c->yConstraints;
      if (attr < 0 || attr > 7 || srcAttr < 0 || srcAttr > 7) continue;
      Cell* source = k->sourceName() ? static_cast<Cell*>(x_hash_table_lookup(s->names, k->sourceName(), nullptr)) : nullptr;
      if (!source) {
        MRLog("invalid srcId %@ in layer %@", k->sourceName(), superlayer->name());
        continue;
      }
      auto* r = static_cast<Relation*>(x_heap_calloc(s->heap, sizeof(Relation)));
      if (!r) {
        s->failed = true;
        return;
      }
      r->constrained = c;
      r->source = source;
      r->constraint = k;
      Relation** cHead = srcAttr > 3 ? &c->y : &c->x;
      r->nextInConstrained = *cHead;
      *cHead = r;
      if (source != c) {
        Relation** sHead = srcAttr > 3 ? &source->y : &source->x;
        r->nextInSource = *sHead;
        *sHead = r;
      }
    }
  }
}

void solver_free(Solver* s) {
  if (s->heap) x_heap_free(s->heap);
  *s = Solver{};
}

LVConstraint* as_constraint(MRObject* object) {
  if (object && object->isa() == LVConstraint::classRecord()) return static_cast<LVConstraint*>(object);
  return dynamic_cast<LVConstraint*>(object);
}

Cell* solver_cell(Solver* s, LVLayer* layer, size_t hint) {
  if (hint < s->orderCount && s->order[hint]->layer == layer) return s->order[hint];
  if (!s->layers) return nullptr;
  return static_cast<Cell*>(x_hash_table_lookup(s->layers, layer, nullptr));
}

void solver_set_value(Solver* s, Cell* cell, int a, double v) {
  if (a < 0 || a > 7 || (cell->known & (1u << a))) return;
  store(s, cell, a, v);
  Frame* top = nullptr;
  if (!push(s, &top, cell, a)) return;
  while (top) {
    Relation* r = top->relation;
    if (!r) {
      Frame* done = top;
      top = done->below;
      done->below = s->freeFrames;
      s->freeFrames = done;
      continue;
    }
    Cell* c = top->cell;
    top->relation = nextIn(r, c);
    if (r->used) continue;
    const LVConstraint* k = r->constraint;
    const int attr = k->attribute(), srcAttr = k->sourceAttribute();
    Cell* target = nullptr;
    int ta = 0;
    double tv = 0;
    if (c == r->source && (c->known & (1u << srcAttr)) && !(r->constrained->known & (1u << attr))) {
      target = r->constrained;
      ta = attr;
      tv = c->values[srcAttr] * k->scale() + k->offset();
    } else if (c == r->constrained && (c->known & (1u << attr)) && !(r->source->known & (1u << srcAttr)) &&
               k->scale() != 0) {
      target = r->source;
      ta = srcAttr;
      tv = (c->values[attr] - k->offset()) / k->scale();
    }
    if (!target) continue;
    r->used = true;
    store(s, target, ta, tv);
    if (!push(s, &top, target, ta)) return;
  }
}

}  // namespace LV::Layout
