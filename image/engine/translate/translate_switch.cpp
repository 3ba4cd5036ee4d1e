// Switch images into SWITCH nodes, and the kernel test of an alternative.

#include <vector>

#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/format.h"
#include "image/engine/kernel_target.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"

// Builds the node in three passes over its properties: the image's own values first, then
// corrections from the alternatives, then a format if the image named none. The children array is
// indexed like image->children, so an index chosen later stands for the same alternative in both.
fe_tree_node_struct *fe_tree_new_switch(fe_tree_context_struct *tree, fe_switch_struct *image, DXColorSpace *target) {
  fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_SWITCH, nullptr);
  node->dod = image->extent;
  node->format = image->format & FE_IMAGE_FORMAT_MASK;
  if (image->flags & FE_IMAGE_INFINITE_ROI) node->flags |= FE_TREE_INFINITE_ROI;
  if (image->flags & FE_IMAGE_OPAQUE) node->flags |= FE_TREE_OPAQUE;
  node->u.switch_.image = image;
  node->u.switch_.chosen = -1;
  int32_t count = static_cast<int32_t>(image->count);
  node->u.switch_.count = count;
  // With no alternatives the node keeps the image's own extent and flags, children is not
  // assigned, and the format may stay 0.
  if (count == 0) return node;
  node->u.switch_.children =
      static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * count));
  uint32_t common = 0, widest = 0;
  bool same = true;
  for (int32_t i = 0; i < count; i++) {
    fe_image_struct *child_image = image->children[i];
    fe_tree_node_struct *child = fe_tree_new_image(tree, child_image, target);
    // An alternative that cannot be translated shows nothing.
    if (child == nullptr) child = fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
    node->u.switch_.children[i] = child;
    node->sources = merge_lists_(node->sources, child->sources, tree->list_pool);
    // The loop only clears flags, so the switch ends up opaque or infinite only if its image says
    // so and no alternative disagrees.
    if (!(child_image->flags & FE_IMAGE_OPAQUE)) node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_OPAQUE);
    if (!(child_image->flags & FE_IMAGE_INFINITE_ROI))
      node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_INFINITE_ROI);
    // The first alternative replaces the image's extent rather than joining it. An alternative
    // replaced by a black node still counts with its image's extent.
    node->dod = i == 0 ? child_image->extent : DXRectUnion(node->dod, child_image->extent);
    uint32_t format = child_image->format & FE_IMAGE_FORMAT_MASK;
    // Format 0 means unspecified and has no vote: formats A, 0, A still count as the same, while A
    // and B clear same and leave the choice to widest, which is gathered from the variants with
    // alpha.
    if (format != 0) {
      if (common == 0)
        common = format;
      else if (common != format)
        same = false;
      widest = fe_format_max(widest, fe_format_ensure_alpha(format));
    }
  }
  if (node->format == 0) {
    uint32_t format = same ? common : widest;
    if (format == 0 && tree->context != nullptr) format = tree->context->working_format;
    node->format = static_cast<uint8_t>(format);
  }
  return node;
}

bool fe_tree_test_branch_(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  fe_context_struct *context = tree->context;
  // Answers true when there is no kernel to test here: a context that is not a GPU one, a null
  // node, or a node that is not an apply.
  if (!fe_context_gpu_p(context) || node == nullptr || node->kind != FE_TREE_APPLY) return true;
  int32_t n = node->u.apply.count;
  // At least one entry is allocated, so data() is a real pointer even for a kernel without inputs.
  // The request only points at samplers and result, so both must outlive the calls below.
  std::vector<fe_kernel_request_entry> samplers(static_cast<size_t>(n > 0 ? n : 1));
  for (int32_t i = 0; i < n; i++) {
    fe_tree_node_struct *child = node->u.apply.children[i];
    samplers[static_cast<size_t>(i)] =
        fe_kernel_request_entry{child != nullptr ? child->format : uint8_t{0}, 0, {0, 0}};
  }
  fe_kernel_request_entry result{node->format, 0, {0, 0}};
  fe_kernel_request request{n, 1, samplers.data(), &result};
  fe_kernel_target key{};
  fe_context_kernel_target(context, &request, &key);
  return fe_context_test_kernel(context, node->u.apply.kernel, &key);
}
