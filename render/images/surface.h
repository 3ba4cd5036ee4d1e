// Shared surfaces as render textures (type 34): a Plexa surface, or a bare
// buffer id with a size. Drawn through a render image over the surface's
// pixels.
#pragma once

#include <cstdint>

#include "platform/plexa/plexa.h"
#include "render/images/image.h"
#include "render/images/image_texture.h"

namespace LV::Render {

class Surface : public Texture {
 public:
  // Object flag bits beyond the texture's.
  enum : uint16_t { kFlagQueueImage = 0x0040, kFlagUseCount = 0x0080 };

  // Over a Plexa surface: with retain the record takes a reference of its
  // own, otherwise the caller's passes to it. Null for a null surface.
  static Ref<Surface> new_surface(PlexaRef plexa, uint16_t flags, bool retain);
  // A buffer-id surface with no Plexa surface.
  static Ref<Surface> new_surface(uint32_t id, uint32_t width, uint32_t height, uint16_t flags);
  static Ref<Surface> decode(Decoder &decoder);

  uint32_t surface_id() const { return id_; }
  PlexaRef plexa() const { return plexa_; }
  PlexaRef retain_plexa() const { return PlexaRetain(plexa_); }
  double expiry = 0;

  // A render image over the surface's pixels (no reference), carrying the
  // surface's content seed; null without a Plexa surface or for a pixel
  // format with no render format.
  Image *image();

  Type type() const override { return kTypeSurface; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;
  void finalize() override;
  bool implicitly_opaque() const override;

 protected:
  ~Surface() override;

 private:
  Surface(uint16_t flags, uint32_t width, uint32_t height, DXColorSpace *space)
      : Texture(kTypeSurface, flags, width, height, space) {}

  uint32_t id_ = 0;
  PlexaRef plexa_ = nullptr;
  Ref<Image> image_;
};

// The render image that draws a surface or pixel buffer, or the texture
// itself when it is a render image; null for other kinds. No reference.
Texture *drawable_texture(Texture *texture);

}  // namespace LV::Render
