// The driver that draws one image through a tree context.

#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/counters.h"
#include "image/engine/description.h"
#include "image/engine/image.h"
#include "image/engine/translate/translate.h"
#include "platform/razador/string.h"
#include "platform/libsystem/log.h"

namespace {

const char *context_suffix(const fe_context_struct *context) {
  if (fe_context_opencl_p(context)) return fe_context_cl_is_gpu_based(context) ? "-gpu" : "-cpu";
  if (fe_context_opengl_p(context) && fe_context_gl_is_DXLS_based(context)) return "s";
  return "";
}

void print_input_image(fe_tree_context_struct *tree, fe_image_struct *image) {
  fe_context_struct *context = tree->context;
  Ref<MRString> text = fe_object_copy_pretty_description(image);
  const char *chars = text ? text->UTF8String() : nullptr;
  x_log("\n\n** v%d %s%s %p, pass %d, input image **\n\n%s\n", tree->version,
        context != nullptr ? fe_object_class(context)->name : "(none)", context_suffix(context),
        static_cast<void *>(context), fe_render_counter.load(), chars != nullptr ? chars : "");
}

}  // namespace

bool fe_tree_refused_deep_graph(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  // Translation stops at the bound along the path it follows; a node
  // reached again by a longer path can still make the graph deeper.
  if (!tree->too_deep && node != nullptr && !fe_tree_depth_within(tree, node, FE_TREE_MAX_DEPTH)) tree->too_deep = 1;
  if (!tree->too_deep) return false;
  x_log("Rizod: the image graph is deeper than %d steps; not drawn\n", FE_TREE_MAX_DEPTH);
  return true;
}

void fe_tree_render_image(fe_tree_context_struct *tree, fe_image_struct *image, const fe_shape *clip,
                          DXColorSpace *output_color_space, uint32_t output_format, bool output_premultiplied,
                          const DXRect *roi, const DXAffineTransform *transform, fe_render_setup_fn setup,
                          fe_render_finish_fn finish, void *data) {
  DXColorSpace *working = tree->context != nullptr ? tree->context->working_color_space : nullptr;
  fe_tree_node_struct *node = fe_tree_new_image(tree, image, working);
  if (fe_tree_refused_deep_graph(tree, node)) return;
  // Printed once the graph is known to be within the depth its printing takes.
  if (fe_tree_print_images_p()) print_input_image(tree, image);
  if (node != nullptr && transform != nullptr) node = fe_tree_new_affine(tree, node, transform);
  if (node == nullptr) return;
  fe_tree_node_struct *root =
      fe_tree_prepare_tree_(tree, node, output_color_space, output_format, output_premultiplied, roi);
  fe_tree_render_tree(tree, root, clip, setup, finish, data);
}
