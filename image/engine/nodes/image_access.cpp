// What every image answers: extent, format, metadata, cache hint, shapes,
// decode array and colour space.

#include "image/engine/context.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/shape_transform.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"

// Answers the questions common to all images, from the base fields or through the optional
// routines of the image's class. Shape and decode queries test a flag first, then ask the class,
// and fall back to a default when it has no routine. The two stored-shape functions serve classes
// that keep a domain and an opaque region.
DXRect fe_image_get_extent(const fe_image_struct *image) { return image->extent; }

uint32_t fe_image_get_format(const fe_image_struct *image) { return image->format & FE_IMAGE_FORMAT_MASK; }

void fe_image_set_metadata_for_key(fe_image_struct *image, MRObject *value, MRObject *key) {
  if (value == nullptr || key == nullptr) return;
  // Made on first use; leak hands the new dictionary's reference over to the image.
  if (image->metadata == nullptr) image->metadata = MRMutableDictionary::dictionary().leak();
  image->metadata->setObject(value, key);
}

MRObject *fe_image_get_metadata_for_key(const fe_image_struct *image, MRObject *key) {
  if (image->metadata == nullptr || key == nullptr) return nullptr;
  return image->metadata->objectForKey(key);
}

void fe_image_set_cache_hint(fe_image_struct *image, bool flag) {
  // The stored bit means the opposite of the hint: a clear bit allows caching.
  if (flag)
    image->flags = static_cast<uint8_t>(image->flags & ~FE_IMAGE_NO_CACHING);
  else
    image->flags |= FE_IMAGE_NO_CACHING;
}

bool fe_image_get_cache_hint(const fe_image_struct *image) { return (image->flags & FE_IMAGE_NO_CACHING) == 0; }

void fe_stored_shape_get(DXSRegionRef domain, DXSRegionRef opaque, DXRect extent, int kind, fe_shape *out) {
  DXSRegionRef stored = kind == 0 ? domain : opaque;
  out->flags = 0;
  out->region = stored;
  // The rectangle is written only when there is no region, so readers must test region first. The
  // region is lent, not retained.
  if (stored == nullptr) out->rect = kind == 0 ? extent : DXRectNull;
}

void fe_stored_shape_set(DXSRegionRef *domain, DXSRegionRef *opaque, int kind, const fe_shape *shape) {
  DXSRegionRef *stored = kind == 0 ? domain : opaque;
  DXSReleaseRegion(*stored);
  *stored = fe_shape_region(shape);
}

void fe_set_flag_bit(uint8_t *byte, uint8_t bit, bool on) {
  if (on)
    *byte |= bit;
  else
    *byte = static_cast<uint8_t>(*byte & ~bit);
}

void fe_image_get_shape(fe_image_struct *image, int kind, fe_shape *out) {
  out->region = nullptr;
  out->flags = 0;
  // An image flagged opaque covers its whole extent, so the class is not asked.
  if (kind == 1 && (image->flags & FE_IMAGE_OPAQUE)) {
    out->rect = image->extent;
    return;
  }
  const fe_image_class_struct *ops = fe_image_class(image);
  if (ops != nullptr && ops->get_shape != nullptr) {
    ops->get_shape(image, kind, out);
    return;
  }
  // Without a class routine nothing is known to be opaque, hence the null rectangle.
  out->rect = kind == 0 ? image->extent : DXRectNull;
}

bool fe_image_get_decode(fe_image_struct *image, float decode[8]) {
  if (!(image->flags & FE_IMAGE_HAS_DECODE)) return false;
  const fe_image_class_struct *ops = fe_image_class(image);
  return ops != nullptr && ops->get_decode != nullptr && ops->get_decode(image, decode);
}

DXColorSpace *fe_image_get_color_space(fe_context_struct *context, fe_image_struct *image) {
  const fe_image_class_struct *ops = fe_image_class(image);
  // The class's answer stands even when null; the context's working space serves only classes
  // without this routine.
  if (ops != nullptr && ops->get_color_space != nullptr) return ops->get_color_space(context, image);
  return context != nullptr ? context->working_color_space : nullptr;
}
