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

void fe_tree_render_image(fe_tree_context_struct *tree, fe_image_struct *image, const fe_shape *clip,
                          DXColorSpace *output_color_space, uint32_t output_format, bool output_premultiplied,
                          const DXRect *roi, const DXAffineTransform *transform, fe_render_setup_fn setup,
                          fe_render_finish_fn finish, void *data) {
  if (fe_tree_print_images_p()) print_input_image(tree, image);
  DXColorSpace *working = tree->context != nullptr ? tree->context->working_color_space : nullptr;
  fe_tree_node_struct *node = fe_tree_new_image(tree, image, working);
  if (node != nullptr && transform != nullptr) node = fe_tree_new_affine(tree, node, transform);
  if (node == nullptr) return;
  fe_tree_node_struct *root =
      fe_tree_prepare_tree_(tree, node, output_color_space, output_format, output_premultiplied, roi);
  fe_tree_render_tree(tree, root, clip, setup, finish, data);
}
