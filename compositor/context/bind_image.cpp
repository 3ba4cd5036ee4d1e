// Binding render textures to the image slots of the pending state: the
// shared part of every back end (filters, colour programs, sub-rectangles,
// the GL units a slot's textures take), around the back end's
// bind_image_impl.

#include "compositor/color/color_program.h"
#include "compositor/context/context.h"
#include "compositor/primitives/tiled_image.h"
#include "render/images/image_texture.h"
#include "render/images/tiled_texture.h"

namespace LV::OGL {

// Puts render textures into the three image slots of the pending state and works out which GL
// units they take. A slot's first unit is not stored but summed from the kinds and cube programs
// of the slots below it, so it holds only while those stay bound. Binding takes the tiled or the
// plain path; the plain path records the image kind and colour program, and unbinding clears the
// slot's units again.
unsigned kind_texture_count(unsigned kind) {
  switch (kind) {
    case 0: case 1: case 2: case 6: case 7: return 1;
    case 8: case 9: return 2;
    default: return 0;
  }
}

// A kind 8 image with a cube program in slot 0 takes three units, so slot 1 starts at unit 3. Slot
// 3 gives the total of all three slots.
unsigned state_image_texture_unit(ContextState const &s, unsigned slot) {
  unsigned n = 0;
  for (unsigned i = 0; i < slot && i < 3; i++) {
    n += kind_texture_count(s.image_kind[i]);
    if (auto const *p = static_cast<LV::ColorProgram::Program const *>(s.color_program[i]); p && p->is_cube())
      n++;
  }
  return n;
}

TextureFilter texture_filter(unsigned layer_filter) {
  switch (layer_filter) {
    case 0: return kFilterNearest;
    case 2: return kFilterLinearMipmapLinear;
    case 3: return kFilterBest;
    default: return kFilterLinear;
  }
}

Image *Context::bind_image(unsigned unit, LV::Render::Texture *texture, unsigned flags, TextureFilter min,
                           TextureFilter mag, float bias, ContentsGeometry const *geometry, float *rect) {
  if (!texture || unit >= 3) return nullptr;
  float local[4] = {0, 0, 1, 1};
  // With kBindSubRect, rect still holds the caller's fractions, so the back end writes its
  // rectangle to local and the two are combined at the end.
  float *out = (flags & kBindSubRect) ? local : rect;

  if (!(flags & kBindNoTiling)) {
    LV::Render::TiledTexture *tiled = texture->tiled_texture_cast();
    if (!tiled && should_tile_image(texture)) tiled = texture->tiled_texture((flags & kBindFlip) != 0);
    // Tiled forms bind the visible part of a chosen level.
    if (tiled) return bind_tiled_image(*this, unit, tiled, flags, min, mag, bias, geometry, rect);
  }
  if (texture->type() == LV::Render::kTypeShapeImage) {
    // Shape images have no render kind here yet: the slot stays unbound.
    unbind_image(nullptr, unit);
    return nullptr;
  }

  if ((flags & ~kBindNotOpaque) == 0) {
    // Contents that land pixel-exactly are sampled pixel-exactly.
    min = mag = kFilterNearest;
  } else if (min == kFilterBest) {
    min = kFilterLinearMipmapLinear;
  }
  Image *image = bind_image_impl(state_image_texture_unit(*pending_, unit), texture, flags, min, mag, bias, out);
  if (!image) return nullptr;
  pending_->image_kind[unit] = image->kind;
  pending_->texcoord_scale[unit][0] = 1;
  pending_->texcoord_scale[unit][1] = 1;

  if (!(feature_flags_ & kFeatureNoColorMatching) && texture->color_space()) {
    uint16_t const f = texture->flags();
    color_program(unit, lookup_color_program(texture->color_space(), (f & LV::Render::Texture::kFlagOpaque) != 0,
                                             (f & kTextureFlagForceCube) != 0));
  }
  image->last_use = update_seed_;

  if ((flags & kBindSubRect) && rect) {
    // The fractions are read out first because rect is overwritten. With local s from 0 to 0.5,
    // fractions 0.5 to 1 become 0.25 to 0.5.
    float const s0 = rect[0], t0 = rect[1], s1 = rect[2], t1 = rect[3];
    rect[0] = local[0] + (local[2] - local[0]) * s0;
    rect[1] = local[1] + (local[3] - local[1]) * t0;
    rect[2] = local[0] + (local[2] - local[0]) * s1;
    rect[3] = local[1] + (local[3] - local[1]) * t1;
  }
  return image;
}

void Context::unbind_image(Image *image, unsigned unit) {
  if (unit >= 3) return;
  if (image && image->surface) {
    // A record made around a surface for one draw.
    release_surface(image->surface);
    delete image;
    image = nullptr;
  }
  color_program(unit, nullptr);
  // Must run while the lower slots are still bound, and before this slot's kind is cleared below.
  unsigned const first = state_image_texture_unit(*pending_, unit);
  unsigned const n = kind_texture_count(pending_->image_kind[unit]);
  for (unsigned u = first; u < first + n && u < 6; u++) {
    pending_->texture_target[u] = 0;
    pending_->texture_name[u] = 0;
  }
  pending_->image_kind[unit] = 0;
  pending_->texcoord_mode[unit] = 0;
}

// The slot borrows the program, which the cache destroys on a flush. An old cube is unbound while
// the slot still names its program; setting the same cube program again unbinds and rebinds it.
void Context::color_program(unsigned unit, LV::ColorProgram::Program const *program) {
  if (unit >= 3) return;
  auto const *previous = static_cast<LV::ColorProgram::Program const *>(pending_->color_program[unit]);
  if (previous && previous->is_cube()) unbind_color_cube(unit);
  pending_->color_program[unit] = program;
  if (program && program->is_cube()) bind_color_cube(unit, program->cube);
}

}  // namespace LV::OGL
