// The constraint solver of one layout: a cell per layer (the superlayer
// and every object of its sublayer enumerator), relations between cells
// from the layers' constraints, and the propagation of known attribute
// values along them until nothing more can be derived. All of its memory
// comes from an arena whose first block is the caller's buffer.
//
// A large tree does not fit the caches, and every walk over its layers
// pays a chain of misses per layer. So the solver walks the layers once
// to gather what it needs (names, constraints, preferred sizes) into one
// array of cells and the relations beside them; propagation then runs
// over the solver's own memory, and placing walks the layers once more
// in the cells' order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layer/layout/sublayer_enumerator.h"
#include "layer/tree/layer_geometry.h"
#include "platform/runtime/ref.h"

struct x_heap_struct;
class LVLayer;
class MRArray;
class LVConstraint;
class MRClass;
class MRObject;
class MRString;

namespace LV::Layout {

struct Relation;

struct Cell {
  LVLayer* layer;     // held by the solver's enumerator
  MRString* name;     // the layer's, not retained (the superlayer's: "superlayer")
  uint64_t nameHash;  // the name's hash, when it has one
  Relation* x;        // relations on the x axis
  Relation* y;        // relations on the y axis
  Relation* relations;  // the cell's own, in the order of its constraints
  uint32_t relationCount;
  uint32_t xConstraints, yConstraints;  // how many constrain each axis
  uint8_t known;                        // bit n: attribute n is known
  // Read by a layout's walk (see Solver::freshFrom): whether the layer is
  // floating, and what placing it would find.
  bool floating;
  // Whether placing the layer would change nothing: 0 not told yet, 1
  // nothing, 2 something (see LVConstraintLayoutManager).
  uint8_t keep;
  double values[8];
  LVLayerPlainGeometry geometry;
};

struct Relation {
  Cell* constrained;
  Cell* source;
  // The constraint's values, copied so that propagation reads only the
  // solver's own memory.
  double scale, offset;
  Relation* nextInConstrained;  // the constrained cell's list
  Relation* nextInSource;       // the source cell's list (unused for a self relation)
  MRString* sourceName;         // the constraint's, not retained
  int8_t attribute, sourceAttribute;
  bool used;
};

struct Frame;
struct NameSlot;

struct Solver {
  x_heap_struct* heap = nullptr;
  // The superlayer's cell first, then the enumerator's objects in its
  // order; "newest" below means latest in this array.
  Cell* cells = nullptr;
  size_t cellCount = 0;
  Cell* super = nullptr;
  // Name → cell, open addressing over one array (a power of two long).
  NameSlot* names = nullptr;
  size_t nameMask = 0;
  bool namesUnique = true;                // no two cells share a name
  int32_t missing = 0;                    // attribute values not yet known
  // The first cell whose layer was read after the last call of the walk
  // that may have run code other than the solver's (a preferred size
  // answered by a subclass or a layout manager), which may have changed
  // the layers read before: the cells from here on hold what their layers
  // still are.
  size_t freshFrom = 1;
  Frame* freeFrames = nullptr;
  // The thread's reusable block (see solver_init), when this solver took
  // it: its cells, name index and relations are carved from it first.
  char* block = nullptr;
  size_t blockSize = 0;
  size_t blockUsed = 0;
  // Its copy of the sublayers holds every cell's layer while the solver
  // lives, whatever layout does to the tree meanwhile.
  Ref<LVSublayerEnumerator> enumerator;
  bool failed = false;                    // out of memory
};

// What solver_init reads of the layers besides names and constraints.
enum class Gather {
  kNothing,
  // The preferred size of every layer with exactly one constraint on an
  // axis, the sizes that layout starts the propagation from: kept in the
  // cell's width and height values until they are known. Also whether
  // each layer is floating and its plain geometry.
  kSingleAxisPreferredSizes,
};

// Builds the cells and relations for the superlayer; logs constraints whose
// source no cell carries. buffer is the arena's first block.
//
// A large layout takes its arrays from a block the thread keeps between
// layouts instead: memory freshly had from the system costs a page fault
// per page on first touch, and a layout of many layers would otherwise pay
// them all again each time. solver_free gives the block back to the thread
// (a solver nested in another's preferred size takes a block of its own).
void solver_init(Solver* s, LVLayer* superlayer, void* buffer, size_t length, Gather gather);
void solver_free(Solver* s);

// The constraint, when the object is one.
LVConstraint* as_constraint(MRObject* object);
// Sets attribute a of the cell (when it is not known yet), completes its
// axis once two of its values are known, and propagates along the
// relations, depth first, without recursion.
void solver_set_value(Solver* s, Cell* cell, int a, double v);

// Whether layers are floating, read as isFloating() reads it but from the
// current state without the transaction's lock (as layout reads the layout
// manager), with the default of the class of the layer before remembered
// (a layer with a style asks for its own).
class FloatingReader {
 public:
  bool isFloating(LVLayer* layer);

 private:
  const MRClass* cls_ = nullptr;
  bool classDefault_ = false;
};

// Asks the processor for what a layout step reads of the layers further
// along a walk, in stages so that each stage follows a pointer that the
// stage before brought in: the layer, its state, its attribute list and
// the list's first two nodes. at(n) is the layer n steps ahead, or null.
void prefetch_layer(LVLayer* layer, int stage);
template <class At>
void prefetch_layers(At at) {
  if (LVLayer* l = at(20)) prefetch_layer(l, 0);
  if (LVLayer* l = at(12)) prefetch_layer(l, 1);
  if (LVLayer* l = at(8)) prefetch_layer(l, 2);
  if (LVLayer* l = at(4)) prefetch_layer(l, 3);
  if (LVLayer* l = at(2)) prefetch_layer(l, 4);
}

inline bool cell_axis_complete(const Cell* c, int axis) { return ((c->known >> (axis * 4)) & 0xF) == 0xF; }

}  // namespace LV::Layout
