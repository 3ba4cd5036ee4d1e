#include "layer/layout/constraint_solver.h"

#include <cstdlib>
#include <cstring>

#include "layer/layout/constraint.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/packed_layout.h"
#include "layer/layout/sublayer_enumerator.h"
#include "layer/model/attr_list.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_state.h"
#include "platform/razador/array.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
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

// Both are strings already: compared as strings, without the object
// equality's class test.
bool sameName(const MRString* a, const MRString* b) {
  return a == b || (a && b && a->isEqualToString(b));
}

}  // namespace

// A slot of the name index: the cell's place in the array plus one (0: an
// empty slot) and the high half of the name's hash, compared before the
// names are.
struct NameSlot {
  uint32_t hash;
  uint32_t cell;
};

namespace {

// Cells whose names enter the index this many steps after their slot was
// asked for, so that the slot (anywhere in the index) is at hand by then.
constexpr size_t kNameDelay = 16;

// A stored object property of the layer, read from its current state
// without the transaction's lock (as layout reads the layout manager);
// neither property has a default. Null when the stored object is not of
// the property's kind (values set by key may be of any class).
template <class T>
T* storedObject(LVLayer* layer, LVAtom atom) {
  MRObject* object = nullptr;
  LVAttrListGet(LVLayerGetState(layer)->attributes, atom, kLVValueCopiedPointer, &object);
  if (object && object->isa() == T::classRecord()) return static_cast<T*>(object);
  return dynamic_cast<T*>(object);
}

uint32_t slotHash(uint64_t hash) { return uint32_t(hash >> 32); }

// A cell of nothing known for the layer, its fields set one by one: the
// copy of an empty cell that assigning Cell{} makes is a string store,
// slow to start, once per layer.
void clearCell(Cell* c, LVLayer* layer) {
  c->layer = layer;
  c->name = nullptr;
  c->nameHash = 0;
  c->x = c->y = c->relations = nullptr;
  c->relationCount = 0;
  c->xConstraints = c->yConstraints = 0;
  c->known = 0;
  c->floating = false;
  c->keep = 0;
  for (double& v : c->values) v = 0;
  c->geometry.position = DXPoint{0, 0};
  c->geometry.size = DXSize{0, 0};
  c->geometry.plain = false;
}

// The block a thread keeps for its next large layout (see solver_init).
struct SpareBlock {
  char* data = nullptr;
  size_t size = 0;
  ~SpareBlock() { std::free(data); }
};
thread_local SpareBlock tSpare;

// Layouts needing less than this much go to the arena alone: the system
// allocator serves them from memory it keeps anyway.
constexpr size_t kBlockMinimum = size_t(64) << 10;
// A block larger than this is not kept after its layout.
constexpr size_t kBlockKeepLimit = size_t(16) << 20;
constexpr size_t kBlockAlign = 16;

// Takes the thread's block when it holds at least want bytes, else makes
// one (the smaller spare is freed); no block when none can be had.
void takeBlock(Solver* s, size_t want) {
  if (tSpare.size < want) {
    std::free(tSpare.data);
    tSpare = {};
    // Rounded up so that slightly larger layouts find it big enough.
    const size_t size = (want + (size_t(64) << 10) - 1) & ~((size_t(64) << 10) - 1);
    tSpare.data = static_cast<char*>(std::malloc(size));
    if (!tSpare.data) return;
    tSpare.size = size;
  }
  s->block = tSpare.data;
  s->blockSize = tSpare.size;
  tSpare.data = nullptr;
  tSpare.size = 0;
}

// Gives the block back to the thread, which keeps the larger of it and a
// block a nested solver gave back meanwhile.
void giveBackBlock(Solver* s) {
  if (!s->block) return;
  if (s->blockSize <= kBlockKeepLimit && s->blockSize > tSpare.size) {
    std::free(tSpare.data);
    tSpare.data = s->block;
    tSpare.size = s->blockSize;
  } else {
    std::free(s->block);
  }
  s->block = nullptr;
}

// n bytes from the solver's block while it has room, else from the arena.
void* solverAlloc(Solver* s, size_t n) {
  const size_t size = (n + kBlockAlign - 1) & ~(kBlockAlign - 1);
  if (s->block && size >= n && size <= s->blockSize - s->blockUsed) {
    void* p = s->block + s->blockUsed;
    s->blockUsed += size;
    return p;
  }
  return x_heap_malloc(s->heap, n);
}

void* solverCalloc(Solver* s, size_t n) {
  void* p = solverAlloc(s, n);
  if (p) std::memset(p, 0, n);
  return p;
}

NameSlot* findSlot(Solver* s, uint64_t hash, const MRString* name) {
  const uint32_t h = slotHash(hash);
  for (size_t i = hash & s->nameMask;; i = (i + 1) & s->nameMask) {
    NameSlot* slot = s->names + i;
    if (!slot->cell || (slot->hash == h && sameName(s->cells[slot->cell - 1].name, name))) return slot;
  }
}

// Enters the cell under its name (when it has one); a later cell of the
// same name takes the name over.
void enterName(Solver* s, Cell* c) {
  if (!c->name) return;
  NameSlot* slot = findSlot(s, c->nameHash, c->name);
  if (slot->cell) s->namesUnique = false;
  slot->hash = slotHash(c->nameHash);
  slot->cell = uint32_t(c - s->cells) + 1;
}

// Names the cell; its entry in the index waits (see kNameDelay).
void setName(Solver* s, Cell* c, MRString* name) {
  c->name = name;
  c->nameHash = name->hash();
  __builtin_prefetch(s->names + (c->nameHash & s->nameMask));
}

Cell* lookupName(Solver* s, MRString* name) {
  if (!name) return nullptr;
  const NameSlot* slot = findSlot(s, name->hash(), name);
  return slot->cell ? s->cells + (slot->cell - 1) : nullptr;
}

// The cell a constraint's source names, when it can be told before every
// name is known. Chained siblings name the layer before them and most
// other constraints name the superlayer; once it is known that no two
// cells share a name, a cell carrying the name is the one the name index
// gives.
Cell* likelySource(Solver* s, Cell* c, MRString* name) {
  if (!name) return nullptr;
  if (c > s->cells + 1 && sameName(c[-1].name, name)) return c - 1;
  if (sameName(s->super->name, name)) return s->super;
  return nullptr;
}

// The cell's constraints as relations waiting for their source, in the
// order of the constraints, one block per cell; counts the constraints of
// each axis.
bool readConstraints(Solver* s, Cell* c, MRArray* constraints) {
  if (!constraints) return true;
  const size_t n = constraints->count();
  if (!n) return true;
  auto* block = static_cast<Relation*>(solverAlloc(s, n * sizeof(Relation)));
  if (!block) {
    s->failed = true;
    return false;
  }
  c->relations = block;
  for (size_t i = 0; i < n; ++i) {
    LVConstraint* k = as_constraint(constraints->objectAtIndex(i));
    if (!k) continue;
    const int32_t attr = k->attribute(), srcAttr = k->sourceAttribute();
    if (attr >= 0 && attr <= 3) ++c->xConstraints;
    if (attr >= 4 && attr <= 7) ++c->yConstraints;
    if (attr < 0 || attr > 7 || srcAttr < 0 || srcAttr > 7) continue;
    Relation* r = block + c->relationCount++;
    *r = Relation{};
    r->constrained = c;
    r->sourceName = k->sourceName();
    r->source = likelySource(s, c, r->sourceName);
    r->scale = k->scale();
    r->offset = k->offset();
    r->attribute = int8_t(attr);
    r->sourceAttribute = int8_t(srcAttr);
  }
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
  // Done when the axis was complete or holds one value only.
  if (bits == 0xF || !(bits & (bits - 1))) return;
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

void solver_init(Solver* s, LVLayer* superlayer, void* buffer, size_t length, Gather gather) {
  *s = Solver{};
  s->heap = x_heap_new_with_ptr(0, buffer, length);
  if (!s->heap) {
    s->failed = true;
    return;
  }
  s->enumerator = superlayer->sublayerEnumerator();
  LVSublayerEnumerator* e = s->enumerator.get();
  const size_t count = size_t(e->remaining()) + 1;
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  if (count > UINT32_MAX - 1) {
    s->failed = true;
    return;
  }
  // Room for the cells, the name index and one relation per layer (more
  // come from the arena).
  const size_t want = count * (sizeof(Cell) + sizeof(Relation) + 2 * kBlockAlign) + slots * sizeof(NameSlot) + kBlockAlign;
  if (want >= kBlockMinimum) takeBlock(s, want);
  s->cells = static_cast<Cell*>(solverAlloc(s, count * sizeof(Cell)));
  s->names = static_cast<NameSlot*>(solverCalloc(s, slots * sizeof(NameSlot)));
  if (!s->cells || !s->names) {
    s->failed = true;
    return;
  }
  s->nameMask = slots - 1;
  static MRString* const kSuperlayer = MRString::stringWithUTF8String("superlayer").leak();
  s->super = s->cells;
  clearCell(s->super, superlayer);
  s->cellCount = 1;
  s->missing = 8;
  setName(s, s->super, kSuperlayer);
  // One walk over the sublayers reads each layer's name, constraints and
  // (when asked) preferred size, floating and geometry while its memory is
  // at hand; the relations are linked afterwards, when every name is known.
  LVLayoutPreferredSizeReader preferred;
  FloatingReader floating;
  while (s->cellCount < count) {
    prefetch_layers([&](uint64_t ahead) { return static_cast<LVLayer*>(e->peek(ahead)); });
    MRObject* object = e->nextObject();
    if (!object) break;
    auto* layer = static_cast<LVLayer*>(object);
    Cell* c = s->cells + s->cellCount++;
    clearCell(c, layer);
    s->missing += 8;
    if (s->cellCount > kNameDelay) enterName(s, c - kNameDelay);
    // A later layer of the same name takes the name over.
    if (MRString* name = storedObject<MRString>(layer, lv_atom::name)) setName(s, c, name);
    if (!readConstraints(s, c, storedObject<MRArray>(layer, lv_atom::constraints))) return;
    // Until the size of an axis is known, its place holds the preferred
    // size: nothing else writes there before (see store).
    if (gather != Gather::kSingleAxisPreferredSizes) continue;
    if (c->xConstraints == 1 || c->yConstraints == 1) {
      bool ranOtherCode = false;
      const DXSize p = preferred.preferredSize(layer, &ranOtherCode);
      // Read before that code ran, the cells before this one may be stale.
      if (ranOtherCode) s->freshFrom = s->cellCount - 1;
      c->values[kLVConstraintWidth] = p.width;
      c->values[kLVConstraintHeight] = p.height;
    }
    c->floating = floating.isFloating(layer);
    c->geometry = LVLayerReadPlainGeometry(layer);
  }
  for (size_t i = s->cellCount > kNameDelay ? s->cellCount - kNameDelay : 0; i < s->cellCount; ++i)
    enterName(s, s->cells + i);
  // Newest cell first, each cell's relations in the order of its
  // constraints: the order of the lists decides which of two conflicting
  // relations sets a value first.
  for (size_t i = s->cellCount; i-- > 0;) {
    Cell* c = s->cells + i;
    for (Relation* r = c->relations; r < c->relations + c->relationCount; ++r) {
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

namespace {

// Both ends of an object: a small one may still straddle two lines.
template <class T>
void prefetchObject(const T* p) {
  __builtin_prefetch(p);
  __builtin_prefetch(reinterpret_cast<const char*>(p) + sizeof(T) - 1);
}

}  // namespace

void prefetch_layer(LVLayer* layer, int stage) {
  if (stage == 0) {
    prefetchObject(layer);
    return;
  }
  const _LVLayerState* st = LVLayerGetState(layer);
  if (stage == 1) {
    prefetchObject(st);
    return;
  }
  const _LVAttrList* list = st->attributes;
  if (!list) return;
  if (stage == 2) {
    prefetchObject(list);
    return;
  }
  const _LVAttrListNode* node = list->first;
  if (stage == 3)
    prefetchObject(node);
  else if (node->next)
    prefetchObject(node->next);
}

bool FloatingReader::isFloating(LVLayer* layer) {
  const _LVLayerState* st = LVLayerGetState(layer);
  signed char floating = 0;
  if (LVAttrListGet(st->attributes, lv_atom::floating, kLVValueChar, &floating)) return floating != 0;
  const MRClass* cls = layer->isa();
  if (lv_state::get(st, lv_state::kHasStyle)) {
    LVLayerDefaultValueForState(cls, st, lv_atom::floating, kLVValueChar, &floating);
    return floating != 0;
  }
  if (cls != cls_) {
    LVLayerDefaultValueForState(cls, st, lv_atom::floating, kLVValueChar, &floating);
    cls_ = cls;
    classDefault_ = floating != 0;
  }
  return classDefault_;
}

void solver_free(Solver* s) {
  giveBackBlock(s);
  if (s->heap) x_heap_free(s->heap);
  *s = Solver{};
}

LVConstraint* as_constraint(MRObject* object) {
  if (object && object->isa() == LVConstraint::classRecord()) return static_cast<LVConstraint*>(object);
  return dynamic_cast<LVConstraint*>(object);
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
