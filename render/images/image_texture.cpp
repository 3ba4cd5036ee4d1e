// The texture base and the render tree's colour-space comparisons.

#include "render/images/image_texture.h"

#include <cstring>

#include "render/animation/interpolator.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "toolkit/color.h"

namespace LV::Render {

// The insets start at zero, the pixel aspect at 1 and the content seed at 1. The decode path
// relies on this: it builds the object first and fills in aspect and insets afterwards.
Texture::Texture(Type type, uint16_t flags, uint32_t width, uint32_t height, DXColorSpace *space)
    : Object(type, flags), width_(width), height_(height) {
  if (!LV_DXColorSpaceIsDevice(space)) space_ = Ref<DXColorSpace>(space);
}

Texture::~Texture() = default;

void Texture::set_clean_insets(const uint8_t insets[4]) { std::memcpy(insets_, insets, 4); }

TiledTexture *Texture::tiled_texture(bool) { return nullptr; }

Ref<Object> Texture::mix(Object *other, float fraction) {
  return Interpolator::new_interpolator(this, other, fraction);
}

void Texture::encode(Encoder &encoder) {
  uint32_t bits = 0;
  // Copying the bits instead of converting keeps the fraction: 1.0 travels as 0x3F800000. The
  // aspect and four insets make 8 bytes, a size PixelBuffer::decode counts on when it skips them.
  std::memcpy(&bits, &pixel_aspect_, 4);
  encoder.encode_int32(bits);
  for (uint8_t inset : insets_) encoder.encode_int8(inset);
}

void Texture::decode_texture_fields(Decoder &decoder) {
  const uint32_t bits = decoder.decode_int32();
  std::memcpy(&pixel_aspect_, &bits, 4);
  for (uint8_t &inset : insets_) inset = decoder.decode_int8();
}

bool LV_DXColorSpaceIsDevice(DXColorSpace *space) {
  if (!space) return true;
  if (space == LVGetColorSpace(kLVColorSpaceDeviceRGB) || space == LVGetColorSpace(kLVColorSpaceDisplayRGB))
    return true;
  // The pointer tests above match only the shared instances, so the kind test catches separately
  // created device spaces.
  return space->kind() == DXColorSpace::Kind::DeviceGray || space->kind() == DXColorSpace::Kind::DeviceRGB;
}

bool LV_DXColorSpaceEqualToColorSpace(DXColorSpace *a, DXColorSpace *b) {
  if (LV_DXColorSpaceIsDevice(a)) a = nullptr;
  if (LV_DXColorSpaceIsDevice(b)) b = nullptr;
  // The order of these two tests makes the comparison one-sided, so callers must not swap the
  // arguments.
  if (!a) return true;
  if (!b) return false;
  return a == b || DXColorSpaceEqualToColorSpace(a, b);
}

}  // namespace LV::Render
