// The layout managers a layer can hand its sublayers to: a box that stacks
// them in a row or a column, a table of rows and columns, a scroll manager
// that sizes content to the scroll layer, a wrapped manager that flows them
// in lines, and the constraint manager (constraint_layout.cpp). Managers
// keep no per-layer state: they read layer properties and cache the
// preferred size in the layer's sizeRequisition until the next
// invalidation. Each class has one shared instance per process.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class LVLayer;

class HELVIN_EXPORT LVLayoutManagerBase : public MRObject {
 public:
  // layoutSublayersOfLayer:
  virtual void layoutSublayersOfLayer(LVLayer* layer) = 0;
  // preferredSizeOfLayer:
  virtual DXSize preferredSizeOfLayer(LVLayer* layer) = 0;
  // invalidateLayoutOfLayer: clears the cached preferred size and, unless
  // the superlayer is laying out, asks the superlayer for layout.
  virtual void invalidateLayoutOfLayer(LVLayer* layer);
};

// Box bits of layoutFlags.
enum : uint32_t {
  kLVBoxHorizontal = 1,
  kLVBoxEqualSizes = 2,
  kLVBoxFillCross = 4,
  kLVBoxCentreCross = 8,
  kLVBoxAlignCrossEnd = 16,
  kLVBoxReverse = 32,
};

// Table bits of layoutFlags.
enum : uint32_t {
  kLVTableStretchColumns = 1,
  kLVTableStretchRows = 2,
  kLVTableCentreInColumn = 4,
  kLVTableCentreInRow = 8,
  kLVTableAlignColumnEnd = 16,
  kLVTableAlignRowEnd = 32,
  kLVTableCellWidthIsColumn = 64,
  kLVTableCellHeightIsRow = 128,
};

// Tables of more cells than this are not laid out (logged once).
inline constexpr uint64_t kLVTableMaxCells = uint64_t(1) << 22;

#define LV_DECLARE_LAYOUT_MANAGER(Name)                         \
  class HELVIN_EXPORT Name : public LVLayoutManagerBase {       \
    MR_DECLARE_CLASS(Name, MRObject)                            \
                                                                \
   public:                                                      \
    Name() = default;                                           \
    /* The shared instance (lives for the process). */          \
    static Name* layoutManager();                               \
    void layoutSublayersOfLayer(LVLayer* layer) override;       \
    DXSize preferredSizeOfLayer(LVLayer* layer) override;       \
  };

LV_DECLARE_LAYOUT_MANAGER(LVBoxLayoutManager)
LV_DECLARE_LAYOUT_MANAGER(LVTableLayoutManager)
LV_DECLARE_LAYOUT_MANAGER(LVWrappedLayoutManager)
LV_DECLARE_LAYOUT_MANAGER(LVConstraintLayoutManager)

// The scroll manager does not answer invalidateLayoutOfLayer:.
LV_DECLARE_LAYOUT_MANAGER(LVScrollLayoutManager)

#undef LV_DECLARE_LAYOUT_MANAGER
