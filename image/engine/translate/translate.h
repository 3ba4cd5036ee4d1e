#ifndef HELVIN_IMAGE_ENGINE_TRANSLATE_TRANSLATE_H
#define HELVIN_IMAGE_ENGINE_TRANSLATE_TRANSLATE_H

#include <cstdint>

#include "image/engine/graph/render.h"
#include "image/engine/graph/tree.h"

// Translation of images and samplers into render-graph nodes, and the
// driver that draws one image.

struct fe_sampler_struct;

// The node of an image converted into the target colour space (null: no
// conversion), or null when the image cannot be translated. An image met
// again in the same tree context reuses its node (its use count rises).
fe_tree_node_struct *fe_tree_new_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *target);
// The node of a sampler argument: image, edge wrap, colour conversion and
// the sampler's transform.
fe_tree_node_struct *fe_tree_new_sampler(fe_tree_context_struct *tree, fe_sampler_struct *sampler);
// A SWITCH node whose children are the alternatives' nodes.
fe_tree_node_struct *fe_tree_new_switch(fe_tree_context_struct *tree, fe_switch_struct *image, DXColorSpace *target);
// True on contexts other than OpenGL and GPU OpenCL, and for nodes other
// than APPLY; otherwise whether the back end can run the node's kernel.
bool fe_tree_test_branch_(fe_tree_context_struct *tree, fe_tree_node_struct *node);

// After the translation that gave node: whether the graph is deeper than
// FE_TREE_MAX_DEPTH (an image lay deeper, or a path of the nodes is longer)
// and so refused, logged as one line when so.
bool fe_tree_refused_deep_graph(fe_tree_context_struct *tree, fe_tree_node_struct *node);

// Draws one image: translation, the draw's transform, preparation and
// execution.
void fe_tree_render_image(fe_tree_context_struct *tree, fe_image_struct *image, const fe_shape *clip,
                          DXColorSpace *output_color_space, uint32_t output_format, bool output_premultiplied,
                          const DXRect *roi, const DXAffineTransform *transform, fe_render_setup_fn setup,
                          fe_render_finish_fn finish, void *data);

#endif
