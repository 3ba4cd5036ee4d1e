// Closure images: the content is produced at render time by a callback that
// yields another image and the transform under which it is placed.

#include <cstring>

#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/region_object.h"
#include "image/engine/shape_transform.h"
#include "image/engine/value_converters.h"
#include "image/engine/format.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"

namespace {

// Builds closure images, which keep a callback, its info pointer and up to two regions instead of
// pixels. The constructor fills the node from the options, the class table sends shape queries and
// changes to the stored-shape helpers, and fe_closure_apply runs the callback when the content is
// wanted. The node owns its regions, and its finalizer hands info to the release routine if one
// was given.
void closure_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_closure_struct *>(object);
  if (image->release != nullptr) image->release(image->info);
  DXSReleaseRegion(image->definition);
  DXSReleaseRegion(image->opaque_region);
}

void closure_get_shape(fe_image_struct *object, int kind, fe_shape *out) {
  auto *image = static_cast<fe_closure_struct *>(object);
  fe_stored_shape_get(image->definition, image->opaque_region, image->extent, kind, out);
}

void closure_set_shape(fe_image_struct *object, int kind, const fe_shape *shape) {
  auto *image = static_cast<fe_closure_struct *>(object);
  // Only the chosen region is replaced: the extent keeps the value it got at creation, even when
  // the definition changes.
  fe_stored_shape_set(&image->definition, &image->opaque_region, kind, shape);
}

const fe_image_class_struct kClosureClass = {
    {"fe-closure", sizeof(fe_image_class_struct), sizeof(fe_closure_struct), closure_finalize, nullptr, nullptr,
     nullptr, 0, nullptr},
    nullptr, nullptr, closure_get_shape, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,           nullptr, closure_set_shape, nullptr,
};

}  // namespace

FE_DEFINE_TYPE_ID(fe_closure_type_id, kClosureClass.base, fe_image_type_id())

fe_image_struct *fe_closure_new(fe_closure_apply_fn apply, fe_closure_release_fn release, void *info,
                                const fe_params_struct *options) {
  auto *image = static_cast<fe_closure_struct *>(fe_new(fe_closure_type_id()));
  // On this failure release is not called, so info still belongs to the caller.
  if (image == nullptr) return nullptr;
  image->apply = apply;
  image->release = release;
  image->info = info;
  image->format = FE_FORMAT_ARGB_8;
  image->flags = FE_IMAGE_KIND_CLOSURE << FE_IMAGE_KIND_SHIFT;
  bool extent_given = false;
  char buffer[256];
  for (int32_t i = 0; options != nullptr && i < options->n_params; i++) {
    const char *key = fe_params_key(options, i, buffer, sizeof buffer);
    MRObject *value = options->params[i].value;
    if (strcmp(key, "extent") == 0) {
      DXRect rect;
      // A value that is no rectangle leaves extent_given false, so the fallback below still
      // applies.
      if (fe_rect_value(value, &rect)) {
        image->extent = rect;
        extent_given = true;
      }
    } else if (strcmp(key, "definition") == 0) {
      // A key given twice replaces the earlier region, which is released here so that it does not
      // leak.
      DXSReleaseRegion(image->definition);
      image->definition = fe_region_value(value);
    } else if (strcmp(key, "opaque_shape") == 0) {
      DXSReleaseRegion(image->opaque_region);
      image->opaque_region = fe_region_value(value);
      // An empty opaque region is dropped, so that a query finds none stored and answers with the
      // null rectangle.
      if (image->opaque_region != nullptr && DXSRegionIsEmpty(image->opaque_region)) {
        DXSReleaseRegion(image->opaque_region);
        image->opaque_region = nullptr;
      }
    } else if (strcmp(key, "format") == 0) {
      auto *number = dynamic_cast<MRNumber *>(value);
      // Booleans are numbers too, but are not taken as a format; the default set above then stays.
      if (number != nullptr && !number->isBoolean())
        image->format = static_cast<uint8_t>(number->intValue() & FE_IMAGE_FORMAT_MASK);
    }
  }
  // Without a usable extent the definition's bounds serve: a region from (10, 10) to (30, 20)
  // gives origin (10, 10) and size 20 by 10. With no definition either, the image is unbounded.
  if (!extent_given) {
    if (image->definition != nullptr)
      DXSGetRegionBounds(image->definition, &image->extent);
    else
      image->extent = DXRectInfinite;
  }
  return image;
}

fe_image_struct *fe_closure_apply(fe_closure_struct *closure, fe_context_struct *context,
                                  DXAffineTransform *transform) {
  if (closure->apply == nullptr) return nullptr;
  // The callback works on a copy, so the caller's transform changes only when an image comes back.
  DXAffineTransform copy = *transform;
  fe_image_struct *image = closure->apply(closure, context, &copy, closure->info);
  if (image != nullptr) *transform = copy;
  return image;
}
