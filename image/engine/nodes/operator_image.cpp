// Operator images: a fixed operation (matrix, crop, promote, source-over,
// black, fill) on an input, with the extent and shapes of the result.

#include <mutex>

#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/image_operations.h"
#include "image/engine/nodes/node_descriptions.h"
#include "image/engine/shape_transform.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"

namespace {

void operator_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_image_operator_struct *>(object);
  switch (image->kind) {
    case FE_OPERATOR_CROP:
      DXSReleaseRegion(image->operand.region);
      break;
    case FE_OPERATOR_SOURCE_OVER:
      fe_release(image->operand.image);
      break;
    case FE_OPERATOR_FILL:
      if (image->operand.color != nullptr) image->operand.color->release();
      break;
    default:
      break;
  }
  DXSReleaseRegion(image->domain_region);
  DXSReleaseRegion(image->opaque_region);
  fe_release(image->input);
}

void operator_get_shape(fe_image_struct *object, int kind, fe_shape *out) {
  auto *image = static_cast<fe_image_operator_struct *>(object);
  fe_stored_shape_get(image->domain_region, image->opaque_region, image->extent, kind, out);
}

void operator_set_shape(fe_image_struct *object, int kind, const fe_shape *shape) {
  // Only the two shapes an operator keeps can be replaced.
  if (kind != 0 && kind != 1) return;
  auto *image = static_cast<fe_image_operator_struct *>(object);
  fe_stored_shape_set(&image->domain_region, &image->opaque_region, kind, shape);
}

const fe_image_class_struct kOperatorClass = {
    {"fe-image-operator", sizeof(fe_image_class_struct), sizeof(fe_image_operator_struct), operator_finalize,
     nullptr, nullptr, nullptr, 0, image_operator_copy_description},
    nullptr,
    nullptr,
    operator_get_shape,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    operator_set_shape,
    nullptr,
};

fe_image_operator_struct *new_operator(int32_t kind, fe_image_struct *input) {
  auto *image = static_cast<fe_image_operator_struct *>(fe_new(fe_image_operator_type_id()));
  if (image == nullptr) return nullptr;
  image->flags = FE_IMAGE_KIND_OPERATOR << FE_IMAGE_KIND_SHIFT;
  image->kind = kind;
  image->input = fe_retain(input);
  return image;
}

void set_format(fe_image_struct *image, uint32_t format) {
  image->format = static_cast<uint8_t>((image->format & ~FE_IMAGE_FORMAT_MASK) | (format & FE_IMAGE_FORMAT_MASK));
}

bool shape_empty_p(const fe_shape &shape) {
  return shape.region != nullptr ? DXSRegionIsEmpty(shape.region) : DXRectIsEmpty(shape.rect);
}

DXRect shape_bounds(const fe_shape &shape) {
  if (shape.region == nullptr) return shape.rect;
  DXRect bounds;
  DXSGetRegionBounds(shape.region, &bounds);
  return bounds;
}

void shape_release(fe_shape *shape) {
  if ((shape->flags & FE_SHAPE_OWNS_REGION) && shape->region != nullptr) DXSReleaseRegion(shape->region);
  shape->region = nullptr;
  shape->flags = 0;
}

// A region of a non-empty shape, or null.
DXSRegionRef region_unless_empty(const fe_shape &shape) {
  return shape_empty_p(shape) ? nullptr : fe_shape_region(&shape);
}

// Drops an opaque region that covers the whole extent: the node is then opaque.
void settle_opacity(fe_image_operator_struct *image) {
  if (image->opaque_region == nullptr) return;
  if (DXRectIsInfinite(image->extent) || !DXSRectInRegion(image->opaque_region, &image->extent)) return;
  DXSReleaseRegion(image->opaque_region);
  image->opaque_region = nullptr;
  image->flags |= FE_IMAGE_OPAQUE;
}

fe_image_struct *make_crop(fe_image_struct *input, int32_t request, const void *operand) {
  fe_image_struct *black = fe_image_operator_new_black();
  if (input == black || input == nullptr) return black;
  fe_shape domain;
  fe_image_get_shape(input, 0, &domain);
  fe_shape cropped = domain;
  cropped.flags = 0;
  DXSRegionRef crop_region = nullptr;
  if (request == FE_OPERATOR_CROP) {
    const auto *rect = static_cast<const DXRect *>(operand);
    _fe_shape_intersect_rect(&cropped, rect);
    crop_region = fe_region_with_rect(rect);
  } else {
    auto region = static_cast<DXSRegionRef>(const_cast<void *>(operand));
    if (region == nullptr) return black;
    fe_shape_intersect_region(&cropped, region);
    crop_region = DXSCopyRegion(region);
  }
  if (shape_empty_p(cropped)) {
    shape_release(&cropped);
    DXSReleaseRegion(crop_region);
    return black;
  }
  if (fe_shape_contains_shape_p(&cropped, &domain)) {
    shape_release(&cropped);
    DXSReleaseRegion(crop_region);
    fe_release(black);
    return fe_retain(input);
  }
  fe_release(black);
  fe_image_operator_struct *image = new_operator(FE_OPERATOR_CROP, input);
  if (image == nullptr) {
    shape_release(&cropped);
    DXSReleaseRegion(crop_region);
    return nullptr;
  }
  image->operand.region = crop_region;
  set_format(image, input->format);
  image->extent = shape_bounds(cropped);
  bool rectangular = fe_shape_rectangular_p(&cropped);
  if (!rectangular) image->domain_region = fe_shape_region(&cropped);
  if (input->flags & FE_IMAGE_OPAQUE) {
    // An opaque input cropped to a rectangle is opaque over the new extent;
    // cropped to another region it is opaque only inside that region.
    if (rectangular)
      image->flags |= FE_IMAGE_OPAQUE;
    else
      image->opaque_region = fe_shape_region(&cropped);
  } else {
    fe_shape opaque;
    fe_image_get_shape(input, 1, &opaque);
    opaque.flags = 0;
    if (crop_region != nullptr) fe_shape_intersect_region(&opaque, crop_region);
    image->opaque_region = region_unless_empty(opaque);
    shape_release(&opaque);
  }
  shape_release(&cropped);
  return image;
}

fe_image_struct *make_promote(fe_image_struct *input, uint32_t format) {
  fe_image_operator_struct *image = new_operator(FE_OPERATOR_PROMOTE, input);
  if (image == nullptr) return nullptr;
  image->operand.format = format;
  set_format(image, format);
  image->extent = input->extent;
  image->flags |= input->flags & FE_IMAGE_OPAQUE;
  if (!DXRectIsEmpty(image->extent) && !DXRectIsInfinite(image->extent)) {
    fe_shape domain;
    fe_image_get_shape(input, 0, &domain);
    if (domain.region != nullptr) image->domain_region = DXSCopyRegion(domain.region);
  }
  if (!(image->flags & FE_IMAGE_OPAQUE)) {
    fe_shape opaque;
    fe_image_get_shape(input, 1, &opaque);
    image->opaque_region = region_unless_empty(opaque);
  }
  return image;
}

fe_image_struct *make_source_over(fe_image_struct *input, fe_image_struct *under) {
  if (under == nullptr) return nullptr;
  fe_image_operator_struct *image = new_operator(FE_OPERATOR_SOURCE_OVER, input);
  if (image == nullptr) return nullptr;
  image->operand.image = fe_retain(under);
  set_format(image, fe_format_max(input->format & FE_IMAGE_FORMAT_MASK, under->format & FE_IMAGE_FORMAT_MASK));
  fe_shape domain, other;
  fe_image_get_shape(input, 0, &domain);
  fe_image_get_shape(under, 0, &other);
  domain.flags = 0;
  fe_shape_union(&domain, &other);
  image->domain_region = fe_shape_region(&domain);
  image->extent = shape_bounds(domain);
  shape_release(&domain);
  return image;
}

fe_image_struct *make_matrix(fe_image_struct *input, const DXAffineTransform &m) {
  fe_image_operator_struct *image = new_operator(FE_OPERATOR_MATRIX, input);
  if (image == nullptr) return nullptr;
  image->operand.matrix = m;
  set_format(image, input->format);
  image->extent = DXRectApplyAffineTransform(input->extent, m);
  bool infinite = DXRectIsInfinite(image->extent);
  if (!infinite) {
    fe_shape domain;
    fe_image_get_shape(input, 0, &domain);
    domain.flags = 0;
    fe_shape_transform(&domain, &m, 100);
    image->domain_region = region_unless_empty(domain);
    shape_release(&domain);
  }
  bool input_opaque = (input->flags & FE_IMAGE_OPAQUE) != 0;
  if (!input_opaque) {
    fe_shape opaque;
    fe_image_get_shape(input, 1, &opaque);
    opaque.flags = 0;
    fe_shape_transform(&opaque, &m, -100);
    image->opaque_region = region_unless_empty(opaque);
    shape_release(&opaque);
  } else if (infinite) {
    image->flags |= FE_IMAGE_OPAQUE;
  } else if (fe_affine_rectilinear_p(m)) {
    DXRect interior;
    fe_DXRectIntegralInterior(&interior, DXRectApplyAffineTransform(input->extent, m));
    if (!DXRectIsEmpty(interior)) image->opaque_region = fe_region_with_rect(&interior);
  }
  settle_opacity(image);
  return image;
}

fe_image_struct *make_fill(DXColor *color) {
  // Only an alpha above 0 covers anything; NaN is not above 0.
  if (color == nullptr || !(color->alpha() > 0)) return fe_image_operator_new_black();
  fe_image_operator_struct *image = new_operator(FE_OPERATOR_FILL, nullptr);
  if (image == nullptr) return nullptr;
  color->retain();
  image->operand.color = color;
  image->extent = DXRectInfinite;
  set_format(image, FE_FORMAT_BGRA_8);
  if (color->alpha() >= 1) image->flags |= FE_IMAGE_OPAQUE;
  return image;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_image_operator_type_id, kOperatorClass.base, fe_image_type_id())

fe_image_struct *fe_image_operator_new_black() {
  // Made once and never freed: every black result is this one image.
  static fe_image_operator_struct *black = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    black = new_operator(FE_OPERATOR_BLACK, nullptr);
    if (black == nullptr) return;
    black->extent = DXRectNull;
    set_format(black, FE_FORMAT_BGRA_8);
  });
  return fe_retain(static_cast<fe_image_struct *>(black));
}

fe_image_struct *fe_image_operator_new(fe_image_struct *input, int32_t request, const void *operand) {
  switch (request) {
    case FE_OPERATOR_BLACK:
      return fe_image_operator_new_black();
    case FE_OPERATOR_FILL:
      return make_fill(static_cast<DXColor *>(const_cast<void *>(operand)));
    case FE_OPERATOR_CROP:
    case FE_OPERATOR_CROP_REGION:
      return make_crop(input, request, operand);
    case FE_OPERATOR_PROMOTE:
      if (input == nullptr) return nullptr;
      return make_promote(input, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(operand)));
    case FE_OPERATOR_SOURCE_OVER:
      if (input == nullptr) return nullptr;
      return make_source_over(input, static_cast<fe_image_struct *>(const_cast<void *>(operand)));
    case FE_OPERATOR_MATRIX:
      if (input == nullptr || operand == nullptr) return nullptr;
      return make_matrix(input, *static_cast<const DXAffineTransform *>(operand));
    default:
      return nullptr;
  }
}
