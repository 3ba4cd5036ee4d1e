#ifndef HELVIN_COMPOSITOR_CONTEXT_IMAGE_H
#define HELVIN_COMPOSITOR_CONTEXT_IMAGE_H

// LV::OGL::Image: what one renderer keeps of one render texture (or of the
// shared-memory block several images draw from): the uploaded texture, the
// content seed it was uploaded at and the filters last set on it. Records
// live in the renderer's image table and are made by its new_image.

#include <cstdint>

#include "compositor/context/resources.h"
#include "compositor/context/vertex.h"

namespace LV::Render {
class Image;
}  // namespace LV::Render

namespace LV::OGL {

struct Image {
  enum : uint8_t {
    kFlipped = 0x1,    // sampled vertically flipped
    kOpaque = 0x2,
    kMipmapped = 0x4,
    kBuffered = 0x8,   // on the renderer's buffered list
  };
  enum : uint32_t {
    kSourceUseVideoCache = 0x1,
    kSourceFormatExamined = 0x2,
  };

  virtual ~Image() = default;

  void const *key = nullptr;
  LV::Render::Image *render_image = nullptr;  // holds one data use while set
  uint32_t seed = 0;
  uint32_t last_use = 0;
  uint32_t texture = 0;
  Surface *surface = nullptr;  // owned: a surface made for the image
  float bias = 0;
  uint16_t target = 0;
  uint16_t min_filter = 0, mag_filter = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  void *video_texture = nullptr;
  uint32_t source_flags = 0;
};

// The GL back end's records.
struct DXLImage : Image {};

// Geometry and bind flags.
enum : uint32_t {
  kBindXOffGrid = 0x1,
  kBindXShrinks = 0x2,
  kBindXGrows = 0x4,
  kBindYOffGrid = 0x8,
  kBindYShrinks = 0x10,
  kBindYGrows = 0x20,
  kBindNotOpaque = 0x40,
  kBindSubRect = 0x80,
  kBindFlip = 0x100,
  kBindNoTiling = 0x200,
  kBindShapeVariant = 0x400,
  kBindOpaqueCentre = 0x1000,
};

// The GL textures image kind `kind` samples (colour cubes apart).
unsigned kind_texture_count(unsigned kind);
// The first GL texture unit of image slot `slot` in state s: the textures
// of the slots before it, and one more for each of their colour-cube
// programs.
unsigned state_image_texture_unit(ContextState const &s, unsigned slot);

}  // namespace LV::OGL

#endif
