#include "markup/pattern_color.h"

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"

namespace LVML {

// Image patterns and their colours are not part of the 2D-graphics
// stand-in yet, so no pattern is made: a colour with `src` reports that
// its pattern could not be made.
Ref<DXColor> pattern_color_with_image(DXImage*) { return nullptr; }

}  // namespace LVML
