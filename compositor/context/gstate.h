#ifndef HELVIN_COMPOSITOR_CONTEXT_GSTATE_H
#define HELVIN_COMPOSITOR_CONTEXT_GSTATE_H

// The graphics state a layer or a drawing routine works under. Records are
// copied, never shared; a Gstate points at its clip and transform without
// owning them.

#include <cstdint>

#include "compositor/context/vertex.h"
#include "helvin/LVTransform3D.h"

namespace LV {
class Shape;
}

namespace LV::OGL {

struct Gstate {
  Gstate const *previous = nullptr;
  LV::Shape const *clip = nullptr;  // destination pixels
  ClipPlane const *clip_planes = nullptr;
  LVTransform3D const *transform = nullptr;
  void const *color_gradient = nullptr;
  uint32_t color = 0xffffffff;
  uint8_t brightness = 255;
  uint8_t blend_function = kBlendCopy;
  bool translation_only = false;
  bool culling_allowed = false;
};

// Colour gradient null, colour opaque white, brightness 255, blend copy;
// with a parent, its clip, planes, transform, translation-only and
// culling-allowed fields.
void init_gstate(Gstate &g, Gstate const *parent);
// Every field but previous.
void copy_gstate(Gstate &dst, Gstate const &src);

}  // namespace LV::OGL

#endif
