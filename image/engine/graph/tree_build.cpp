// Node constructors that fold and simplify as they build: colour
// conversions, edge wrapping, affine transforms, source-over, colour
// matrices, one-sampler kernels and crops.

#include <cmath>
#include <cstring>

#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/tree.h"
#include "image/engine/kernel.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/shape_transform.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"

namespace {

// The default format of kernel results.
constexpr uint32_t kDefaultFormat = FE_FORMAT_BGRA_8;

// A tree without a context merges; otherwise a context flag can turn folding off. With folding off
// the constructors below stack one node per call, though their early returns for equal colour
// spaces and identity transforms still apply.
bool merging_p(const fe_tree_context_struct *tree) {
  return tree->context == nullptr || (tree->context->flags & FE_CONTEXT_DISABLE_MERGING) == 0;
}

uint32_t working_format(const fe_tree_context_struct *tree) {
  return tree->context != nullptr ? tree->context->working_format : 0;
}

bool same_space(DXColorSpace *a, DXColorSpace *b) { return a == b || DXColorSpaceEqualToColorSpace(a, b); }

// Clears the bit before copying it, so the node ends with exactly the other node's opacity while
// its remaining flags stay as they were.
void copy_opacity(fe_tree_node_struct *node, const fe_tree_node_struct *from) {
  node->flags = static_cast<uint8_t>((node->flags & ~FE_TREE_OPAQUE) | (from->flags & FE_TREE_OPAQUE));
}

// Compares with the nearest whole number: 2.99995 passes, 3.0002 does not.
bool near_integer(double v) { return std::fabs(v - std::round(v)) < 0.0001; }

// The slots start out null because fe_tree_alloc returns zeroed memory. The array is not freed on
// its own; it goes with the tree's heap.
fe_tree_node_struct **new_children(fe_tree_context_struct *tree, int32_t count) {
  return static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * count));
}

// The single input of the kinds walked by edge wrapping.
fe_tree_node_struct *pixelwise_input(fe_tree_node_struct *node) {
  switch (node->kind) {
    case FE_TREE_COLOR:
      return node->u.color.input;
    case FE_TREE_MATRIX:
      return node->u.matrix.input;
    case FE_TREE_APPLY: {
      if (node->u.apply.count != 1) return nullptr;
      const sl_kernel_struct *k = node->u.apply.kernel != nullptr ? node->u.apply.kernel->program : nullptr;
      // The edge may slide beneath a kernel only when its output does not depend on position and
      // bit 0 of direct_texunits is set for its one child. Other kernels stop the walk, so the
      // edge is placed above them.
      if (k == nullptr || !(k->attributes & SL_KERNEL_POSITION_INVARIANT) || !(k->direct_texunits & 1)) return nullptr;
      return node->u.apply.children[0];
    }
    default:
      return nullptr;
  }
}

// Handles the same kinds as pixelwise_input, and the two must stay in step: a kind accepted there
// but missing here would lose the new edge node. Use counts are left alone.
void set_input(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_tree_node_struct *input) {
  switch (node->kind) {
    case FE_TREE_COLOR:
      node->u.color.input = input;
      break;
    case FE_TREE_MATRIX:
      node->u.matrix.input = input;
      break;
    case FE_TREE_APPLY:
      // A new one-slot array replaces the old one, so anything else that points at the old array
      // keeps its entries.
      node->u.apply.children = new_children(tree, 1);
      node->u.apply.children[0] = input;
      break;
    default:
      break;
  }
}

}  // namespace

fe_tree_node_struct *fe_tree_new_color(fe_tree_context_struct *tree, fe_tree_node_struct *node, DXColorSpace *source,
                                       DXColorSpace *destination) {
  // Each pass either returns, folds one conversion or leaves the loop. Converting A to B and then
  // B to A folds to source A and the inner input; the next pass finds both spaces equal and
  // returns that input with no colour node at all.
  for (;;) {
    if (node == nullptr || source == nullptr || destination == nullptr || same_space(source, destination)) return node;
    // Folding is valid only when the inner conversion ends in the space this one starts from; then
    // the middle space drops out and one direct conversion remains.
    if (merging_p(tree) && node->kind == FE_TREE_COLOR && same_space(source, node->u.color.destination)) {
      source = node->u.color.source;
      node = node->u.color.input;
      continue;
    }
    break;
  }
  fe_tree_node_struct *color = fe_tree_node_new(tree, FE_TREE_COLOR, node);
  copy_opacity(color, node);
  color->format = static_cast<uint8_t>(fe_format_max(node->format, working_format(tree)));
  color->u.color.input = node;
  // The colour spaces are stored as plain pointers with no retain here, so they must stay alive as
  // long as the tree uses them.
  color->u.color.source = source;
  color->u.color.destination = destination;
  return color;
}

// Puts an edge node as deep as it can go below a chain of pixelwise nodes. For a matrix over a
// colour conversion over an affine, the edge lands between the conversion and the affine, and the
// matrix node is returned as before. Modes other than 2 and 3, and nodes that are already
// infinite, come back unchanged.
fe_tree_node_struct *fe_tree_new_wrap(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t wrap_mode) {
  if (node == nullptr || (wrap_mode != 2 && wrap_mode != 3) || DXRectIsInfinite(node->dod)) return node;
  fe_tree_node_struct *last = nullptr;
  fe_tree_node_struct *at = node;
  // The walk edits nodes in place, so it may pass only nodes with a single user. Changing a shared
  // node would make its extent infinite for its other parents too.
  while (at->use_count == 1) {
    fe_tree_node_struct *input = pixelwise_input(at);
    if (input == nullptr) break;
    // With the edge below it, this node now has a result everywhere, so its old bounds and region
    // no longer hold.
    at->dod = DXRectInfinite;
    at->domain_region = nullptr;
    at->flags |= FE_TREE_DETACHED;
    last = at;
    at = input;
  }
  fe_tree_node_struct *edge = fe_tree_node_new(tree, FE_TREE_EDGE, at);
  edge->dod = DXRectInfinite;
  edge->domain_region = nullptr;
  copy_opacity(edge, at);
  edge->u.edge.input = at;
  edge->u.edge.wrap_mode = wrap_mode;
  // Reads the extent of the input, which the walk has not altered; the edge node's own extent was
  // made infinite above.
  edge->u.edge.rect = at->dod;
  if (last == nullptr) return edge;
  // The edge takes over the reference that the last walked node held on its input, so no use count
  // changes.
  set_input(tree, last, edge);
  return node;
}

// Concatenates and then removes rounding noise, so that transforms which nearly cancel become an
// exact identity that fe_tree_new_affine can drop. The linear part snaps only if all four terms
// are close to identity.
DXAffineTransform fe_DXAffineTransformConcat_approx(DXAffineTransform first, DXAffineTransform second) {
  DXAffineTransform t = DXAffineTransformConcat(first, second);
  if (std::fabs(t.a - 1) < 0.0001 && std::fabs(t.b) < 0.0001 && std::fabs(t.c) < 0.0001 &&
      std::fabs(t.d - 1) < 0.0001) {
    t.a = t.d = 1;
    t.b = t.c = 0;
  }
  // Both offsets must be near whole numbers or neither is rounded: (9.99995, 4) becomes (10, 4),
  // while (9.99995, 4.5) stays as it is.
  if (near_integer(t.tx) && near_integer(t.ty)) {
    t.tx = std::round(t.tx);
    t.ty = std::round(t.ty);
  }
  return t;
}

fe_tree_node_struct *fe_tree_new_affine(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                        const DXAffineTransform *transform) {
  if (node == nullptr) return nullptr;
  DXAffineTransform t = *transform;
  // The identity and determinant tests run again after every fold, since two transforms can
  // cancel. Moving by 5 and then by -5 returns the innermost input with no affine node.
  for (;;) {
    if (DXAffineTransformIsIdentity(t)) return node;
    // A determinant this small squashes the image to almost no area: scaling both axes by 0.0005
    // gives 0.00000025, and the result is a black node.
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-06) return fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
    if (merging_p(tree) && node->kind == FE_TREE_AFFINE) {
      // The inner transform comes first because it is applied to the image first. Snapping depends
      // on the tree's version, so older versions keep the exact product.
      t = tree->version >= 7 ? fe_DXAffineTransformConcat_approx(node->u.affine.transform, t)
                             : DXAffineTransformConcat(node->u.affine.transform, t);
      node = node->u.affine.input;
      continue;
    }
    break;
  }
  // Made without a template because the input's extent and region are in the space before the
  // transform. Only the format and source list are carried over by hand.
  fe_tree_node_struct *affine = fe_tree_node_new(tree, FE_TREE_AFFINE, nullptr);
  affine->format = static_cast<uint8_t>(fe_format_ensure_alpha(node->format));
  affine->sources = node->sources;
  affine->u.affine.input = node;
  affine->u.affine.transform = t;
  fe_tree_node_set_affine_DOD(tree, affine);
  return affine;
}

// Works out the extent, region and opacity from the input and transform already stored in the
// node, so both must be set before the call.
void fe_tree_node_set_affine_DOD(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  fe_tree_node_struct *input = node->u.affine.input;
  const DXAffineTransform &t = node->u.affine.transform;
  node->domain_region = nullptr;
  node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_OPAQUE);
  DXSRegionRef region = nullptr;
  bool input_infinite = DXRectIsInfinite(input->dod);
  if (input->domain_region != nullptr) {
    fe_DXSTransformRegion(input->domain_region, &t, 100, &region);
  } else {
    DXRect r = DXRectStandardize(input->dod);
    // A plain bounding box is enough when the rectangle stays a rectangle, is null or infinite, or
    // is small. A 1000 by 100 input has area 100000 and takes this branch; 1001 by 100 under a
    // rotation gets a region, which leaves out the empty corners of the box.
    if (input_infinite || fe_affine_rectilinear_p(t) || DXRectIsNull(r) || r.size.width * r.size.height <= 100000) {
      node->dod = DXRectIntegral(DXRectApplyAffineTransform(input->dod, t));
    } else {
      DXSRegionRef rect_region = fe_region_with_rect(&r);
      if (rect_region != nullptr) fe_DXSTransformRegion(rect_region, &t, 100, &region);
      DXSReleaseRegion(rect_region);
      // Falls back to the bounding box when no region could be made.
      if (region == nullptr) node->dod = DXRectIntegral(DXRectApplyAffineTransform(input->dod, t));
    }
  }
  if (region != nullptr) {
    node->domain_region = region;
    DXSGetRegionBounds(region, &node->dod);
    // Hands the region to the tree, which releases it when the tree is freed; the node only
    // borrows it.
    fe_tree_context_mark_shape(tree, region);
  }
  bool whole_pixels = ((t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0)) && std::floor(t.tx) == t.tx &&
                      std::floor(t.ty) == t.ty;
  // An infinite input has no border to blend, so opacity survives. Otherwise the transform must
  // keep to the axes with whole offsets: a move by 0.5 drops the flag.
  if ((input->flags & FE_TREE_OPAQUE) && (input_infinite || whole_pixels)) node->flags |= FE_TREE_OPAQUE;
}

fe_tree_node_struct *fe_tree_new_sover(fe_tree_context_struct *tree, int32_t count, fe_tree_node_struct *const *nodes,
                                       bool exact_shape) {
  fe_tree_node_struct *over = fe_tree_node_new(tree, FE_TREE_OVER, nullptr);
  over->u.over.count = count;
  over->u.over.children = count > 0 ? new_children(tree, count) : nullptr;
  uint32_t format = kDefaultFormat;
  DXRect dod = DXRectNull;
  for (int32_t i = 0; i < count; i++) {
    // The caller's order is reversed: nodes a, b, c are stored as children c, b, a.
    fe_tree_node_struct *child = nodes[count - 1 - i];
    over->u.over.children[i] = child;
    format = fe_format_max(format, child->format);
    dod = DXRectUnion(dod, child->dod);
    // The list starts null, so the first merge copies the child's list, and later merges edit that
    // copy and not the lists the children still hold.
    over->sources = merge_lists_(over->sources, child->sources, tree->list_pool);
  }
  over->format = static_cast<uint8_t>(format);
  over->dod = dod;
  if (exact_shape && count > 0) {
    // One accumulator serves the whole tree. It is made on first use, reset below after each use
    // so that the next call starts empty, and released with the tree.
    if (tree->bounding_shape == nullptr) tree->bounding_shape = DXSNewBoundingShape();
    DXSBoundingShapeRef shape = tree->bounding_shape;
    bool ok = shape != nullptr;
    for (int32_t i = 0; ok && i < count; i++) {
      fe_tree_node_struct *child = over->u.over.children[i];
      ok = child->domain_region != nullptr
               ? DXSAddRegionToBoundingShape(shape, child->domain_region)
               : DXSAddRectToBoundingShape(shape, DXRectIsInfinite(child->dod) ? &fe_guard_rect : &child->dod);
    }
    DXSRegionRef region = ok ? DXSBoundingShapeGetRegion(shape) : nullptr;
    if (shape != nullptr) DXSResetBoundingShape(shape);
    if (region != nullptr && !DXRectIsInfinite(dod)) {
      DXSGetRegionBounds(region, &over->dod);
      // A rectangular region says no more than the extent just stored, so it is released at once;
      // any other is kept on the node and owned by the tree.
      if (DXSRegionIsRectangular(region)) {
        DXSReleaseRegion(region);
      } else {
        over->domain_region = region;
        fe_tree_context_mark_shape(tree, region);
      }
    } else {
      DXSReleaseRegion(region);
    }
  }
  return over;
}

// Each matrix is three rows of four, with the bias in the last column, and first is applied before
// second. If first is 2x + 1 and second is 3x + 4 on a channel, the result has scale 6 and bias 3
// * 1 + 4 = 7.
void fe_tree_matrix_concat(float out[12], const float first[12], const float second[12]) {
  float result[12];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      float sum = 0;
      for (int k = 0; k < 3; k++) sum += second[r * 4 + k] * first[k * 4 + c];
      result[r * 4 + c] = sum;
    }
    float bias = second[r * 4 + 3];
    for (int k = 0; k < 3; k++) bias += second[r * 4 + k] * first[k * 4 + 3];
    result[r * 4 + 3] = bias;
  }
  // Built in a local array first, so out may be the same memory as either input;
  // fe_tree_new_matrix relies on this.
  memcpy(out, result, sizeof result);
}

fe_tree_node_struct *fe_tree_new_matrix(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                        const float matrix[12]) {
  if (node == nullptr) return nullptr;
  float m[12];
  memcpy(m, matrix, sizeof m);
  // Folds one matrix below and looks no further. The lower matrix is passed as first because it
  // acts on the colour first.
  if (merging_p(tree) && node->kind == FE_TREE_MATRIX) {
    fe_tree_matrix_concat(m, node->u.matrix.matrix, m);
    node = node->u.matrix.input;
  }
  fe_tree_node_struct *result = fe_tree_node_new(tree, FE_TREE_MATRIX, node);
  result->format = static_cast<uint8_t>(fe_format_max(node->format, working_format(tree)));
  copy_opacity(result, node);
  result->u.matrix.input = node;
  result->u.matrix.matrix = static_cast<float *>(fe_tree_alloc(tree, sizeof m));
  memcpy(result->u.matrix.matrix, m, sizeof m);
  return result;
}

fe_tree_node_struct *fe_tree_apply_1(fe_tree_context_struct *tree, fe_kernel_struct *kernel,
                                     fe_tree_node_struct *node) {
  if (node == nullptr || kernel == nullptr) return nullptr;
  fe_tree_node_struct *apply = fe_tree_node_new(tree, FE_TREE_APPLY, node);
  if (fe_kernel_attributes(kernel) & SL_KERNEL_PRESERVES_OPACITY) copy_opacity(apply, node);
  apply->u.apply.kernel = kernel;
  // At least one slot is allocated even for a kernel that declares no parameters. The slots are
  // null until the caller fills them.
  int32_t n = kernel->n_params > 0 ? kernel->n_params : 1;
  apply->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * n));
  apply->u.apply.count = 1;
  apply->u.apply.children = new_children(tree, 1);
  apply->u.apply.children[0] = node;
  return apply;
}

fe_tree_node_struct *fe_tree_new_apply_crop(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                            const DXRect *rect) {
  fe_tree_node_struct *apply = fe_tree_apply_1(tree, fe_kernel_builtin(FE_KERNEL_CROP), node);
  if (apply == nullptr) return nullptr;
  copy_opacity(apply, node);
  DXRect r = DXRectStandardize(*rect);
  // Packs the bounds so that adding or subtracting a coordinate gives the distance to each side.
  // For x from 10 to 30 the first two values are -9.5 and 30.5: pixel centre 10.5 gives 1 on the
  // left, and 9.5 gives 0.
  apply->u.apply.arguments[1] = fe_tree_new_vector(
      tree, static_cast<float>(0.5 - r.origin.x), static_cast<float>(r.origin.x + r.size.width + 0.5),
      static_cast<float>(0.5 - r.origin.y), static_cast<float>(r.origin.y + r.size.height + 0.5));
  return apply;
}

fe_tree_node_struct *fe_tree_new_crop_region(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                             DXSRegionRef region) {
  if (node == nullptr) return nullptr;
  // Older versions crop to the bounds of the region with one kernel, so holes and notches in the
  // region are not cut out.
  if (tree->version < 5) {
    DXRect bounds = DXRectNull;
    if (region != nullptr) DXSGetRegionBounds(region, &bounds);
    return fe_tree_new_apply_crop(tree, node, &bounds);
  }
  // Gives up the caller's reference, then takes one for each crop made below. With three
  // rectangles a count of 1 ends at 3; with none it ends at 0 and a black node is returned.
  node->use_count--;
  int32_t count = 0, room = 4;
  fe_tree_node_struct **crops = new_children(tree, room);
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  for (const DXRect *r = e != nullptr ? DXSNextRect(e) : nullptr; r != nullptr; r = DXSNextRect(e)) {
    fe_tree_node_struct *crop = fe_tree_node_new(tree, FE_TREE_CROP, node);
    crop->dod = *r;
    crop->domain_region = nullptr;
    copy_opacity(crop, node);
    crop->u.crop.input = node;
    crop->u.crop.rect = *r;
    node->use_count++;
    // Doubles the array when full; the old one simply stays in the arena until the tree goes.
    if (count == room) {
      fe_tree_node_struct **bigger = new_children(tree, room * 2);
      memcpy(bigger, crops, sizeof(fe_tree_node_struct *) * room);
      crops = bigger;
      room *= 2;
    }
    crops[count++] = crop;
  }
  DXSReleaseRegionEnumerator(e);
  if (count == 0) return fe_tree_node_new(tree, FE_TREE_BLACK, nullptr);
  if (count == 1) return crops[0];
  fe_tree_node_struct *over = fe_tree_node_new(tree, FE_TREE_OVER, node);
  over->u.over.count = count;
  over->u.over.children = crops;
  return over;
}
