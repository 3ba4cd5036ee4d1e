#ifndef HELVIN_IMAGE_ENGINE_GRAPH_PREPARE_H
#define HELVIN_IMAGE_ENGINE_GRAPH_PREPARE_H

#include <cstdint>

#include "image/engine/graph/tree.h"

// The passes that prepare a translated render graph for execution, in the
// order fe_tree_prepare_tree_ runs them: switch pruning, transform
// refactoring, expansion (downsampling pyramids, colour matching, colour
// matrices as kernels, use counts, formats), regions of interest, kernel
// merging and reordering. All of them change the graph in place.

// ---- Simplification (simplify.cpp, expand.cpp).

fe_tree_node_struct *fe_tree_prune_switch_nodes(fe_tree_context_struct *tree, fe_tree_node_struct *root);
bool fe_tree_refactor_transforms(fe_tree_context_struct *tree, fe_tree_node_struct *root);
void fe_tree_node_simplify(fe_tree_context_struct *tree, fe_tree_node_struct *node);
void fe_tree_expand(fe_tree_context_struct *tree, fe_tree_node_struct *root);
// Whether two nodes may be combined with respect to their current
// transformations, and the transformation the combined node keeps.
bool fe_tree_node_compare_CTM(fe_tree_context_struct *tree, const fe_tree_node_struct *a,
                              const fe_tree_node_struct *b);
DXAffineTransform *fe_tree_node_merge_CTM(const fe_tree_node_struct *a, const fe_tree_node_struct *b);
// The node's current transformation followed by t (t alone without one).
void fe_tree_node_extend_CTM(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXAffineTransform &t);

// ---- Helpers shared by the passes (prepare_helpers.cpp).

// fe_tree_node_set that also keeps the node's visit mark, so that a node
// rewritten during a walk is not walked again.
void fe_tree_node_become(fe_tree_node_struct *node, const fe_tree_node_struct *source);

// The region-of-interest function of the downsample step: the rectangle
// scaled by (1/fx, 1/fy) of the two floats at factors, grown by 1.
void downsample_ROI(DXRect *result, MRObject *delegate, void *selector, uint32_t index, const void *factors,
                    const DXRect *rect);
// Splits a rectangle across its width (DIVX) or height (DIVY): the first
// part ceil(size / 2); with overlap both parts reach 1 pixel past the cut.
// Either output may be null.
void fe_tree_div_rects(uint8_t kind, const DXRect *rect, bool overlap, DXRect *first, DXRect *second);
// An AFFINE node into an APPLY of _JXAffine with the inverse transform as
// (a, c, 0, tx) and (b, d, 0, ty); other kinds are left alone.
void fe_tree_expand_affine(fe_tree_context_struct *tree, fe_tree_node_struct *node);
// Walk callback: empty nodes and nodes over black inputs become BLACK, black
// children of OVER nodes go, EDGE nodes whose region lies within their edge
// rectangle give way to their input.
void *simplify_black(fe_tree_context_struct *tree, fe_tree_node_struct *node, void *value);
// Gives every node the largest use count met on the way from the root.
void fe_tree_propagate_edge_counts(fe_tree_context_struct *tree, fe_tree_node_struct *root);
// Whether JX_ENABLE_NEW_CACHING (read once) leaves new caching on.
bool fe_tree_new_caching_p();
// Bytes per pixel of a format, from a table filled on first use.
uint32_t fe_tree_bytes_per_pixel(uint32_t format);
// The print flags of the tree context and of its context.
uint32_t fe_tree_print_mask(const fe_tree_context_struct *tree);

// ---- Regions of interest (roi.cpp).

// Pushes the request R (destination coordinates) down the graph; false
// when the graph cannot be tiled within the texture limits.
bool fe_tree_node_set_ROI(fe_tree_context_struct *tree, fe_tree_node_struct *root, const DXRect *rect);
// Links every node reachable from the root through its next field,
// consumers before their inputs; returns the root.
fe_tree_node_struct *fe_tree_topo_order(fe_tree_context_struct *tree, fe_tree_node_struct *root);

// ---- Colour matching (color/).

// Replaces one COLOR node in place by the kernels of its conversion.
void fe_tree_expand_color(fe_tree_context_struct *tree, fe_tree_node_struct *node);

// ---- Merging and reordering (merge.cpp, reorder.cpp).

void fe_tree_merge_kernels(fe_tree_context_struct *tree, fe_tree_node_struct *root);
bool fe_tree_merge_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_tree_node_struct *child,
                         int32_t parameter, int32_t sampler);
void fe_tree_reorder(fe_tree_context_struct *tree, fe_tree_node_struct *root);

#endif
