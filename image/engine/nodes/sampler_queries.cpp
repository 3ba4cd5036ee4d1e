// What a sampler reports of itself.

#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/rect_transform.h"

const char *fe_sampler_get_wrap_mode(const fe_sampler_struct *sampler) {
  static const char *const kNames[] = {"undefined", "black", "clamp", "periodic"};
  // The code indexes the table directly, so the names must keep the order of the FE_WRAP codes:
  // FE_WRAP_CLAMP is 2 and gives "clamp". Index 0 is no wrap code.
  return sampler->wrap_mode < 4 ? kNames[sampler->wrap_mode] : nullptr;
}

const char *fe_sampler_get_filter_mode(const fe_sampler_struct *sampler) {
  switch (sampler->filter_mode) {
    case FE_FILTER_POINT:
      return "point";
    case FE_FILTER_LINEAR:
      return "linear";
    case FE_FILTER_NEAREST:
      return "nearest";
    default:
      return nullptr;
  }
}

// Matching is on unless the option switched it off, so true does not promise a colour space: the
// one stored may still be null.
bool fe_sampler_color_matching_p(const fe_sampler_struct *sampler) {
  return !(sampler->flags & FE_SAMPLER_NO_COLOR_SPACE);
}

DXColorSpace *fe_sampler_get_color_space(const fe_sampler_struct *sampler) {
  return fe_sampler_color_matching_p(sampler) ? sampler->color_space : nullptr;
}

void fe_sampler_get_extent(DXRect *extent, const fe_sampler_struct *sampler) {
  const DXRect image = sampler->image != nullptr ? fe_image_get_extent(sampler->image) : DXRectNull;
  // Infinite and null extents are returned as they are, because neither has corners that a matrix
  // could usefully map.
  if (DXRectIsInfinite(image) || DXRectIsNull(image)) {
    *extent = image;
    return;
  }
  *extent = DXRectIntegral(DXRectApplyAffineTransform(image, sampler->matrix));
}
