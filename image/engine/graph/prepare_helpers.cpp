// Small operations on render-graph nodes that the preparation passes share.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/nodes/kernel_object.h"
#include "platform/dizuzi/geometry.h"

// Gives the preparation passes their shared node rewrites, rectangle arithmetic and cached
// lookups. The rewrites change a node where it stands, so its consumers keep valid pointers and
// see the new kind. Blackness moves up from inputs to consumers in simplify_black, while use
// counts move down from the root in fe_tree_propagate_edge_counts. The environment switch and the
// format sizes are worked out once and then kept for the whole process.
void fe_tree_node_become(fe_tree_node_struct *node, const fe_tree_node_struct *source) {
  uint32_t mark = node->visit_mark;
  fe_tree_node_set(node, source);
  node->visit_mark = mark;
}

// With factors (0.5, 0.5) the rectangle (10, 20, 100, 50) becomes (20, 40, 200, 100) and, once
// grown, (19, 39, 202, 102).
void downsample_ROI(DXRect *result, MRObject *, void *, uint32_t, const void *factors, const DXRect *rect) {
  const auto *f = static_cast<const float *>(factors);
  DXRect r = *rect;
  r.origin.x /= f[0];
  r.origin.y /= f[1];
  r.size.width /= f[0];
  r.size.height /= f[1];
  *result = DXRectInset(r, -1, -1);
}

// For x 10 and width 101 the cut lies 51 in: the parts are 10 to 61 and 61 to 111, or 10 to 62 and
// 60 to 111 with overlap. Results are built in local copies, so an output may be the input
// rectangle itself.
void fe_tree_div_rects(uint8_t kind, const DXRect *rect, bool overlap, DXRect *first, DXRect *second) {
  DXRect a = *rect, b = *rect;
  double extra = overlap ? 1 : 0;
  if (kind == FE_TREE_DIVX) {
    double half = std::ceil(rect->size.width / 2);
    a.size.width = half + extra;
    b.origin.x = rect->origin.x + half - extra;
    b.size.width = rect->size.width - half + extra;
  } else {
    double half = std::ceil(rect->size.height / 2);
    a.size.height = half + extra;
    b.origin.y = rect->origin.y + half - extra;
    b.size.height = rect->size.height - half + extra;
  }
  // Either output may be omitted.
  if (first != nullptr) *first = a;
  if (second != nullptr) *second = b;
}

void fe_tree_expand_affine(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  fe_kernel_struct *kernel = fe_kernel_builtin(FE_KERNEL_AFFINE);
  if (node->kind != FE_TREE_AFFINE || kernel == nullptr) return;
  // Read the input and the transform before the node is rewritten, since both live in the part of
  // the node that the APPLY data replaces.
  fe_tree_node_struct *input = node->u.affine.input;
  // The kernel goes from an output position back to an input position. A transform that doubles
  // and then moves x by 10 yields the vectors (0.5, 0, 0, -5) and (0, 0.5, 0, 0).
  DXAffineTransform inverse = DXAffineTransformInvert(node->u.affine.transform);
  void **arguments = fe_tree_node_become_apply(tree, node, kernel, input, 3);
  arguments[1] =
      fe_tree_new_vector(tree, static_cast<float>(inverse.a), static_cast<float>(inverse.c), 0,
                         static_cast<float>(inverse.tx));
  arguments[2] =
      fe_tree_new_vector(tree, static_cast<float>(inverse.b), static_cast<float>(inverse.d), 0,
                         static_cast<float>(inverse.ty));
}

namespace {

bool black_p(const fe_tree_node_struct *node) { return node == nullptr || node->kind == FE_TREE_BLACK; }

}  // namespace

void *simplify_black(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  // Loops only when an EDGE node has taken on its input, whose kind then has to be examined in
  // turn.
  for (;;) {
    if ((node->roi.size.width == 0 || node->roi.size.height == 0 || DXRectIsNull(node->roi)) &&
        !(node->flags & FE_TREE_INFINITE_ROI) && node->kind != FE_TREE_BLACK) {
      fe_tree_node_set_black(node);
      return value;
    }
    switch (node->kind) {
      case FE_TREE_EDGE:
        // The region needs half a pixel to spare on each side: an edge rectangle from 0 to 100 is
        // dropped for a region from 0.5 to 99.5, but not for one from 0 to 100.
        if (DXRectContainsRect(node->u.edge.rect, DXRectInset(node->roi, -0.5, -0.5))) {
          fe_tree_node_become(node, node->u.edge.input);
          continue;
        }
        [[fallthrough]];
      case FE_TREE_AFFINE:
      case FE_TREE_COLOR:
      case FE_TREE_MATRIX:
      case FE_TREE_CROP:
        if (black_p(*fe_tree_node_input(node, 0))) fe_tree_node_set_black(node);
        return value;
      case FE_TREE_DIVX:
      case FE_TREE_DIVY:
        if (black_p(node->u.div.first) && black_p(node->u.div.second)) fe_tree_node_set_black(node);
        return value;
      case FE_TREE_APPLY: {
        int32_t n = node->u.apply.count;
        // Other kernels, and those without children, may produce colour from nothing, so black
        // inputs prove nothing about their result.
        if (n < 1 || !(fe_kernel_attributes(node->u.apply.kernel) & SL_KERNEL_PRESERVES_OPACITY)) return value;
        for (int32_t i = 0; i < n; i++)
          if (!black_p(node->u.apply.children[i])) return value;
        fe_tree_node_set_black(node);
        return value;
      }
      case FE_TREE_OVER: {
        int32_t k = 0;
        // Compacts the children in place and keeps their stacking order; k never runs ahead of i.
        for (int32_t i = 0; i < node->u.over.count; i++)
          if (!black_p(node->u.over.children[i])) node->u.over.children[k++] = node->u.over.children[i];
        node->u.over.count = k;
        if (k == 0) fe_tree_node_set_black(node);
        return value;
      }
      default:
        return value;
    }
  }
}

namespace {

// Counts are only ever raised. An AFFINE node used 3 times lifts an input used once to 3.
void set_edge_count(fe_tree_node_struct *node, fe_tree_node_struct *child, bool pass_on) {
  if (node->edge_count < node->use_count) node->edge_count = node->use_count;
  if (pass_on && child != nullptr && child->edge_count < node->edge_count) child->edge_count = node->edge_count;
}

void propagate(fe_tree_node_struct *node) {
  // Following the last input by looping keeps long chains from deepening the stack; the visited
  // flag stops shared nodes from being walked twice.
  while (node != nullptr && !(node->flags & FE_TREE_VISITED)) {
    node->flags |= FE_TREE_VISITED;
    switch (node->kind) {
      case FE_TREE_AFFINE:
      case FE_TREE_EDGE:
      case FE_TREE_CROP:
        set_edge_count(node, *fe_tree_node_input(node, 0), true);
        node = *fe_tree_node_input(node, 0);
        break;
      case FE_TREE_COLOR:
      case FE_TREE_MATRIX:
        // Colour steps raise their own count but do not hand it to their input; APPLY and SWITCH
        // nodes below do the same.
        set_edge_count(node, nullptr, false);
        node = *fe_tree_node_input(node, 0);
        break;
      case FE_TREE_DIVX:
      case FE_TREE_DIVY:
        set_edge_count(node, node->u.div.first, true);
        set_edge_count(node, node->u.div.second, true);
        propagate(node->u.div.first);
        node = node->u.div.second;
        break;
      case FE_TREE_OVER:
      case FE_TREE_APPLY:
      case FE_TREE_SWITCH: {
        bool pass_on = node->kind == FE_TREE_OVER;
        int32_t n = fe_tree_node_input_count(node);
        set_edge_count(node, nullptr, false);
        // Children get their counts before any is walked, because one child may be reachable
        // through another and is walked only once.
        for (int32_t i = 0; i < n; i++) set_edge_count(node, *fe_tree_node_input(node, i), pass_on);
        for (int32_t i = 0; i < n; i++) propagate(*fe_tree_node_input(node, i));
        return;
      }
      default:
        set_edge_count(node, nullptr, false);
        return;
    }
  }
}

}  // namespace

void fe_tree_propagate_edge_counts(fe_tree_context_struct *, fe_tree_node_struct *root) { propagate(root); }

bool fe_tree_new_caching_p() {
  static const bool enabled = [] {
    const char *text = getenv("JX_ENABLE_NEW_CACHING");
    // Unset means on. Text that does not start with a number parses as 0 and so turns caching off,
    // just as "0" does.
    return text == nullptr || strtol(text, nullptr, 0) != 0;
  }();
  return enabled;
}

uint32_t fe_tree_bytes_per_pixel(uint32_t format) {
  // Zero marks an entry not yet computed. Relaxed access is enough, as threads that race store the
  // same value.
  static std::atomic<uint8_t> table[64];
  format &= 63;
  uint8_t bytes = table[format].load(std::memory_order_relaxed);
  if (bytes == 0) {
    bytes = static_cast<uint8_t>(fe_format_bits_per_pixel(format) / 8);
    // Formats of less than 8 bits per pixel round down to 0 and are counted as 4 bytes, which also
    // keeps zero free as the empty mark.
    if (bytes == 0) bytes = 4;
    table[format].store(bytes, std::memory_order_relaxed);
  }
  return bytes;
}

uint32_t fe_tree_print_mask(const fe_tree_context_struct *tree) {
  return tree->print_flags | (tree->context != nullptr ? tree->context->print_tree : 0);
}
