#include "markup/pattern_color.h"

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/pattern.h"
#include "toolkit/color.h"

namespace LVML {

// The image as the cell of a pattern, one unit a pixel, and the pattern's
// colour; null when no pattern can be made of the image.
Ref<DXColor> pattern_color_with_image(DXImage* image) {
  Ref<DXPattern> pattern = DXPatternCreateWithImage(image, DXAffineTransform{1, 0, 0, 1, 0, 0}, kDXPatternTilingNoDistortion);
  return pattern ? LV_DXPatternColorCreate(pattern.get()) : nullptr;
}

}  // namespace LVML
