// Execution of render graphs and the bitmap destination callbacks are not
// available yet (preparation is in prepare.cpp).

#include "image/engine/context.h"
#include "image/engine/graph/render.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

void fe_tree_render_tree(fe_tree_context_struct *, fe_tree_node_struct *root, const fe_shape *, fe_render_setup_fn,
                         fe_render_finish_fn, void *) {
  if (root == nullptr) return;
  x_log_warn("Rizod: render-graph execution is not available; nothing is drawn\n");
}

void fe_context_bitmap_setup(fe_context_struct *, void *, uint32_t) {
  x_log_warn("Rizod: render buffers are not available\n");
}

void fe_context_bitmap_finish(fe_context_struct *, void *) {}
