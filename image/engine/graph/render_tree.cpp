// The render driver: executes a prepared render graph node by node into the
// current destination.

#include <cmath>

#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/graph/render.h"
#include "image/engine/graph/render_shape.h"
#include "image/engine/texture/texture.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

namespace {

// A raised abort flag is held back while suppression is nonzero, and takes effect once suppression
// returns to zero.
bool abort_pending(const fe_context_struct *context) {
  return context->abort_flag != 0 && context->abort_suppression == 0;
}

void call_setup(fe_context_struct *context, fe_render_setup_fn setup, void *data, uint32_t format) {
  if (setup != nullptr) setup(context, data, format);
}
void call_finish(fe_context_struct *context, fe_render_finish_fn finish, void *data) {
  if (finish != nullptr) finish(context, data);
}

// A clip (or none) intersected with a rectangle, as a shape of its own.
fe_shape clip_with(const fe_shape *clip, const DXRect &rect) {
  // The copy does not own the caller's region, so callers can always pass the result to
  // fe_render_shape_release without freeing the clip they were given.
  fe_shape shape = clip != nullptr ? fe_render_shape_copy(clip) : fe_shape_of_rect(rect);
  if (clip != nullptr) fe_render_shape_intersect_rect(&shape, rect);
  return shape;
}

// Executes a child in the format of its consumer.
void render_in_format(fe_tree_context_struct *tree, fe_tree_node_struct *child, uint8_t format, const fe_shape *clip,
                      fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  if (child == nullptr) return;
  // The consumer's format is lent to the child for this execution only; restoring it keeps later
  // uses of the node unaffected.
  const uint8_t saved = child->format;
  child->format = format;
  fe_tree_render_(tree, child, clip, setup, finish, data);
  child->format = saved;
}

// A crop has no drawing of its own: it narrows the clip to its roi and crop rectangle, then passes
// the destination callbacks on to its input. When nothing remains, neither setup nor finish is
// called.
void render_crop(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                 fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_shape shape = clip_with(clip, node->roi);
  fe_render_shape_intersect_rect(&shape, node->u.crop.rect);
  if (!fe_render_shape_empty_p(&shape)) {
    tree->clip_depth++;
    render_in_format(tree, node->u.crop.input, node->format, &shape, setup, finish, data);
    tree->clip_depth--;
  }
  fe_render_shape_release(&shape);
}

void render_div(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  DXRect halves[2];
  fe_tree_div_rects(node->kind, &node->roi, false, &halves[0], &halves[1]);
  fe_tree_node_struct *children[2] = {node->u.div.first, node->u.div.second};
  fe_context_struct *context = tree->context;
  // Setup and finish enclose both halves, and the children get null callbacks, so both draw into
  // the one destination prepared here.
  call_setup(context, setup, data, node->format);
  tree->clip_depth++;
  for (int step = 0; step < 2; step++) {
    // With second_first set, the steps draw halves 1 and 0 instead of 0 and 1. The same index
    // selects rectangle and child, so the pairs stay matched.
    const int i = node->u.div.second_first ? 1 - step : step;
    fe_shape half = clip_with(clip, halves[i]);
    if (!fe_render_shape_empty_p(&half))
      render_in_format(tree, children[i], node->format, &half, nullptr, nullptr, nullptr);
    fe_render_shape_release(&half);
  }
  tree->clip_depth--;
  call_finish(context, finish, data);
}

// One source-over kernel application: top over bottom.
fe_tree_node_struct *sover_apply(fe_tree_context_struct *tree, fe_tree_node_struct *over, fe_kernel_struct *kernel,
                                 void **arguments, fe_tree_node_struct *top, fe_tree_node_struct *bottom) {
  fe_tree_node_struct *apply = fe_tree_node_new(tree, FE_TREE_APPLY, over);
  apply->u.apply.kernel = kernel;
  apply->u.apply.count = 2;
  apply->u.apply.children =
      static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * 2));
  apply->u.apply.children[0] = top;
  apply->u.apply.children[1] = bottom;
  apply->u.apply.order = nullptr;
  apply->u.apply.arguments = arguments;
  apply->roi = DXRectUnion(top->roi, bottom->roi);
  apply->dod = DXRectUnion(top->dod, bottom->dod);
  apply->domain_region = nullptr;
  // The children and rectangles were just filled in, so a digest marked valid would not describe
  // this node.
  apply->flags = static_cast<uint8_t>(apply->flags & ~FE_TREE_DIGEST_VALID);
  return apply;
}

// Children first to end - 1 of an OVER node as a balanced tree of
// source-over applications (source over is associative): as deep as the
// logarithm of their number.
fe_tree_node_struct *sover_balanced(fe_tree_context_struct *tree, fe_tree_node_struct *over, fe_kernel_struct *kernel,
                                    void **arguments, int32_t first, int32_t end) {
  // Needs at least one child in the range. Splitting keeps the order, with lower indexes on top:
  // 65 children split into 32 and 33, and nest 7 applications deep rather than the 64 of a chain.
  if (end - first == 1) return over->u.over.children[first];
  const int32_t middle = first + (end - first) / 2;
  fe_tree_node_struct *top = sover_balanced(tree, over, kernel, arguments, first, middle);
  fe_tree_node_struct *bottom = sover_balanced(tree, over, kernel, arguments, middle, end);
  return sover_apply(tree, over, kernel, arguments, top, bottom);
}

// Children up to this many make a chain; more make a balanced tree, so that
// drawing an OVER node of any width recurses no deeper than this.
constexpr int32_t kLongestSoverChain = 64;

// Source over on a back end without blending: source-over kernel
// applications, the last child at the bottom.
fe_tree_node_struct *sover_chain(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  fe_kernel_struct *kernel = fe_kernel_builtin(FE_KERNEL_SOURCE_OVER);
  const int32_t count = node->u.over.count;
  if (kernel == nullptr || count <= 0) return nullptr;
  // One argument array is shared by every application built here.
  void **arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * 2));
  if (count > kLongestSoverChain) return sover_balanced(tree, node, kernel, arguments, 0, count);
  // Built from the bottom up: for children A, B and C the chain starts as C, becomes B over C,
  // then A over that result. A single child is returned as it is, with no kernel applied.
  fe_tree_node_struct *chain = node->u.over.children[count - 1];
  for (int32_t i = count - 2; i >= 0; i--)
    chain = sover_apply(tree, node, kernel, arguments, node->u.over.children[i], chain);
  return chain;
}

void render_over(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                 fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_context_struct *context = tree->context;
  call_setup(context, setup, data, node->format);
  tree->clip_depth++;
  int previous = 0;
  // A successful call turns blending on and reports the earlier state in previous. Children are
  // then drawn from last to first, so child 0 ends up on top.
  if (fe_context_set_blend(context, 1, &previous)) {
    for (int32_t i = node->u.over.count - 1; i >= 0; i--) {
      fe_tree_node_struct *child = node->u.over.children[i];
      const bool opaque = (child->flags & FE_TREE_OPAQUE) != 0;
      int ignored = 0;
      // An opaque child hides what lies beneath it, so it is written without blending, which is
      // turned back on for the next child.
      if (opaque) fe_context_set_blend(context, 0, &ignored);
      render_in_format(tree, child, node->format, clip, nullptr, nullptr, nullptr);
      if (opaque) fe_context_set_blend(context, 1, &ignored);
    }
    int ignored = 0;
    // Puts back the blend state found on entry, skipping the call when it was already 1.
    if (previous != 1) fe_context_set_blend(context, previous, &ignored);
  } else if (fe_tree_node_struct *chain = sover_chain(tree, node)) {
    if (!(context->flags & FE_CONTEXT_DISABLE_MERGING)) fe_tree_merge_kernels(tree, chain);
    render_in_format(tree, chain, node->format, clip, nullptr, nullptr, nullptr);
  }
  tree->clip_depth--;
  call_finish(context, finish, data);
}

const char *context_suffix(fe_context_struct *context) {
  if (context->flags & FE_CONTEXT_OPENCL) return "-cpu";
  return "";
}

}  // namespace

void fe_tree_render_tree(fe_tree_context_struct *tree, fe_tree_node_struct *root, const fe_shape *clip,
                         fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  if (tree == nullptr || root == nullptr) return;
  fe_context_struct *context = tree->context;
  const fe_context_class_struct *ops = fe_context_class(context);
  // Renders can nest on one context. The outermost alone clears the abort flag, restarts progress
  // and calls before_render, so a nested render cannot cancel an abort requested during the outer
  // one.
  if (++context->render_depth == 1) {
    context->abort_flag = 0;
    context->progress_done = 0;
    context->progress_total = 1;
    if (ops != nullptr && ops->before_render != nullptr) ops->before_render(context);
  }
  // Marks that destination callbacks are active; fe_tree_create_texture reads this depth when
  // choosing its filter.
  if (setup != nullptr) context->callback_depth++;
  if (!abort_pending(context)) {
    // The root's sequence number serves as the total, with 1 as the least value so that the total
    // is never zero.
    if (context->render_depth == 1) context->progress_total = root->sequence > 0 ? root->sequence : 1;
    fe_tree_render(tree, root, clip, setup, finish, data);
  }
  if (setup != nullptr) context->callback_depth--;
  // Balances the increment at entry even after an abort, so after_render still follows
  // before_render.
  if (--context->render_depth == 0 && ops != nullptr && ops->after_render != nullptr) ops->after_render(context);
}

// Entry point that runs the context's pre-render step first. The recursion in this driver calls
// fe_tree_render_ directly, so that step is not repeated for children.
void fe_tree_render(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                    fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_context_pre_render(tree->context);
  fe_tree_render_(tree, node, clip, setup, finish, data);
}

void fe_tree_render_(fe_tree_context_struct *tree, fe_tree_node_struct *node, const fe_shape *clip,
                     fe_render_setup_fn setup, fe_render_finish_fn finish, void *data) {
  fe_context_struct *context = tree->context;
  if (node == nullptr || abort_pending(context)) return;
  // These returns come before the depth is raised and before any callback, so a skipped node
  // leaves both the counters and the destination untouched.
  if (clip != nullptr && fe_render_shape_empty_p(clip)) return;
  const DXRect *saved_roi = nullptr;
  if (tree->execution_depth == 0) {
    // The context holds a pointer into the node, so the earlier value is kept and put back when
    // this tree's outermost node finishes. That also preserves the roi of an enclosing render on
    // the same context.
    saved_roi = context->current_roi;
    context->current_roi = &node->roi;
    const uint32_t print = fe_tree_print_mask(tree);
    if (print & FE_PRINT_RENDER) {
      x_log("\n\n** v%d %s%s %p, pass %d, rendering **\n\n", tree->version, context->type->klass->name,
            context_suffix(context), static_cast<void *>(context), fe_render_counter.load());
      fe_tree_print_stage(tree, node, print, 2, nullptr);
    }
    if (print & FE_PRINT_TRACE) x_log("\n");
  }
  tree->execution_depth++;
  switch (node->kind) {
    case FE_TREE_IMAGE:
    case FE_TREE_AFFINE:
      fe_tree_render_unary(tree, node, clip, setup, finish, data);
      break;
    case FE_TREE_BLACK:
      // Nothing is drawn between the callbacks, so the result is what setup prepared, such as the
      // buffer that fe_context_bitmap_setup begins in clear mode.
      call_setup(context, setup, data, node->format);
      call_finish(context, finish, data);
      break;
    case FE_TREE_FILL: {
      fe_kernel_struct *fill = fe_kernel_builtin(FE_KERNEL_FILL);
      if (fill == nullptr) break;
      // The color is fetched before the node is turned into a kernel application, which then takes
      // it as argument 0. From there the fill is drawn like any other kernel.
      DXColor *color = node->u.fill.color;
      fe_tree_node_become_apply(tree, node, fill, nullptr, 1)[0] = color;
      fe_tree_render_apply(tree, node, clip, setup, finish, data);
      break;
    }
    case FE_TREE_APPLY:
      fe_tree_render_apply(tree, node, clip, setup, finish, data);
      break;
    case FE_TREE_EDGE:
      fe_tree_render_edge(tree, node, setup, finish, data);
      break;
    case FE_TREE_CROP:
      render_crop(tree, node, clip, setup, finish, data);
      break;
    case FE_TREE_DIVX:
    case FE_TREE_DIVY:
      render_div(tree, node, clip, setup, finish, data);
      break;
    case FE_TREE_OVER:
      render_over(tree, node, clip, setup, finish, data);
      break;
    default:
      break;  // removed by the preparation before execution
  }
  // The depth drops before the test, so the outermost node sees zero. The render counter, printed
  // as the pass number, thus advances once per outermost execution and not per node.
  const bool outermost = --tree->execution_depth == 0;
  if (outermost) {
    fe_render_counter.fetch_add(1, std::memory_order_relaxed);
    context->current_roi = saved_roi;
  }
  fe_context_post_render_pass(context, outermost);
  // Progress keeps the highest sequence number finished, so a node with a lower number drawn later
  // does not move it back. Nested renders are left out, since the total was taken from the
  // outermost root.
  if (context->render_depth == 1 && node->sequence > context->progress_done) context->progress_done = node->sequence;
}
