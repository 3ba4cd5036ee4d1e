// Preparation and execution of render graphs, and the bitmap destination
// callbacks, are not available yet. Preparation prints what the print flags
// ask for before it would change the graph, then says that nothing is drawn.

#include "image/engine/context.h"
#include "image/engine/graph/render.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

namespace {

uint32_t print_mask(const fe_tree_context_struct *tree) {
  return tree->print_flags | (tree->context != nullptr ? tree->context->print_tree : 0);
}

}  // namespace

fe_tree_node_struct *fe_tree_prepare_tree_(fe_tree_context_struct *tree, fe_tree_node_struct *root, DXColorSpace *,
                                           uint32_t, bool, const DXRect *roi) {
  if (root == nullptr || roi == nullptr || DXRectIsInfinite(*roi)) return nullptr;
  uint32_t mask = print_mask(tree);
  if (mask & FE_PRINT_BEFORE_SWITCH) {
    fe_tree_print_header(tree, "initial tree, before pruning of switch nodes");
    fe_tree_print(tree, root, mask);
  }
  if (mask & FE_PRINT_INITIAL) {
    fe_tree_print_header(tree, "initial tree");
    fe_tree_print(tree, root, mask);
  }
  x_log_warn("Rizod: render-graph preparation is not available; nothing is drawn\n");
  return nullptr;
}

void fe_tree_render_tree(fe_tree_context_struct *, fe_tree_node_struct *root, const fe_shape *, fe_render_setup_fn,
                         fe_render_finish_fn, void *) {
  if (root == nullptr) return;
  x_log_warn("Rizod: render-graph execution is not available; nothing is drawn\n");
}

void fe_context_bitmap_setup(fe_context_struct *, void *, uint32_t) {
  x_log_warn("Rizod: render buffers are not available\n");
}

void fe_context_bitmap_finish(fe_context_struct *, void *) {}
