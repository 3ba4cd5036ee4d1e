// The outside shadow: the button's shape moved by minus the outside
// shadow offset, its radius scaled, in the shadow colour at the shadow
// opacity; the composition blurs it and lays it under the body.

#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/full_button/shape_kernels.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using generator_support::boolOf;
using generator_support::component;
using generator_support::floatOf;

Ref<JXImage> JXFullButton::computeOutsideShadow() {
  const float R = floatOf(inputButtonRadius.get()), k = floatOf(inputOutsideShadowScale.get());
  if (!boolOf(inputShowOutsideShadow.get())) return Ref<JXImage>();
  if (floatOf(inputOutsideShadowOpacity.get()) == 0) return Ref<JXImage>();
  // A scale of 0 or less would shrink the shape to nothing or turn it
  // inside out: no shadow.
  if (!(k > 0)) return Ref<JXImage>();
  const float ox = static_cast<float>(component(inputOutsideShadowOffset.get(), 0));
  const float oy = static_cast<float>(component(inputOutsideShadowOffset.get(), 1));
  MaskParameters m;
  m.g = readGeometry(this, ox, oy);
  if (m.g.type < 0 || m.g.type > 6) return Ref<JXImage>();
  m.radius = R * k;
  m.opacity = inputOutsideShadowOpacity.get();
  m.colour = static_cast<JXColor*>(colourOrBlack(inputOutsideShadowColor.get()));
  return drawShapeMask(this, m);
}
