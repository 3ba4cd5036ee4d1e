/*
 * Wraps a client's OpenGL texture as an image that contexts can sample. An accelerated context
 * with a matching target uses the texture directly through its name. Any other context needs an
 * OpenGL context, through which the pixels are read into a bitmap image that then answers the
 * request in the texture's place. Those read-backs sit in a table keyed by OpenGL context, guarded
 * by the image's mutex and kept until the image is finalized.
 */
#include "image/engine/nodes/texture_image.h"

#include "image/engine/bitmap_ops.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/engine/nodes/rendered_image.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/engine/params.h"
#include "image/engine/params_holder.h"
#include "image/engine/texture/gl_read_texture.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/value_converters.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/log.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// Value destructor of the read-back table; it drops the reference that the table took over on
// insertion.
void release_readback(void *image) { fe_release(static_cast<fe_object_struct *>(image)); }

// The contexts are told first, while the image's fields are still intact; the mutex goes last,
// after the table it guards.
void image_texture_finalize(fe_object_struct *object) {
  auto *image = static_cast<fe_image_texture_struct *>(object);
  fe_context_image_finalized(image);
  if (image->color_space != nullptr) image->color_space->release();
  if (image->readbacks != nullptr) x_hash_table_free(image->readbacks);
  pthread_mutex_destroy(&image->mutex);
}

// The result is borrowed from the image and may be null when the client gave no colour space.
DXColorSpaceRef image_texture_get_color_space(fe_context_struct *, fe_image_struct *object) {
  return static_cast<fe_image_texture_struct *>(object)->color_space;
}

// A buffer image of the texture's pixels as the OpenGL context holds them,
// or null when they cannot be read.
fe_image_struct *read_back(fe_context_struct *context, fe_image_texture_struct *image, void *gl_context) {
  // The pixels are read as 8-bit BGRA whatever the texture's own format is, so the image made from
  // them has that format too.
  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init(&bitmap, static_cast<uint64_t>(image->extent.size.width),
                      static_cast<uint64_t>(image->extent.size.height), 1, FE_FORMAT_BGRA_8))
    return nullptr;
  if (!fe_gl_read_texture(context, gl_context, image->name, &bitmap)) {
    x_log("Rizod: cannot read back texture %u\n", image->name);
    fe_bitmap_free(&bitmap);
    return nullptr;
  }
  fe_params_holder options;
  options.add("color_space",
              image->color_space != nullptr ? static_cast<MRObject *>(image->color_space) : MRNull::null());
  Ref<MRNumber> yes = MRNumber::numberWithBool(true), no = MRNumber::numberWithBool(false);
  // The read-back must look like the texture image to whoever samples it, so orientation and the
  // opaque, infinite and premultiplied settings are carried over. The last three are added only
  // where they differ from the default.
  options.add("flipped", (image->format & FE_IMAGE_FLIPPED) ? yes.get() : no.get());
  if (image->flags & FE_IMAGE_OPAQUE) options.add("opaque", yes.get());
  if (image->flags & FE_IMAGE_INFINITE_ROI) options.add("infinite_roi", yes.get());
  if (image->format & FE_IMAGE_NOT_PREMULTIPLIED) options.add("premultiplied", no.get());
  // The image's tiled bitmap keeps a copy of the description and frees the
  // pixels with it.
  fe_image_struct *made = fe_image_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr, options.get());
  // On success the pixels belong to the new image; on failure nobody else took them, so they are
  // freed here.
  if (made == nullptr) fe_bitmap_free(&bitmap);
  return made;
}

fe_texture_object_struct *image_texture_texture_ref(fe_context_struct *context, fe_image_struct *object, DXRect *rect,
                                                    int target, int wrap, int filter, void **handle) {
  auto *image = static_cast<fe_image_texture_struct *>(object);
  // Both conditions are needed: a texture of one target cannot be bound to another, so an
  // accelerated context that asks for a different target takes the read-back path as well.
  if ((context->flags & FE_CONTEXT_ACCELERATED) && static_cast<uint32_t>(target) == image->target) {
    // The wrapped texture is described from its own origin, (0, 0), while the caller gets the
    // extent, which an "origin" option may have moved. With origin (5, 5) and size 64 by 64 the
    // caller sees (5, 5, 64, 64) and the texture (0, 0, 64, 64).
    const DXRect whole = DXRectMake(0, 0, image->extent.size.width, image->extent.size.height);
    *rect = image->extent;
    return fe_context_texture_wrap(context, image->name, image->format & FE_IMAGE_FORMAT_MASK, target, wrap, filter,
                                   &whole);
  }
  void *gl_context = fe_context_gl_context(context);
  if (gl_context == nullptr) return nullptr;
  // The lock is held across the read as well, so a second thread with the same OpenGL context
  // waits for the first one's result instead of reading the texture again.
  pthread_mutex_lock(&image->mutex);
  if (image->readbacks == nullptr)
    image->readbacks = x_hash_table_new_(nullptr, nullptr, nullptr, release_readback, nullptr, nullptr);
  void *stored_key = nullptr;
  auto *readback = static_cast<fe_image_struct *>(x_hash_table_lookup(image->readbacks, gl_context, &stored_key));
  // The key decides, not the value: a failed read is stored as a null value, so a null read-back
  // alone does not show whether the read was ever tried.
  if (stored_key == nullptr) {
    // Made once per OpenGL context; a failure is remembered as none.
    readback = read_back(context, image, gl_context);
    if (image->readbacks != nullptr && !x_hash_table_insert(image->readbacks, gl_context, readback)) {
      // With no entry in the table nothing would own the read-back, so it is released and the
      // request fails.
      fe_release(readback);
      readback = nullptr;
    }
  }
  pthread_mutex_unlock(&image->mutex);
  if (readback == nullptr) return nullptr;
  // The table's reference keeps the read-back alive after the unlock, and as a buffer image it can
  // serve any target the caller asks for.
  return fe_image_texture_ref(context, readback, rect, target, wrap, filter, handle);
}

// Built in a function so that only the operations in use are named; the others stay null from the
// empty initializer.
const fe_image_class_struct kTextureImageClass = [] {
  fe_image_class_struct klass = {};
  klass.base = {"fe-image-texture", sizeof(fe_image_class_struct), sizeof(fe_image_texture_struct),
                image_texture_finalize, nullptr, nullptr, nullptr, 0, nullptr};
  klass.texture_ref = image_texture_texture_ref;
  klass.get_color_space = image_texture_get_color_space;
  return klass;
}();

}  // namespace

FE_DEFINE_TYPE_ID(fe_image_texture_type_id, kTextureImageClass.base, fe_image_type_id())

fe_image_struct *fe_image_new_with_gl_texture(uint32_t name, uint32_t format, uint32_t gl_target,
                                              const fe_params_struct *options, double width, double height) {
  // The target is checked before anything is allocated, so an unknown one costs nothing to refuse.
  const uint32_t target = fe_texture_target_from_gl_target(gl_target);
  if (target == 0) return nullptr;
  auto *image = static_cast<fe_image_texture_struct *>(fe_new(fe_image_texture_type_id()));
  if (image == nullptr) return nullptr;
  // Initialized before any further return, since the finalizer destroys the mutex unconditionally.
  pthread_mutex_init(&image->mutex, nullptr);
  image->extent = DXRectMake(0, 0, width, height);
  image->format = static_cast<uint8_t>(format & FE_IMAGE_FORMAT_MASK);
  // Only the name is stored, so the client must keep the texture itself alive while the image may
  // still be drawn.
  image->name = name;
  image->target = target;
  if (options == nullptr) return image;
  fe_set_flag_bit(&image->format, FE_IMAGE_FLIPPED, fe_params_get_bool(options, "flipped", false));
  fe_set_flag_bit(&image->flags, FE_IMAGE_OPAQUE, fe_params_get_bool(options, "opaque", false));
  fe_set_flag_bit(&image->flags, FE_IMAGE_INFINITE_ROI, fe_params_get_bool(options, "infinite_roi", false));
  // The stored bit has the opposite sense of the option: "premultiplied" false sets it, and true
  // or a missing option clears it.
  fe_set_flag_bit(&image->format, FE_IMAGE_NOT_PREMULTIPLIED, !fe_params_get_bool(options, "premultiplied", true));
  if (auto *space = dynamic_cast<DXColorSpace *>(fe_params_get(options, "color_space"))) {
    space->retain();
    image->color_space = space;
  }
  // Moves the extent without changing its size; without the option it starts at (0, 0).
  if (MRObject *origin = fe_params_get(options, "origin")) image->extent.origin = fe_BQArray_to_DXPoint(origin);
  return image;
}

fe_image_struct *fe_image_new_with_plexa(void *, const fe_params_struct *) {
  x_log("Rizod: shared surfaces are not available\n");
  return nullptr;
}
