// The alpha mask: the button's shape as coverage, to which the body,
// highlight and outline are clipped.

#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/full_button/shape_kernels.h"

using namespace full_button;

Ref<JXImage> JXFullButton::computeAlphaMask() {
  MaskParameters m;
  m.g = readGeometry(this);
  if (m.g.type < 0 || m.g.type > 6) return Ref<JXImage>();
  m.radius = m.g.R;
  m.opacity = one();
  // Only the mask's alpha is used; an unset colour draws it opaque.
  m.colour = static_cast<JXColor*>(colourOrBlack(inputOutsideShadowColor.get()));
  return drawShapeMask(this, m);
}
