// The source of the inside shadow: the button's shape in opaque black,
// moved by minus the inside shadow offset; the composition blurs it and
// darkens the body where it leaves the shape uncovered.

#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/full_button/shape_kernels.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using generator_support::component;

Ref<JXImage> JXFullButton::computeInsideShadow() {
  const float ox = static_cast<float>(component(inputInsideShadowOffset.get(), 0));
  const float oy = static_cast<float>(component(inputInsideShadowOffset.get(), 1));
  MaskParameters m;
  m.g = readGeometry(this, ox, oy);
  if (m.g.type < 0 || m.g.type > 6) return Ref<JXImage>();
  m.radius = m.g.R;
  m.opacity = one();
  m.colour = opaqueBlack();
  return drawShapeMask(this, m);
}
