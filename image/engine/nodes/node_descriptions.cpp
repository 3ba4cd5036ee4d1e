#include "image/engine/nodes/node_descriptions.h"

#include "image/engine/description.h"
#include "image/engine/format.h"
#include "image/engine/image_description.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/class.h"

namespace {

// " opaque DOD;" for an opaque image, else the opaque region when there is one.
void append_opacity(MRMutableString *text, const fe_image_struct *image, DXSRegionRef opaque_region) {
  if (image->flags & FE_IMAGE_OPAQUE)
    text->appendUTF8String(" opaque DOD;");
  else if (opaque_region != nullptr)
    text->appendFormat(" opaque DOD <DXSRegion %p>;", static_cast<void *>(opaque_region));
}

void append_described(MRMutableString *text, const char *format, fe_object_struct *object) {
  Ref<MRString> description = fe_object_copy_description(object);
  text->appendFormat(format, static_cast<MRObject *>(description.get()));
}

void append_vector(MRMutableString *text, const char *name, const float *v, uint8_t size) {
  switch (size) {
    case 0:
    case 1:
      text->appendFormat(" %s %g", name, v[0]);
      break;
    case 2:
      text->appendFormat(" %s [%g %g]", name, v[0], v[1]);
      break;
    case 3:
      text->appendFormat(" %s [%g %g %g]", name, v[0], v[1], v[2]);
      break;
    default:
      text->appendFormat(" %s [%g %g %g %g]", name, v[0], v[1], v[2], v[3]);
      break;
  }
}

}  // namespace

MRString *promise_copy_description(fe_object_struct *object) {
  auto *image = static_cast<fe_promise_struct *>(object);
  Ref<MRMutableString> text = fe_image_description_begin(image);
  if (image->definition != nullptr)
    text->appendFormat(" DOD <DXSRegion %p>;", static_cast<void *>(image->definition));
  append_opacity(text.get(), image, image->opaque_region);
  fe_image_description_append_format(text.get(), image);
  if (image->color_space != nullptr)
    text->appendFormat(" colorspace %@;", static_cast<MRObject *>(image->color_space));
  if (image->promise_flags & FE_PROMISE_NO_COLOR_SPACE) text->appendUTF8String(" colorspace nil;");
  if (image->delegate != nullptr)
    text->appendFormat(" filter %s:%p;", image->delegate->isa()->name(), static_cast<void *>(image->delegate));
  fe_kernel_struct *kernel = image->kernel;
  const char *name = fe_kernel_name(kernel);
  text->appendFormat(" kernel \"%s\";", name != nullptr ? name : "");
  const int32_t n = kernel != nullptr && image->arguments != nullptr ? kernel->n_params : 0;
  for (int32_t i = 0; i < n; i++) {
    void *argument = image->arguments[i];
    const fe_kernel_param_desc &desc = kernel->descriptors[i];
    if (desc.kind == FE_PARAM_VECTOR && argument != nullptr)
      append_vector(text.get(), fe_kernel_param_name(kernel, i), static_cast<const float *>(argument), desc.size);
    else if (desc.kind == FE_PARAM_COLOR && argument != nullptr)
      text->appendFormat(" %s %@", fe_kernel_param_name(kernel, i), static_cast<MRObject *>(argument));
  }
  for (int32_t i = 0; i < n; i++) {
    void *argument = image->arguments[i];
    if (kernel->descriptors[i].kind != FE_PARAM_SAMPLER || argument == nullptr) continue;
    Ref<MRString> description = fe_object_copy_description(static_cast<fe_object_struct *>(argument));
    text->appendFormat(" %s %@", fe_kernel_param_name(kernel, i), static_cast<MRObject *>(description.get()));
  }
  text->appendUTF8String("}");
  return text.leak();
}

MRString *sampler_copy_description(fe_object_struct *object) {
  auto *sampler = static_cast<fe_sampler_struct *>(object);
  Ref<MRMutableString> text = MRMutableString::string();
  text->appendFormat("{JXSampler:%p", fe_object_block_start(sampler));
  const DXAffineTransform &m = sampler->matrix;
  if (!DXAffineTransformIsIdentity(m)) text->appendFormat(" matrix [%g %g %g %g %g %g];", m.a, m.b, m.c, m.d, m.tx, m.ty);
  if (sampler->color_space != nullptr)
    text->appendFormat(" colorspace %@;", static_cast<MRObject *>(sampler->color_space));
  if (sampler->flags & FE_SAMPLER_NO_COLOR_SPACE) text->appendUTF8String(" colorspace nil;");
  if (sampler->flags & FE_SAMPLER_RESULT_FORMAT_GIVEN) {
    const char *format = fe_format_name(sampler->result_format);
    text->appendFormat(" result-format %s;", format != nullptr ? format : "NIL");
  }
  // Mode names are strings of the description ("%@"); a mode without a name
  // prints as the null object would.
  if (sampler->wrap_mode != FE_WRAP_BLACK) {
    const char *mode = fe_sampler_get_wrap_mode(sampler);
    text->appendFormat(" wrap-mode %s;", mode != nullptr ? mode : "(null)");
  }
  if (sampler->filter_mode != FE_FILTER_POINT) {
    const char *mode = fe_sampler_get_filter_mode(sampler);
    text->appendFormat(" filter-mode %s;", mode != nullptr ? mode : "(null)");
  }
  if (sampler->image != nullptr) append_described(text.get(), " image %@", sampler->image);
  text->appendUTF8String("}");
  return text.leak();
}

MRString *image_operator_copy_description(fe_object_struct *object) {
  auto *image = static_cast<fe_image_operator_struct *>(object);
  Ref<MRMutableString> text = fe_image_description_begin(image);
  if (image->domain_region != nullptr)
    text->appendFormat(" DOD <DXSRegion %p>;", static_cast<void *>(image->domain_region));
  append_opacity(text.get(), image, image->opaque_region);
  fe_image_description_append_format(text.get(), image);
  switch (image->kind) {
    case FE_OPERATOR_MATRIX: {
      const DXAffineTransform &m = image->operand.matrix;
      text->appendFormat(" matrix [%g %g %g %g %g %g];", m.a, m.b, m.c, m.d, m.tx, m.ty);
      break;
    }
    case FE_OPERATOR_CROP:
    case FE_OPERATOR_CROP_REGION:
      text->appendFormat(" crop <DXSRegion %p>;", static_cast<void *>(image->operand.region));
      break;
    case FE_OPERATOR_PROMOTE:
      text->appendUTF8String(" promote format;");
      break;
    case FE_OPERATOR_SOURCE_OVER:
      text->appendUTF8String(" sover;");
      if (image->input != nullptr) append_described(text.get(), " src %@;", image->input);
      if (image->operand.image != nullptr) append_described(text.get(), " dest %@", image->operand.image);
      text->appendUTF8String("}");
      return text.leak();
    case FE_OPERATOR_BLACK:
      text->appendUTF8String(" null image}");
      return text.leak();
    case FE_OPERATOR_FILL:
      text->appendFormat(" fill <DXColor %p>}", static_cast<void *>(image->operand.color));
      return text.leak();
    default:
      break;
  }
  if (image->input != nullptr) append_described(text.get(), " src %@", image->input);
  text->appendUTF8String("}");
  return text.leak();
}
