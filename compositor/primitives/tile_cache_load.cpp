// Minified small images drawn from a pre-scaled copy, so that a large
// texture is not sampled at a small size.

#include "compositor/context/context.h"
#include "compositor/primitives/contents_geometry.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/tile_cache.h"
#include "server/update/update.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Swaps a minified image for a copy from the tile cache made at the drawn size, and rewrites the
// geometry so that the result lands in the same place. The rectangle shrinks by the scale and the
// transform grows by its inverse: at sx = 0.1 a width of 1000 becomes 100 under a tenfold
// transform.
constexpr uint32_t kMinified = 0x12;  // shrinks in x or in y

}  // namespace

LV::Render::Texture *Context::tile_cache_load(ContentsGeometry &geometry,
                                              LV::Render::Texture *texture) {
  if (!texture || texture->type() != LV::Render::kTypeImage || !(geometry.flags & kMinified))
    return texture;
  double sx = 1, sy = 1;
  LVTransform3DGetScale(&geometry.transform, &sx, &sy);
  // Also turns away a scale that is not a number, and protects the divisions by sx and sy below.
  if (!(sx > 0) || !(sy > 0)) return texture;
  double const w = texture->width() * sx, h = texture->height() * sy;
  LV::Render::Image *copy = tile_cache()->get_image(static_cast<LV::Render::Image *>(texture), 0,
                                                    0, w, h, update_ ? update_->time : 0);
  // The geometry is untouched up to here, so falling back to the original texture stays
  // consistent.
  if (!copy || copy->width() == 0 || copy->height() == 0) return texture;
  geometry.width = int32_t(geometry.width * sx);
  geometry.height = int32_t(geometry.height * sy);
  geometry.rect.size.width *= sx;
  geometry.rect.size.height *= sy;
  LVTransform3DScale_(&geometry.transform, 1 / sx, 1 / sy, 1);
  // The transform has just changed, so a scale remembered from it no longer holds.
  geometry.cached_scale = -1;
  // The copy may differ from the exact size: w = 99.5 on a copy 100 wide samples up to 0.995.
  float const fx = float(w / copy->width()), fy = float(h / copy->height());
  if (geometry.flags & kGeometryTextureRect) {
    geometry.tex[0] *= fx, geometry.tex[1] *= fy, geometry.tex[2] *= fx, geometry.tex[3] *= fy;
  } else {
    geometry.tex[0] = 0, geometry.tex[1] = 0, geometry.tex[2] = fx, geometry.tex[3] = fy;
    geometry.flags |= kGeometryTextureRect;
  }
  return copy;
}

}  // namespace LV::OGL
