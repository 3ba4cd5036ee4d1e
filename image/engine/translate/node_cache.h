#ifndef HELVIN_IMAGE_ENGINE_TRANSLATE_NODE_CACHE_H
#define HELVIN_IMAGE_ENGINE_TRANSLATE_NODE_CACHE_H

#include <cstdint>

#include "image/engine/graph/tree.h"

// The node caches of images and samplers: the node last built for them and
// the seed of the tree context that built it. Threads drawing the same
// image at once each write their own pair, so a pair is read and written
// under a lock chosen by the owner's address (a node is never taken with
// the seed of another draw), and each tree context also keeps its own map
// from owner to node, which answers when another draw has taken the pair
// over meanwhile.

// The node this tree context built for the owner, or null.
fe_tree_node_struct *fe_node_cache_lookup(fe_tree_context_struct *tree, const void *owner,
                                          fe_tree_node_struct *const *node, const uint32_t *seed);
void fe_node_cache_store(fe_tree_context_struct *tree, const void *owner, fe_tree_node_struct **node, uint32_t *seed,
                         fe_tree_node_struct *value);

#endif
