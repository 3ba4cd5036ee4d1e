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

// Executes a prepared node into the current destination (the render driver):
// the context's pre-render housekeeping, then fe_tree_render_.
void fe_tree_render(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                    fe_render_setup_fn setup, fe_render_finish_fn finish, void *data);
void fe_tree_render_(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                     fe_render_setup_fn setup, fe_render_finish_fn finish, void *data);
void fe_tree_render_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                          fe_render_setup_fn setup, fe_render_finish_fn finish, void *data);
// Draws an IMAGE or AFFINE node from one texture, folding pixel-exact affine
// chains into the quads.
void fe_tree_render_unary(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                          fe_render_setup_fn setup, fe_render_finish_fn finish, void *data);

// Draws an EDGE node from a texture of its input, extended over the region
// of interest by its wrap mode.
void fe_tree_render_edge(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_render_setup_fn setup,
                         fe_render_finish_fn finish, void *data);

// One sampled input of a node being drawn.
struct fe_texture_struct;
struct fe_texture_object_struct;
enum : uint8_t {
  FE_TREE_TEXTURE_FOLD = 1,      // the sampling may carry a transform (pixel exact for the unary path)
  FE_TREE_TEXTURE_OPAQUE = 2,
  FE_TREE_TEXTURE_IN_PLACE = 4,  // read in place from the destination buffer
};
struct fe_tree_texture_record {
  fe_tree_context_struct *tree;
  fe_tree_node_struct *node;  // after folding
  fe_texture_struct *texture;
  fe_texture_object_struct *object;  // null while the input is tiled
  DXAffineTransform matrix;          // folded into the sampling
  const DXRect *tile;
  uint8_t wrap_mode;    // 1 black, 2 clamp, 3 periodic
  uint8_t filter_mode;  // 2 linear, 3 nearest
  uint8_t dimension;
  uint8_t flags;
};

// Fills the record for sampling the node on the texture unit; false when no
// texture can be made (COLOR and MATRIX nodes cannot be sampled).
bool fe_tree_create_texture(fe_tree_context_struct *tree, fe_tree_node_struct *node, int filter, int dimension,
                            bool allow_folding, bool allow_tiling, fe_tree_texture_record *record, int unit);
void fe_tree_texture_record_release(fe_tree_texture_record *record);
// The texture cache's render callback: executes the node of the record
// (info) into the texture being filled, in the requested format, with no clip.
using fe_texture_stage_fn = void (*)(fe_context_struct *context, fe_texture_struct *texture);
void fe_tree_render_texture(void *info, uint32_t format, fe_texture_stage_fn setup, fe_texture_stage_fn finish,
                            fe_texture_struct *texture);
// Draws one kernel application under the shape with the textures bound.
struct fe_kernel_target;
void fe_tree_render_apply_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *shape,
                            const fe_kernel_target *target, int32_t n_locals, float (*locals)[4],
                            fe_tree_texture_record *inputs);
// Whether a transform is pixel exact: rectilinear of unit scale and
// translations less than 0.01 above their floor.
bool fe_tree_pixel_exact_p(const DXAffineTransform &m);

// The destination callbacks of a render into a bitmap; the data is an
// fe_bitmap_render_record.
struct fe_bitmap_struct;
struct fe_buffer_struct;
struct fe_bitmap_render_record {
  DXRect rect;
  fe_bitmap_struct *bitmap;
  fe_buffer_struct *buffer;  // the render buffer drawn into between set-up and finish
};
void fe_context_bitmap_setup(fe_context_struct *context, void *data, uint32_t format);
void fe_context_bitmap_finish(fe_context_struct *context, void *data);

#endif
