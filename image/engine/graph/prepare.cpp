// The preparation driver: the passes a translated render graph goes
// through before it executes, in their fixed order.

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/graph/render.h"
#include "platform/dizuzi/geometry.h"

// Turns a translated graph into one ready to execute for a single region, changing nodes in place
// and swapping the root whenever a pass wraps or replaces it. The texture limits go into the tree
// context first, because the region pass tiles against them. The output conversions are put on top
// before expansion, so the later passes treat them as part of the graph. Null comes back for a
// missing root, for a null or infinite region, when pruning leaves nothing, or when the region
// pass fails.
fe_tree_node_struct *fe_tree_prepare_tree_(fe_tree_context_struct *tree, fe_tree_node_struct *root,
                                           DXColorSpace *output_color_space, uint32_t output_format,
                                           bool output_premultiplied, const DXRect *roi) {
  if (root == nullptr || roi == nullptr || DXRectIsInfinite(*roi)) return nullptr;
  fe_context_struct *context = tree->context;
  // These defaults stand when the tree has no context to ask for its limits.
  double max_size[2] = {32768, 32768};
  tree->max_texture_bytes = 16777216;
  if (context != nullptr) fe_context_texture_limits(context, max_size, &tree->max_texture_bytes);
  tree->max_texture_width = max_size[0];
  tree->max_texture_height = max_size[1];

  uint32_t mask = fe_tree_print_mask(tree);
  if (mask & FE_PRINT_BEFORE_SWITCH) {
    fe_tree_print_header(tree, "initial tree, before pruning of switch nodes");
    fe_tree_print(tree, root, mask);
  }
  if (!fe_tree_switch_disabled_p()) {
    root = fe_tree_prune_switch_nodes(tree, root);
    if (root == nullptr) return nullptr;
  }
  DXColorSpace *working = context != nullptr ? context->working_color_space : nullptr;
  root = fe_tree_new_color(tree, root, working, output_color_space);
  if (output_color_space != nullptr && output_format != 0 && !fe_format_float_p(output_format)) {
    fe_tree_node_struct *clamped = fe_tree_apply_1(tree, fe_kernel_builtin(FE_KERNEL_CLAMP_TO_ALPHA), root);
    if (clamped != nullptr) {
      // The clamp node takes over the opaque flag of the node it wraps; without it the test below
      // would add a needless unpremultiply over an opaque image.
      clamped->flags = static_cast<uint8_t>((clamped->flags & ~FE_TREE_OPAQUE) | (root->flags & FE_TREE_OPAQUE));
      root = clamped;
    }
  }
  if (!output_premultiplied && !(root->flags & FE_TREE_OPAQUE)) {
    fe_tree_node_struct *plain = fe_tree_apply_1(tree, fe_kernel_builtin(FE_KERNEL_UNPREMULTIPLY), root);
    if (plain != nullptr) root = plain;
  }
  if (mask & FE_PRINT_INITIAL) fe_tree_print_stage(tree, root, mask, 0, "initial tree");
  if (context == nullptr || (context->flags & FE_CONTEXT_REORDER_AFFINE_MATRICES))
    fe_tree_refactor_transforms(tree, root);
  fe_tree_expand(tree, root);
  if (!fe_tree_node_set_ROI(tree, root, roi)) return nullptr;
  if (mask & FE_PRINT_AFTER_ROI) fe_tree_print_stage(tree, root, mask, 1, "after ROI");
  // The destination's own format wins over the argument. This follows fe_tree_expand, which
  // assigns formats too.
  if (tree->destination != nullptr)
    root->format = tree->destination->format;
  else if (output_format != 0)
    root->format = static_cast<uint8_t>(output_format);
  if (context == nullptr || !(context->flags & FE_CONTEXT_DISABLE_MERGING)) fe_tree_merge_kernels(tree, root);
  fe_tree_reorder(tree, root);
  // Must come after fe_tree_node_set_ROI, which settles the region compared here.
  if (DXRectContainsRect(root->dod, root->roi)) root->clear_state = 2;
  if (fe_tree_new_caching_p()) fe_tree_propagate_edge_counts(tree, root);
  return root;
}
