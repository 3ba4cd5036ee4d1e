#ifndef HELVIN_IMAGE_ENGINE_GRAPH_RENDER_H
#define HELVIN_IMAGE_ENGINE_GRAPH_RENDER_H

#include <cstdint>

#include "image/engine/graph/tree.h"

// Preparing a translated graph and executing it on the context's back end.

// Destination callbacks of a render: set-up makes the destination current
// before anything is drawn, finish completes it.
using fe_render_setup_fn = void (*)(fe_context_struct *context, void *data, uint32_t format);
using fe_render_finish_fn = void (*)(fe_context_struct *context, void *data);

// The prepared root for the region of interest (in destination
// coordinates), or null when nothing can be drawn.
fe_tree_node_struct *fe_tree_prepare_tree_(fe_tree_context_struct *tree, fe_tree_node_struct *root,
                                           DXColorSpace *output_color_space, uint32_t output_format,
                                           bool output_premultiplied, const DXRect *roi);
// Executes a prepared root; a null root does nothing.
void fe_tree_render_tree(fe_tree_context_struct *tree, fe_tree_node_struct *root, const fe_shape *clip,
                         fe_render_setup_fn setup, fe_render_finish_fn finish, void *data);

// The destination callbacks of a render into a bitmap; the data is an
// fe_bitmap_render_record.
struct fe_bitmap_struct;
struct fe_bitmap_render_record {
  DXRect rect;
  fe_bitmap_struct *bitmap;
};
void fe_context_bitmap_setup(fe_context_struct *context, void *data, uint32_t format);
void fe_context_bitmap_finish(fe_context_struct *context, void *data);

#endif
