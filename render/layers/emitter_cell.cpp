// Emitter cell records: copies, lookup by key, wire coding.

#include "render/layers/emitter_cell.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/key_path.h"

namespace LV::Render {
namespace {

// Property names by parameter index; the colour (16 to 19) has none.
const char *const kParameterNames[EmitterCell::kParameterCount] = {
    "birthRate",     "lifetime",      "lifetimeRange", "emissionLatitude", "emissionLongitude",
    "emissionRange", "velocity",      "velocityRange", "xAcceleration",    "yAcceleration",
    "zAcceleration", "scale",         "scaleRange",    "scaleSpeed",       "spin",
    "spinRange",     nullptr,         nullptr,         nullptr,            nullptr,
    "redRange",      "greenRange",    "blueRange",     "alphaRange",       "redSpeed",
    "greenSpeed",    "blueSpeed",     "alphaSpeed",    "minificationFilterBias"};

// Slots without a name keep atom 0.
struct ParameterAtoms {
  LVAtom atoms[EmitterCell::kParameterCount] = {};
  ParameterAtoms() {
    for (int i = 0; i < EmitterCell::kParameterCount; ++i)
      if (kParameterNames[i]) atoms[i] = LVInternAtomWithCString(kParameterNames[i], true);
  }
};

}  // namespace

Ref<EmitterCell> EmitterCell::new_cell() { return Ref<EmitterCell>::adopt(new (std::nothrow) EmitterCell); }

namespace {

// Whether the cell is in the tree of the array (trees are kept within
// kMaxEmitterCellDepth levels, so the walk ends).
bool tree_holds(const Array *cells, const EmitterCell *cell) {
  // An array that holds plain values has no objects to ask for.
  if (!cells || cells->holds_values()) return false;
  for (uint32_t i = 0; i < cells->count(); ++i) {
    Object *o = cells->object_at(i);
    if (!o || o->type() != kTypeEmitterCell) continue;
    if (o == cell || tree_holds(static_cast<EmitterCell *>(o)->sub_cells(), cell)) return true;
  }
  return false;
}

}  // namespace

// Both tests come before any change. Sub-cells 7 levels deep make this cell 8 deep and are
// accepted; 8 levels would make it 9 and are refused; a null array clears the sub-cells and gives
// depth 1. Refusing a tree that holds this cell prevents a cycle, which would make the recursion
// in copy and encode endless and leave cells that keep each other alive.
bool EmitterCell::set_sub_cells(Array *cells) {
  const int below = emitter_cells_depth(cells);
  if (below + 1 > kMaxEmitterCellDepth || tree_holds(cells, this)) return false;
  sub_cells_ = Ref<Array>(cells);
  depth_ = below + 1;
  return true;
}

Ref<EmitterCell> EmitterCell::copy() const {
  Ref<EmitterCell> c = new_cell();
  if (!c) return nullptr;
  c->set_flags(flags());
  c->name_ = name_;
  c->contents_ = contents_;
  c->contents_rect_ = contents_rect_;
  c->timing_ = timing_;
  std::memcpy(c->params_, params_, sizeof params_);
  // This calls copy again for every sub-cell, so the whole tree is duplicated and a parameter
  // changed in the copy leaves the original alone.
  c->sub_cells_ = emitter_cells_copy(sub_cells_.get());
  c->depth_ = depth_;
  return c;
}

Ref<Array> emitter_cells_copy(const Array *cells) {
  if (!cells || cells->holds_values() || cells->count() == 0) return nullptr;
  // Owns the new cells until the array is built and releases them on an early return; elements
  // carries the same cells as the bare pointers that new_array takes.
  std::vector<Ref<EmitterCell>> copies;
  std::vector<const void *> elements;
  for (uint32_t i = 0; i < cells->count(); ++i) {
    Object *o = cells->object_at(i);
    // Skipped elements leave no gap: an array of a, null, b is copied as a, b, with b moving from
    // index 2 to 1.
    if (!o || o->type() != kTypeEmitterCell) continue;
    Ref<EmitterCell> c = static_cast<EmitterCell *>(o)->copy();
    if (!c) return nullptr;
    elements.push_back(c.get());
    copies.push_back(std::move(c));
  }
  if (elements.empty()) return nullptr;
  return Array::new_array(uint32_t(elements.size()), elements.data(), true, 0);
}

int emitter_cells_depth(const Array *cells) {
  if (!cells || cells->holds_values()) return 0;
  int depth = 0;
  for (uint32_t i = 0; i < cells->count(); ++i) {
    Object *o = cells->object_at(i);
    if (o && o->type() == kTypeEmitterCell) {
      // Uses the depth stored in each cell instead of walking its tree; cells of depth 1 and 3
      // give 3.
      const int d = static_cast<EmitterCell *>(o)->depth();
      if (d > depth) depth = d;
    }
  }
  return depth;
}

int cell_atom_param_index(LVAtom atom) {
  // Built on the first call; C++ guarantees that concurrent first calls initialise it once.
  static const ParameterAtoms table;
  // Needed because the four colour slots hold atom 0: without this test, atom 0 would match index
  // 16.
  if (!atom) return -1;
  for (int i = 0; i < EmitterCell::kParameterCount; ++i)
    if (table.atoms[i] == atom) return i;
  return -1;
}

EmitterCell *emitter_find_cell(const Array *cells, LVAtom key) {
  if (!cells || cells->holds_values() || key == 0) return nullptr;
  auto cell_at = [&](uint32_t i) -> EmitterCell * {
    Object *o = cells->object_at(i);
    return o && o->type() == kTypeEmitterCell ? static_cast<EmitterCell *>(o) : nullptr;
  };
  // An index atom is settled here and is not tried as a name: an index past the end, or an element
  // that is null or no cell, gives null.
  if (key_path_is_index_atom(key)) {
    const uint32_t index = key_path_index_of_atom(key);
    return index < cells->count() ? cell_at(index) : nullptr;
  }
  for (uint32_t i = 0; i < cells->count(); ++i)
    if (EmitterCell *c = cell_at(i); c && c->name() == key) return c;
  return nullptr;
}

// The fields are written without tags or a parameter count, so decode has to read them in exactly
// this order, and a change of kParameterCount changes the record on both sides. The depth is not
// written; decode gets it again through set_sub_cells.
void EmitterCell::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_atom(name_);
  e.encode_object(contents_.get());
  e.encode_object(contents_rect_.get());
  e.encode_object(sub_cells_.get());
  e.encode_object(timing_.get());
  for (float p : params_) e.encode_float32(p);
}

Ref<EmitterCell> EmitterCell::decode(Decoder &d) {
  Ref<EmitterCell> c = new_cell();
  if (!c) {
    d.set_error();
    return nullptr;
  }
  c->set_flags(d.decode_int16());
  c->name_ = d.decode_atom();
  c->contents_ = d.decode_object();
  Ref<Object> rect = d.decode_object(kTypeVector);
  // leak hands the decoded reference over to the typed Ref without changing the count.
  c->contents_rect_ = Ref<Vector>::adopt(static_cast<Vector *>(rect.leak()));
  Ref<Object> cells = d.decode_object(kTypeArray);
  Ref<Object> timing = d.decode_object(kTypeTiming);
  c->timing_ = Ref<Timing>::adopt(static_cast<Timing *>(timing.leak()));
  for (float &p : c->params_) p = d.decode_float32();
  // One test after the last field covers all the reads; whatever was decoded is released by its
  // Ref.
  if (d.error()) return nullptr;
  Array *sub = static_cast<Array *>(cells.get());
  if (sub && !sub->holds_values()) {
    for (uint32_t i = 0; i < sub->count(); ++i) {
      Object *o = sub->object_at(i);
      if (o && o->type() != kTypeEmitterCell) {
        // Only the sub-cells are given up: the cell is returned with its other fields, no
        // sub-cells and depth 1. Null elements are let through.
        d.drop("emitter sub-cell of another kind");
        return c;
      }
    }
  }
  // Inner cells were decoded first and already have their depth, so this test needs only the level
  // directly below.
  if (!c->set_sub_cells(sub)) d.drop("emitter cells nested too deep");
  return c;
}

void EmitterCell::show(int, uint32_t) const { x_log("(emitterCell %u)", unsigned(name_)); }

}  // namespace LV::Render
