// Images into render-graph nodes: operator, closure, switch, promise and
// leaf images, with decode and premultiply steps and the node caches that
// make a shared image one node.

#include <cstring>
#include <vector>

#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/translate/node_cache.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"

namespace {

// Used for a kernel node that ends up with no format from its image, the context or its samplers.
constexpr uint8_t kDefaultFormat = FE_FORMAT_BGRA_8;

// Null without a context, which the colour steps take as no conversion.
DXColorSpace *working_space(const fe_tree_context_struct *tree) {
  return tree->context != nullptr ? tree->context->working_color_space : nullptr;
}

uint32_t working_format(const fe_tree_context_struct *tree) {
  return tree->context != nullptr ? tree->context->working_format : 0;
}

// Clears the flag as well as setting it, so a node that was built with it loses it when its source
// isn't opaque.
void set_opaque(fe_tree_node_struct *node, bool opaque) {
  if (opaque)
    node->flags |= FE_TREE_OPAQUE;
  else
    node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_OPAQUE);
}

// The node this tree context built for the owner, unless it was detached.
fe_tree_node_struct *cached(fe_tree_context_struct *tree, const void *owner, fe_tree_node_struct *const *node,
                            const uint32_t *seed) {
  fe_tree_node_struct *found = fe_node_cache_lookup(tree, owner, node, seed);
  // A detached node has been changed by a consumer and no longer stands for its owner, so it
  // counts as a miss and the owner is translated again.
  return found != nullptr && !(found->flags & FE_TREE_DETACHED) ? found : nullptr;
}

fe_tree_node_struct *new_leaf(fe_tree_context_struct *tree, fe_image_struct *image) {
  fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_IMAGE, nullptr);
  node->dod = image->extent;
  node->format = image->format & FE_IMAGE_FORMAT_MASK;
  if (image->flags & FE_IMAGE_INFINITE_ROI) node->flags |= FE_TREE_INFINITE_ROI;
  set_opaque(node, image->flags & FE_IMAGE_OPAQUE);
  node->u.image.image = image;
  // The list cell lives inside the node, so a leaf gets its one-entry source list without another
  // allocation. Kernel nodes above merge these lists to learn which images they draw from.
  node->u.image.cell.data = image;
  node->u.image.cell.next = nullptr;
  node->sources = &node->u.image.cell;
  return node;
}

// The node a consumer may change: the node itself when nothing else holds
// it (it is marked detached so that no cache hands it out again), else a copy.
fe_tree_node_struct *own_node(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  // The caller's use moves to the copy: a count of 2 falls to 1 and the original stays unchanged
  // with its other consumer.
  if (node->use_count > 1) {
    node->use_count--;
    return fe_tree_node_shallow_copy(tree, node);
  }
  node->flags |= FE_TREE_DETACHED;
  return node;
}

// The node of an operator image over the node of its input (null for an
// operator without one).
fe_tree_node_struct *operator_node(fe_tree_context_struct *tree, fe_image_operator_struct *image,
                                   fe_tree_node_struct *input) {
  fe_tree_node_struct *node = nullptr;
  switch (image->kind) {
    case FE_OPERATOR_MATRIX:
      node = fe_tree_new_affine(tree, input, &image->operand.matrix);
      break;
    case FE_OPERATOR_CROP:
      node = fe_tree_new_crop_region(tree, input, image->operand.region);
      break;
    case FE_OPERATOR_PROMOTE:
      // The format is written into the node itself, so it must be owned first; otherwise every
      // other user of the input would see the new format too.
      if (input != nullptr) {
        node = own_node(tree, input);
        node->format = static_cast<uint8_t>(image->operand.format & FE_IMAGE_FORMAT_MASK);
      }
      break;
    case FE_OPERATOR_SOURCE_OVER: {
      fe_tree_node_struct *under = fe_tree_new_image(tree, image->operand.image, working_space(tree));
      // Source-over isn't symmetric, so the order of the array matters: the operand image first,
      // the input second. If either is missing, the operator yields no node.
      if (input != nullptr && under != nullptr) {
        fe_tree_node_struct *nodes[2] = {under, input};
        node = fe_tree_new_sover(tree, 2, nodes, false);
      }
      break;
    }
    case FE_OPERATOR_BLACK:
      node = fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
      break;
    case FE_OPERATOR_FILL:
      node = fe_tree_node_new(tree, FE_TREE_FILL, nullptr);
      node->u.fill.color = image->operand.color;
      // With a working colour space, a fill gets at least the context's working format.
      if (tree->context != nullptr && working_space(tree) != nullptr)
        node->format = static_cast<uint8_t>(fe_format_max(node->format, working_format(tree)));
      break;
    default:
      break;
  }
  if (node == nullptr) return nullptr;
  // A constructor may hand back its input unchanged. The fields written below belong to this image
  // alone, so such a node has to be owned before they are touched.
  if (node == input) node = own_node(tree, node);
  node->dod = image->extent;
  // The extent in dod already describes a rectangular domain, so no region is kept for it. A
  // region of another shape is set only when the node doesn't already carry one.
  if (image->domain_region != nullptr) {
    if (DXSRegionIsRectangular(image->domain_region)) {
      node->domain_region = nullptr;
    } else if (node->domain_region == nullptr) {
      node->domain_region = DXSRetainRegion(image->domain_region);
      fe_tree_context_mark_shape(tree, node->domain_region);
    }
  }
  if (image->flags & FE_IMAGE_OPAQUE) node->flags |= FE_TREE_OPAQUE;
  return node;
}

fe_tree_node_struct *translate_operator(fe_tree_context_struct *tree, fe_image_operator_struct *image) {
  fe_tree_node_struct *input = nullptr;
  if (image->input != nullptr) {
    input = fe_tree_new_image(tree, image->input, working_space(tree));
    // Null tells operator_node that the operator has no input, so a failed input must stop here; a
    // fill, for one, would otherwise be built as if nothing had gone wrong.
    if (input == nullptr) return nullptr;
  }
  return operator_node(tree, image, input);
}

fe_tree_node_struct *finish_image(fe_tree_context_struct *tree, fe_image_struct *image, fe_tree_node_struct *node,
                                  DXColorSpace *space, DXColorSpace *target);

// A transformed image over an input: the operator image itself.
fe_image_operator_struct *matrix_operator(fe_image_struct *image) {
  // The kind alone doesn't justify the cast below, so the type is tested too. Requiring an input
  // lets the callers follow it without a check.
  if (image == nullptr || fe_image_kind(image) != FE_IMAGE_KIND_OPERATOR || !fe_is_a(image, fe_image_operator_type_id()))
    return nullptr;
  auto *op = static_cast<fe_image_operator_struct *>(image);
  return op->kind == FE_OPERATOR_MATRIX && op->input != nullptr ? op : nullptr;
}

// A run of transformed images, each over the next, translated in a loop
// rather than by a recursion as long as the run: the run ends at an image
// of another kind or one this tree context has a node for, which is
// translated as usual; then each image of the run, from the bottom, gets
// its node over the one below (the transforms fold into one AFFINE node)
// with the steps fe_tree_new_image takes for it. The top image's own last
// steps are left to the caller, as translate_operator leaves them.
fe_tree_node_struct *translate_matrix_run(fe_tree_context_struct *tree, fe_image_operator_struct *top) {
  // A lone transform (the usual case) needs no list.
  if (fe_image_operator_struct *below = matrix_operator(top->input);
      below == nullptr || cached(tree, below, &below->cached_node, &below->cached_seed) != nullptr)
    return translate_operator(tree, top);
  // Holds the run from the top down. For A over B over C over a leaf it becomes A, B, C, and the
  // leaf is left for fe_tree_new_image.
  std::vector<fe_image_operator_struct *> run{top};
  for (;;) {
    fe_image_operator_struct *below = matrix_operator(run.back()->input);
    // Stopping at an image with a cached node lets the call below reuse that node and raise its
    // use count, instead of building the part beneath it again.
    if (below == nullptr || cached(tree, below, &below->cached_node, &below->cached_seed) != nullptr) break;
    run.push_back(below);
  }
  // The one recursive call for the whole run, so translate_depth rises by one here however many
  // transforms are stacked.
  fe_tree_node_struct *node = fe_tree_new_image(tree, run.back()->input, working_space(tree));
  // The test lowers k before the body runs: three entries are visited as 2, 1, 0, from the bottom
  // image to the top one. A node that can't be made ends the loop with null.
  for (size_t k = run.size(); node != nullptr && k-- > 0;) {
    node = operator_node(tree, run[k], node);
    if (k == 0 || node == nullptr) break;
    // Gives the lower images of the run their decoding, premultiplying and cache entry, so another
    // user of one can find its node. The target is the working space because the transform above
    // takes its input in it.
    node = finish_image(tree, run[k], node, fe_image_get_color_space(tree->context, run[k]), working_space(tree));
  }
  return node;
}

// The four values of a vector argument as floats.
const float *vector_of(void *argument) { return static_cast<const float *>(argument); }

fe_tree_node_struct *translate_promise(fe_tree_context_struct *tree, fe_promise_struct *image) {
  fe_kernel_struct *kernel = image->kernel;
  const sl_kernel_struct *record = kernel->program;
  int32_t n = kernel->n_params;
  // The name counts only together with the canonical attribute; another kernel that happens to
  // share the name is translated as an ordinary one.
  if (record != nullptr && record->name != nullptr && (record->attributes & SL_KERNEL_CANONICAL)) {
    // Four parameters are needed: the sampler and three row vectors.
    if (strcmp(record->name, "_JXMatrix") == 0 && n >= 4 && kernel->descriptors[0].kind == FE_PARAM_SAMPLER) {
      auto *sampler = static_cast<fe_sampler_struct *>(image->arguments[0]);
      fe_tree_node_struct *input = sampler != nullptr ? fe_tree_new_sampler(tree, sampler) : nullptr;
      if (input == nullptr) return nullptr;
      float m[12];
      for (int row = 0; row < 3; row++) {
        // Arguments 1 to 3 are the rows, so value 3 of argument 3 lands in m[11]. A missing vector
        // reads as four zeros.
        const float *v = vector_of(image->arguments[row + 1]);
        for (int c = 0; c < 4; c++) m[row * 4 + c] = v != nullptr ? v[c] : 0.0f;
      }
      return fe_tree_new_matrix(tree, input, m);
    }
    if (strcmp(record->name, "no_op") == 0) {
      int32_t first = -1;
      for (int32_t i = 0; i < n && first < 0; i++)
        if (kernel->descriptors[i].kind == FE_PARAM_SAMPLER) first = i;
      if (first < 0) return nullptr;
      auto *sampler = static_cast<fe_sampler_struct *>(image->arguments[first]);
      // With point filtering the sampler's own node can stand in for the kernel. Other filter
      // modes, or a missing sampler, go on to the general path below.
      if (sampler != nullptr && sampler->filter_mode == FE_FILTER_POINT) return fe_tree_new_sampler(tree, sampler);
    }
  }

  // When the format is derived, it starts from the image's own, is raised to the working format
  // unless it is to be preserved, and is then raised again by each sampler's node in the loop
  // further down.
  bool format_given = !(image->promise_flags & FE_PROMISE_FORMAT_DERIVED);
  fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_APPLY, nullptr);
  node->format = image->format & FE_IMAGE_FORMAT_MASK;
  if (image->flags & FE_IMAGE_INFINITE_ROI) node->flags |= FE_TREE_INFINITE_ROI;
  set_opaque(node, image->flags & FE_IMAGE_OPAQUE);
  node->u.apply.kernel = kernel;
  if (!format_given && !(image->promise_flags & FE_PROMISE_PRESERVE_FORMAT) && working_space(tree) != nullptr)
    node->format = static_cast<uint8_t>(fe_format_max(node->format, working_format(tree)));

  // The node's dod holds the bounding box of the definition; the exact shape is kept beside it
  // only when it is not a rectangle. Without a definition the extent is used.
  if (image->definition != nullptr) {
    DXSGetRegionBounds(image->definition, &node->dod);
    if (!DXSRegionIsRectangular(image->definition)) {
      node->domain_region = DXSRetainRegion(image->definition);
      fe_tree_context_mark_shape(tree, node->domain_region);
    }
  } else {
    node->dod = DXRectIntegral(image->extent);
  }
  // The opaque region has to cover the whole dod. Empty and infinite rectangles are kept out of
  // the test.
  if (image->opaque_region != nullptr && !DXRectIsEmpty(node->dod) && !DXRectIsInfinite(node->dod) &&
      DXSRectInRegion(image->opaque_region, &node->dod))
    node->flags |= FE_TREE_OPAQUE;

  node->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * (n > 0 ? n : 1)));
  // One past the highest sampler index, not the number of samplers: indexes 0 and 2 give 3, and
  // slot 1 is filled with black at the end.
  int32_t count = 0;
  for (int32_t i = 0; i < n; i++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[i];
    if (desc.kind == FE_PARAM_SAMPLER) {
      auto *sampler = static_cast<fe_sampler_struct *>(image->arguments[i]);
      // The sampler record for the argument is made even when the sampler is missing; it then uses
      // point filtering.
      node->u.apply.arguments[i] = fe_tree_sampler_new(
          tree, image->roi_callback, fe_kernel_callback(kernel, 0), image->delegate, image->user_info, desc.index,
          sampler != nullptr ? sampler->filter_mode : uint8_t{FE_FILTER_POINT});
      if (desc.index + 1 > count) count = desc.index + 1;
    } else {
      node->u.apply.arguments[i] = image->arguments[i];
    }
  }
  node->u.apply.count = count;
  // The gap filling at the end looks for null, so it counts on these slots starting out as null.
  if (count > 0)
    node->u.apply.children =
        static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * count));

  // A kernel without samplers would leave all_opaque true without having tested anything, hence
  // the second flag.
  bool any_sampler = false, all_opaque = true;
  for (int32_t i = 0; i < n; i++) {
    const fe_kernel_param_desc &desc = kernel->descriptors[i];
    if (desc.kind != FE_PARAM_SAMPLER) continue;
    auto *sampler = static_cast<fe_sampler_struct *>(image->arguments[i]);
    // A missing sampler reads as transparent black.
    fe_tree_node_struct *child = sampler != nullptr ? fe_tree_new_sampler(tree, sampler)
                                                    : fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
    // One sampler that can't be translated fails the whole kernel node.
    if (child == nullptr) return nullptr;
    // Children are placed by sampler index, the same index that was given to the sampler record
    // above, and not by parameter position.
    node->u.apply.children[desc.index] = child;
    node->sources = merge_lists_(node->sources, child->sources, tree->list_pool);
    // Only a derived format follows its inputs. A sampler flagged as having a given result format
    // doesn't raise it, while a missing one counts with the format of its black node.
    if (!format_given && (sampler == nullptr || !(sampler->flags & FE_SAMPLER_RESULT_FORMAT_GIVEN)))
      node->format = static_cast<uint8_t>(fe_format_max(node->format, fe_format_ensure_alpha(child->format)));
    any_sampler = true;
    if (!(child->flags & FE_TREE_OPAQUE)) all_opaque = false;
  }
  // Opaque inputs prove an opaque result only for a kernel marked as preserving opacity.
  if (any_sampler && all_opaque && (record != nullptr && (record->attributes & SL_KERNEL_PRESERVES_OPACITY)))
    node->flags |= FE_TREE_OPAQUE;
  // Sampler indexes may leave gaps: an unused slot reads as black.
  for (int32_t i = 0; i < count; i++)
    if (node->u.apply.children[i] == nullptr)
      node->u.apply.children[i] = fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
  if (node->format == 0) node->format = kDefaultFormat;
  return node;
}

fe_tree_node_struct *translate_closure(fe_tree_context_struct *tree, fe_closure_struct *image, DXColorSpace *target) {
  DXAffineTransform transform = DXAffineTransformIdentity;
  fe_image_struct *result = fe_closure_apply(image, tree->context, &transform);
  if (result == nullptr) return nullptr;
  // Nodes such as those of new_leaf keep a bare pointer to their image, so the result is marked on
  // the tree context before they are built.
  fe_tree_context_mark(tree, result);
  // The target goes down to the result's own translation, which is why new_image clears it
  // afterwards. The transform filled in by fe_closure_apply goes on top.
  fe_tree_node_struct *node = fe_tree_new_image(tree, result, target);
  return fe_tree_new_affine(tree, node, &transform);
}

fe_tree_node_struct *new_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *target);

}  // namespace

fe_tree_node_struct *fe_tree_new_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *target) {
  if (image == nullptr) return nullptr;
  // The flag outlives this call: fe_tree_refused_deep_graph reads it later and refuses the whole
  // draw, even if a caller went on after the null.
  if (tree->translate_depth >= FE_TREE_MAX_DEPTH) {
    tree->too_deep = 1;
    return nullptr;
  }
  // Nested images come back through this function, so the counter follows the current path.
  // new_image may return early anywhere, as the decrement is out here.
  tree->translate_depth++;
  fe_tree_node_struct *node = new_image(tree, image, target);
  tree->translate_depth--;
  return node;
}

namespace {

fe_tree_node_struct *new_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *target) {
  DXColorSpace *space = fe_image_get_color_space(tree->context, image);
  if (fe_tree_node_struct *reused = cached(tree, image, &image->cached_node, &image->cached_seed)) {
    // Raised before the node is handed on, so that own_node sees it as shared and copies it
    // instead of changing it under its first user.
    reused->use_count++;
    return fe_tree_new_color(tree, reused, space, target);
  }
  fe_tree_node_struct *node = nullptr;
  // An image whose type doesn't match its kind leaves node null and is reported as not
  // translatable, without the cast being made.
  switch (fe_image_kind(image)) {
    case FE_IMAGE_KIND_OPERATOR:
      if (fe_image_operator_struct *matrix = matrix_operator(image))
        node = translate_matrix_run(tree, matrix);
      else if (fe_is_a(image, fe_image_operator_type_id()))
        node = translate_operator(tree, static_cast<fe_image_operator_struct *>(image));
      break;
    case FE_IMAGE_KIND_CLOSURE:
      if (fe_is_a(image, fe_closure_type_id())) {
        node = translate_closure(tree, static_cast<fe_closure_struct *>(image), target);
        // The conversion is already done.
        target = nullptr;
      }
      break;
    case FE_IMAGE_KIND_SWITCH:
      if (fe_is_a(image, fe_switch_type_id())) {
        node = fe_tree_new_switch(tree, static_cast<fe_switch_struct *>(image), target);
        // The alternatives are converted into the target already.
        target = nullptr;
      }
      break;
    case FE_IMAGE_KIND_PROMISE:
      if (fe_is_a(image, fe_promise_type_id()))
        node = translate_promise(tree, static_cast<fe_promise_struct *>(image));
      break;
    default:
      // Other kinds are taken as plain pixel sources.
      node = new_leaf(tree, image);
      break;
  }
  if (node == nullptr) return nullptr;
  return finish_image(tree, image, node, space, target);
}

// The steps after an image's own node: decoding, premultiplying, the node
// cache and the conversion into the target space.
fe_tree_node_struct *finish_image(fe_tree_context_struct *tree, fe_image_struct *image, fe_tree_node_struct *node,
                                  DXColorSpace *space, DXColorSpace *target) {
  float decode[8];
  // Runs before premultiplying, so that colours are multiplied by the decoded alpha and not by the
  // stored one.
  if ((image->flags & FE_IMAGE_HAS_DECODE) && fe_image_get_decode(image, decode)) {
    fe_kernel_struct *kernel = fe_kernel_builtin(FE_KERNEL_DECODE);
    fe_tree_node_struct *decoded = fe_tree_apply_1(tree, kernel, node);
    if (decoded != nullptr) {
      // The kernel node takes over the opacity of the node it decodes.
      set_opaque(decoded, node->flags & FE_TREE_OPAQUE);
      // The eight values are a start and an end for each of four channels. The first vector holds
      // end minus start, the second the starts: a first channel of 1 to 0 gives -1 and 1.
      decoded->u.apply.arguments[1] = fe_tree_new_vector(tree, decode[1] - decode[0], decode[3] - decode[2],
                                                         decode[5] - decode[4], decode[7] - decode[6]);
      decoded->u.apply.arguments[2] = fe_tree_new_vector(tree, decode[0], decode[2], decode[4], decode[6]);
      node = decoded;
    }
  }
  // Skipped for opaque nodes, where multiplying by an alpha of 1 changes nothing; with an alpha of
  // 0.5, a colour of 0.8 would become 0.4.
  if ((image->format & FE_IMAGE_NOT_PREMULTIPLIED) && !(node->flags & FE_TREE_OPAQUE)) {
    fe_tree_node_struct *premultiplied = fe_tree_apply_1(tree, fe_kernel_builtin(FE_KERNEL_PREMULTIPLY), node);
    if (premultiplied != nullptr) {
      premultiplied->flags |= FE_TREE_PREMULTIPLIED;
      node = premultiplied;
    }
  }
  if (image->flags & FE_IMAGE_NO_CACHING) node->flags |= FE_TREE_NO_CACHE;
  // Stored after decoding and premultiplying but before the conversion in the return, so a later
  // request for another target starts from this same node and repeats neither step.
  fe_node_cache_store(tree, image, &image->cached_node, &image->cached_seed, node);
  return fe_tree_new_color(tree, node, space, target);
}

}  // namespace

fe_tree_node_struct *fe_tree_new_sampler(fe_tree_context_struct *tree, fe_sampler_struct *sampler) {
  // Unlike an image's entry, a sampler's holds the finished node with wrap, colour and transform
  // in it, so a hit needs no further step.
  if (fe_tree_node_struct *reused = cached(tree, sampler, &sampler->cached_node, &sampler->cached_seed)) {
    reused->use_count++;
    return reused;
  }
  DXColorSpace *target = nullptr;
  // The sampler's own colour space goes before the context's working space; the flag leaves the
  // target null and so turns the conversion off.
  if (!(sampler->flags & FE_SAMPLER_NO_COLOR_SPACE))
    target = sampler->color_space != nullptr ? sampler->color_space : working_space(tree);
  // No target is given here because the conversion follows the wrap below.
  fe_tree_node_struct *node = fe_tree_new_image(tree, sampler->image, nullptr);
  if (node == nullptr) return nullptr;
  node = fe_tree_new_wrap(tree, node, sampler->wrap_mode);
  node = fe_tree_new_color(tree, node, fe_image_get_color_space(tree->context, sampler->image), target);
  // The transform comes last so that the wrap applies in the image's own coordinates, before they
  // are moved.
  node = fe_tree_new_affine(tree, node, &sampler->matrix);
  fe_node_cache_store(tree, sampler, &sampler->cached_node, &sampler->cached_seed, node);
  return node;
}
