// Layer geometry: the frame derived from position, bounds, anchor point and
// transform; the frame transform of a layer (its own space into its
// superlayer's); and the mapping of points and rectangles between any two
// layers of a tree (or, for a nil layer, the space that holds the root).
#pragma once

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

class LVLayer;
namespace LV {
struct Transaction;
}

// The transform from the layer's space into its superlayer's; without skip
// it includes the superlayer's sublayerTransform. The caller holds the
// global layer lock.
void LVLayerFrameTransform(LVLayer* layer, LV::Transaction* t, LVTransform3D* out, bool skipSuperlayer);
// The 2D frame transform (no zPosition, anchorPointZ or sublayerTransform).
DXAffineTransform LVLayerFrameAffineTransform(LVLayer* layer);

// Sets the layer's frame to f on the axes given (bit 0: x, bit 1: y),
// keeping its current frame on the others, under one transaction lock for
// the read and both stores: what a layout manager that derives some axes
// only does for each of its sublayers.
void LVLayerSetFrameAxes(LVLayer* layer, DXRect f, unsigned axes);

// What LVLayerSetFrameAxes reads of a layer whose geometry is plain (no
// transform, bounds at the origin, the default anchor point, position and
// bounds both set by the caller before), read once so that a later call
// can be told to change nothing without reading the layer again.
struct LVLayerPlainGeometry {
  DXPoint position;
  DXSize size;
  bool plain;  // false: the other fields are not read, a call is needed
};
// Reads the layer's current state without the transaction's lock (as
// layout reads it).
LVLayerPlainGeometry LVLayerReadPlainGeometry(LVLayer* layer);
// Whether LVLayerSetFrameAxes(layer, f, axes) on the layer read as g would
// store nothing, with the same arithmetic and comparisons; false when g
// is not plain or f needs standardizing.
bool LVLayerFrameAxesKeepGeometry(const LVLayerPlainGeometry& g, DXRect f, unsigned axes);

// Maps geometry from layer F's space to layer M's: apply(info, T) maps
// through a transform going up, unapply(info, inverse) back through the
// inverse of one going down. Affine steps are merged; a perspective step
// flattens the geometry at its layer unless a transform-only layer keeps
// the 3D space shared.
using LVLayerMapFunction = void (*)(void* info, const LVTransform3D* t);
void LVLayerMapGeometry(LVLayer* from, LVLayer* to, LVLayerMapFunction apply, LVLayerMapFunction unapply,
                        void* info);

// The time t of layer F converted into layer M's time; false when it cannot
// be mapped.
bool LVLayerConvertTimeBetweenLayers(double* t, LVLayer* from, LVLayer* to);
