/*
 * Wraps a Plexa surface, or just a buffer id with a size, as a texture, and carries it through an
 * encoder and decoder. Colour space, pixel aspect and clean rectangle are read once, when the
 * wrapper is made over a Plexa surface. Drawing goes through image(), which lays one render image
 * over the surface's pixels and keeps it. encode and decode must agree on the order: flags, a kind
 * byte, what that kind needs, then the texture fields.
 */
#include "render/images/surface.h"

#include "platform/libsystem/log.h"
#include "platform/mach/mach_port.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/images/pixel_buffer.h"
#include "render/images/pixel_format.h"
#include "render/images/texture_properties.h"
#include "render/objects/notification.h"

namespace LV::Render {

namespace {

// In the order set_clean_rect_from_property expects its keys.
const char *const kCleanKeys[4] = {kPlexaCleanWidth, kPlexaCleanHeight, kPlexaCleanHorizontalOffset,
                                   kPlexaCleanVerticalOffset};

// Owns the copied value until the end of the scope. Do not copy a Property: both copies would
// release the same value.
struct Property {
  BQTypeRef value;
  Property(PlexaRef s, const char *key) : value(PlexaCopyValue(s, key)) {}
  ~Property() {
    if (value) BQRelease(value);
  }
};

}  // namespace

Ref<Surface> Surface::new_surface(PlexaRef plexa, uint16_t flags, bool retain) {
  if (!plexa) return nullptr;
  Ref<DXColorSpace> space;
  {
    Property cs(plexa, kPlexaColorSpace);
    space = color_space_from_property(cs.value);
  }
  flags = uint16_t(flags & ~kFlagQueueImage);
  if (!pixel_format_type_has_alpha(PlexaGetPixelFormat(plexa))) flags |= kFlagOpaque;
  Ref<Surface> s = Ref<Surface>::adopt(new Surface(flags, uint32_t(PlexaGetWidth(plexa)),
                                                   uint32_t(PlexaGetHeight(plexa)), space.get()));
  s->id_ = PlexaGetID(plexa);
  // Without retain the caller's reference moves in here; either way the destructor releases
  // exactly one.
  s->plexa_ = retain ? PlexaRetain(plexa) : plexa;
  {
    Property aspect(plexa, kPlexaPixelAspect);
    s->set_pixel_aspect(pixel_aspect_from_property(aspect.value, kPlexaHorizontalSpacing, kPlexaVerticalSpacing));
  }
  {
    Property clean(plexa, kPlexaCleanRect);
    set_clean_rect_from_property(s.get(), clean.value, kCleanKeys);
  }
  // The destructor undoes this by looking at the same flag, so the flag must not change during the
  // surface's life.
  if (flags & kFlagUseCount) PlexaIncrementUseCount(plexa);
  return s;
}

Ref<Surface> Surface::new_surface(uint32_t id, uint32_t width, uint32_t height, uint16_t flags) {
  // There is no Plexa surface whose uses could be counted.
  Ref<Surface> s = Ref<Surface>::adopt(new Surface(uint16_t(flags & ~kFlagUseCount), width, height, nullptr));
  s->id_ = id;
  return s;
}

Surface::~Surface() {
  if (plexa_) {
    // The use count goes down first, as the release may drop the last reference.
    if (flags() & kFlagUseCount) PlexaDecrementUseCount(plexa_);
    PlexaRelease(plexa_);
  }
}

void Surface::finalize() {
  // Posted while the object is still whole, before the base class finalizes it.
  post_notification(kNotificationObjectDeleted, this, nullptr, true);
  Object::finalize();
}

bool Surface::implicitly_opaque() const {
  return plexa_ && !pixel_format_type_has_alpha(PlexaGetPixelFormat(plexa_));
}

Image *Surface::image() {
  if (!plexa_) return nullptr;
  if (!image_) {
    const int32_t format = pixel_format_type_format(PlexaGetPixelFormat(plexa_));
    if (format < 0) return nullptr;
    const size_t row = PlexaGetBytesPerRow(plexa_);
    const size_t rowbytes[1] = {row};
    // The pixels stay mapped for the surface's life; the lock only
    // brackets the moment the image is made over them.
    PlexaLock(plexa_, 1, nullptr);
    image_ = Image::new_image(uint32_t(format), width(), height(), 1, color_space(), PlexaGetBaseAddress(plexa_),
                              rowbytes, nullptr, nullptr);
    PlexaUnlock(plexa_, 1, nullptr);
    if (!image_) return nullptr;
  }
  // The kept image may be older than the surface's present flags and seed, so each call sets and
  // clears both bits and copies the seed again.
  image_->change_flags(flags() & (kFlagOpaque | kFlagFlipped), uint16_t(~flags() & (kFlagOpaque | kFlagFlipped)));
  image_->set_content_seed(content_seed());
  return image_.get();
}

void Surface::encode(Encoder &encoder) {
  encoder.encode_int16(flags());
  mach_port_t port = plexa_ ? PlexaCreateMachPort(plexa_) : MACH_PORT_NULL;
  if (plexa_ && port != MACH_PORT_NULL) {
    encoder.encode_int8(1);
    // The send right moves into the message, so it is not deallocated here.
    encoder.add_port_attachment(port, MACH_MSG_TYPE_MOVE_SEND);
  } else if (plexa_) {
    // Kind 0 stands for a surface that gave no port; decode returns null for it but still reads
    // the fields that follow.
    encoder.encode_int8(0);
  } else {
    encoder.encode_int8(2);
    encoder.encode_int32(id_);
    encoder.encode_int32(width());
    encoder.encode_int32(height());
  }
  Texture::encode(encoder);
}

Ref<Surface> Surface::decode(Decoder &decoder) {
  const uint16_t flags = decoder.decode_int16();
  const uint8_t kind = decoder.decode_int8();
  Ref<Surface> surface;
  if (kind == 1) {
    Coder::Attachment *a = decoder.take_attachment(Coder::Attachment::kPort);
    if (a) {
      // The reference from the lookup passes to the new surface, hence no retain.
      if (PlexaRef plexa = PlexaLookupFromMachPort(a->name)) surface = new_surface(plexa, flags, false);
      // The received right is given back whether or not the lookup found a surface.
      if (a->owned) deallocate_received_right(a->name, a->disposition);
    }
  } else if (kind == 2) {
    const uint32_t id = decoder.decode_int32();
    const uint32_t w = decoder.decode_int32();
    const uint32_t h = decoder.decode_int32();
    if (!decoder.error()) surface = new_surface(id, w, h, flags);
  }
  // The texture fields are read whatever became of the surface, so the
  // stream stays aligned.
  if (surface) {
    surface->decode_texture_fields(decoder);
  } else {
    // An empty surface takes the fields and is then thrown away.
    Ref<Surface> scratch = new_surface(0, 0, 0, 0);
    scratch->decode_texture_fields(decoder);
  }
  if (decoder.error()) return nullptr;
  return surface;
}

void Surface::show(int, uint32_t) const { x_log("(surface %x [%d %d])", id_, int(width()), int(height())); }

Texture *drawable_texture(Texture *texture) {
  if (!texture) return nullptr;
  switch (texture->type()) {
    case kTypeImage:
      return texture;
    case kTypeSurface:
      return static_cast<Surface *>(texture)->image();
    case kTypePixelBuffer:
      return static_cast<PixelBuffer *>(texture)->image();
    default:
      return nullptr;
  }
}

}  // namespace LV::Render
