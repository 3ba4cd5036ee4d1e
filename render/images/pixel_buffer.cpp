/*
 * Wraps a shared memory block of video pixels as a texture, and turns it on demand into a render
 * image or a platform pixel buffer over the same memory. Both creation from local data and
 * decoding from a stream go through new_pixel_buffer, which derives opacity, colour space, aspect
 * and clean rectangle from the format type and attachments. The geometry is stored there
 * unchecked; image() tests it against the block before drawing can use it. The object holds its
 * own references to the block and the attachments.
 */
#include "render/images/pixel_buffer.h"

#include "platform/libsystem/log.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/images/pixel_format.h"
#include "render/images/texture_properties.h"
#include "render/objects/notification.h"

namespace LV::Render {

namespace {

// The result is borrowed from the dictionary, so it stays valid only while the dictionary holds
// it; only the temporary key string is released here.
BQTypeRef attachment(BQDictionaryRef attachments, const char *key) {
  if (!attachments) return nullptr;
  BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
  BQTypeRef value = BQDictionaryGetValue(attachments, name);
  BQRelease(name);
  return value;
}

const char *const kCleanKeys[4] = {kZVImageBufferCleanApertureWidthKey, kZVImageBufferCleanApertureHeightKey,
                                   kZVImageBufferCleanApertureHorizontalOffsetKey,
                                   kZVImageBufferCleanApertureVerticalOffsetKey};

// Drops the block reference that retain_zvpixelbuffer took for the platform buffer.
void release_buffer_block(void *info, const void *) { static_cast<Shmem *>(info)->unref(); }

}  // namespace

Ref<PixelBuffer> PixelBuffer::new_pixel_buffer(Shmem *shmem, uint32_t width, uint32_t height, uint64_t rowbytes,
                                               uint32_t type, BQDictionaryRef attachments) {
  if (!shmem) return nullptr;
  // decode casts whatever object it received to a dictionary, so the type is checked here before
  // the first lookup. Anything else counts as no attachments.
  if (attachments && BQGetTypeID(attachments) != BQDictionaryGetTypeID()) attachments = nullptr;
  Ref<DXColorSpace> space = color_space_from_property(attachment(attachments, kZVImageBufferColorSpaceKey));
  const uint16_t flags = pixel_format_type_has_alpha(type) ? 0 : kFlagOpaque;
  Ref<PixelBuffer> p = Ref<PixelBuffer>::adopt(new PixelBuffer(flags, width, height, space.get()));
  p->shmem_ = Ref<Shmem>(shmem);
  p->rowbytes_ = rowbytes;
  p->pixel_format_type_ = type;
  if (attachments) {
    p->attachments_ = static_cast<BQDictionaryRef>(BQRetain(attachments));
    p->set_pixel_aspect(pixel_aspect_from_property(attachment(attachments, kZVImageBufferPixelAspectRatioKey),
                                                   kZVImageBufferHorizontalSpacingKey,
                                                   kZVImageBufferVerticalSpacingKey));
    BQTypeRef clean = attachment(attachments, kZVImageBufferPreferredCleanApertureKey);
    // The preferred aperture wins; the plain one is used only when it is absent.
    if (!clean) clean = attachment(attachments, kZVImageBufferCleanApertureKey);
    set_clean_rect_from_property(p.get(), clean, kCleanKeys);
  }
  return p;
}

PixelBuffer::~PixelBuffer() {
  if (attachments_) BQRelease(attachments_);
}

void PixelBuffer::finalize() {
  // Posted before the base finalize, while the object is still whole.
  post_notification(kNotificationObjectDeleted, this, nullptr, true);
  Object::finalize();
}

bool PixelBuffer::implicitly_opaque() const { return !pixel_format_type_has_alpha(pixel_format_type_); }

Image *PixelBuffer::image() {
  if (image_tried_) return image_.get();
  // Set before the checks, so a failure is remembered too: later calls return null without testing
  // again.
  image_tried_ = true;
  const int32_t format = pixel_format_type_format(pixel_format_type_);
  if (format < 0 || width() == 0 || height() == 0) return nullptr;
  // The last pixel of the last row must lie inside the block.
  const uint64_t pixel_row = uint64_t(format_bpp(uint32_t(format)) / 8) * width();
  uint64_t need = 0;
  // The last row needs only its pixels, not its padding. For 100 by 10 pixels at 4 bytes with
  // 448-byte rows, need is 448 * 9 + 400 = 4432, although ten full rows would take 4480. Height is
  // already known to be nonzero, so height - 1 cannot wrap, and an overflow in either step counts
  // as not fitting.
  if (rowbytes_ < pixel_row || __builtin_mul_overflow(rowbytes_, uint64_t(height() - 1), &need) ||
      __builtin_add_overflow(need, pixel_row, &need) || need > shmem_->size())
    return nullptr;
  const size_t rowbytes[1] = {size_t(rowbytes_)};
  image_ = Image::new_image(uint32_t(format), width(), height(), 1, color_space(), shmem_.get(), rowbytes);
  if (image_) image_->change_flags(flags() & (kFlagOpaque | kFlagFlipped), 0);
  return image_.get();
}

ZVPixelBufferRef PixelBuffer::retain_zvpixelbuffer() {
  ZVPixelBufferRef buffer = nullptr;
  // The reference is taken before the call because the new buffer's release callback will drop it;
  // on failure it is dropped by hand.
  shmem_->ref();
  if (ZVPixelBufferCreateWithBytes(nullptr, width(), height(), pixel_format_type_, shmem_->data(), size_t(rowbytes_),
                                   release_buffer_block, shmem_.get(), nullptr, &buffer) != 0) {
    shmem_->unref();
    return nullptr;
  }
  if (attachments_) ZVBufferSetAttachments(buffer, attachments_, kZVAttachmentModeShouldPropagate);
  return buffer;
}

// decode must read the fields in exactly this order. The base fields come last because decode can
// store them only once the object has been made.
void PixelBuffer::encode(Encoder &encoder) {
  encoder.encode_int16(flags());
  encoder.encode_int32(width());
  encoder.encode_int32(height());
  encoder.encode_color_space(color_space());
  encoder.encode_object(shmem_.get());
  encoder.encode_int64(rowbytes_);
  encoder.encode_int32(pixel_format_type_);
  encoder.encode_bqobject(attachments_);
  Texture::encode(encoder);
}

Ref<PixelBuffer> PixelBuffer::decode(Decoder &decoder) {
  // Read only to move past the field; new_pixel_buffer works out the opaque flag from the format
  // type again.
  decoder.decode_int16();
  const uint32_t w = decoder.decode_int32();
  const uint32_t h = decoder.decode_int32();
  Ref<DXColorSpace> space = decoder.decode_color_space();
  Ref<Object> block = decoder.decode_object(kTypeShmem);
  const uint64_t rowbytes = decoder.decode_int64();
  const uint32_t type = decoder.decode_int32();
  BQTypeRef attachments = decoder.decode_bqobject();
  // The null marker object stands for no attachments.
  if (attachments == kBQMarkerValue) attachments = nullptr;
  Ref<PixelBuffer> p;
  if (!decoder.error() && block)
    p = new_pixel_buffer(static_cast<Shmem *>(block.get()), w, h, rowbytes, type,
                         static_cast<BQDictionaryRef>(attachments));
  // A new buffer has retained the dictionary for itself, so the decoded reference can go.
  release_bqobject(attachments);
  if (p) {
    p->decode_texture_fields(decoder);
  } else {
    // Without an object the base fields must still be consumed, 4 bytes of aspect and 4 of insets,
    // or the next read from the stream would start in the wrong place.
    uint8_t scratch[8];
    decoder.decode_bytes(scratch, 8);
  }
  // Checked again because the trailing fields may have failed to decode; the finished object is
  // then dropped.
  if (decoder.error()) return nullptr;
  return p;
}

void PixelBuffer::foreach_shmem(ShmemFunction function, void *info) { function(shmem_.get(), info); }

void PixelBuffer::show(int, uint32_t) const {
  const uint32_t t = pixel_format_type_;
  // Prints the type as four characters, high byte first, with a question mark for unprintable
  // bytes: 0x20 gives three question marks and a space.
  auto c = [](uint32_t v) { return char(v >= 32 && v < 127 ? v : '?'); };
  x_log("(pixel-buffer %c%c%c%c [%d %d])", c(t >> 24), c((t >> 16) & 0xFF), c((t >> 8) & 0xFF), c(t & 0xFF),
        int(width()), int(height()));
}

}  // namespace LV::Render
