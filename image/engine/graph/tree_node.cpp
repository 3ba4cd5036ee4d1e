// Tree nodes: making, copying, blackening and walking them, their inputs,
// tree sampler records and source lists.

#include <cstring>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/graph/tree.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/value.h"

namespace {

// The span of a node from the region of interest to the source list.
constexpr size_t kSpanStart = offsetof(fe_tree_node_struct, roi);
// The range depends on the declaration order of the struct: a field declared between roi and
// sources is copied from templates by fe_tree_node_new without further code.
constexpr size_t kSpanEnd = offsetof(fe_tree_node_struct, sources) + sizeof(x_list *);

// Gives the copy its own array but shares the children, so each one gains a user. Null slots are
// kept.
fe_tree_node_struct **copy_children(fe_tree_context_struct *tree, fe_tree_node_struct *const *children, int32_t count) {
  if (count <= 0 || children == nullptr) return nullptr;
  auto **copy = static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * count));
  for (int32_t i = 0; i < count; i++) {
    copy[i] = children[i];
    if (copy[i] != nullptr) copy[i]->use_count++;
  }
  return copy;
}

}  // namespace

// Makes a node with one user, held by the caller. A template supplies only format and the
// roi-to-sources span; it is not linked as an input and its use count does not change.
fe_tree_node_struct *fe_tree_node_new(fe_tree_context_struct *tree, uint8_t kind, const fe_tree_node_struct *templ) {
  auto *node = static_cast<fe_tree_node_struct *>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct)));
  if (templ != nullptr) {
    node->format = templ->format;
    memcpy(reinterpret_cast<char *>(node) + kSpanStart, reinterpret_cast<const char *>(templ) + kSpanStart,
           kSpanEnd - kSpanStart);
  } else {
    node->roi = DXRectInfinite;
    // A black node covers nothing, while other kinds start infinite until their constructor
    // narrows them.
    node->dod = kind == FE_TREE_BLACK ? DXRectNull : DXRectInfinite;
    node->format = kind == FE_TREE_BLACK ? static_cast<uint8_t>(FE_FORMAT_BGRA_8) : 0;
    node->domain_region = nullptr;
    node->ctm = nullptr;
    node->sources = nullptr;
  }
  // These resets come after the span copy, so bookkeeping of the template does not carry over
  // wherever the fields lie.
  node->clear_state = 0;
  node->visit_mark = 0;
  node->sequence = 0;
  node->cost = 0;
  node->edge_count = 0;
  node->flags = 0;
  node->use_count = 1;
  node->kind = kind;
  node->next = nullptr;
  node->requests = nullptr;
  memset(&node->u, 0, sizeof node->u);
  return node;
}

// Overwrites a node while its parents keep pointing at it, which is why its own use count is put
// back afterwards. The counts of the inputs it now shares with the source are not raised.
void fe_tree_node_set(fe_tree_node_struct *node, const fe_tree_node_struct *source) {
  int32_t use_count = node->use_count;
  *node = *source;
  // An image node's source list points into the node itself.
  if (source->kind == FE_TREE_IMAGE && source->sources == &source->u.image.cell) node->sources = &node->u.image.cell;
  node->use_count = use_count;
}

fe_tree_node_struct *fe_tree_node_shallow_copy(fe_tree_context_struct *tree, const fe_tree_node_struct *node) {
  fe_tree_node_struct *copy = fe_tree_node_new(tree, node->kind, node);
  // The digest flag is left out, so the copy is hashed afresh if it is changed before use.
  copy->flags = node->flags & (FE_TREE_INFINITE_ROI | FE_TREE_OPAQUE);
  copy->clear_state = node->clear_state;
  copy->u = node->u;
  switch (node->kind) {
    case FE_TREE_IMAGE:
      // The list cell is inside the node, so the copy must point at its own cell and not the
      // original's.
      if (node->sources == &node->u.image.cell) copy->sources = &copy->u.image.cell;
      break;
    case FE_TREE_AFFINE:
    case FE_TREE_EDGE:
    case FE_TREE_COLOR:
    case FE_TREE_MATRIX:
    case FE_TREE_CROP:
      // Reads all five kinds through the affine member, which relies on each of their records
      // having the input at the same place in the union.
      if (copy->u.affine.input != nullptr) copy->u.affine.input->use_count++;
      break;
    case FE_TREE_DIVX:
    case FE_TREE_DIVY:
      if (copy->u.div.first != nullptr) copy->u.div.first->use_count++;
      if (copy->u.div.second != nullptr) copy->u.div.second->use_count++;
      break;
    case FE_TREE_APPLY:
      // Only the children array is duplicated. The argument array is still shared, so writing an
      // argument through the copy also changes the original.
      copy->u.apply.children = copy_children(tree, node->u.apply.children, node->u.apply.count);
      copy->u.apply.order = nullptr;
      break;
    case FE_TREE_OVER:
      copy->u.over.children = copy_children(tree, node->u.over.children, node->u.over.count);
      break;
    case FE_TREE_SWITCH:
      copy->u.switch_.children = copy_children(tree, node->u.switch_.children, node->u.switch_.count);
      break;
    default:
      break;
  }
  return copy;
}

// Blackens in place, so parents and the use count stay valid. The digest flag goes because the
// node's result is now different.
void fe_tree_node_set_black(fe_tree_node_struct *node) {
  node->kind = FE_TREE_BLACK;
  node->format = FE_FORMAT_BGRA_8;
  node->roi = DXRectNull;
  node->dod = DXRectNull;
  node->domain_region = nullptr;
  node->ctm = nullptr;
  node->sources = nullptr;
  node->flags = static_cast<uint8_t>(node->flags & ~(FE_TREE_DIGEST_VALID | FE_TREE_INFINITE_ROI | FE_TREE_OPAQUE));
  node->cost = 0;
  memset(&node->u, 0, sizeof node->u);
}

fe_tree_sampler_struct *fe_tree_sampler_new(fe_tree_context_struct *tree, MRObject *roi_function, void *roi_selector,
                                            MRObject *delegate, MRObject *user_info, uint16_t index,
                                            uint8_t filter_mode) {
  auto *record = static_cast<fe_tree_sampler_struct *>(fe_tree_alloc(tree, sizeof(fe_tree_sampler_struct)));
  record->roi_function = roi_function;
  record->roi_selector = roi_selector;
  record->delegate = delegate;
  record->user_info = user_info;
  record->index = index;
  record->filter_mode = filter_mode;
  // When the function object wraps a plain pointer, it is stored as a direct function with
  // user_info as its data. Otherwise both fields stay null from the zeroed allocation.
  auto *value = dynamic_cast<MRValue *>(roi_function);
  if (value != nullptr && value->pointerValue() != nullptr) {
    record->roi_fn = reinterpret_cast<fe_roi_fn>(value->pointerValue());
    record->roi_data = user_info;
  }
  return record;
}

// Merges two lists sorted by data address and drops duplicates. The first list is edited in place
// and the second is only read: 1, 3 merged with 2, 3, 5 gives 1, 2, 3, 5. Use the returned head,
// since a smaller first entry in the second list replaces it.
x_list *merge_lists_(x_list *list, const x_list *other, x_pool *pool) {
  x_list *head = list;
  x_list **link = &head;
  x_list *cell = list;
  while (other != nullptr) {
    if (cell == nullptr) {
      // The first list has ended: copy the rest of the second.
      x_list *copy = x_list_copy_(other, pool);
      *link = copy;
      return head;
    }
    auto a = reinterpret_cast<uintptr_t>(cell->data), b = reinterpret_cast<uintptr_t>(other->data);
    if (a < b) {
      link = &cell->next;
      cell = cell->next;
    } else if (a == b) {
      other = other->next;
    } else {
      x_list *inserted = x_list_prepend_(cell, other->data, pool);
      *link = inserted;
      // The cell pointer stays put, because the next entry of the second list may also belong
      // before it.
      link = &inserted->next;
      other = other->next;
    }
  }
  return head;
}

// Must agree with fe_tree_node_input for every kind, as the walkers use this count to bound the
// index. Kinds that fall to the default are leaves.
int32_t fe_tree_node_input_count(const fe_tree_node_struct *node) {
  switch (node->kind) {
    case FE_TREE_AFFINE:
    case FE_TREE_EDGE:
    case FE_TREE_COLOR:
    case FE_TREE_MATRIX:
    case FE_TREE_CROP:
      return 1;
    case FE_TREE_DIVX:
    case FE_TREE_DIVY:
      return 2;
    case FE_TREE_APPLY:
      return node->u.apply.count;
    case FE_TREE_OVER:
      return node->u.over.count;
    case FE_TREE_SWITCH:
      return node->u.switch_.count;
    default:
      return 0;
  }
}

// Returns the address of the slot, so a caller can replace the input as well as read it. The index
// is not checked, and single-input kinds ignore it.
fe_tree_node_struct **fe_tree_node_input(fe_tree_node_struct *node, int32_t index) {
  switch (node->kind) {
    case FE_TREE_AFFINE:
      return &node->u.affine.input;
    case FE_TREE_EDGE:
      return &node->u.edge.input;
    case FE_TREE_COLOR:
      return &node->u.color.input;
    case FE_TREE_MATRIX:
      return &node->u.matrix.input;
    case FE_TREE_CROP:
      return &node->u.crop.input;
    case FE_TREE_DIVX:
    case FE_TREE_DIVY:
      return index == 0 ? &node->u.div.first : &node->u.div.second;
    case FE_TREE_APPLY:
      return &node->u.apply.children[index];
    case FE_TREE_OVER:
      return &node->u.over.children[index];
    case FE_TREE_SWITCH:
      return &node->u.switch_.children[index];
    default:
      return nullptr;
  }
}

namespace {

void *walk(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark, void *value,
           fe_tree_walk_fn before, fe_tree_walk_fn after) {
  // A node reached by several paths is visited once, on the first path.
  if (node == nullptr || node->visit_mark == mark) return value;
  node->visit_mark = mark;
  if (before != nullptr) value = before(tree, node, value);
  // Counted after the before callback, so if that callback changes the node's kind or inputs, the
  // walk follows the new ones.
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) value = walk(tree, *fe_tree_node_input(node, i), mark, value, before, after);
  if (after != nullptr) value = after(tree, node, value);
  return value;
}

}  // namespace

// Each walk takes a fresh mark, so no marks need clearing. A callback that starts another walk
// over the same nodes overwrites their marks, and this walk may then visit them again.
void *fe_tree_node_walk(fe_tree_context_struct *tree, fe_tree_node_struct *root, void *value, fe_tree_walk_fn before,
                        fe_tree_walk_fn after) {
  return walk(tree, root, fe_tree_context_new_mark(tree), value, before, after);
}

// Checks that no path from the root has more than limit nodes. It keeps its own stack, so a very
// deep graph cannot exhaust the call stack here as it could in the recursive walk.
bool fe_tree_depth_within(fe_tree_context_struct *tree, fe_tree_node_struct *root, int32_t limit) {
  if (root == nullptr) return true;
  struct step {
    fe_tree_node_struct *node;
    int32_t next_input;
    int32_t deepest;  // the longest path below among the inputs done
  };
  const uint32_t mark = fe_tree_context_new_mark(tree);
  std::vector<step> path;
  path.reserve(64);
  root->visit_mark = mark;
  path.push_back({root, 0, 0});
  while (!path.empty()) {
    // This reference is not used after a push, which may move the vector's storage; both pushes
    // are outside its use or followed at once by continue.
    step &top = path.back();
    if (top.next_input < fe_tree_node_input_count(top.node)) {
      fe_tree_node_struct *input = *fe_tree_node_input(top.node, top.next_input++);
      if (input == nullptr) continue;
      if (input->visit_mark == mark) {
        // Counted already (the graph has no cycles).
        if (static_cast<int64_t>(path.size()) + input->depth > limit) return false;
        if (input->depth > top.deepest) top.deepest = input->depth;
        continue;
      }
      // The path already holds limit nodes, so one more would exceed it.
      if (static_cast<int32_t>(path.size()) >= limit) return false;
      input->visit_mark = mark;
      path.push_back({input, 0, 0});
      continue;
    }
    // A leaf gets depth 1. The depths are complete for the graph only when the function returns
    // true, since a false result stops midway.
    top.node->depth = top.deepest + 1;
    const int32_t depth = top.node->depth;
    path.pop_back();
    if (!path.empty() && depth > path.back().deepest) path.back().deepest = depth;
  }
  return true;
}

// The four floats are contiguous because the hash copies a vector argument as four 32-bit words.
float *fe_tree_new_vector(fe_tree_context_struct *tree, float x, float y, float z, float w) {
  auto *v = static_cast<float *>(fe_tree_alloc(tree, sizeof(float) * 4));
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
  return v;
}
