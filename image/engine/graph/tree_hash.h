#ifndef HELVIN_IMAGE_ENGINE_GRAPH_TREE_HASH_H
#define HELVIN_IMAGE_ENGINE_GRAPH_TREE_HASH_H

#include <cstdint>

#include "image/engine/graph/tree.h"

// The digest of a node: four words naming its result (kind, format,
// parameters and the digests of its inputs), computed once per node and
// kept in it. The texture cache finds textures of equal subgraphs by it.
// The words are compressed sixteen at a time through the MD5 compression
// from its initial state, with no padding or length.
void fe_tree_hash(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t out[4]);

#endif
