// Kernel merging: a kernel application folded into the kernel that samples
// its result, so that one program computes both and the intermediate image
// disappears. Affine resampling, black and fill nodes take part as kernels
// and become their own kinds again when they were not merged.

#include <cstring>
#include <vector>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/opcode.h"
#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/graph/render.h"
#include "image/engine/kernel_table.h"
#include "image/engine/kernel_target.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "platform/dizuzi/geometry.h"

namespace {

// Bounds the restarts of the parameter loop in merge_node, and with them the growth of one
// program.
constexpr int kMaxMergesPerNode = 256;

// Turns a node without inputs into a kernel application with one argument slot. If the kernel
// cannot be made, the node keeps its kind and merely takes no part in merging.
void as_kernel(fe_tree_context_struct *tree, fe_tree_node_struct *node, int32_t builtin, void *argument) {
  fe_kernel_struct *kernel = fe_kernel_builtin(builtin);
  if (kernel == nullptr) return;
  fe_tree_node_become_apply(tree, node, kernel, nullptr, 1)[0] = argument;
}

float area_of(const fe_tree_node_struct *node) {
  // An infinite region would swamp the comparison of areas in mergeable, so it counts as nothing,
  // like a null one.
  if (DXRectIsNull(node->roi) || DXRectIsInfinite(node->roi)) return 0;
  return static_cast<float>(node->roi.size.width) * static_cast<float>(node->roi.size.height);
}

// Passing -1 as the exception matches no index and so sums every child.
float children_area(const fe_tree_node_struct *node, int32_t except) {
  float sum = 0;
  for (int32_t i = 0; i < node->u.apply.count; i++)
    if (i != except) sum += area_of(node->u.apply.children[i]);
  return sum;
}

// Whether the program reads sampler s only at the output position (through
// the sampler's own transform, which maps the output position onto the
// same point of its texture).
bool read_at_output(const fe_tree_node_struct *node, int32_t s) {
  const sl_kernel_struct *program = node->u.apply.kernel->program;
  if (program == nullptr || s < 0 || s >= 32) return false;
  // A sampler must be marked direct and must not be in the table mask: with direct 0x3 and table
  // 0x2, only sampler 0 passes. The range test above keeps the shift within 32 bits.
  return (((program->direct_texunits & ~program->table_texunits) >> s) & 1) != 0;
}

// Counts the texture instructions in the program text, not distinct samplers, so two reads of one
// sampler count as 2.
int32_t texture_reads(const fe_kernel_struct *kernel) {
  const sl_kernel_struct *record = kernel->program;
  int32_t n = 0;
  if (record == nullptr || record->program == nullptr) return 0;
  for (const x_list_struct *l = record->program->insns; l != nullptr; l = l->next)
    if (sl_opcode_class_p(static_cast<const sl_insn_struct *>(l->data)->opcode, SL_OPCODE_CLASS_TEX)) n++;
  return n;
}

// Whether the merged program keeps within the texture coordinates the back
// end hoists out of the pixel loop (when it names a number), one of which
// is the output position itself: a back end reads past them at coordinates
// computed pixel by pixel, which costs more than the intermediate image
// saves.
bool within_hoisted_reads(fe_tree_context_struct *tree, const fe_tree_node_struct *node,
                          const fe_tree_node_struct *child) {
  fe_kernel_request request{0, 0, nullptr, nullptr};
  fe_kernel_target target{};
  fe_context_kernel_target(tree->context, &request, &target);
  if (target.hoist_texcoords == 0) return true;
  // The outer kernel's read of the child disappears, hence the minus 1. Two outer reads and three
  // in the child leave 4, which fits a limit of 5 but not of 4, since the output position takes
  // one coordinate.
  return texture_reads(node->u.apply.kernel) - 1 + texture_reads(child->u.apply.kernel) < target.hoist_texcoords;
}

// A child read through a point sampler is computed where it is sampled. One
// read through a nearest sampler only at the output position, with no
// transform between the two and the output on whole pixels, is read at the
// centres of its own texels, where the merged program computes it too.
bool mergeable(fe_tree_context_struct *tree, const fe_tree_node_struct *node, const fe_tree_node_struct *child,
               const fe_tree_sampler_struct *sampler, int32_t s, bool through_affine) {
  // A child with a second reader would still have to be rendered for that reader, so folding it in
  // would not remove the intermediate image.
  if (child->kind != FE_TREE_APPLY || child->use_count != 1) return false;
  if (!fe_tree_node_compare_CTM(tree, node, child)) return false;
  if (fe_kernel_attributes(child->u.apply.kernel) & SL_KERNEL_NO_MERGE_RESULT) return false;
  if (sampler != nullptr && sampler->filter_mode != FE_FILTER_POINT) {
    if (sampler->filter_mode != FE_FILTER_NEAREST || through_affine || !read_at_output(node, s)) return false;
    // The two transforms are compared by pointer, so equal matrices held in separate objects do
    // not pass.
    if (node->ctm != child->ctm || (node->ctm != nullptr && !fe_tree_pixel_exact_p(*node->ctm))) return false;
    if (tree->context == nullptr || !within_hoisted_reads(tree, node, child)) return false;
  }
  // Compares the input area read by the larger of the two separate passes with that of the merged
  // pass, allowing 5 percent more. If the outer kernel reads the child and one other image, and
  // the child reads two, all of 10000 pixels, before is 20000 and after is 30000, so the merge is
  // refused. With one input each, both are 10000 and it goes ahead.
  float before = std::max(children_area(node, -1), children_area(child, -1));
  float after = children_area(node, s) + children_area(child, -1);
  return after <= 1.05f * before;
}

// The kernel of the parameter's sampler index, or -1.
int32_t sampler_of(const fe_kernel_struct *kernel, int32_t parameter) {
  const fe_kernel_param_desc &desc = kernel->descriptors[parameter];
  return desc.kind == FE_PARAM_SAMPLER ? desc.index : -1;
}

void merge_node(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  if (fe_kernel_attributes(node->u.apply.kernel) & SL_KERNEL_NO_MERGE_SAMPLE) return;
  int merges = 0;
  // The kernel and its parameter count are read again on every round because a successful merge
  // replaces them.
  for (int32_t i = 0; node->u.apply.kernel != nullptr && i < node->u.apply.kernel->n_params; i++) {
    int32_t s = sampler_of(node->u.apply.kernel, i);
    if (s < 0 || s >= node->u.apply.count) continue;
    auto *sampler = static_cast<fe_tree_sampler_struct *>(node->u.apply.arguments[i]);
    fe_tree_node_struct *child = node->u.apply.children[s];
    fe_tree_node_struct *affine = nullptr;
    if (child->kind == FE_TREE_AFFINE) {
      affine = child;
      child = affine->u.affine.input;
    }
    if (!mergeable(tree, node, child, sampler, s, affine != nullptr)) continue;
    if (affine != nullptr) {
      // The child is first merged into a private copy of the affine node. The original may have
      // other readers, and if the second merge fails, this node must still find its old input
      // unchanged.
      fe_tree_node_struct *resample = fe_tree_node_new(tree, FE_TREE_AFFINE, nullptr);
      fe_tree_node_set(resample, affine);
      resample->use_count = 1;
      fe_tree_expand_affine(tree, resample);
      // Parameter 0 and sampler 0 are the source of the affine kernel.
      if (!fe_tree_merge_apply(tree, resample, child, 0, 0)) continue;
      child = resample;
    }
    if (fe_tree_merge_apply(tree, node, child, i, s)) {
      if (++merges >= kMaxMergesPerNode) return;
      // The merge drops one parameter and appends the child's, so old indices no longer fit.
      // Starting over also gives the samplers taken from the child their own chance to merge.
      i = -1;  // the parameters of the new kernel, from the first
    }
  }
}

void merge_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  if (node == nullptr || node->visit_mark == mark) return;
  node->visit_mark = mark;
  // Only kernel applications can be merged, so these two kinds are converted before their readers
  // look at them; merge_2 converts back those that remain.
  if (node->kind == FE_TREE_BLACK) {
    as_kernel(tree, node, FE_KERNEL_BLACK, nullptr);
  } else if (node->kind == FE_TREE_FILL) {
    as_kernel(tree, node, FE_KERNEL_FILL, node->u.fill.color);
  }
  int32_t n = fe_tree_node_input_count(node);
  // Inputs come first, so that a child has already absorbed what it can when its reader tries to
  // absorb it.
  for (int32_t i = 0; i < n; i++) merge_1(tree, *fe_tree_node_input(node, i), mark);
  if (tree->version <= 4 && node->kind == FE_TREE_AFFINE) fe_tree_expand_affine(tree, node);
  if (node->kind == FE_TREE_APPLY && node->u.apply.kernel != nullptr) merge_node(tree, node);
  if (tree->context != nullptr)
    node->format = static_cast<uint8_t>(fe_context_promote_format(tree->context, node->format));
}

const float *vector_arg(const fe_tree_node_struct *node, int32_t i) {
  return static_cast<const float *>(node->u.apply.arguments[i]);
}

// Undoes the temporary kernels of the first walk. The canonical attribute and the name together
// select them; anything else stays an application and is only simplified.
void merge_2(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t mark) {
  if (node == nullptr || node->visit_mark == mark) return;
  node->visit_mark = mark;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) merge_2(tree, *fe_tree_node_input(node, i), mark);
  if (node->kind == FE_TREE_APPLY && (fe_kernel_attributes(node->u.apply.kernel) & SL_KERNEL_CANONICAL)) {
    const char *name = fe_kernel_name(node->u.apply.kernel);
    if (name != nullptr && strcmp(name, "_JXAffine") == 0 && node->u.apply.count >= 1) {
      // Argument 0 is the sampler, so the vectors are at 1 and 2. They and the input must be
      // fetched before the node's union is cleared below.
      const float *x = vector_arg(node, 1), *y = vector_arg(node, 2);
      fe_tree_node_struct *input = node->u.apply.children[0];
      DXAffineTransform inverse = DXAffineTransformMake(x[0], y[0], x[1], y[1], x[3], y[3]);
      node->kind = FE_TREE_AFFINE;
      node->u = {};
      node->u.affine.input = input;
      // The kernel maps output to source, while an AFFINE node holds the opposite direction.
      // Vectors (2, 0, 0, 0) and (0, 2, 0, 0) therefore become a scale of 0.5.
      node->u.affine.transform = DXAffineTransformInvert(inverse);
    } else if (name != nullptr && strcmp(name, "_JXBlack") == 0) {
      DXRect roi = node->roi;
      fe_tree_node_set_black(node);
      // The region of interest is put back after the rewrite, whatever fe_tree_node_set_black
      // leaves there.
      node->roi = roi;
    } else if (name != nullptr && strcmp(name, "_JXFill") == 0) {
      auto *color = static_cast<DXColor *>(node->u.apply.arguments[0]);
      node->kind = FE_TREE_FILL;
      node->u = {};
      node->u.fill.color = color;
    }
  }
  fe_tree_node_simplify(tree, node);
}

}  // namespace

// Builds the merged kernel, arguments and children on the side and writes to the node only after
// every check has passed, so a false result leaves it as it was. A tree without a context cannot
// merge.
bool fe_tree_merge_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_tree_node_struct *child,
                         int32_t parameter, int32_t sampler) {
  fe_context_struct *context = tree->context;
  if (context == nullptr) return false;
  fe_kernel_struct *outer = node->u.apply.kernel, *inner = child->u.apply.kernel;
  bool needs_test = false;
  fe_kernel_struct *merged = fe_kernel_concat(context, inner, outer, false, sampler, &needs_test);
  if (merged == nullptr) return false;
  int32_t n_outer = outer->n_params, n_inner = inner->n_params;
  int32_t count = node->u.apply.count + child->u.apply.count - 1;
  // The argument list below is laid out by this sum, so a merged kernel with any other number of
  // parameters is released and refused.
  if (merged->n_params != n_outer - 1 + n_inner || count < 0) {
    fe_release(merged);
    return false;
  }
  auto **arguments = static_cast<void **>(
      fe_tree_alloc(tree, sizeof(void *) * static_cast<size_t>(merged->n_params > 0 ? merged->n_params : 1)));
  // The outer kernel's arguments come first, without the replaced sampler, then the child's; the
  // children follow the same order. A diagonal matrix over a source-over gives the arguments
  // diagonal, src, dst and two children.
  int32_t k = 0;
  for (int32_t i = 0; i < n_outer; i++)
    if (i != parameter) arguments[k++] = node->u.apply.arguments[i];
  for (int32_t i = 0; i < n_inner; i++) arguments[k++] = child->u.apply.arguments[i];
  auto **children = static_cast<fe_tree_node_struct **>(
      fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * static_cast<size_t>(count > 0 ? count : 1)));
  k = 0;
  for (int32_t i = 0; i < node->u.apply.count; i++)
    if (i != sampler) children[k++] = node->u.apply.children[i];
  for (int32_t i = 0; i < child->u.apply.count; i++) children[k++] = child->u.apply.children[i];
  // When the concatenation asks for it, the program is tried on a target built from the formats
  // and opacity of the actual inputs and result.
  if (needs_test) {
    std::vector<fe_kernel_request_entry> inputs(static_cast<size_t>(count > 0 ? count : 1));
    for (int32_t i = 0; i < count; i++)
      inputs[static_cast<size_t>(i)] = fe_kernel_request_entry{
          children[i]->format, static_cast<uint8_t>((children[i]->flags & FE_TREE_OPAQUE) ? 1 : 0), {0, 0}};
    fe_kernel_request_entry result{node->format, static_cast<uint8_t>((node->flags & FE_TREE_OPAQUE) ? 1 : 0),
                                   {0, 0}};
    fe_kernel_request request{count, 1, inputs.data(), &result};
    fe_kernel_target target{};
    fe_context_kernel_target(context, &request, &target);
    bool passed = fe_context_test_kernel(context, merged, &target);
    // The verdict is reported whether good or bad, and before a failed kernel is released, because
    // the call still takes that kernel.
    fe_kernel_concat_validate(context, merged, inner, outer, false, sampler, passed);
    if (!passed) {
      fe_release(merged);
      return false;
    }
  }
  node->ctm = fe_tree_node_merge_CTM(node, child);
  node->u.apply.kernel = merged;
  fe_tree_context_mark(tree, merged);
  node->u.apply.arguments = arguments;
  node->u.apply.children = children;
  node->u.apply.count = count;
  node->u.apply.order = nullptr;
  return true;
}

// Relies on current use counts, as fe_tree_expand leaves them. From version 5 only an AFFINE root
// becomes a kernel in advance, so that it can absorb its input; lower ones are handled where a
// kernel samples them. Up to version 4, merge_1 converts each one after its inputs. The second
// walk must follow the first, since it turns leftover kernels back into plain nodes.
void fe_tree_merge_kernels(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  if (tree->version >= 5 && root->kind == FE_TREE_AFFINE) fe_tree_expand_affine(tree, root);
  merge_1(tree, root, fe_tree_context_new_mark(tree));
  merge_2(tree, root, fe_tree_context_new_mark(tree));
}
