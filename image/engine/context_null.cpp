/*
 * Supplies a back end that answers each request of the render path without touching pixels.
 * Textures are records of size, modes and source bitmap; loading a kernel compiles it and reports
 * success; quads are dropped. The class table at the end ties these functions to the slots, and
 * fe_context_null_new allocates a context of that class, constructs it and marks the wrap modes as
 * native.
 */
#include "image/engine/context_null.h"

#include "image/engine/format.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"

namespace {

// Placeholder textures: the size and modes asked for, over the tiled bitmap
// they stand for (or none).
const fe_class_struct kNullTextureClass = {
    "fe-null-texture", sizeof(fe_class_struct), sizeof(fe_texture_object_struct), nullptr, nullptr,
    nullptr,           nullptr,                 0,                                nullptr,
};
// Registers the class beneath the general texture type, so these placeholders can be passed
// wherever a texture object is expected.
FE_DEFINE_TYPE_ID(null_texture_type_id, kNullTextureClass, fe_texture_object_type_id())

fe_texture_object_struct *new_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, uint32_t width,
                                      uint32_t height, int target, int wrap, int filter, uint32_t format) {
  auto *texture = static_cast<fe_texture_object_struct *>(fe_new(null_texture_type_id()));
  if (texture == nullptr) return nullptr;
  // The context is stored as a plain pointer while the bitmap is retained. A retained context
  // would form a cycle with the null_texture it owns.
  texture->context = context;
  texture->width = width;
  texture->height = height;
  texture->source = fe_retain(static_cast<fe_object_struct *>(bitmap));
  texture->target = static_cast<uint8_t>(target);
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
  // The format shares its byte with other flags, so it is masked to its own bits; the rest start
  // at zero.
  texture->flags = static_cast<uint8_t>(format & FE_TEXTURE_OBJECT_FORMAT_MASK);
  return texture;
}

// Gives up only the context's own reference; callers of null_null_texture hold separate ones.
void null_finalize(fe_object_struct *object) {
  auto *context = static_cast<fe_context_null_struct *>(object);
  fe_release(context->null_texture);
  context->null_texture = nullptr;
}

bool null_buffer_format_p(fe_context_struct *, uint32_t) { return true; }

// Only the size of the rectangle is used, not its origin, and no pixels are read from the bitmap.
fe_texture_object_struct *null_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                            const DXRect *rect, int target, int wrap, int filter) {
  // Sizes are truncated, as a texture of a 10.9-wide rectangle is 10 texels wide.
  const auto width = static_cast<uint32_t>(rect->size.width);
  const auto height = static_cast<uint32_t>(rect->size.height);
  // A request without a bitmap is recorded with format 0.
  const uint32_t format = bitmap != nullptr ? fe_tiled_bitmap_format(bitmap) : 0;
  return new_texture(context, bitmap, width, height, target, wrap, filter, format);
}

fe_texture_object_struct *null_null_texture(fe_context_struct *object, int target) {
  auto *context = static_cast<fe_context_null_struct *>(object);
  // An empty "ARGB_8" texture, clamped (wrap 2) and nearest-filtered (3).
  if (context->null_texture == nullptr)
    context->null_texture = new_texture(context, nullptr, 0, 0, target, 2, 3, FE_FORMAT_ARGB_8);
  // The context keeps its reference and the caller receives another, which it has to release.
  return fe_retain(context->null_texture);
}

// Only wrap and filter are recorded; the other arguments have no effect on a placeholder.
void null_set_texture_modes(fe_context_struct *, fe_texture_object_struct *texture, int, uint32_t, int wrap,
                            int filter) {
  if (texture == nullptr) return;
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
}

void null_bind_texture(fe_context_struct *, fe_texture_object_struct *, int) {}
void null_unbind_texture(fe_context_struct *, int, int) {}

// The generic target (code 0, as the common part cleared it) with the
// hoisting limits of a recording: 8 texture coordinates and 32 locals.
void null_kernel_target(fe_context_struct *, const fe_kernel_request *, fe_kernel_target *target) {
  target->hoist_texcoords = 8;
  // The low 20 bits are kept and the 12 bits above them replaced by the number of locals. From a
  // cleared target this gives 32 << 20, or 0x2000000.
  target->target = (target->target & 0xFFFFFu) | (32u << 20);
}

// The last argument, which tells a test from a load, is ignored, so fe_context_test_kernel
// compiles the kernel here too. A null kernel, the identity copy, has nothing to compile.
bool null_load_kernel(fe_context_struct *, fe_kernel_struct *kernel, const fe_kernel_target *target, bool) {
  // Compiling is the point; whether the fragment program came out does not
  // change what a recording reports.
  if (kernel != nullptr) (void)fe_kernel_has_program(kernel, target, FE_KERNEL_STAGE_FRAGMENT);
  return true;
}

// There is no device behind this context, so no table of limits is given.
const int32_t *null_program_limits(fe_context_struct *, int) { return nullptr; }

// This empty function is required: fe_context_quad and fe_context_rect call the slot without
// checking it for null.
void null_quad(fe_context_struct *, const fe_vertex_struct *) {}

const fe_context_class_struct kNullClass = [] {
  // Slots not assigned below stay null, and the wrappers then use their fallbacks. With no update
  // slot, for example, fe_context_update returns false, and without set_blend only mode 0 is
  // accepted.
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-null", sizeof(fe_context_class_struct), sizeof(fe_context_null_struct), null_finalize,
                nullptr,           nullptr,                          nullptr,                        0,
                nullptr};
  klass.buffer_format_p = null_buffer_format_p;
  klass.load_texture = null_load_texture;
  klass.null_texture = null_null_texture;
  klass.set_texture_modes = null_set_texture_modes;
  klass.bind_texture = null_bind_texture;
  klass.unbind_texture = null_unbind_texture;
  klass.kernel_target = null_kernel_target;
  klass.load_kernel = null_load_kernel;
  klass.program_limits = null_program_limits;
  klass.quad = null_quad;
  return klass;
}();

}  // namespace

// Makes the class a subtype of the general context type, which lets the shared context functions
// work on it.
FE_DEFINE_TYPE_ID(fe_context_null_type_id, kNullClass.base, fe_context_type_id())

fe_context_null_struct *fe_context_null_new(fe_params_struct *options) {
  auto *context = static_cast<fe_context_null_struct *>(fe_new(fe_context_null_type_id()));
  if (context == nullptr) return nullptr;
  // Construction must come before the wrap-mode bits are added, because it assigns the whole flags
  // word. It also enters the context in the list of all contexts.
  fe_context_construct(context, options);
  // Every wrap mode is sampled natively.
  for (uint32_t mode = 0; mode < 4; mode++) context->flags |= 1u << (FE_CONTEXT_WRAP_MODE_SHIFT + mode);
  return context;
}
