/*
 * Registers the base image type with its finaliser, hash and description, and supplies the helpers
 * that build such descriptions. The hash assigns an image its id on first use, so hashing writes
 * to the image. A description is built in order: the beginning opens the brace, further parts are
 * appended, and the caller adds the end.
 */
#include "image/engine/image.h"

#include "image/engine/format.h"
#include "image/engine/identity_hash.h"
#include "image/engine/image_description.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"

namespace {

constexpr uint32_t kImageTag = 0x696D6167;

std::atomic<uint32_t> g_image_ids{0};

void image_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_image_struct *>(object);
  if (image->metadata != nullptr) image->metadata->release();
  image->metadata = nullptr;
}

// "{JXImage:<block> metadata …; extent […]; opaque DOD; format …; uid …}",
// identified by the start of the block, where the image API's object lies.
MRString *image_copy_description(fe_object_struct *object) {
  auto *image = static_cast<fe_image_struct *>(object);
  Ref<MRMutableString> text = fe_image_description_begin(image);
  if (image->flags & FE_IMAGE_OPAQUE) text->appendUTF8String(" opaque DOD;");
  fe_image_description_append_format(text.get(), image);
  text->appendFormat(" uid %u}", image->uid);
  return text.leak();
}

const fe_class_struct kImageClass = {
    "fe-image",       sizeof(fe_class_struct), 0,       image_finalize, nullptr, nullptr, fe_image_hash,
    FE_IMAGE_RESERVE, image_copy_description,
};

}  // namespace

FE_DEFINE_TYPE_ID(fe_image_type_id, kImageClass, fe_object_type_id())

const fe_image_class_struct *fe_image_class(const fe_image_struct *image) {
  const fe_class_struct *klass = fe_object_class(image);
  // A class record may be just the base part, as kImageClass is; casting one of those would read
  // operations past its end.
  if (klass->record_size < sizeof(fe_image_class_struct)) return nullptr;
  return reinterpret_cast<const fe_image_class_struct *>(klass);
}

void fe_image_hash(fe_object_struct *object, uint32_t digest[4]) {
  auto *image = static_cast<fe_image_struct *>(object);
  uint32_t uid = fe_identity_uid(image->uid, g_image_ids);
  // Drops the flipped and not-premultiplied bits, leaving six bits of format code. Id 5 with
  // format 3 gives word 0 = 0x03000005.
  uint32_t format = image->format & FE_IMAGE_FORMAT_MASK;
  fe_identity_digest(digest, uid | (format << 24), image, kImageTag);
}

// The reserve is taken from the object's own type, so this works for any engine object and not
// just images.
const void *fe_object_block_start(const fe_object_struct *object) {
  return reinterpret_cast<const unsigned char *>(object) - fe_type_reserve(object->type);
}

// The brace opened here is left for the caller to close, as image_copy_description does after the
// uid.
Ref<MRMutableString> fe_image_description_begin(const fe_image_struct *image) {
  Ref<MRMutableString> text = MRMutableString::string();
  text->appendFormat("{JXImage:%p", fe_object_block_start(image));
  if (image->metadata != nullptr) text->appendFormat(" metadata %@;", static_cast<MRObject *>(image->metadata));
  if (!DXRectIsInfinite(image->extent))
    text->appendFormat(" extent [%g %g %g %g];", image->extent.origin.x, image->extent.origin.y,
                       image->extent.size.width, image->extent.size.height);
  return text;
}

void fe_image_description_append_format(MRMutableString *text, const fe_image_struct *image) {
  uint32_t format = image->format & FE_IMAGE_FORMAT_MASK;
  if (format == 0) return;
  const char *name = fe_format_name(format);
  text->appendFormat(" format %s;", name != nullptr ? name : "NIL");
}
