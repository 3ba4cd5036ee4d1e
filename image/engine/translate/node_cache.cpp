/*
 * Records each built node twice: in the owner's pair, which answers while its seed is the tree's,
 * and in the tree's own map, which still answers after another draw has overwritten the pair.
 */
#include "image/engine/translate/node_cache.h"

#include <cstddef>
#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "toolkit/hash_table.h"

namespace {

constexpr size_t kStripes = 64;
sys::SpinLock g_stripes[kStripes];

sys::SpinLock &stripe(const void *owner) {
  auto address = reinterpret_cast<uintptr_t>(owner);
  // The low four bits are dropped before choosing: address 0x1040 gives 260, and 260 % 64 is
  // stripe 4.
  return g_stripes[(address >> 4) % kStripes];
}

}  // namespace

fe_tree_node_struct *fe_node_cache_lookup(fe_tree_context_struct *tree, const void *owner,
                                          fe_tree_node_struct *const *node, const uint32_t *seed) {
  {
    std::lock_guard<sys::SpinLock> lock(stripe(owner));
    if (*seed == tree->seed) return *node;
  }
  if (tree->node_map == nullptr) return nullptr;
  return static_cast<fe_tree_node_struct *>(x_hash_table_lookup(tree->node_map, owner, nullptr));
}

void fe_node_cache_store(fe_tree_context_struct *tree, const void *owner, fe_tree_node_struct **node, uint32_t *seed,
                         fe_tree_node_struct *value) {
  {
    std::lock_guard<sys::SpinLock> lock(stripe(owner));
    *node = value;
    *seed = tree->seed;
  }
  // Made at the first store; if that fails, the pair alone holds the node.
  if (tree->node_map == nullptr) {
    x_pool *pool = x_hash_table_pool_new_(tree->heap);
    if (pool != nullptr) tree->node_map = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, tree->heap, pool);
  }
  if (tree->node_map != nullptr) x_hash_table_replace(tree->node_map, owner, value);
}
