// Structural simplification of render graphs before regions of interest are
// known: switch nodes pruned to the alternative that suits the context,
// affine transforms pushed towards the leaves as current transformations,
// and the local rewrites of single nodes.

#include <cmath>
#include <cstring>

#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"

namespace {

// Without a context, merging stays allowed. When the flag is set, fe_tree_node_simplify returns at
// once and no node is folded.
bool merging_disabled(const fe_tree_context_struct *tree) {
  return tree->context != nullptr && (tree->context->flags & FE_CONTEXT_DISABLE_MERGING);
}

DXAffineTransform concat(const fe_tree_context_struct *tree, const DXAffineTransform &first,
                         const DXAffineTransform &second) {
  return tree->version >= 7 ? fe_DXAffineTransformConcat_approx(first, second)
                            : DXAffineTransformConcat(first, second);
}

// Nodes other than APPLY report 0, so a flag test on them fails without touching the kernel field
// of another union member.
uint32_t attributes(const fe_tree_node_struct *node) {
  return node->kind == FE_TREE_APPLY ? fe_kernel_attributes(node->u.apply.kernel) : 0;
}

// ---- Switch pruning.

fe_tree_node_struct *choose(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  int32_t count = node->u.switch_.count;
  if (count <= 0) {
    // No alternative to choose: the switch shows nothing.
    fe_tree_node_set_black(node);
    return node;
  }
  int32_t chosen = 0;
  // From version 6 the search runs from the last alternative down, so the highest index that
  // passes both tests wins: with 0 and 2 of three passing, 2 is chosen. When none passes, and in
  // older versions, alternative 0 stands.
  if (tree->version >= 6) {
    for (int32_t i = count - 1; i >= 0; i--) {
      fe_tree_node_struct *child = node->u.switch_.children[i];
      if (fe_switch_image_valid_for_context(node->u.switch_.image, static_cast<uint32_t>(i), tree->context) &&
          fe_tree_test_branch_(tree, child)) {
        chosen = i;
        break;
      }
    }
  }
  node->u.switch_.chosen = chosen;
  for (int32_t i = 0; i < count; i++) node->u.switch_.children[i]->use_count--;
  return node->u.switch_.children[chosen];
}

fe_tree_node_struct *prune(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  // The mark is set before the descent, so a shared node is worked on once. A later visit gets the
  // node itself back, even a switch, and the loop over the slot in the caller then follows its
  // recorded choice.
  if (node == nullptr || node->visit_mark == mark) return node;
  node->visit_mark = mark;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) {
    fe_tree_node_struct **slot = fe_tree_node_input(node, i);
    *slot = prune(tree, *slot, mark);
    // A switch reached again is already resolved: take its choice.
    while (*slot != nullptr && (*slot)->kind == FE_TREE_SWITCH && *slot != node) {
      // The slot's reference moves from the switch to the chosen child, hence one count down and
      // one up.
      fe_tree_node_struct *sw = *slot;
      sw->use_count--;
      int32_t chosen = sw->u.switch_.chosen;
      if (chosen < 0 || chosen >= sw->u.switch_.count) {
        *slot = nullptr;
      } else {
        *slot = sw->u.switch_.children[chosen];
        (*slot)->use_count++;
      }
    }
    // An unresolvable reference shows nothing.
    if (*slot == nullptr) *slot = fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
  }
  if (node->kind != FE_TREE_SWITCH) return node;
  // A choice already recorded is kept, because running choose again would lower the children's use
  // counts a second time.
  if (node->u.switch_.chosen >= 0 && node->u.switch_.chosen < node->u.switch_.count)
    return node->u.switch_.children[node->u.switch_.chosen];
  return choose(tree, node);
}

// ---- Transform refactoring.

bool rectangle_samplers_point_sampled(const fe_tree_node_struct *apply) {
  // True when each sampler parameter has size 1 and point filtering (mode 1), whatever the
  // sampler's shape. An empty argument slot passes, and so does a kernel without samplers; a
  // missing kernel does not.
  const fe_kernel_struct *kernel = apply->u.apply.kernel;
  if (kernel == nullptr) return false;
  for (int32_t i = 0; i < kernel->n_params; i++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[i];
    if (desc.kind != FE_PARAM_SAMPLER) continue;
    if (desc.size != 1) return false;
    auto *record = static_cast<const fe_tree_sampler_struct *>(apply->u.apply.arguments[i]);
    if (record != nullptr && record->filter_mode != 1) return false;
  }
  return true;
}

// Bit i set means child i is a lookup table. Its coordinates are table positions rather than
// places in the picture, so push_below_children must not transform it.
uint32_t table_units(const fe_tree_node_struct *apply) {
  const fe_kernel_struct *kernel = apply->u.apply.kernel;
  return kernel != nullptr && kernel->program != nullptr ? kernel->program->table_texunits : 0;
}

// The node takes over I's fields with an AFFINE of T inserted in front of
// each child (except lookup tables).
void push_below_children(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_tree_node_struct *input,
                         const DXAffineTransform &t) {
  // Copied before the node is overwritten below, since the new AFFINE nodes are modelled on the
  // node as it was.
  fe_tree_node_struct affine_template = *node;
  bool apply = input->kind == FE_TREE_APPLY;
  uint32_t tables = apply ? table_units(input) : 0;
  int32_t count = apply ? input->u.apply.count : input->u.over.count;
  fe_tree_node_struct **from = apply ? input->u.apply.children : input->u.over.children;
  auto **children = count > 0 ? static_cast<fe_tree_node_struct **>(
                                    fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * static_cast<size_t>(count)))
                              : nullptr;
  for (int32_t i = 0; i < count; i++) {
    fe_tree_node_struct *child = from[i];
    // The mask has 32 bits, and shifting by 32 or more is undefined, so later children are treated
    // as ordinary images.
    if (i < 32 && (tables & (1u << i))) {
      children[i] = child;
      child->use_count++;
      continue;
    }
    fe_tree_node_struct *a = fe_tree_node_new(tree, FE_TREE_AFFINE, &affine_template);
    a->u.affine.input = child;
    a->u.affine.transform = t;
    child->use_count++;
    fe_tree_node_set_affine_DOD(tree, a);
    children[i] = a;
  }
  // Only the kind and the union come from the input; the node keeps its other fields, among them
  // its extent, which already includes T. The children array is then replaced by the new one,
  // leaving the input's own array intact for the loop over it below.
  node->kind = input->kind;
  node->u = input->u;
  if (apply) {
    node->u.apply.children = children;
    node->u.apply.order = nullptr;
  } else {
    node->u.over.children = children;
  }
  // The input loses this reference; its own references to its children go
  // with it when nothing else holds it.
  input->use_count--;
  // Balances the increments above: a child used only by the input goes from 1 to 2 when its new
  // parent takes it, and back to 1 here. If the input lives on, the child keeps both.
  if (input->use_count <= 0)
    for (int32_t i = 0; i < count; i++) from[i]->use_count--;
  fe_tree_node_extend_CTM(tree, node, t);
}

// Swaps the node (an AFFINE of T) with its single-input input I.
fe_tree_node_struct *swap_below(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_tree_node_struct *input,
                                const DXAffineTransform &t) {
  // T(I(x)) becomes I(T(x)). The new AFFINE must be made first, while the node still holds its old
  // fields, because fe_tree_node_become then turns the node into I.
  fe_tree_node_struct *a = fe_tree_node_new(tree, FE_TREE_AFFINE, node);
  a->u.affine.input = *fe_tree_node_input(input, 0);
  a->u.affine.transform = t;
  a->u.affine.input->use_count++;
  DXRect dod = node->dod;
  DXSRegionRef region = node->domain_region;
  fe_tree_node_become(node, input);
  *fe_tree_node_input(node, 0) = a;
  node->dod = dod;
  node->domain_region = region;
  input->use_count--;
  if (input->use_count <= 0) a->u.affine.input->use_count--;
  fe_tree_node_set_affine_DOD(tree, a);
  return a;
}

// Rewrites the node in place, so parents' pointers stay valid, and tells whether anything at or
// below it changed. A node already visited under this mark answers false, even if its first visit
// changed it.
bool refactor(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  if (node == nullptr || node->visit_mark == mark) return false;
  node->visit_mark = mark;
  bool changed = false;
  // Each rewrite gives the node a new kind, so it goes round again: an AFFINE over a MATRIX
  // becomes a MATRIX, and the next round descends to the AFFINE now below it.
  for (;;) {
    fe_tree_node_simplify(tree, node);
    switch (node->kind) {
      case FE_TREE_EDGE:
      case FE_TREE_COLOR:
      case FE_TREE_MATRIX:
      case FE_TREE_CROP:
        goto input;
      case FE_TREE_APPLY:
      case FE_TREE_OVER: {
        int32_t n = fe_tree_node_input_count(node);
        for (int32_t i = 0; i < n; i++)
          if (refactor(tree, *fe_tree_node_input(node, i), mark)) changed = true;
        goto finish;
      }
      case FE_TREE_AFFINE:
        break;
      default:
        goto finish;
    }
    {
      const DXAffineTransform t = node->u.affine.transform;
      fe_tree_node_struct *input = node->u.affine.input;
      float det = std::fabs(static_cast<float>(t.a) * static_cast<float>(t.d) -
                            static_cast<float>(t.b) * static_cast<float>(t.c));
      // The determinant is the change in area. A scale by 2 gives 4 and stays above its input; a
      // rotation gives 1 and a scale by 0.5 gives 0.25, and both may move down. The margin of 0.01
      // absorbs rounding. An input with other users stays too, since the node would otherwise
      // repeat its work.
      if (det > 1.01f || input->use_count > 1) goto input;
      switch (input->kind) {
        // A constant colour looks the same under any transform, so the AFFINE turns into the FILL
        // and T survives only in the current transformation.
        case FE_TREE_FILL: {
          DXColor *color = input->u.fill.color;
          input->use_count--;
          node->kind = FE_TREE_FILL;
          std::memset(&node->u, 0, sizeof node->u);
          node->u.fill.color = color;
          fe_tree_node_extend_CTM(tree, node, t);
          changed = true;
          continue;
        }
        case FE_TREE_MATRIX:
          swap_below(tree, node, input, t);
          changed = true;
          continue;
        case FE_TREE_CROP: {
          // The crop must remain a rectangle on the same pixel grid, so only a nonzero shift by
          // whole pixels passes: (3, 0) and (3.004, 0) do, (2.5, 0) does not.
          bool translation = t.a == 1 && t.d == 1 && t.b == 0 && t.c == 0;
          if (!translation || !(std::fabs(t.tx) + std::fabs(t.ty) > 0) ||
              !(std::fabs(std::floor(t.ty) - t.ty) + std::fabs(std::floor(t.tx) - t.tx) < 0.01))
            goto input;
          swap_below(tree, node, input, t);
          // The crop now acts after the shift, so its rectangle moves along: one starting at x =
          // 10 starts at 13 when tx is 3.
          node->u.crop.rect = DXRectOffset(node->u.crop.rect, t.tx, t.ty);
          fe_tree_node_extend_CTM(tree, node, t);
          changed = true;
          continue;
        }
        case FE_TREE_APPLY:
          if ((attributes(input) & SL_KERNEL_IDENTITY_CTM) || !rectangle_samplers_point_sampled(input)) goto input;
          [[fallthrough]];
        case FE_TREE_OVER:
          push_below_children(tree, node, input, t);
          changed = true;
          continue;
        default:
          goto input;
      }
    }
  }
// Reached by kinds with a single input, including an AFFINE that could not be pushed. A change
// below may have brought two foldable nodes together, so the node is simplified once more.
input:
  if (refactor(tree, *fe_tree_node_input(node, 0), mark)) {
    fe_tree_node_simplify(tree, node);
    return true;
  }
finish:
  // Versions before 5 run the closing simplification even when nothing changed.
  if (!changed && tree->version >= 5) return false;
  fe_tree_node_simplify(tree, node);
  return changed;
}

}  // namespace

// The root has no parent slot to be replaced in, so callers must go on with the returned node. The
// result is null for a null root or when a switch is still left at the top.
fe_tree_node_struct *fe_tree_prune_switch_nodes(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  fe_tree_node_struct *result = prune(tree, root, fe_tree_context_new_mark(tree));
  return result != nullptr && result->kind == FE_TREE_SWITCH ? nullptr : result;
}

bool fe_tree_refactor_transforms(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  return refactor(tree, root, fe_tree_context_new_mark(tree));
}

void fe_tree_node_extend_CTM(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXAffineTransform &t) {
  // A fresh transform is allocated because nodes can share one ctm pointer, and writing through it
  // would alter the others. T applies after what was there: a scale by 2 extended by a shift of 3
  // maps x to 2x + 3.
  auto *ctm = static_cast<DXAffineTransform *>(fe_tree_alloc(tree, sizeof(DXAffineTransform)));
  *ctm = node->ctm == nullptr ? t : concat(tree, *node->ctm, t);
  node->ctm = ctm;
}

void fe_tree_node_simplify(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  if (node == nullptr || merging_disabled(tree)) return;
  // The bound ends the rewriting even if nodes lead back to themselves; normally a round that
  // finds nothing to fold returns.
  for (int guard = 0; guard < 1 << 16; guard++) {
    switch (node->kind) {
      case FE_TREE_AFFINE: {
        fe_tree_node_struct *input = node->u.affine.input;
        if (input->kind != FE_TREE_AFFINE) return;
        node->u.affine.transform = concat(tree, input->u.affine.transform, node->u.affine.transform);
        node->u.affine.input = input->u.affine.input;
        node->u.affine.input->use_count++;
        input->use_count--;
        if (input->use_count <= 0) node->u.affine.input->use_count--;
        // Identity is tested only after a fold, for example shifts by 5 and by -5. A lone identity
        // AFFINE has already returned above and stays.
        if (tree->version >= 5 && DXAffineTransformIsIdentity(node->u.affine.transform))
          fe_tree_node_become(node, node->u.affine.input);
        else
          fe_tree_node_set_affine_DOD(tree, node);
        continue;
      }
      case FE_TREE_COLOR: {
        bool folded = false;
        fe_tree_node_struct *input = node->u.color.input;
        // Conversions A to B and B to C join into A to C, for as long as the spaces meet. If the
        // chain ends where it began, the node becomes the input.
        while (input->kind == FE_TREE_COLOR &&
               DXColorSpaceEqualToColorSpace(input->u.color.destination, node->u.color.source)) {
          node->u.color.source = input->u.color.source;
          node->u.color.input = input->u.color.input;
          input = node->u.color.input;
          folded = true;
        }
        if (folded && DXColorSpaceEqualToColorSpace(node->u.color.source, node->u.color.destination)) {
          fe_tree_node_become(node, input);
          continue;
        }
        return;
      }
      case FE_TREE_MATRIX: {
        fe_tree_node_struct *input = node->u.matrix.input;
        if (input->kind != FE_TREE_MATRIX || !fe_tree_node_compare_CTM(tree, node, input)) return;
        // The product gets its own array, since either factor may still be in use by another node.
        auto *m = static_cast<float *>(fe_tree_alloc(tree, sizeof(float) * 12));
        fe_tree_matrix_concat(m, input->u.matrix.matrix, node->u.matrix.matrix);
        node->u.matrix.matrix = m;
        node->u.matrix.input = input->u.matrix.input;
        continue;
      }
      case FE_TREE_CROP: {
        fe_tree_node_struct *input = node->u.crop.input;
        if (input->kind != FE_TREE_CROP) return;
        // Successive crops show only what they share: x from 0 to 10 and from 5 to 20 leaves 5 to
        // 10. Crops that do not meet are stored as a plain empty rectangle instead of the null
        // one. One level is folded per call.
        DXRect r = DXRectIntersection(node->u.crop.rect, input->u.crop.rect);
        node->u.crop.rect = DXRectIsNull(r) ? DXRectMake(0, 0, 0, 0) : r;
        node->u.crop.input = input->u.crop.input;
        return;
      }
      case FE_TREE_OVER: {
        int32_t count = node->u.over.count;
        if (count == 0) {
          fe_tree_node_set_black(node);
          return;
        }
        if (count == 1) {
          fe_tree_node_become(node, node->u.over.children[0]);
          continue;
        }
        // Nested lists are spliced in at their own position, because stacking order matters: a,
        // (b, c), d becomes a, b, c, d with a total of 4.
        int32_t total = 0;
        bool nested = false;
        for (int32_t i = 0; i < count; i++) {
          fe_tree_node_struct *child = node->u.over.children[i];
          if (child->kind == FE_TREE_OVER) {
            nested = true;
            total += child->u.over.count;
          } else {
            total++;
          }
        }
        if (!nested) return;
        auto **children = static_cast<fe_tree_node_struct **>(
            fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * static_cast<size_t>(total > 0 ? total : 1)));
        int32_t k = 0;
        for (int32_t i = 0; i < count; i++) {
          fe_tree_node_struct *child = node->u.over.children[i];
          if (child->kind != FE_TREE_OVER) {
            children[k++] = child;
            continue;
          }
          for (int32_t j = 0; j < child->u.over.count; j++) {
            children[k] = child->u.over.children[j];
            children[k]->use_count++;
            k++;
          }
          child->use_count--;
        }
        node->u.over.count = total;
        node->u.over.children = children;
        // Another round flattens lists nested deeper, and turns a list that ended up with no child
        // or one child into black or that child.
        continue;
      }
      default:
        return;
    }
  }
}

bool fe_tree_node_compare_CTM(fe_tree_context_struct *tree, const fe_tree_node_struct *a,
                              const fe_tree_node_struct *b) {
  // Tells whether two nodes may be treated as having the same current transformation; two null
  // pointers match. Only APPLY nodes can disagree. From version 5 the position-invariant flag of a
  // alone is enough, so the order of the arguments matters.
  if (a->ctm == b->ctm) return true;
  if (a->kind != FE_TREE_APPLY || b->kind != FE_TREE_APPLY) return true;
  if (tree->version >= 5) {
    if (attributes(a) & SL_KERNEL_POSITION_INVARIANT) return true;
  } else if ((attributes(a) & SL_KERNEL_POSITION_INVARIANT) && (attributes(b) & SL_KERNEL_POSITION_INVARIANT)) {
    return true;
  }
  return a->ctm != nullptr && b->ctm != nullptr && DXAffineTransformEqualToTransform(*a->ctm, *b->ctm);
}

DXAffineTransform *fe_tree_node_merge_CTM(const fe_tree_node_struct *a, const fe_tree_node_struct *b) {
  // The result is one of the two existing pointers, not a copy. An APPLY a keeps its own unless it
  // is position invariant and b is an APPLY too; in the remaining cases b's is taken.
  if (a->ctm == b->ctm) return a->ctm;
  if (a->kind == FE_TREE_APPLY &&
      (b->kind != FE_TREE_APPLY || !(attributes(a) & SL_KERNEL_POSITION_INVARIANT)))
    return a->ctm;
  return b->ctm;
}
