#ifndef HELVIN_IMAGE_ENGINE_SHAPE_TRANSFORM_H
#define HELVIN_IMAGE_ENGINE_SHAPE_TRANSFORM_H

#include <cstdint>

#include "image/engine/shape.h"

// Shapes and regions through affine transforms, unions of shapes, and
// shapes as regions. A positive tolerance asks for a result that covers the
// exact image (domains of definition); zero or a negative one for a result
// that lies inside it (opaque areas), which is empty when a rotation makes
// that uncertain.

// True when the transform keeps edges horizontal or vertical.
bool fe_affine_rectilinear_p(const DXAffineTransform &m);

// Transforms the shape in place. A region is replaced by its transform (the
// shape then owns the new region); an infinite rectangle stays; a
// rectilinear transform maps the rectangle (rounded outward to whole pixels
// for a positive tolerance); another transform gives a null rectangle for a
// tolerance of 0 or less, else the rounded bounding box when the rectangle
// is smaller than 100000 square pixels, else a region made of transformed
// tiles.
void fe_shape_transform(fe_shape *shape, const DXAffineTransform *matrix, int32_t tolerance);

// A new region (owned by the caller) of the region through the matrix, or
// null when memory ran out. Pure translations are exact; rectilinear
// transforms round outward (tolerance 0 or more) or inward; other transforms
// give an empty region for a tolerance of 0 or less, else the union of tiles
// of side max(100, longer side / (tolerance / 10)) taken through the matrix
// and rounded outward.
void fe_DXSTransformRegion(DXSRegionRef region, const DXAffineTransform *matrix, int32_t tolerance,
                           DXSRegionRef *out);

// a becomes the union of a and b (an infinite rectangle absorbs everything).
void fe_shape_union(fe_shape *a, const fe_shape *b);

// A new region of the shape (owned by the caller): a copy of its region, the
// region of its rectangle, or null for an infinite rectangle.
DXSRegionRef fe_shape_region(const fe_shape *shape);

#endif
