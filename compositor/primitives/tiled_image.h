#ifndef HELVIN_COMPOSITOR_PRIMITIVES_TILED_IMAGE_H
#define HELVIN_COMPOSITOR_PRIMITIVES_TILED_IMAGE_H

// Tiled textures (image providers, large images) drawn tile by tile at a
// chosen level of detail: the plan of one draw picks the level, the
// visible part of it and the tiles that cover it; the tiles are drawn as
// textured quads (two adjacent levels blended for trilinear filtering), or
// rendered into one surface when the caller needs the whole image on one
// texture unit. Tiles not there yet are left out and the frame is marked
// as missing content.

#include <cstdint>

#include "compositor/context/gstate.h"
#include "compositor/context/context.h"
#include "toolkit/bounds.h"

namespace LV::Render {
class TiledTexture;
class Texture;
struct FrameInfo;
}  // namespace LV::Render

namespace LV::OGL {

class Context;
struct ContentsGeometry;
struct Image;

struct TiledImageGeometry {
  LV::Render::TiledTexture *texture;
  Context *context;
  uint32_t flags;
  TextureFilter min_filter, mag_filter;
  float bias;
  ContentsGeometry const *geometry;
  double scale = 1;
  double level_scale = 1, inverse = 1;
  double effective_scale = 1;
  double ratio = 1;
  float fraction = 1;
  int32_t level = 0;
  LV::Bounds region{0, 0, 0, 0};
  uint32_t level_width = 0, level_height = 0;
  uint32_t tiles[4] = {0, 0, 0, 0};  // first column, first row, end column, end row
  double phase[2] = {0, 0};
  bool trilinear = false, lanczos = false;
  bool opaque = true;
  // Nothing is drawn (a scale of 0 or not a number, a clip outside).
  bool empty = true;

  TiledImageGeometry(LV::Render::TiledTexture *texture, Context *context, uint32_t flags, TextureFilter min,
                     TextureFilter mag, float bias, ContentsGeometry const *geometry);
  void draw_tiles(bool device_space, bool single_level);
  Image *bind_image(unsigned unit, float *rect);

  // Where image pixels land in the drawing space: layer space (through the
  // contents geometry, when given) and its transform.
  DXRect layer_rect_of_image_rect(DXRect const &image_rect) const;
};

void draw_tiled_image(Context &c, LV::Render::TiledTexture *texture, TextureFilter min, TextureFilter mag, float bias,
                      ContentsGeometry const &geometry, bool single_level);
Image *bind_tiled_image(Context &c, unsigned unit, LV::Render::TiledTexture *texture, unsigned flags,
                        TextureFilter min, TextureFilter mag, float bias, ContentsGeometry const *geometry,
                        float *rect);

// The facts of the frame being drawn, for the tiled textures' tile
// requests (an empty frame outside a render).
LV::Render::FrameInfo context_frame(Context &c);

}  // namespace LV::OGL

#endif
