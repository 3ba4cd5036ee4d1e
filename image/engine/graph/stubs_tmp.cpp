/*
 * Makes kernel merging a no-op: calls leave the graph unchanged.
 */
#include "image/engine/graph/prepare.h"
void fe_tree_merge_kernels(fe_tree_context_struct *, fe_tree_node_struct *) {}
