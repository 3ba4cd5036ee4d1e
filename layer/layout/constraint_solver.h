// The constraint solver of one layout: a cell per layer (the superlayer
// and every object of its sublayer enumerator), relations between cells
// from the layers' constraints, and the propagation of known attribute
// values along them until nothing more can be derived. All of its memory
// comes from an arena whose first block is the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct x_heap_struct;
struct x_hash_table_struct;
class LVLayer;
class MRArray;
class LVConstraint;
class MRObject;
class MRString;

namespace LV::Layout {

struct Relation;

struct Cell {
  Cell* next;          // the list of cells, newest first
  LVLayer* layer;      // not retained: the tree holds it for the layout
  MRArray* constraints;  // the layer's, not retained
  MRString* name;        // the layer's, not retained (the superlayer's: "superlayer")
  Relation* x;         // relations on the x axis
  Relation* y;         // relations on the y axis
  Relation* pending;   // the cell's own relations in the order of its constraints
  double values[8];
  uint8_t known;       // bit n: attribute n is known
  uint32_t xConstraints, yConstraints;  // how many constrain each axis
};

struct Relation {
  Cell* constrained;
  Cell* source;
  // The constraint's values, copied so that propagation reads only the
  // solver's own memory.
  double scale, offset;
  int8_t attribute, sourceAttribute;
  Relation* nextInConstrained;  // the constrained cell's list
  Relation* nextInSource;       // the source cell's list (unused for a self relation)
  Relation* nextPending;        // the constrained cell's relations in constraint order
  MRString* sourceName;         // the constraint's, not retained
  bool used;
};

struct Frame;

struct Solver {
  x_heap_struct* heap = nullptr;
  Cell* cells = nullptr;
  Cell* super = nullptr;
  x_hash_table_struct* names = nullptr;   // name → cell
  x_hash_table_struct* layers = nullptr;  // layer → cell, made on the first miss of solver_cell's hint
  bool namesUnique = true;                // no two cells share a name
  int32_t missing = 0;                    // attribute values not yet known
  Frame* freeFrames = nullptr;
  Cell** order = nullptr;                 // the enumerator's cells in its order
  size_t orderCount = 0;
  bool failed = false;                    // out of memory
};

// Builds the cells and relations for the superlayer; logs constraints whose
// source no cell carries. buffer is the arena's first block.
void solver_init(Solver* s, LVLayer* superlayer, void* buffer, size_t length);
void solver_free(Solver* s);
// The cell of a layer, or null. hint is the layer's place in the order
// the cells were made (the layer table answers when it is not there).
Cell* solver_cell(Solver* s, LVLayer* layer, size_t hint);

// The constraint, when the object is one.
LVConstraint* as_constraint(MRObject* object);
// Sets attribute a of the cell (when it is not known yet), completes its
// axis once two of its values are known, and propagates along the
// relations, depth first, without recursion.
void solver_set_value(Solver* s, Cell* cell, int a, double v);

// Asks the processor for what a layout step reads of the layers further
// along a walk, in stages so that each stage follows a pointer that the
// stage before brought in: the layer, its state, its attribute list and
// the list's first node. A large tree does not fit the caches, and each
// layer's memory is otherwise a chain of misses. at(n) is the layer n
// steps ahead, or null.
void prefetch_layer(LVLayer* layer, int stage);
template <class At>
void prefetch_layers(At at) {
  if (LVLayer* l = at(16)) prefetch_layer(l, 0);
  if (LVLayer* l = at(8)) prefetch_layer(l, 1);
  if (LVLayer* l = at(4)) prefetch_layer(l, 2);
  if (LVLayer* l = at(2)) prefetch_layer(l, 3);
}

inline bool cell_axis_complete(const Cell* c, int axis) { return ((c->known >> (axis * 4)) & 0xF) == 0xF; }

}  // namespace LV::Layout
