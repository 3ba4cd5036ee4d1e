// Emitter layer records: copies, the state's look-up at commit, property
// access by key path and wire coding.

#include "render/layers/emitter_layer.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"

namespace LV::Render {
namespace {

LVAtom atom_of(const char *name) { return LVInternAtomWithCString(name, true); }

// The atoms are interned once, when atoms() is first called. Each entry of singles carries its own
// parameter index, so their order does not matter.
struct EmitterAtoms {
  LVAtom cells = atom_of("emitterCells");
  LVAtom contents = atom_of("contents");
  LVAtom position = atom_of("emitterPosition");
  LVAtom size = atom_of("emitterSize");
  LVAtom x = atom_of("x");
  LVAtom y = atom_of("y");
  LVAtom width = atom_of("width");
  LVAtom height = atom_of("height");
  struct Single {
    LVAtom atom;
    int index;
  } singles[7] = {{atom_of("birthRate"), EmitterLayer::kBirthRate},   {atom_of("lifetime"), EmitterLayer::kLifetime},
                  {atom_of("emitterZPosition"), EmitterLayer::kZPosition}, {atom_of("emitterDepth"), EmitterLayer::kDepth},
                  {atom_of("velocity"), EmitterLayer::kVelocity},     {atom_of("scale"), EmitterLayer::kScale},
                  {atom_of("spin"), EmitterLayer::kSpin}};

  int single_index(LVAtom a) const {
    for (const Single &s : singles)
      if (s.atom == a) return s.index;
    return -1;
  }
};

const EmitterAtoms &atoms() {
  static const EmitterAtoms a;
  return a;
}

// The cell named by the atoms (emitterCells, key)... from the array, and
// how many atoms that took; null when they name none.
EmitterCell *walk_cells(Array *cells, size_t count, const LVAtom *a, size_t *used) {
  const LVAtom key_cells = atoms().cells;
  EmitterCell *cell = nullptr;
  size_t i = 0;
  // A step needs both emitterCells and a key after it. For emitterCells, a, emitterCells, b,
  // velocity, i goes 0, 2, 4 and stops there, so used is 4 and the cell is b.
  while (i + 1 < count && a[i] == key_cells) {
    // The first step searches the layer's own array, later ones the sub-cells of the cell just
    // found.
    EmitterCell *next = emitter_find_cell(cell ? cell->sub_cells() : cells, a[i + 1]);
    // used is not written on this path, so callers test the cell before they look at it.
    if (!next) return nullptr;
    cell = next;
    i += 2;
  }
  *used = i;
  return cell;
}

// The parameter a key path names: (emitterCells, key)... then a cell
// property with an index.
float *cell_parameter(Array *cells, size_t count, const LVAtom *a) {
  size_t used = 0;
  EmitterCell *cell = walk_cells(cells, count, a, &used);
  // Exactly one atom has to remain for the property. The path emitterCells, a uses both of its
  // atoms and gives null, as does one with two atoms left over.
  if (!cell || used + 1 != count) return nullptr;
  const int index = cell_atom_param_index(a[used]);
  return index < 0 ? nullptr : cell->parameters() + index;
}

// The cell whose contents a key path names: (emitterCells, key)...,
// contents.
EmitterCell *contents_cell(Array *cells, KeyPath key_path) {
  const size_t count = key_path_count(&key_path);
  // The shortest such path is emitterCells, a key and contents; the upper limit keeps the loop
  // below within the fixed array.
  if (count < 3 || count > kMaxKeyPathComponents) return nullptr;
  LVAtom a[kMaxKeyPathComponents];
  for (size_t i = 0; i < count; ++i) a[i] = key_path_atom(&key_path, i);
  size_t used = 0;
  EmitterCell *cell = walk_cells(cells, count, a, &used);
  return cell && used + 1 == count && a[used] == atoms().contents ? cell : nullptr;
}

}  // namespace

Ref<EmitterLayer> EmitterLayer::new_emitter() { return Ref<EmitterLayer>::adopt(new (std::nothrow) EmitterLayer); }

bool EmitterLayer::set_cells(Array *cells) {
  // A layer adds no level of its own, so trees of the full depth of 8 are accepted here, while a
  // cell takes at most 7 levels below itself.
  if (emitter_cells_depth(cells) > kMaxEmitterCellDepth) return false;
  cells_ = Ref<Array>(cells);
  return true;
}

bool EmitterLayer::make_state() {
  if (state_) return true;
  state_ = Ref<EmitterState>::adopt(new (std::nothrow) EmitterState);
  if (!state_) return false;
  // The random value starts from the layer's seed; commit_layer passes the same seed to
  // make_listed instead.
  state_->random = seed_;
  return true;
}

bool EmitterLayer::is_active() const {
  if (!state_) return false;
  // Copies of the layer share the state, so its contents are read and stepped only with its lock
  // held.
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->cells.count > 0;
}

Ref<LayerSubclass> EmitterLayer::copy() {
  Ref<EmitterLayer> r = new_emitter();
  if (!r) return nullptr;
  r->set_flags(flags());
  r->layer_id_ = layer_id_;
  // The state is shared but the cells are duplicated: the copy carries on with the same particles,
  // while changes to its cell parameters do not reach the source.
  r->state_ = state_;
  r->cells_ = emitter_cells_copy(cells_.get());
  r->shape_ = shape_;
  r->mode_ = mode_;
  r->render_mode_ = render_mode_;
  std::memcpy(r->params_, params_, sizeof params_);
  return r;
}

void EmitterLayer::commit_layer(Context *context, Layer *, Handle *) {
  // A state that is already attached stays. Otherwise one found for this layer id and context is
  // taken up, and a new one is listed only when there is none, so replacing the layer's record
  // does not restart its particles.
  if (state_) return;
  state_ = EmitterState::find(layer_id_, context);
  if (!state_) state_ = EmitterState::make_listed(layer_id_, context, seed_);
}

bool EmitterLayer::update(Layer *, double time) {
  if (!state_) return false;
  std::lock_guard<std::mutex> hold(state_->lock);
  return emitter_step(*this, *state_, time);
}

bool EmitterLayer::get_volume(Volume *out) {
  if (!state_) return false;
  std::lock_guard<std::mutex> hold(state_->lock);
  // With no cells in the state the result is false and out is left untouched.
  if (state_->cells.count == 0) return false;
  *out = state_->volume;
  return true;
}

bool EmitterLayer::get_bounds(DXRect *out) {
  Volume v;
  if (!get_volume(&v)) return false;
  // Works on the copy that get_volume made, after its lock was released; taking the lock here
  // around that call would deadlock, as std::mutex is not recursive.
  v.get_rect(*out);
  return true;
}

// This and the two methods below resolve the path through contents_cell, so they agree on which
// paths name an object.
bool EmitterLayer::keypath_is_object(KeyPath key_path) { return contents_cell(cells_.get(), key_path) != nullptr; }

Object *EmitterLayer::get_keypath_object(KeyPath key_path) {
  EmitterCell *cell = contents_cell(cells_.get(), key_path);
  return cell ? cell->contents() : nullptr;
}

void EmitterLayer::set_keypath_object(KeyPath key_path, Object *object) {
  // A path that names no cell's contents is ignored.
  if (EmitterCell *cell = contents_cell(cells_.get(), key_path)) cell->set_contents(object);
}

size_t EmitterLayer::get_property(size_t count, const LVAtom *a, size_t capacity, double *buffer, double **result) {
  // Returns the number of values written, 0 for no such property. At least four slots are demanded
  // although no branch writes more than two.
  if (count == 0 || capacity < 4) return 0;
  const EmitterAtoms &e = atoms();
  *result = buffer;
  if (a[0] == e.cells) {
    const float *p = cell_parameter(cells_.get(), count, a);
    if (!p) return 0;
    buffer[0] = *p;
    return 1;
  }
  if (a[0] == e.position || a[0] == e.size) {
    // The two components are neighbours in params_, so base + 1 is y or height.
    const int base = a[0] == e.position ? kPositionX : kSizeWidth;
    const LVAtom first = a[0] == e.position ? e.x : e.width, second = a[0] == e.position ? e.y : e.height;
    if (count == 1) {
      buffer[0] = params_[base];
      buffer[1] = params_[base + 1];
      return 2;
    }
    // The component has to belong to the property: emitterPosition with width is refused.
    if (count != 2 || (a[1] != first && a[1] != second)) return 0;
    // The comparison adds 0 or 1, so emitterPosition with y reads the slot after kPositionX.
    buffer[0] = params_[base + (a[1] == second)];
    return 1;
  }
  const int index = e.single_index(a[0]);
  if (count != 1 || index < 0) return 0;
  buffer[0] = params_[index];
  return 1;
}

void EmitterLayer::set_property(size_t count, const LVAtom *a, bool additive, size_t n, const double *values) {
  if (count == 0 || n == 0) return;
  const EmitterAtoms &e = atoms();
  // The sum is made in double and narrowed once. A slot of 2 given 0.5 becomes 2.5 when additive
  // and 0.5 when not.
  auto store = [&](float &slot, double v) { slot = float(additive ? double(slot) + v : v); };
  if (a[0] == e.cells) {
    if (float *p = cell_parameter(cells_.get(), count, a)) store(*p, values[0]);
    // Returns even when no parameter was found, so a cell path cannot reach the layer's own
    // parameters.
    return;
  }
  if (a[0] == e.position || a[0] == e.size) {
    const int base = a[0] == e.position ? kPositionX : kSizeWidth;
    const LVAtom first = a[0] == e.position ? e.x : e.width, second = a[0] == e.position ? e.y : e.height;
    if (count == 1) {
      // With one value for a pair, neither component changes.
      if (n < 2) return;
      store(params_[base], values[0]);
      store(params_[base + 1], values[1]);
    } else if (count == 2 && (a[1] == first || a[1] == second)) {
      store(params_[base + (a[1] == second)], values[0]);
    }
    return;
  }
  const int index = e.single_index(a[0]);
  if (count == 1 && index >= 0) store(params_[index], values[0]);
}

// Passes the layer with its concrete type, which selects the visitor's overload.
void EmitterLayer::visit_subclass(LayerSubclassVisitor &visitor) { visitor.visit_subclass(this); }

// decode reads the same fields in this order. The state is not written, so a decoded layer has
// none until commit_layer or make_state supplies it.
void EmitterLayer::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_size(layer_id_);
  e.encode_object(cells_.get());
  e.encode_atom(shape_);
  e.encode_atom(mode_);
  e.encode_atom(render_mode_);
  for (float p : params_) e.encode_float32(p);
  e.encode_int32(seed_);
}

Ref<EmitterLayer> EmitterLayer::decode(Decoder &d) {
  Ref<EmitterLayer> r = new_emitter();
  if (!r) {
    d.set_error();
    return nullptr;
  }
  r->set_flags(d.decode_int16());
  r->layer_id_ = d.decode_size();
  // Held aside until the kinds of its elements and its depth have been checked; only then does
  // set_cells store it.
  Ref<Object> cells = d.decode_object(kTypeArray);
  r->shape_ = d.decode_atom();
  r->mode_ = d.decode_atom();
  r->render_mode_ = d.decode_atom();
  for (float &p : r->params_) p = d.decode_float32();
  r->seed_ = d.decode_int32();
  if (d.error()) return nullptr;
  Array *array = static_cast<Array *>(cells.get());
  if (array && !array->holds_values()) {
    for (uint32_t i = 0; i < array->count(); ++i) {
      Object *o = array->object_at(i);
      if (o && o->type() != kTypeEmitterCell) {
        d.drop("emitter cell of another kind");
        // The layer stays usable without its cells: the other fields are kept and cells_ remains
        // null.
        return r;
      }
    }
  }
  if (!r->set_cells(array)) d.drop("emitter cells nested too deep");
  return r;
}

void EmitterLayer::show(int, uint32_t) const {
  x_log("(emitterLayer %u)", unsigned(cells_ ? cells_->count() : 0));
}

}  // namespace LV::Render
