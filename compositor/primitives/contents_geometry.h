#ifndef HELVIN_COMPOSITOR_PRIMITIVES_CONTENTS_GEOMETRY_H
#define HELVIN_COMPOSITOR_PRIMITIVES_CONTENTS_GEOMETRY_H

// How one texture maps onto a layer: the contents rectangle in contents
// pixels, where it lands on the destination, its texture rectangle and
// the flags of its draw. Lives on the caller's stack for one draw.

#include <cstdint>

#include "compositor/context/gstate.h"
#include "compositor/primitives/n_part.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

namespace LV::Render {
class Layer;
class Texture;
}  // namespace LV::Render

namespace LV::OGL {

class Context;

// Geometry flag: the texture rectangle is set (a sub-rectangle is shown).
inline constexpr uint32_t kGeometryTextureRect = 0x80;
inline constexpr uint32_t kGeometryFlip = 0x100;

struct ContentsGeometry {
  int32_t width = 0, height = 0;
  DXRect rect{};         // contents pixels
  DXRect device_rect{};  // rect through the transform
  LVTransform3D transform{};
  bool translation_only = true;
  bool visible = false;
  float tex[4] = {0, 0, 1, 1};  // s0, t0, s1, t1
  uint32_t flags = 0;
  uint32_t edge_mask = 0;
  mutable float cached_scale = -1;
  bool sliced = false;
  double insets[4] = {0, 0, 0, 0};  // left, top, right edge, bottom edge
  float centre[4] = {0, 0, 1, 1};

  // A texture of width x height over rect under g's transform; visible
  // when a context is given and the device rectangle meets g's clip.
  ContentsGeometry(int width, int height, DXRect const &rect, Gstate const &g,
                   LV::Render::Texture *texture, Context *context);
  // A layer's contents: the texture's clean rectangle, pixel aspect, the
  // layer's contents rectangle, gravity and contents transform.
  ContentsGeometry(LV::Render::Layer const &layer, uint32_t edge_mask, bool flipped,
                   Gstate const &g, LV::Render::Texture *texture, Context *context);

  // Linear device pixels per contents pixel (1 when translation-only).
  float scale() const;
  void fill_color(Context &c, uint32_t rgba) const;
  // The contents rectangle textured from slot 0 (sliced by the contents
  // centre when it has one) in the pending colour.
  void fill(Context &c) const;

 private:
  // The contents rectangle as a rectangle fill's state.
  RectState rect_state() const;
};

}  // namespace LV::OGL

#endif
