// The layer properties that the layout managers read: margin, spacing and
// flags of the packed managers, the table's sizes and cells, the wrapped
// manager's direction and origin, and the constraints of the constraint
// manager. All live in the layer's attribute list; changing them asks the
// layer or its superlayer for layout (layer_change.cpp).
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"

class LVLayer;
class MRArray;
class MRClass;
class MRObject;
class MRString;
class LVConstraint;

// Declares the properties (and addConstraint:) on the layer class (called by
// its class builder).
HELVIN_EXPORT void LVLayerAddLayoutProperties(MRClass* cls);

HELVIN_EXPORT DXSize LVLayerGetMargin(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetMargin(LVLayer* layer, DXSize margin);
HELVIN_EXPORT DXSize LVLayerGetSpacing(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetSpacing(LVLayer* layer, DXSize spacing);
HELVIN_EXPORT uint32_t LVLayerGetLayoutFlags(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetLayoutFlags(LVLayer* layer, uint32_t flags);

HELVIN_EXPORT uint32_t LVLayerGetTableRows(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetTableRows(LVLayer* layer, uint32_t rows);
HELVIN_EXPORT uint32_t LVLayerGetTableColumns(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetTableColumns(LVLayer* layer, uint32_t columns);
HELVIN_EXPORT uint32_t LVLayerGetTableRow(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetTableRow(LVLayer* layer, uint32_t row);
HELVIN_EXPORT uint32_t LVLayerGetTableColumn(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetTableColumn(LVLayer* layer, uint32_t column);

// Strings; the getters hand out the stored object without a reference
// (null when what is stored is no string).
HELVIN_EXPORT MRString* LVLayerGetWrappedDirection(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetWrappedDirection(LVLayer* layer, MRString* direction);
HELVIN_EXPORT MRString* LVLayerGetWrappedOrigin(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetWrappedOrigin(LVLayer* layer, MRString* origin);
// The mode of a scroll layer; null for layers without one.
HELVIN_EXPORT MRString* LVLayerGetScrollMode(LVLayer* layer);

// The array of LVConstraint objects, or null (also when what is stored is
// no array).
HELVIN_EXPORT MRArray* LVLayerGetConstraints(LVLayer* layer);
HELVIN_EXPORT void LVLayerSetConstraints(LVLayer* layer, MRArray* constraints);
// Sets a new array of the current constraints followed by this one.
HELVIN_EXPORT void LVLayerAddConstraint(LVLayer* layer, LVConstraint* constraint);
