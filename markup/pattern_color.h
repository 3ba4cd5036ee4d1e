// The colour of an image pattern, for colours whose `src` names a picture.
#pragma once

#include "platform/runtime/ref.h"

class DXColor;
class DXImage;

namespace LVML {

// A colour that paints the image as a pattern, or null when no pattern
// can be made of it.
Ref<DXColor> pattern_color_with_image(DXImage* image);

}  // namespace LVML
