// The layer properties that the layout managers read: margin, spacing and
// flags of the packed managers, the table's sizes and cells, the wrapped
// manager's direction and origin, and the constraints of the constraint
// manager. All live in the layer's attribute list; changing them asks the
// layer or its superlayer for layout (layer_change.cpp).
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"

class LVLayer;
class MRArray;
class MRClass;
class MRObject;
class MRString;
class LVConstraint;

// Declares the properties (and addConstraint:) on the layer class (called by
// its class builder).
void LVLayerAddLayoutProperties(MRClass* cls);

DXSize LVLayerGetMargin(LVLayer* layer);
void LVLayerSetMargin(LVLayer* layer, DXSize margin);
DXSize LVLayerGetSpacing(LVLayer* layer);
void LVLayerSetSpacing(LVLayer* layer, DXSize spacing);
uint32_t LVLayerGetLayoutFlags(LVLayer* layer);
void LVLayerSetLayoutFlags(LVLayer* layer, uint32_t flags);

uint32_t LVLayerGetTableRows(LVLayer* layer);
void LVLayerSetTableRows(LVLayer* layer, uint32_t rows);
uint32_t LVLayerGetTableColumns(LVLayer* layer);
void LVLayerSetTableColumns(LVLayer* layer, uint32_t columns);
uint32_t LVLayerGetTableRow(LVLayer* layer);
void LVLayerSetTableRow(LVLayer* layer, uint32_t row);
uint32_t LVLayerGetTableColumn(LVLayer* layer);
void LVLayerSetTableColumn(LVLayer* layer, uint32_t column);

// Strings; the getters hand out the stored object without a reference.
MRString* LVLayerGetWrappedDirection(LVLayer* layer);
void LVLayerSetWrappedDirection(LVLayer* layer, MRString* direction);
MRString* LVLayerGetWrappedOrigin(LVLayer* layer);
void LVLayerSetWrappedOrigin(LVLayer* layer, MRString* origin);
// The mode of a scroll layer; null for layers without one.
MRString* LVLayerGetScrollMode(LVLayer* layer);

// The array of LVConstraint objects, or null.
MRArray* LVLayerGetConstraints(LVLayer* layer);
void LVLayerSetConstraints(LVLayer* layer, MRArray* constraints);
// Sets a new array of the current constraints followed by this one.
void LVLayerAddConstraint(LVLayer* layer, LVConstraint* constraint);
