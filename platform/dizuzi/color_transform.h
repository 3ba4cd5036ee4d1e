#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_TRANSFORM_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_TRANSFORM_H

// Conversion of colour components into one destination space, from any
// source space and with any rendering intent (color_intent.h), through
// lcms2. Components are 0 to 1 for grey, RGB and CMYK; Lab components are
// L in 0 to 100 and a, b around 0.

#include <mutex>
#include <vector>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"

class DXColorTransform : public MRObject {
  MR_DECLARE_CLASS(DXColorTransform, MRObject)

 public:
  DXColorTransform() = default;
  ~DXColorTransform() override;

  DXColorSpace *destination() const { return destination_.get(); }

  // Converts source's components (as many as source has) into out (as many
  // as the destination has); false when no conversion can be made.
  bool convert(DXColorSpaceRef source, const double *in, double *out,
               DXColorRenderingIntent intent = kDXRenderingIntentDefault) const;

 private:
  friend Ref<DXColorTransform> DXColorTransformCreate(DXColorSpaceRef destination);
  // An lcms2 transform from source with the intent, made and kept on first use.
  void *transform_from(DXColorSpaceRef source, DXColorRenderingIntent intent) const;

  struct Entry {
    Ref<DXColorSpace> source;
    DXColorRenderingIntent intent;
    void *transform;
  };
  Ref<DXColorSpace> destination_;
  mutable std::mutex lock_;
  mutable std::vector<Entry> transforms_;
};

using DXColorTransformRef = DXColorTransform *;

// A transform into destination; null for a null destination.
Ref<DXColorTransform> DXColorTransformCreate(DXColorSpaceRef destination);
// The transform's destination space (not retained for the caller).
DXColorSpaceRef DXColorTransformGetColorSpace(DXColorTransformRef transform);
// With the default intent.
bool DXColorTransformConvertComponents(DXColorTransformRef transform, DXColorSpaceRef source,
                                       const double *in, double *out);

class DXColor;
// The colour converted into the transform's space with the rendering
// intent (a DXColorRenderingIntent), alpha kept; null when no conversion
// can be made.
Ref<DXColor> DXColorTransformConvertColor(DXColorTransformRef transform, DXColor *color, int32_t intent);

#endif
