#ifndef HELVIN_IMAGE_ENGINE_GRAPH_MEASURE_H
#define HELVIN_IMAGE_ENGINE_GRAPH_MEASURE_H

#include <cstdint>

#include "image/engine/graph/tree.h"

// Which rectangles of given images a render of an image reads.

// Unions into rects[i] the region of interest of every IMAGE node of the
// prepared graph whose image is images[i] (the first match).
void fe_tree_measure(fe_tree_context_struct *tree, fe_tree_node_struct *node, int32_t count,
                     fe_image_struct *const *images, DXRect *rects);

// Prepares the image, placed by the transform (null: as it is), for the
// rectangle into "RGBA_F" premultiplied in the colour space, and measures
// the prepared graph; false when the image cannot be prepared. The caller
// initialises the rectangles (the null rectangle adds nothing).
bool fe_tree_measure_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *color_space,
                           int32_t count, fe_image_struct *const *images, DXRect *rects, const DXRect *rect,
                           const DXAffineTransform *transform);

#endif
