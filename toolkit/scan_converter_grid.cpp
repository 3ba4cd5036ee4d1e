// The cell grid sweep: bands of cell rows top to bottom with a list of the
// curves active in the band, each band left to right with the curves
// crossing the current cell. Curves passed on the left add their direction
// to a counter when they span the whole band, else to a tree of y spans.

#include "toolkit/scan_converter_grid.h"

#include <cstddef>
#include <cstdint>

#include "toolkit/scan_converter_math.h"
#include "toolkit/scan_converter_sort.h"

namespace LV::ScanConverter {

namespace {

bool is_empty_leaf(const Grid::SpanTree *n) { return n->is_leaf() && n->winding == 0; }

}  // namespace

bool Grid::Cell::operator==(const Cell &other) const {
  if (winding != other.winding) return false;
  const CurveEntry *a = curves, *b = other.curves;
  for (; a && b; a = a->next, b = b->next)
    if (a->curve != b->curve) return false;
  if (a || b) return false;
  const Span *s = spans, *t = other.spans;
  for (; s && t; s = s->next, t = t->next)
    if (s->winding != t->winding || s->start != t->start || s->end != t->end) return false;
  return !s && !t;
}

Grid::Grid(x_heap_struct *h, uint32_t columns_, uint32_t rows_, DXRect rect_, DXSize margin_)
    : heap(h),
      columns(columns_),
      rows(rows_),
      rect(rect_),
      margin(margin_),
      cell_width(rect_.size.width / columns_),
      cell_height(rect_.size.height / rows_),
      cells(nullptr) {
  const uint64_t n = uint64_t(columns_) * rows_;
  if (h && n <= SIZE_MAX / sizeof(Cell))
    cells = static_cast<Cell *>(x_heap_calloc(h, size_t(n) * sizeof(Cell)));
}

void Grid::update_edge(Edge &edge, double y_top, double y_bottom) {
  const Curve &c = *edge.curve;
  const float top = to_float(y_top);
  const float bottom = to_float(y_bottom);
  const float ya = c.top > top ? c.top : top;
  const float yb = c.bottom < bottom ? c.bottom : bottom;
  const float xa = c.x_at(ya);
  const float xb = c.x_at(yb);
  edge.min_x = xa < xb ? xa : xb;
  edge.max_x = xa < xb ? xb : xa;
}

Grid::SpanTree *Grid::new_tree_node(double start, double end, int32_t winding, SpanTree *parent) {
  SpanTree *n = free_tree_nodes;
  if (n) {
    free_tree_nodes = n->left;
  } else {
    n = static_cast<SpanTree *>(x_heap_malloc(heap, sizeof(SpanTree)));
    if (!n) {
      out_of_memory_ = true;
      return nullptr;
    }
  }
  n->left = n->right = nullptr;
  n->start = start;
  n->end = end;
  n->winding = winding;
  n->parent = parent;
  return n;
}

bool Grid::insert_span(SpanTree *tree, double y0, double y1, int32_t winding) {
  // A post-order walk over the nodes the interval meets, climbing back
  // through the parent links, so deep trees need no call stack.
  SpanTree *n = tree;
  const SpanTree *from = nullptr;  // the child just finished, null going down
  for (;;) {
    if (!from) {
      const double lo = y0 > n->start ? y0 : n->start;
      const double hi = y1 < n->end ? y1 : n->end;
      bool descend = false;
      if (lo < hi) {
        if (!n->is_leaf()) {
          descend = true;
        } else if (n->start == lo && n->end == hi) {
          n->winding += winding;
        } else {
          // Split at the end of the interval that lies inside the leaf,
          // or at the one nearer the middle when both do.
          double m;
          if (hi == n->end) {
            m = lo;
          } else if (lo == n->start) {
            m = hi;
          } else {
            const double middle = 0.5 * (n->start + n->end);
            const double dlo = lo > middle ? lo - middle : middle - lo;
            const double dhi = hi > middle ? hi - middle : middle - hi;
            m = dlo < dhi ? lo : hi;
          }
          SpanTree *left = new_tree_node(n->start, m, n->winding, n);
          SpanTree *right = left ? new_tree_node(m, n->end, n->winding, n) : nullptr;
          if (!right) {
            if (left) {
              left->left = free_tree_nodes;
              free_tree_nodes = left;
            }
            return false;
          }
          n->left = left;
          n->right = right;
          n->winding = 0;
          descend = true;
        }
      }
      if (descend) {
        n = n->left;
        continue;
      }
    } else if (from == n->left) {
      n = n->right;
      from = nullptr;
      continue;
    } else if (is_empty_leaf(n->left) && is_empty_leaf(n->right)) {
      n->left->left = free_tree_nodes;
      n->right->left = n->left;
      free_tree_nodes = n->right;
      n->left = n->right = nullptr;
      n->winding = 0;
    }
    if (n == tree) return is_empty_leaf(n);
    from = n;
    n = n->parent;
  }
}

Grid::Span *Grid::copy_spans(const SpanTree *tree) {
  Span *list = nullptr;
  const SpanTree *n = tree;
  while (!n->is_leaf()) n = n->right;
  for (;;) {
    if (n->winding != 0) {
      if (list && list->start == n->end && list->winding == n->winding) {
        list->start = n->start;
      } else {
        Span *s = static_cast<Span *>(x_heap_malloc(heap, sizeof(Span)));
        if (!s) {
          out_of_memory_ = true;
          return list;
        }
        s->next = list;
        s->start = n->start;
        s->end = n->end;
        s->winding = n->winding;
        list = s;
      }
    }
    // The leaf before n: up past every left child, then the rightmost
    // leaf of the left sibling.
    const SpanTree *c = n;
    while (c != tree && c == c->parent->left) c = c->parent;
    if (c == tree) return list;
    n = c->parent->left;
    while (!n->is_leaf()) n = n->right;
  }
}

void Grid::delete_span_tree(SpanTree *tree) {
  // The parent links serve as the list of nodes still to visit.
  tree->parent = nullptr;
  SpanTree *work = tree;
  while (work) {
    SpanTree *n = work;
    work = n->parent;
    if (!n->is_leaf()) {
      n->left->parent = work;
      n->right->parent = n->left;
      work = n->right;
    }
    n->left = free_tree_nodes;
    n->right = nullptr;
    free_tree_nodes = n;
  }
}

void Grid::add_path(const CurveAccumulator &path) {
  if (!cells || !heap) return;
  SortedCurves sorted(path);
  if (!sorted.ok()) return;
  const uint32_t count = sorted.size();
  out_of_memory_ = false;
  Edge *active = nullptr;
  Edge *free_edges = nullptr;
  uint32_t next = 0;
  for (uint32_t r = 0; r < rows; r++) {
    const double y_top = rect.origin.y - margin.height + r * cell_height;
    const double y_bottom = y_top + cell_height + 2 * margin.height;
    for (Edge **link = &active; *link;) {
      Edge *e = *link;
      if (e->curve->bottom <= y_top) {
        *link = e->next;
        e->next = free_edges;
        free_edges = e;
      } else {
        update_edge(*e, y_top, y_bottom);
        link = &e->next;
      }
    }
    sort_by_min_x(active);
    // The curves entering the band go into the list a batch at a time: the
    // same places as one by one, in one walk of the list per batch.
    constexpr size_t kBatch = 64;
    Edge *batch[kBatch];
    size_t batched = 0;
    bool batch_nan = false;
    while (next < count && sorted[next]->top < y_bottom) {
      const Curve *curve = sorted[next++];
      if (curve->bottom <= y_top) continue;
      Edge *e = free_edges;
      if (e) {
        free_edges = e->next;
      } else {
        e = static_cast<Edge *>(x_heap_malloc(heap, sizeof(Edge)));
        if (!e) {
          insert_all_by_min_x(active, batch, batched, batch_nan);
          return;
        }
      }
      e->curve = curve;
      e->next_crossing = nullptr;
      update_edge(*e, y_top, y_bottom);
      batch_nan |= e->min_x != e->min_x;
      batch[batched++] = e;
      if (batched == kBatch) {
        insert_all_by_min_x(active, batch, batched, batch_nan);
        batched = 0;
        batch_nan = false;
      }
    }
    insert_all_by_min_x(active, batch, batched, batch_nan);
    if (!active) {
      if (next >= count) return;
      continue;
    }

    SpanTree *tree = new_tree_node(y_top, y_bottom, 0, nullptr);
    if (!tree) return;
    int32_t winding = 0;
    Edge *crossing = nullptr;
    Edge *cursor = active;
    auto contribute = [&](const Edge *e) {
      const Curve &c = *e->curve;
      const int32_t direction = c.direction < 0 ? -1 : 1;
      if (c.top <= y_top && c.bottom >= y_bottom)
        winding += direction;
      else
        insert_span(tree, c.top, c.bottom, direction);
    };
    Cell *row_cells = &cell(0, r);
    for (uint32_t col = 0; col < columns; col++) {
      const double x_left = rect.origin.x - margin.width + col * cell_width;
      const double x_right = x_left + cell_width + 2 * margin.width;
      while (crossing && crossing->max_x <= x_left) {
        contribute(crossing);
        crossing = crossing->next_crossing;
      }
      while (cursor && cursor->min_x < x_right) {
        Edge *e = cursor;
        cursor = cursor->next;
        if (e->max_x <= x_left)
          contribute(e);
        else
          insert_by_max_x(crossing, e);
      }
      Cell &out = row_cells[col];
      out.winding = winding;
      out.spans = copy_spans(tree);
      // A single span over the whole band is a plain winding.
      if (out.spans && !out.spans->next && out.spans->start == y_top &&
          out.spans->end == y_bottom) {
        out.winding += out.spans->winding;
        out.spans = nullptr;
      }
      out.curves = nullptr;
      for (const Edge *e = crossing; e; e = e->next_crossing) {
        CurveEntry *entry = static_cast<CurveEntry *>(x_heap_malloc(heap, sizeof(CurveEntry)));
        if (!entry) {
          out_of_memory_ = true;
          break;
        }
        entry->curve = e->curve;
        entry->next = out.curves;
        out.curves = entry;
      }
      if (out_of_memory_) return;
    }
    delete_span_tree(tree);
  }
}

}  // namespace LV::ScanConverter
