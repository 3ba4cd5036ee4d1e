#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_TRANSFORM_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_TRANSFORM_H

// Conversion of colour components into one destination space, from any
// source space, through lcms2. Components are 0 to 1 for grey, RGB and
// CMYK; Lab components are L in 0 to 100 and a, b around 0.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/dizuzi/color_space.h"

class DXColorTransform : public MRObject {
  MR_DECLARE_CLASS(DXColorTransform, MRObject)

 public:
  DXColorTransform() = default;
  ~DXColorTransform() override;

  DXColorSpace *destination() const { return destination_.get(); }

  // Converts source's components (as many as source has) into out (as many
  // as the destination has); false when no conversion can be made.
  bool convert(DXColorSpaceRef source, const double *in, double *out) const;

 private:
  friend Ref<DXColorTransform> DXColorTransformCreate(DXColorSpaceRef destination);
  // An lcms2 transform from source, made and kept on first use.
  void *transform_from(DXColorSpaceRef source) const;

  Ref<DXColorSpace> destination_;
  mutable std::mutex lock_;
  mutable std::vector<std::pair<Ref<DXColorSpace>, void *>> transforms_;
};

using DXColorTransformRef = DXColorTransform *;

// A transform into destination; null for a null destination.
Ref<DXColorTransform> DXColorTransformCreate(DXColorSpaceRef destination);
bool DXColorTransformConvertComponents(DXColorTransformRef transform, DXColorSpaceRef source,
                                       const double *in, double *out);

class DXColor;
// The colour converted into the transform's space, alpha kept; null when
// no conversion can be made. Only the default rendering intent (0) exists.
Ref<DXColor> DXColorTransformConvertColor(DXColorTransformRef transform, DXColor *color, int32_t intent);

#endif
