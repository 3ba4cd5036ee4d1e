#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_GRID_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_GRID_H

// LV::ScanConverter::Grid: a path's curve records sorted into a grid of
// cells. Each cell records the curves that cross it and the winding of
// everything to its left: a whole number for curves that span the cell's
// band of rows, and spans of y with their windings for curves that end
// inside it. Shape images evaluate coverage cell by cell from this.

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

struct Grid {
  struct CurveEntry {
    const Curve *curve;
    CurveEntry *next;
  };

  // A winding over the y interval from start to end.
  struct Span {
    Span *next;
    double start, end;
    int32_t winding;
  };

  struct Cell {
    CurveEntry *curves;  // curves crossing the cell
    Span *spans;         // ascending in y, adjacent equal spans merged
    int32_t winding;     // of the curves to the left spanning the band

    // Same winding, the same records in the same order, and the same spans.
    bool operator==(const Cell &other) const;
  };

  // A curve within the current row of cells.
  struct Edge {
    Edge *next;           // active list, by min_x
    Edge *next_crossing;  // crossing list, by max_x
    const Curve *curve;
    float min_x, max_x;
  };

  // A tree over an interval of y in which every inner node has two
  // children; leaves carry windings.
  struct SpanTree {
    SpanTree *left, *right;  // both null for a leaf
    double start, end;
    int32_t winding;
    SpanTree *parent;  // null for a root

    bool is_leaf() const { return !left; }
  };

  x_heap_struct *heap;  // cells, lists and tree nodes
  uint32_t columns, rows;
  DXRect rect;     // the area the grid covers
  DXSize margin;   // each cell's area is widened by this on both sides
  double cell_width, cell_height;
  // columns x rows cells, row after row, zero-filled; null when the arena
  // could not give them.
  Cell *cells;
  SpanTree *free_tree_nodes = nullptr;  // linked through left

  Grid(x_heap_struct *heap, uint32_t columns, uint32_t rows, DXRect rect, DXSize margin);

  Cell &cell(uint32_t column, uint32_t row) { return cells[size_t(row) * columns + column]; }
  const Cell &cell(uint32_t column, uint32_t row) const {
    return cells[size_t(row) * columns + column];
  }

  // Fills the cells from the path's records. Does nothing when the sort
  // memory cannot be had; stops, leaving the rows not yet reached zero,
  // when the arena runs out.
  void add_path(const CurveAccumulator &path);

  // The edge's x range within the band [y_top, y_bottom], in 32-bit floats.
  static void update_edge(Edge &edge, double y_top, double y_bottom);
  // Adds the winding over [y0, y1] to the tree; answers whether the tree
  // is now a leaf with winding 0.
  bool insert_span(SpanTree *tree, double y0, double y1, int32_t winding);
  // A new list, ascending in y, of the tree's leaves with non-zero
  // winding, adjacent equal ones merged.
  Span *copy_spans(const SpanTree *tree);
  // Puts every node of the tree on the free list.
  void delete_span_tree(SpanTree *tree);

 private:
  SpanTree *new_tree_node(double start, double end, int32_t winding, SpanTree *parent);
  bool out_of_memory_ = false;
};

}  // namespace LV::ScanConverter

#endif
