#include "layer/layout/constraint_solver.h"

#include "layer/layout/constraint.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/model/attr_list.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_state.h"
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

bool sameName(const MRString* a, const MRString* b) {
  return a == b || (a && b && a->isEqual(b));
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
  return c;
}

// Enters the cell under its name; a later cell of the same name takes the
// name over.
void enterName(Solver* s, MRString* name, Cell* c) {
  c->name = name;
  if (!x_hash_table_insert(s->names, name, c)) s->namesUnique = false;
}

Cell* lookupName(Solver* s, MRString* name) {
  return name ? static_cast<Cell*>(x_hash_table_lookup(s->names, name, nullptr)) : nullptr;
}

// The cell a constraint's source names, when it can be told before every
// name is known. Chained siblings name the layer before them and most
// other constraints name the superlayer; once it is known that no two
// cells share a name, a cell carrying the name is the one the name table
// gives.
Cell* likelySource(Solver* s, Cell* c, MRString* name) {
  if (!name) return nullptr;
  if (c->next && c->next->name && sameName(c->next->name, name)) return c->next;
  if (sameName(s->super->name, name)) return s->super;
  return nullptr;
}

// The cell's constraints as relations waiting for their source; counts the
// constraints of each axis.
bool readConstraints(Solver* s, Cell* c) {
  if (!c->constraints) return true;
  Relation** tail = &c->pending;
  const size_t n = c->constraints->count();
  for (size_t i = 0; i < n; ++i) {
    LVConstraint* k = as_constraint(c->constraints->objectAtIndex(i));
    if (!k) continue;
    const int32_t attr = k->attribute(), srcAttr = k->sourceAttribute();
    if (attr >= 0 && attr <= 3) ++c->xConstraints;
    if (attr >= 4 && attr <= 7) ++c->yConstraints;
    if (attr < 0 || attr > 7 || srcAttr < 0 || srcAttr > 7) continue;
    auto* r = static_cast<Relation*>(x_heap_calloc(s->heap, sizeof(Relation)));
    if (!r) {
      s->failed = true;
      return false;
    }
    r->constrained = c;
    r->sourceName = k->sourceName();
    r->source = likelySource(s, c, r->sourceName);
    r->scale = k->scale();
    r->offset = k->offset();
    r->attribute = int8_t(attr);
    r->sourceAttribute = int8_t(srcAttr);
    *tail = r;
    tail = &r->nextPending;
  }
  return true;
}

// The layer table, made when a layer is first not found at its hint. The
// newest cell of a layer wins, as when every cell was entered in order.
bool makeLayerTable(Solver* s) {
  s->layers = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, s->heap, nullptr);
  if (!s->layers) {
    s->failed = true;
    return false;
  }
  for (Cell* c = s->cells; c; c = c->next)
    if (!x_hash_table_lookup(s->layers, c->layer, nullptr)) x_hash_table_insert(s->layers, c->layer, c);
  return true;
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
  if (!s->names) {
    s->failed = true;
    return;
  }
  static MRString* const kSuperlayer = MRString::stringWithUTF8String("superlayer").leak();
  s->super = newCell(s, superlayer);
  if (!s->super) return;
  enterName(s, kSuperlayer, s->super);
  Ref<LVSublayerEnumerator> e = superlayer->sublayerEnumerator();
  const size_t count = e->remaining();
  s->order = static_cast<Cell**>(x_heap_malloc(s->heap, (count ? count : 1) * sizeof(Cell*)));
  if (!s->order) {
    s->failed = true;
    return;
  }
  // One walk over the sublayers reads each layer's name and constraints
  // while its memory is at hand; the relations are linked afterwards, when
  // every name is known.
  for (;;) {
    prefetch_layers([&](uint64_t ahead) { return static_cast<LVLayer*>(e->peek(ahead)); });
    MRObject* object = e->nextObject();
    if (!object) break;
    auto* layer = static_cast<LVLayer*>(object);
    Cell* c = newCell(s, layer);
    if (!c) return;
    if (s->orderCount < count) s->order[s->orderCount++] = c;
    // A later layer of the same name takes the name over.
    if (MRString* name = storedObject<MRString>(layer, lv_atom::name)) enterName(s, name, c);
    if (!readConstraints(s, c)) return;
  }
  // Newest cell first, each cell's relations in the order of its
  // constraints: the order of the lists decides which of two conflicting
  // relations sets a value first.
  for (Cell* c = s->cells; c; c = c->next) {
    for (Relation* r = c->pending; r; r = r->nextPending) {
      Cell* source = s->namesUnique && r->source ? r->source : lookupName(s, r->sourceName);
      if (!source) {
        MRLog("invalid srcId %@ in layer %@", r->sourceName, superlayer->name());
        continue;
      }
      r->source = source;
      Relation** cHead = r->sourceAttribute > 3 ? &c->y : &c->x;
      r->nextInConstrained = *cHead;
      *cHead = r;
      if (source != c) {
        Relation** sHead = r->sourceAttribute > 3 ? &source->y : &source->x;
        r->nextInSource = *sHead;
        *sHead = r;
      }
    }
  }
}

void prefetch_layer(LVLayer* layer, int stage) {
  if (stage == 0) {
    __builtin_prefetch(layer);
    return;
  }
  const _LVLayerState* st = LVLayerGetState(layer);
  if (stage == 1) {
    __builtin_prefetch(st);
    return;
  }
  const _LVAttrList* list = st->attributes;
  if (!list) return;
  if (stage == 2)
    __builtin_prefetch(list);
  else
    __builtin_prefetch(list->first);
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
  if (!s->layers && (!s->heap || !makeLayerTable(s))) return nullptr;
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
    const int attr = r->attribute, srcAttr = r->sourceAttribute;
    Cell* target = nullptr;
    int ta = 0;
    double tv = 0;
    if (c == r->source && (c->known & (1u << srcAttr)) && !(r->constrained->known & (1u << attr))) {
      target = r->constrained;
      ta = attr;
      tv = c->values[srcAttr] * r->scale + r->offset;
    } else if (c == r->constrained && (c->known & (1u << attr)) && !(r->source->known & (1u << srcAttr)) &&
               r->scale != 0) {
      target = r->source;
      ta = srcAttr;
      tv = (c->values[attr] - r->offset) / r->scale;
    }
    if (!target) continue;
    r->used = true;
    store(s, target, ta, tv);
    if (!push(s, &top, target, ta)) return;
  }
}

}  // namespace LV::Layout
