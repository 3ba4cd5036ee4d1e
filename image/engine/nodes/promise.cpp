// Promises: a kernel applied to arguments (samplers, vectors, colours).

#include <cstring>

#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/node_descriptions.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/params.h"
#include "image/engine/region_object.h"
#include "image/engine/shape_transform.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/libsystem/log.h"

namespace {

void promise_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_promise_struct *>(object);
  fe_kernel_struct *kernel = image->kernel;
  if (kernel != nullptr && image->arguments != nullptr) {
    for (int32_t i = 0; i < kernel->n_params; i++) {
      void *argument = image->arguments[i];
      if (argument == nullptr) continue;
      if (kernel->descriptors[i].kind == FE_PARAM_SAMPLER)
        fe_release(static_cast<fe_object_struct *>(argument));
      else if (kernel->descriptors[i].kind == FE_PARAM_COLOR)
        static_cast<DXColor *>(argument)->release();
    }
  }
  fe_release(kernel);
  if (image->delegate != nullptr) image->delegate->release();
  if (image->user_info != nullptr) image->user_info->release();
  DXSReleaseRegion(image->definition);
  DXSReleaseRegion(image->opaque_region);
  if (image->color_space != nullptr) image->color_space->release();
}

void promise_get_shape(fe_image_struct *object, int kind, fe_shape *out) {
  auto *image = static_cast<fe_promise_struct *>(object);
  fe_stored_shape_get(image->definition, image->opaque_region, image->extent, kind, out);
}

void promise_set_shape(fe_image_struct *object, int kind, const fe_shape *shape) {
  auto *image = static_cast<fe_promise_struct *>(object);
  fe_stored_shape_set(&image->definition, &image->opaque_region, kind, shape);
}

DXColorSpaceRef promise_get_color_space(fe_context_struct *context, fe_image_struct *object) {
  auto *image = static_cast<fe_promise_struct *>(object);
  if (image->promise_flags & FE_PROMISE_NO_COLOR_SPACE) return nullptr;
  if (image->color_space != nullptr) return image->color_space;
  return context != nullptr ? context->working_color_space : nullptr;
}

const fe_image_class_struct kPromiseClass = {
    {"fe-promise", sizeof(fe_image_class_struct), 0, promise_finalize, nullptr, nullptr, nullptr, 0,
     promise_copy_description},
    nullptr,
    nullptr,
    promise_get_shape,
    promise_get_color_space,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    promise_set_shape,
    nullptr,
};


void replace_object(MRObject **slot, MRObject *value) {
  if (value != nullptr) value->retain();
  if (*slot != nullptr) (*slot)->release();
  *slot = value;
}

void apply_options(fe_promise_struct *image, const fe_params_struct *options, bool *extent_given) {
  char buffer[256];
  for (int32_t i = 0; i < options->n_params; i++) {
    const char *key = fe_params_key(options, i, buffer, sizeof buffer);
    MRObject *value = options->params[i].value;
    if (strcmp(key, "color_space") == 0) {
      if (value == nullptr) continue;
      if (auto *space = dynamic_cast<DXColorSpace *>(value)) {
        space->retain();
        if (image->color_space != nullptr) image->color_space->release();
        image->color_space = space;
        image->promise_flags = static_cast<uint8_t>(image->promise_flags & ~FE_PROMISE_NO_COLOR_SPACE);
      } else {
        image->promise_flags |= FE_PROMISE_NO_COLOR_SPACE;
      }
    } else if (strcmp(key, "definition") == 0) {
      DXSReleaseRegion(image->definition);
      image->definition = fe_region_value(value);
    } else if (strcmp(key, "delegate") == 0) {
      replace_object(&image->delegate, value);
    } else if (strcmp(key, "extent") == 0) {
      DXRect rect;
      if (fe_rect_value(value, &rect)) {
        image->extent = rect;
        *extent_given = true;
      }
    } else if (strcmp(key, "format") == 0) {
      auto *number = dynamic_cast<MRNumber *>(value);
      int32_t format = 0;
      if (number != nullptr && !number->isBoolean() && number->getValueAs(&format))
        image->format = static_cast<uint8_t>((image->format & ~FE_IMAGE_FORMAT_MASK) | (format & FE_IMAGE_FORMAT_MASK));
    } else if (strcmp(key, "opaque_shape") == 0) {
      DXSReleaseRegion(image->opaque_region);
      image->opaque_region = fe_region_value(value);
      if (image->opaque_region != nullptr && DXSRegionIsEmpty(image->opaque_region)) {
        DXSReleaseRegion(image->opaque_region);
        image->opaque_region = nullptr;
      }
    } else if (strcmp(key, "opaque") == 0) {
      fe_set_flag_bit(&image->flags, FE_IMAGE_OPAQUE, fe_bool_value(value, false));
    } else if (strcmp(key, "preserve_format") == 0) {
      fe_set_flag_bit(&image->promise_flags, FE_PROMISE_PRESERVE_FORMAT, fe_bool_value(value, false));
    } else if (strcmp(key, "roi_callback") == 0) {
      image->roi_callback = value;
    } else if (strcmp(key, "user_info") == 0) {
      replace_object(&image->user_info, value);
    }
  }
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_promise_type_id, kPromiseClass.base, fe_image_type_id())

fe_image_struct *fe_promise_new(fe_kernel_struct *kernel, const fe_params_struct *options, void *const *arguments) {
  if (kernel == nullptr) return nullptr;
  int32_t n = kernel->n_params, n_vectors = 0;
  for (int32_t i = 0; i < n; i++)
    if (kernel->descriptors[i].kind == FE_PARAM_VECTOR) n_vectors++;
  size_t size = sizeof(fe_promise_struct) + sizeof(void *) * static_cast<size_t>(n) +
                sizeof(uint32_t[4]) * static_cast<size_t>(n_vectors);
  auto *image = static_cast<fe_promise_struct *>(fe_new_with_size(fe_promise_type_id(), size));
  if (image == nullptr) return nullptr;
  image->flags = FE_IMAGE_KIND_PROMISE << FE_IMAGE_KIND_SHIFT;
  image->extent = DXRectNull;
  image->kernel = fe_retain(kernel);
  image->arguments = reinterpret_cast<void **>(image + 1);
  auto *vectors = reinterpret_cast<uint32_t(*)[4]>(image->arguments + n);

  for (int32_t i = 0; i < n; i++) {
    void *argument = arguments != nullptr ? arguments[i] : nullptr;
    switch (kernel->descriptors[i].kind) {
      case FE_PARAM_VECTOR:
        if (argument != nullptr) memcpy(*vectors, argument, sizeof *vectors);
        image->arguments[i] = *vectors++;
        break;
      case FE_PARAM_COLOR:
        if (argument != nullptr) static_cast<DXColor *>(argument)->retain();
        image->arguments[i] = argument;
        break;
      case FE_PARAM_SAMPLER:
        image->arguments[i] = fe_retain(static_cast<fe_object_struct *>(argument));
        break;
      default:
        x_log("%s: unknown parameter type (%d)\n", "fe_promise_new", kernel->descriptors[i].kind);
        image->arguments[i] = nullptr;
        break;
    }
  }

  bool extent_given = false;
  if (options != nullptr) apply_options(image, options, &extent_given);
  if (!extent_given) {
    if (image->definition != nullptr)
      DXSGetRegionBounds(image->definition, &image->extent);
    else
      image->extent = DXRectInfinite;
  }

  if ((image->format & FE_IMAGE_FORMAT_MASK) == 0) {
    uint32_t format = 0;
    for (int32_t i = 0; i < n; i++) {
      if (kernel->descriptors[i].kind != FE_PARAM_SAMPLER) continue;
      auto *sampler = static_cast<fe_sampler_struct *>(image->arguments[i]);
      if (sampler != nullptr && (sampler->flags & FE_SAMPLER_RESULT_FORMAT_GIVEN))
        format = fe_format_max(format, sampler->result_format);
    }
    image->format = static_cast<uint8_t>((image->format & ~FE_IMAGE_FORMAT_MASK) | (format & FE_IMAGE_FORMAT_MASK));
    image->promise_flags |= FE_PROMISE_FORMAT_DERIVED;
  }
  return image;
}

fe_image_struct *fe_kernel_applyv(fe_kernel_struct *kernel, const fe_params_struct *options, void *const *arguments) {
  return fe_promise_new(kernel, options, arguments);
}
