#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_H

// A colour: components in a colour space, followed by alpha.

#include <cstddef>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/dizuzi/color_space.h"

class HELVIN_EXPORT DXColor : public MRObject {
  MR_DECLARE_CLASS(DXColor, MRObject)

 public:
  DXColor() = default;

  DXColorSpace *colorSpace() const { return space_.get(); }
  // The space's components and alpha.
  size_t componentCount() const { return components_.size(); }
  const double *components() const { return components_.data(); }
  double alpha() const { return components_.empty() ? 1.0 : components_.back(); }

  // Same (equal) space and the same components.
  bool isEqual(const MRObject *other) const override;
  uintptr_t hash() const override;

 private:
  friend Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components);
  Ref<DXColorSpace> space_;
  std::vector<double> components_;
};

using DXColorRef = DXColor *;

// components: the space's count plus one (alpha); null for a null space.
Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components);
HELVIN_EXPORT Ref<DXColor> DXColorCreateGenericRGB(double red, double green, double blue, double alpha);
Ref<DXColor> DXColorCreateGenericGray(double gray, double alpha);

DXColorSpaceRef DXColorGetColorSpace(DXColorRef color);
size_t DXColorGetNumberOfComponents(DXColorRef color);
const double *DXColorGetComponents(DXColorRef color);
double DXColorGetAlpha(DXColorRef color);
bool DXColorEqualToColor(DXColorRef a, DXColorRef b);

#endif
