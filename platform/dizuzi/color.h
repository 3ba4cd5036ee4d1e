#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_H

// A colour: components in a colour space, followed by alpha; or a pattern
// colour, whose paint is a pattern's cells (platform/dizuzi/pattern.h)
// drawn with an alpha.

#include <cstddef>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/pattern.h"

class HELVIN_EXPORT DXColor : public MRObject {
  MR_DECLARE_CLASS(DXColor, MRObject)

 public:
  DXColor() = default;

  // Null for a pattern colour.
  DXColorSpace *colorSpace() const { return space_.get(); }
  // The pattern of a pattern colour (no reference given), else null.
  DXPattern *pattern() const { return pattern_.get(); }
  // The space's components and alpha.
  size_t componentCount() const { return components_.size(); }
  const double *components() const { return components_.data(); }
  double alpha() const { return components_.empty() ? 1.0 : components_.back(); }

  // Same (equal) space and the same components; pattern colours are equal
  // when they share the pattern and the alpha.
  bool isEqual(const MRObject *other) const override;
  uintptr_t hash() const override;

 private:
  friend Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components);
  friend Ref<DXColor> DXColorCreateWithPattern(DXPatternRef pattern, double alpha);
  Ref<DXColorSpace> space_;
  Ref<DXPattern> pattern_;
  std::vector<double> components_;
};

using DXColorRef = DXColor *;

// components: the space's count plus one (alpha); null for a null space.
Ref<DXColor> DXColorCreate(DXColorSpaceRef space, const double *components);
// A pattern colour: the pattern's cells drawn at the alpha (held to 0-1,
// NaN 0), the colour's one component. Contexts fill and stroke with it
// through DXContextSetFillColorWithColor and
// DXContextSetStrokeColorWithColor. Null for a null pattern.
HELVIN_EXPORT Ref<DXColor> DXColorCreateWithPattern(DXPatternRef pattern, double alpha);
// The pattern of a pattern colour (no reference given), else null.
HELVIN_EXPORT DXPatternRef DXColorGetPattern(DXColorRef color);
HELVIN_EXPORT Ref<DXColor> DXColorCreateGenericRGB(double red, double green, double blue, double alpha);
Ref<DXColor> DXColorCreateGenericGray(double gray, double alpha);

DXColorSpaceRef DXColorGetColorSpace(DXColorRef color);
size_t DXColorGetNumberOfComponents(DXColorRef color);
const double *DXColorGetComponents(DXColorRef color);
double DXColorGetAlpha(DXColorRef color);
bool DXColorEqualToColor(DXColorRef a, DXColorRef b);

#endif
