// Reordering: the peak memory of every subtree is estimated, the inputs of
// each node are rendered cheapest first, and nodes are numbered in the
// order they execute.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/engine/graph/prepare.h"
#include "platform/dizuzi/geometry.h"

namespace {

// Bytes of the texture the node would need. Null and infinite regions count as nothing, which
// keeps their special extents out of the sums.
float size_of(const fe_tree_node_struct *node) {
  if (DXRectIsNull(node->roi) || DXRectIsInfinite(node->roi)) return 0;
  return static_cast<float>(node->roi.size.width * node->roi.size.height * fe_tree_bytes_per_pixel(node->format));
}

// Children by increasing cost; costs within 1 byte compare equal.
void sort_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  int32_t n = node->u.apply.count;
  if (n <= 0) return;
  std::vector<std::pair<float, int32_t>> cells;
  for (int32_t i = 0; i < n; i++) cells.emplace_back(node->u.apply.children[i]->cost, i);
  // An insertion sort: the comparison (the whole part of the difference)
  // is not a strict weak order.
  for (size_t i = 1; i < cells.size(); i++)
    for (size_t j = i; j > 0 && cells[j].first - cells[j - 1].first <= -1.0f; j--)
      std::swap(cells[j], cells[j - 1]);
  // The array belongs to the tree's allocator and is used again when the node already has one.
  if (node->u.apply.order == nullptr)
    node->u.apply.order = static_cast<int32_t *>(fe_tree_alloc(tree, sizeof(int32_t) * static_cast<size_t>(n)));
  for (int32_t i = 0; i < n; i++) node->u.apply.order[i] = cells[static_cast<size_t>(i)].second;
}

// Visits inputs before the node, because the cost of a node is computed from theirs. The mark lets
// a shared node be worked out once.
void reorder_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  if (node == nullptr || node->visit_mark == mark) return;
  node->visit_mark = mark;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) reorder_1(tree, *fe_tree_node_input(node, i), mark);
  float self = size_of(node);
  switch (node->kind) {
    case FE_TREE_AFFINE:
    case FE_TREE_EDGE:
    case FE_TREE_COLOR:
    case FE_TREE_MATRIX:
    case FE_TREE_CROP: {
      const fe_tree_node_struct *input = *fe_tree_node_input(node, 0);
      // The larger of two moments: the peak while the input is rendered, and the draw itself, when
      // both textures exist. With an input cost of 90000 and two textures of 40000 the result is
      // 90000.
      node->cost = std::max(input->cost, self + size_of(input));
      break;
    }
    case FE_TREE_DIVX:
    case FE_TREE_DIVY: {
      const fe_tree_node_struct *p = node->u.div.first, *q = node->u.div.second;
      node->u.div.second_first = 0;
      if (p->cost < q->cost) {
        std::swap(p, q);
        node->u.div.second_first = 1;
      }
      node->cost = std::max(q->cost, size_of(q) + std::max(p->cost, size_of(p) + self));
      break;
    }
    case FE_TREE_APPLY: {
      // Must come before the loop, which reads the children through the order array filled here.
      sort_apply(tree, node);
      float acc = self;
      for (int32_t i = 0; i < node->u.apply.count; i++) {
        const fe_tree_node_struct *child = node->u.apply.children[node->u.apply.order[i]];
        acc = std::max(child->cost, acc + size_of(child));
      }
      node->cost = acc;
      break;
    }
    case FE_TREE_OVER: {
      float cost = self;
      // The children's sizes are not added up; the costliest child or the node itself decides.
      for (int32_t i = 0; i < node->u.over.count; i++) cost = std::max(cost, node->u.over.children[i]->cost);
      node->cost = cost;
      break;
    }
    default:
      node->cost = self;
      break;
  }
}

// Numbers nodes from 1, inputs before their consumers. A shared node gets its number where it is
// first reached, and the counter is handed back so that numbering continues across subtrees.
int32_t reorder_2(fe_tree_node_struct *node, uint32_t mark, int32_t counter) {
  if (node == nullptr || node->visit_mark == mark) return counter;
  node->visit_mark = mark;
  switch (node->kind) {
    case FE_TREE_DIVX:
    case FE_TREE_DIVY:
      if (node->u.div.second_first) {
        counter = reorder_2(node->u.div.second, mark, counter);
        counter = reorder_2(node->u.div.first, mark, counter);
      } else {
        counter = reorder_2(node->u.div.first, mark, counter);
        counter = reorder_2(node->u.div.second, mark, counter);
      }
      break;
    case FE_TREE_APPLY:
      for (int32_t i = 0; i < node->u.apply.count; i++) {
        int32_t k = node->u.apply.order != nullptr ? node->u.apply.order[i] : i;
        counter = reorder_2(node->u.apply.children[k], mark, counter);
      }
      break;
    default: {
      int32_t n = fe_tree_node_input_count(node);
      for (int32_t i = 0; i < n; i++) counter = reorder_2(*fe_tree_node_input(node, i), mark, counter);
      break;
    }
  }
  node->sequence = ++counter;
  return counter;
}

}  // namespace

// The second pass needs a fresh mark, as the first leaves its own on the nodes it visited, and it
// relies on the child order stored by the first. The numbers go into sequence, which
// fe_tree_topo_order uses as scratch, so sorting the graph again would wipe them.
void fe_tree_reorder(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  reorder_1(tree, root, fe_tree_context_new_mark(tree));
  reorder_2(root, fe_tree_context_new_mark(tree), 0);
}
