// Expansion of a render graph: downsampling pyramids in front of strong
// minifications and colour matching (first walk), then colour matrices as
// kernels, use counts recounted and formats promoted (second walk).

#include <cmath>

#include "image/engine/context.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"

namespace {

constexpr uint8_t kFilterLinear = 2;

// A tree without a context counts as FAST; otherwise the mode is a bit field of the context flags.
uint32_t downsampling_mode(const fe_tree_context_struct *tree) {
  if (tree->context == nullptr) return FE_DOWNSAMPLING_FAST;
  return (tree->context->flags & FE_CONTEXT_DOWNSAMPLING_MASK) >> FE_CONTEXT_DOWNSAMPLING_SHIFT;
}

// Picks one step's factor for one axis: none from 0.5 up, else a half, or a quarter when the scale
// is below 0.25 and the mode is not GOOD. A scale of 0.1 gives 0.25 in FAST and 0.5 in GOOD.
double factor_for(double scale, uint32_t mode) {
  if (scale >= 0.5) return 1;
  return scale < 0.25 && mode != FE_DOWNSAMPLING_GOOD ? 0.25 : 0.5;
}

// A _JXDownsample step by (fx, fy) over input, made from the AFFINE node.
fe_tree_node_struct *downsample_step(fe_tree_context_struct *tree, fe_tree_node_struct *affine,
                                     fe_tree_node_struct *input, double fx, double fy) {
  fe_tree_node_struct *step = fe_tree_node_new(tree, FE_TREE_APPLY, affine);
  const DXRect &d = input->dod;
  step->dod = DXRectIsInfinite(d) ? d
                                  : DXRectMake(d.origin.x * fx, d.origin.y * fy, d.size.width * fx, d.size.height * fy);
  step->domain_region = nullptr;
  step->u.apply.kernel = fe_kernel_builtin(FE_KERNEL_DOWNSAMPLE);
  step->u.apply.count = 1;
  step->u.apply.children = static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *)));
  step->u.apply.children[0] = input;
  // The sampler keeps this pointer after the function returns, so the factors come from the tree's
  // allocator and not from the stack.
  auto *factors = static_cast<float *>(fe_tree_alloc(tree, sizeof(float) * 2));
  factors[0] = static_cast<float>(fx);
  factors[1] = static_cast<float>(fy);
  fe_tree_sampler_struct *sampler =
      fe_tree_sampler_new(tree, nullptr, nullptr, nullptr, nullptr, 0, kFilterLinear);
  sampler->roi_fn = downsample_ROI;
  sampler->roi_data = factors;
  step->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * 2));
  step->u.apply.arguments[0] = sampler;
  // The kernel multiplies the output position by these values to find the source position, hence
  // the inverses: with fx 0.25, output x 10 reads the input at 40.
  step->u.apply.arguments[1] =
      fe_tree_new_vector(tree, static_cast<float>(1 / fx), static_cast<float>(1 / fy), 0, 0);
  return step;
}

// Inserts downsample steps below the AFFINE node while it minifies by more
// than half; answers the node to continue the walk with (the input).
fe_tree_node_struct *expand_affine(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  uint32_t mode = downsampling_mode(tree);
  // Each pass puts a step between the node and its current input, then looks at both again. In
  // FAST mode a scale of 0.1 over 1000 by 1000 pixels takes a quarter step (250 pixels, scale
  // 0.4), then a half step (125 pixels, scale 0.8), and stops.
  for (;;) {
    const DXAffineTransform &t = node->u.affine.transform;
    fe_tree_node_struct *input = node->u.affine.input;
    double sx = std::fabs(t.a) + std::fabs(t.b), sy = std::fabs(t.c) + std::fabs(t.d);
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
      x_log("Rizod: detected malformed affine matrix:\n");
      fe_tree_print(tree, node, fe_tree_print_mask(tree));
      return input;
    }
    // Dividing a zero scale by a factor leaves it zero, so it would ask for another step on every
    // pass.
    if (sx <= 0 || sy <= 0) return input;
    double fx = factor_for(sx, mode), fy = factor_for(sy, mode);
    if ((fx == 1 && fy == 1) || fe_kernel_builtin(FE_KERNEL_DOWNSAMPLE) == nullptr) return input;
    const DXRect &d = input->dod;
    if (!DXRectIsInfinite(d) && !DXRectIsNull(d)) {
      double w = d.size.width, h = d.size.height;
      if (mode == FE_DOWNSAMPLING_FASTEST && w <= 512 && h <= 512) return input;
      // The factor is adjusted so that the step's size is a whole number of pixels: width 101 at
      // 0.5 gives 50 pixels and the factor 50/101. A width of 1 would shrink to 0 pixels, which
      // ends the loop below.
      if (w > 0) fx = std::floor(fx * w) / w;
      if (h > 0) fy = std::floor(fy * h) / h;
      if (fx == 0 || fy == 0) return input;
    }
    fe_tree_node_struct *step = downsample_step(tree, node, input, fx, fy);
    node->u.affine.input = step;
    // The step has already scaled by (fx, fy), so the inverse scale goes in front of the old
    // transform and the overall mapping stays the same.
    node->u.affine.transform = DXAffineTransformConcat(DXAffineTransformMakeScale(1 / fx, 1 / fy), t);
  }
}

void expand_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  while (node != nullptr && node->visit_mark != mark) {
    if (tree->version <= 4) fe_tree_node_simplify(tree, node);
    node->visit_mark = mark;
    // The inner loop serves a node rewritten in place: its mark is already set, so the outer test
    // would end the walk before the new kind was handled.
    bool again = true;
    while (again) {
      again = false;
      switch (node->kind) {
        case FE_TREE_APPLY:
        case FE_TREE_OVER: {
          int32_t n = fe_tree_node_input_count(node);
          for (int32_t i = 0; i < n; i++) expand_1(tree, *fe_tree_node_input(node, i), mark);
          return;
        }
        case FE_TREE_EDGE:
        case FE_TREE_MATRIX:
        case FE_TREE_CROP:
          node = *fe_tree_node_input(node, 0);
          break;
        case FE_TREE_COLOR:
          fe_tree_expand_color(tree, node);
          // A node that is still COLOR (a failed conversion keeps nothing
          // else) would loop: the conversion always rewrites it.
          again = node->kind != FE_TREE_COLOR;
          if (!again) node = node->u.color.input;
          break;
        case FE_TREE_AFFINE:
          node = expand_affine(tree, node);
          break;
        default:
          return;
      }
    }
  }
}

void matrix_to_kernel(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  const float *m = node->u.matrix.matrix;
  fe_tree_node_struct *input = node->u.matrix.input;
  // The matrix is three rows of four, with the biases at 3, 7 and 11. The cheapest kernel that can
  // express it is chosen; without a kernel the node stays a MATRIX.
  bool no_bias = m[3] == 0 && m[7] == 0 && m[11] == 0;
  bool diagonal = no_bias && m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0;
  fe_kernel_struct *kernel = fe_kernel_builtin(diagonal  ? FE_KERNEL_MATRIX_DIAGONAL
                                               : no_bias ? FE_KERNEL_MATRIX_NOBIAS
                                                         : FE_KERNEL_MATRIX_TRANSPOSE);
  if (kernel == nullptr) return;
  // The count includes the source sampler, which is parameter 0 of these kernels, so the vectors
  // start at 1.
  const size_t n = diagonal ? 2 : no_bias ? 4 : 5;
  void **arguments = fe_tree_node_become_apply(tree, node, kernel, input, n);
  if (diagonal) {
    arguments[1] = fe_tree_new_vector(tree, m[0], m[5], m[10], 0);
  } else {
    // The kernels take columns while the matrix is stored by rows: the first vector is (m[0],
    // m[4], m[8]), the share of red in each output channel.
    for (int c = 0; c < 3; c++) arguments[1 + c] = fe_tree_new_vector(tree, m[c], m[4 + c], m[8 + c], 0);
    if (!no_bias) arguments[4] = fe_tree_new_vector(tree, m[3], m[7], m[11], 0);
  }
}

// The first visit sets the use count to 1 and each later arrival adds 1 without descending again,
// so a node read from two places ends at 2. Kernel merging depends on these counts.
void expand_2(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  if (node == nullptr) return;
  if (node->visit_mark == mark) {
    node->use_count++;
    return;
  }
  node->visit_mark = mark;
  node->use_count = 1;
  if (node->kind == FE_TREE_MATRIX) matrix_to_kernel(tree, node);
  // Every input is walked, so that the counts hold below any kind.
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) expand_2(tree, *fe_tree_node_input(node, i), mark);
  if (tree->version <= 4) fe_tree_node_simplify(tree, node);
  if (tree->context != nullptr) node->format = static_cast<uint8_t>(fe_context_promote_format(tree->context, node->format));
}

}  // namespace

// Each walk needs a fresh mark, or the second would take the nodes as visited. The order matters
// too: nodes added by the first walk get their use counts and promoted formats in the second.
void fe_tree_expand(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  expand_1(tree, root, fe_tree_context_new_mark(tree));
  expand_2(tree, root, fe_tree_context_new_mark(tree));
}
