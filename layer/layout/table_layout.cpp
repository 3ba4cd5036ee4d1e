// The table manager: sublayers in cells (tableRow, tableColumn), columns as
// wide as their widest cell and rows as tall as their tallest, shrunk to
// fit the inner bounds and optionally stretched to fill them. The column,
// row and cell arrays live on the heap for one layout; tables of more than
// kLVTableMaxCells cells are not laid out.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "layer/layout/layout_managers.h"
#include "layer/layout/layout_support.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer.h"
#include "platform/razador/log.h"

MR_DEFINE_CLASS(LVTableLayoutManager, MRObject, [](MRClass* cls) {
  LVLayoutManagerAddClassMethods<LVTableLayoutManager>(cls);
  LVLayoutManagerAddMethods(cls, true);
})

LVTableLayoutManager* LVTableLayoutManager::layoutManager() { return LVLayoutManagerShared<LVTableLayoutManager>(); }

namespace {

struct Cell {
  LVLayer* layer = nullptr;
  DXSize size{0, 0};
};

// One table's measures: its items, the number of rows and columns, each
// item's cell and preferred size, and the column widths and row heights.
struct Table {
  std::vector<Ref<LVLayer>> items;
  uint64_t rows = 0, cols = 0;
  std::vector<Cell> cells;  // rows × cols, row-major
  std::vector<float> widths, heights;

  // False when there is nothing to lay out (no rows or no columns, or too
  // many cells).
  bool measure(LVLayer* layer) {
    items = LVLayoutItems(layer);
    rows = LVLayerGetTableRows(layer);
    cols = LVLayerGetTableColumns(layer);
    std::vector<uint32_t> itemRows(items.size()), itemCols(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      itemRows[i] = LVLayerGetTableRow(items[i].get());
      itemCols[i] = LVLayerGetTableColumn(items[i].get());
      rows = std::max(rows, uint64_t(itemRows[i]) + 1);
      cols = std::max(cols, uint64_t(itemCols[i]) + 1);
    }
    if (rows == 0 || cols == 0) return false;
    if (rows > kLVTableMaxCells / cols) {
      static std::atomic<bool> logged{false};
      if (!logged.exchange(true))
        MRLog("table of %llu rows and %llu columns is too large to lay out", (unsigned long long)rows,
              (unsigned long long)cols);
      return false;
    }
    cells.assign(size_t(rows * cols), Cell{});
    widths.assign(size_t(cols), 0.0f);
    heights.assign(size_t(rows), 0.0f);
    for (size_t i = 0; i < items.size(); ++i) {
      Cell& c = cells[size_t(itemRows[i] * cols + itemCols[i])];
      c.layer = items[i].get();
      c.size = LVLayoutPreferredSize(c.layer);
    }
    for (uint64_t r = 0; r < rows; ++r) {
      for (uint64_t k = 0; k < cols; ++k) {
        const Cell& c = cells[size_t(r * cols + k)];
        if (!c.layer) continue;
        widths[size_t(k)] = std::max(widths[size_t(k)], float(c.size.width));
        heights[size_t(r)] = std::max(heights[size_t(r)], float(c.size.height));
      }
    }
    return true;
  }
};

float sum(const std::vector<float>& v) {
  float s = 0;
  for (float x : v) s += x;
  return s;
}

// Narrows the widest entry, pass by pass, until the entries fit; stops when
// a pass narrows nothing (so that it always ends).
void shrink(std::vector<float>* v, float avail) {
  for (float total = sum(*v); total > avail; total = sum(*v)) {
    size_t widest = 0;
    for (size_t i = 1; i < v->size(); ++i)
      if ((*v)[i] > (*v)[widest]) widest = i;
    const float w = (*v)[widest];
    const float narrowed = std::max(avail - total + w, w * 0.6666667f);
    if (!(narrowed < w)) break;
    (*v)[widest] = narrowed;
  }
}

void stretch(std::vector<float>* v, float avail) {
  const float total = sum(*v);
  if (!(total > 0)) return;
  for (float& x : *v) x = x / total * avail;
}

}  // namespace

void LVTableLayoutManager::layoutSublayersOfLayer(LVLayer* layer) {
  Table t;
  if (!t.measure(layer)) return;
  const uint32_t flags = LVLayerGetLayoutFlags(layer);
  const DXRect b = layer->bounds();
  const DXSize m = LVLayerGetMargin(layer);
  const DXSize sp = LVLayerGetSpacing(layer);
  const float x0 = float(b.origin.x + m.width), x1 = float(b.origin.x + b.size.width - m.width);
  const float y0 = float(b.origin.y + m.height), y1 = float(b.origin.y + b.size.height - m.height);
  const float availW = (x1 - x0) - float(t.cols - 1) * float(sp.width);
  if (!(availW >= 1)) return;
  const float availH = (y1 - y0) - float(t.rows - 1) * float(sp.height);
  if (!(availH >= 1)) return;
  shrink(&t.widths, availW);
  shrink(&t.heights, availH);
  if (flags & kLVTableStretchColumns) stretch(&t.widths, availW);
  if (flags & kLVTableStretchRows) stretch(&t.heights, availH);

  const bool flipped = layer->contentsAreFlipped();
  float y = y0;
  for (uint64_t r = 0; r < t.rows; ++r) {
    const float rowHeight = t.heights[size_t(r)];
    float x = x0;
    for (uint64_t k = 0; k < t.cols; ++k) {
      const float colWidth = t.widths[size_t(k)];
      const Cell& c = t.cells[size_t(r * t.cols + k)];
      if (c.layer) {
        const float cw = (flags & kLVTableCellWidthIsColumn) ? colWidth : float(c.size.width);
        const float ch = (flags & kLVTableCellHeightIsRow) ? rowHeight : float(c.size.height);
        float cx = x, cy = y;
        if (flags & kLVTableCentreInColumn)
          cx = x + (colWidth - cw) * 0.5f;
        else if (flags & kLVTableAlignColumnEnd)
          cx = x + colWidth - cw;
        if (flags & kLVTableCentreInRow)
          cy = y + (rowHeight - ch) * 0.5f;
        else if (flags & kLVTableAlignRowEnd)
          cy = y + rowHeight - ch;
        // Rows run from the top down.
        if (!flipped) cy = y0 + y1 - ch - cy;
        c.layer->setFrame(DXRect{{cx, cy}, {cw, ch}});
      }
      x += colWidth + float(sp.width);
    }
    y += rowHeight + float(sp.height);
  }
}

DXSize LVTableLayoutManager::preferredSizeOfLayer(LVLayer* layer) {
  DXSize cached;
  if (LVLayoutCachedSize(layer, &cached)) return cached;
  const DXSize m = LVLayerGetMargin(layer);
  Table t;
  if (!t.measure(layer)) return m;
  const DXSize sp = LVLayerGetSpacing(layer);
  const DXSize s{double(t.cols - 1) * sp.width + 2 * m.width + double(sum(t.widths)),
                 double(t.rows - 1) * sp.height + 2 * m.height + double(sum(t.heights))};
  LVLayoutStoreSize(layer, s);
  return s;
}
