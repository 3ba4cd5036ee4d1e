// Measuring which parts of given images a render reads: the image is
// prepared as a draw would prepare it, and the regions of interest of the
// IMAGE nodes over the given images are gathered.

#include "image/engine/graph/measure.h"

#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/render.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/geometry.h"

namespace {

struct measure_job {
  int32_t count;
  fe_image_struct *const *images;
  DXRect *rects;
};

void *measure_node(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  auto *job = static_cast<measure_job *>(value);
  if (node->kind != FE_TREE_IMAGE) return value;
  for (int32_t i = 0; i < job->count; i++) {
    if (job->images[i] != node->u.image.image) continue;
    job->rects[i] = DXRectUnion(job->rects[i], node->roi);
    break;
  }
  return value;
}

}  // namespace

void fe_tree_measure(fe_tree_context_struct *tree, fe_tree_node_struct *node, int32_t count,
                     fe_image_struct *const *images, DXRect *rects) {
  if (node == nullptr || count <= 0) return;
  measure_job job{count, images, rects};
  // A node met twice would add the same region again: one visit per node
  // gives the same unions.
  fe_tree_node_walk(tree, node, &job, measure_node, nullptr);
}

bool fe_tree_measure_image(fe_tree_context_struct *tree, fe_image_struct *image, DXColorSpace *color_space,
                           int32_t count, fe_image_struct *const *images, DXRect *rects, const DXRect *rect,
                           const DXAffineTransform *transform) {
  if (tree == nullptr || image == nullptr) return false;
  DXColorSpace *working = tree->context != nullptr ? tree->context->working_color_space : nullptr;
  fe_tree_node_struct *node = fe_tree_new_image(tree, image, working);
  if (fe_tree_refused_deep_graph(tree, node)) return false;
  if (node != nullptr && transform != nullptr) node = fe_tree_new_affine(tree, node, transform);
  if (node == nullptr) return false;
  fe_tree_node_struct *root = fe_tree_prepare_tree_(tree, node, color_space, FE_FORMAT_RGBA_F, true, rect);
  if (root == nullptr) return false;
  fe_tree_measure(tree, root, count, images, rects);
  return true;
}
