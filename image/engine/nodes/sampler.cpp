/*
 * Builds samplers from an image and a parameter list, and answers what area they cover.
 * Construction sets defaults first and then lets recognised options override them, ignoring
 * unknown keys and mode names. The shape query maps the image's shape through the sampler's matrix
 * and caches the resulting region in the sampler. That cache is the one field changed after
 * construction here, by atomic exchange and without a lock, so several threads may ask at once.
 */
#include "image/engine/nodes/sampler.h"

#include <atomic>
#include <cstring>

#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/node_descriptions.h"
#include "image/engine/params.h"
#include "image/engine/shape_transform.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// The cached regions are released together with the references to the image and colour space, so a
// region borrowed through fe_sampler_get_shape must not be used after the sampler is gone.
void sampler_finalize(fe_object_struct *object) {
  auto *sampler = static_cast<fe_sampler_struct *>(object);
  DXSReleaseRegion(sampler->shapes[0]);
  DXSReleaseRegion(sampler->shapes[1]);
  fe_release(sampler->image);
  if (sampler->color_space != nullptr) sampler->color_space->release();
}

const fe_class_struct kSamplerClass = {
    "fe-sampler", sizeof(fe_class_struct), sizeof(fe_sampler_struct), sampler_finalize, nullptr,
    nullptr,      nullptr,                 0,                         sampler_copy_description,
};

// The code of a mode name in a table of (name, code), or 0.
uint8_t mode_of(const MRObject *value, const char *const *names, const uint8_t *codes, int n) {
  auto *string = dynamic_cast<const MRString *>(value);
  if (string == nullptr) return 0;
  const char *text = string->UTF8String();
  if (text == nullptr) return 0;
  for (int i = 0; i < n; i++)
    if (strcmp(text, names[i]) == 0) return codes[i];
  return 0;
}

// Both the load and the exchange on a cached region go through this wrapper; a plain access beside
// them would break the publication between threads.
std::atomic_ref<DXSRegionRef> cached(fe_sampler_struct *sampler, int kind) {
  return std::atomic_ref<DXSRegionRef>(sampler->shapes[kind]);
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_sampler_type_id, kSamplerClass, fe_object_type_id())

fe_sampler_struct *fe_sampler_new(fe_image_struct *image, const fe_params_struct *options) {
  if (image == nullptr) return nullptr;
  auto *sampler = static_cast<fe_sampler_struct *>(fe_new(fe_sampler_type_id()));
  if (sampler == nullptr) return nullptr;
  sampler->image = fe_retain(image);
  sampler->matrix = DXAffineTransformIdentity;
  sampler->wrap_mode = FE_WRAP_BLACK;
  sampler->filter_mode = FE_FILTER_POINT;
  // The image's own format applies until a "result_format" option replaces it, and the flag set
  // there tells the two cases apart.
  sampler->result_format = static_cast<uint8_t>(image->format & FE_IMAGE_FORMAT_MASK);
  if (options == nullptr) return sampler;
  static const char *const kFilterNames[] = {"nearest", "linear", "point"};
  static const uint8_t kFilterCodes[] = {FE_FILTER_NEAREST, FE_FILTER_LINEAR, FE_FILTER_POINT};
  static const char *const kWrapNames[] = {"black", "clamp", "periodic"};
  static const uint8_t kWrapCodes[] = {FE_WRAP_BLACK, FE_WRAP_CLAMP, FE_WRAP_PERIODIC};
  char buffer[256];
  for (int32_t i = 0; i < options->n_params; i++) {
    MRObject *value = options->params[i].value;
    if (value == nullptr) continue;
    const char *key = fe_params_key(options, i, buffer, sizeof buffer);
    if (strcmp(key, "affine_matrix") == 0) {
      fe_BQArray_to_DXAffineTransform(&sampler->matrix, value);
    } else if (strcmp(key, "color_space") == 0) {
      // The key may occur more than once: the last value wins, so the earlier reference is
      // released and the earlier flag cleared before the new value is looked at.
      if (sampler->color_space != nullptr) sampler->color_space->release();
      sampler->color_space = nullptr;
      sampler->flags = static_cast<uint8_t>(sampler->flags & ~FE_SAMPLER_NO_COLOR_SPACE);
      if (auto *space = dynamic_cast<DXColorSpace *>(value)) {
        space->retain();
        sampler->color_space = space;
      } else {
        // A value that is no colour space, such as a null object, turns colour matching off.
        // Leaving the key out does not: then the space is null but the flag stays clear.
        sampler->flags |= FE_SAMPLER_NO_COLOR_SPACE;
      }
    } else if (strcmp(key, "filter_mode") == 0) {
      // Mode codes start at 1, so 0 from mode_of can only mean an unknown name, and the default is
      // kept.
      if (uint8_t mode = mode_of(value, kFilterNames, kFilterCodes, 3)) sampler->filter_mode = mode;
    } else if (strcmp(key, "result_format") == 0) {
      auto *number = dynamic_cast<MRNumber *>(value);
      int32_t format = 0;
      // Booleans are numbers too in this object model, so they are refused explicitly rather than
      // read as format 0 or 1.
      if (number != nullptr && !number->isBoolean() && number->getValueAs(&format)) {
        sampler->result_format = static_cast<uint8_t>(format);
        sampler->flags |= FE_SAMPLER_RESULT_FORMAT_GIVEN;
      }
    } else if (strcmp(key, "wrap_mode") == 0) {
      if (uint8_t mode = mode_of(value, kWrapNames, kWrapCodes, 3)) sampler->wrap_mode = mode;
    }
  }
  return sampler;
}

void fe_sampler_get_shape(fe_sampler_struct *sampler, int kind, fe_shape *out) {
  out->region = nullptr;
  out->flags = 0;
  out->rect = kind == 0 ? DXRectInfinite : DXRectNull;
  // Clamp and periodic wrapping give pixels everywhere, so the infinite rectangle already set is
  // the full answer and no region is computed.
  if (kind == 0 && sampler->wrap_mode != FE_WRAP_BLACK) return;
  DXSRegionRef region = cached(sampler, kind).load(std::memory_order_acquire);
  if (region == nullptr) {
    fe_shape shape;
    fe_image_get_shape(sampler->image, kind, &shape);
    // With the flags cleared, the ownership bit tested below can only have been set by the
    // transform.
    shape.flags = 0;
    fe_shape_transform(&shape, &sampler->matrix, kind == 0 ? 100 : -100);
    DXSRegionRef made = fe_shape_region(&shape);
    if ((shape.flags & FE_SHAPE_OWNS_REGION) && shape.region != nullptr) DXSReleaseRegion(shape.region);
    if (made != nullptr) {
      // Threads asking at once each compute it; the first one's is kept.
      DXSRegionRef expected = nullptr;
      // When the exchange fails, expected holds the region another thread stored; the local one is
      // released and the stored one returned, so all callers see the same pointer.
      if (cached(sampler, kind).compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        region = made;
      } else {
        DXSReleaseRegion(made);
        region = expected;
      }
    }
  }
  // If no region could be made, the rectangle set at the start stands: infinite for the domain,
  // null for the opaque area.
  if (region != nullptr) out->region = region;
}
