// Tree contexts: the arena, release lists, marks and seed of one draw, and
// the process-wide diagnostic switches read when the first one is made.

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "image/engine/context.h"
#include "image/engine/graph/tree.h"
#include "image/engine/object.h"
#include "platform/runtime/object.h"
#include "platform/libsystem/log.h"

namespace {

constexpr size_t kTreeBlockSize = 8192;

// Defaults stand for unset variables, so every diagnostic is off unless the environment asks for
// it.
struct tree_switches {
  uint32_t print_tree = 0;
  bool print_trace = false;
  bool print_images = false;
  bool disable_switch = false;
};

// Base 0 lets the value be written in decimal, hex or octal: "0x10" reads as 16 and "010" as 8.
// Unset or non-numeric text gives 0.
int32_t env_int(const char *name) {
  const char *text = getenv(name);
  return text != nullptr ? static_cast<int32_t>(strtol(text, nullptr, 0)) : 0;
}

// Read once, whichever thread makes the first tree context.
const tree_switches &switches() {
  static tree_switches values;
  static std::once_flag once;
  // Changing the environment after this first call has no effect for the rest of the process.
  std::call_once(once, [] {
    values.print_tree = static_cast<uint32_t>(env_int("JX_PRINT_TREE"));
    values.print_trace = env_int("JX_PRINT_TRACE") != 0;
    values.print_images = env_int("JX_PRINT_IMAGES") != 0;
    values.disable_switch = env_int("JX_DISABLE_SWITCH") != 0;
  });
  return values;
}

std::atomic<uint32_t> context_seed{0};

}  // namespace

bool fe_tree_print_images_p() { return switches().print_images; }
bool fe_tree_switch_disabled_p() { return switches().disable_switch; }

// Turns a node into a kernel application in place, so parents that point at it need no update. The
// input's use count is not raised, and the returned argument slots are null for the caller to
// fill.
void **fe_tree_node_become_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_kernel_struct *kernel,
                                 fe_tree_node_struct *input, size_t n_arguments) {
  node->kind = FE_TREE_APPLY;
  node->u.apply = {};
  node->u.apply.kernel = kernel;
  if (input != nullptr) {
    node->u.apply.count = 1;
    node->u.apply.children = static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *)));
    node->u.apply.children[0] = input;
  }
  node->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * n_arguments));
  return node->u.apply.arguments;
}

// Returns zeroed memory or does not return at all, so callers in the graph code use the result
// without testing it.
void *fe_tree_alloc(fe_tree_context_struct *tree, size_t size) {
  void *memory = x_heap_calloc(tree->heap, size);
  if (memory == nullptr) {
    x_log("Rizod: out of memory for the render graph (%zu bytes)\n", size);
    abort();
  }
  return memory;
}

// Uses the caller's heap, or makes one and remembers that it owns it. The tree record is itself
// allocated from that heap.
fe_tree_context_struct *fe_tree_context_new(fe_context_struct *context, uint32_t print_flags, x_heap *heap) {
  const tree_switches &env = switches();
  bool owns = heap == nullptr;
  if (owns) heap = x_heap_new(kTreeBlockSize);
  if (heap == nullptr) return nullptr;
  auto *tree = static_cast<fe_tree_context_struct *>(x_heap_calloc(heap, sizeof(fe_tree_context_struct)));
  if (tree == nullptr) {
    // A heap passed in by the caller is left for the caller to free.
    if (owns) x_heap_free(heap);
    return nullptr;
  }
  tree->heap = heap;
  tree->owns_heap = owns ? 1 : 0;
  tree->list_pool = x_list_pool_new_(heap);
  tree->context = context;
  // Without a context the version is 0, which selects the oldest behaviour, such as the kernel
  // crop in fe_tree_new_crop_region.
  tree->version = context != nullptr ? context->version : 0;
  tree->print_flags = print_flags | env.print_tree | (env.print_trace ? FE_PRINT_TRACE : 0u);
  uint32_t seed = context_seed.fetch_add(1);
  // Seed 0 is skipped, both for the first tree and when the counter wraps round.
  if (seed == 0) seed = context_seed.fetch_add(1);
  tree->seed = seed;
  return tree;
}

// Releases what the lists hold first, since the list cells are in the heap freed last.
void fe_tree_context_free(fe_tree_context_struct *tree) {
  if (tree == nullptr) return;
  for (x_list *cell = tree->released_objects; cell != nullptr; cell = cell->next)
    fe_release(static_cast<fe_object_struct *>(cell->data));
  for (x_list *cell = tree->released_base_objects; cell != nullptr; cell = cell->next)
    static_cast<MRObject *>(cell->data)->release();
  for (x_list *cell = tree->released_regions; cell != nullptr; cell = cell->next)
    DXSReleaseRegion(static_cast<DXSRegionRef>(cell->data));
  if (tree->bounding_shape != nullptr) DXSReleaseBoundingShape(tree->bounding_shape);
  // The lists and the record live in the heap.
  if (tree->owns_heap) x_heap_free(tree->heap);
}

// Increments before returning, so the first mark is 1 and differs from the 0 that new nodes carry.
uint32_t fe_tree_context_new_mark(fe_tree_context_struct *tree) { return ++tree->mark; }

// Adds no reference: the tree takes over one the caller holds and drops it when freed. Marking an
// object twice therefore releases it twice.
void fe_tree_context_mark(fe_tree_context_struct *tree, fe_object_struct *object) {
  if (object != nullptr) tree->released_objects = x_list_prepend_(tree->released_objects, object, tree->list_pool);
}

// Follows the same ownership rule for regions, and is where the regions stored in nodes are
// finally released.
void fe_tree_context_mark_shape(fe_tree_context_struct *tree, DXSRegionRef region) {
  if (region != nullptr) tree->released_regions = x_list_prepend_(tree->released_regions, region, tree->list_pool);
}

void fe_tree_context_mark_base_object(fe_tree_context_struct *tree, MRObject *object) {
  if (object != nullptr)
    tree->released_base_objects = x_list_prepend_(tree->released_base_objects, object, tree->list_pool);
}

// Stores the pointer only; freeing the tree does not release the buffer.
void fe_tree_context_set_dest(fe_tree_context_struct *tree, fe_buffer_struct *buffer) { tree->destination = buffer; }
