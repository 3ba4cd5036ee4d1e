// The software context: construction and options, the destinations (the
// active render buffer and the one set from outside), reading pixels back,
// purging and the class record.

#include "image/cpu/sw_context.h"

#include <cmath>
#include <cstring>

#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context_slots.h"
#include "image/engine/format.h"
#include "image/engine/kernel_table.h"
#include "image/engine/params.h"
#include "image/engine/system_queries.h"
#include "image/engine/value_converters.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// One bit per format number, so fe_sw_buffer_format_p tests membership with a shift and a mask.
// This works only while every format number listed stays below 64.
constexpr uint64_t kRenderBufferFormats = (1ull << FE_FORMAT_INTEN_8) | (1ull << FE_FORMAT_INTEN_16) |
                                          (1ull << FE_FORMAT_INTEN_F) | (1ull << FE_FORMAT_RGB_8) |
                                          (1ull << FE_FORMAT_BGRA_8) | (1ull << FE_FORMAT_ARGB_8) |
                                          (1ull << FE_FORMAT_RGBA_8) | (1ull << FE_FORMAT_RGB_16) |
                                          (1ull << FE_FORMAT_RGBA_16) | (1ull << FE_FORMAT_RGBA_14v0) |
                                          (1ull << FE_FORMAT_RGBA_14) | (1ull << FE_FORMAT_RGB_F) |
                                          (1ull << FE_FORMAT_RGBA_F);
// Textures accept exactly these formats plus BGRX_8 and XRGB_8, which can be read from but not
// drawn into. Changing one list without the other stops the build here.
static_assert((kRenderBufferFormats | (1ull << FE_FORMAT_BGRX_8) | (1ull << FE_FORMAT_XRGB_8)) ==
              FE_SW_TEXTURE_FORMATS);

// In bytes, 512 MiB. It bounds only the computed default; a size or fraction set by option or
// property may exceed it.
constexpr uint64_t kMaxDefaultCacheSize = 0x20000000;
// Equal to 4096 x 4096 texels; fe_context_sw_new turns it into bytes at 8 per texel.
constexpr uint64_t kMaxTextureTexels = 0x1000000;

fe_context_sw_struct *sw(fe_context_struct *context) { return static_cast<fe_context_sw_struct *>(context); }

// Booleans are MRNumber singletons too, so they are told apart by address and refused. A null
// value fails the cast, so a missing option and one of the wrong type look the same to the caller:
// null.
const MRNumber *number_of(const MRObject *value) {
  auto *number = dynamic_cast<const MRNumber *>(value);
  if (number == nullptr || number == MRNumber::trueValue() || number == MRNumber::falseValue()) return nullptr;
  return number;
}

// Computed in double, as a large byte count would lose low bits in float. With 8 GiB of memory,
// 0.25 gives 2 GiB.
uint64_t cache_size_for_fraction(float fraction) {
  return static_cast<uint64_t>(static_cast<double>(fe_system_physical_memory()) * static_cast<double>(fraction));
}

bool key_is(MRString *key, const char *text) { return key != nullptr && std::strcmp(key->UTF8String(), text) == 0; }

// Runs after the defaults are in place, so an option that is absent or not a number leaves the
// default standing.
void read_options(fe_context_sw_struct *context, fe_params_struct *options) {
  if (options == nullptr) return;
  // The fraction first, so that an explicit size wins when both are given.
  if (const MRNumber *fraction = number_of(fe_params_get(options, "max_cache_fraction")))
    context->texture_cache_size = cache_size_for_fraction(fraction->floatValue());
  if (const MRNumber *size = number_of(fe_params_get(options, "max_cache_size"))) {
    long long bytes = size->longLongValue();
    // Zero and negative sizes both become 0; a negative value cast straight to unsigned would turn
    // into an enormous cache.
    context->texture_cache_size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  }
  if (const MRNumber *bytes = number_of(fe_params_get(options, "max_texture_size")))
    context->max_texture_bytes = bytes->floatValue();
  if (MRObject *gl = fe_params_get(options, "gl_context")) context->gl_context = gl;
  // Sharing falls back to the context's own gl_context, so this must follow the lookup of
  // gl_context and precede that of share_context.
  context->share_context = context->gl_context;
  if (MRObject *share = fe_params_get(options, "share_context")) context->share_context = share;
  if (MRObject *format = fe_params_get(options, "gl_pixel_format")) context->gl_pixel_format = format;
  if (MRObject *vtable = fe_params_get(options, "accel_vtable")) context->accel_vtable = vtable;
}

// The caches are purged first, through the class's purge slot, where sw_purge decides whether this
// context may empty what others share. The explicit destination is merely cleared because it
// points at explicit_copy inside the context itself.
void sw_finalize(fe_object_struct *object) {
  auto *context = sw(static_cast<fe_context_struct *>(object));
  fe_context_purge(context);
  fe_sw_unload_kernels(context);
  for (fe_texture_object_struct *&texture : context->null_textures) {
    fe_release(texture);
    texture = nullptr;
  }
  context->explicit_destination = nullptr;
}

// The result says whether the key belongs to this class, not whether the value was taken: a
// fraction of zero or less is ignored and still answers true.
bool sw_set(fe_context_struct *context, MRString *key, MRObject *value) {
  fe_context_sw_struct *c = sw(context);
  if (key_is(key, "max_cache_fraction")) {
    float fraction = fe_float_value(value, 0.0f);
    if (fraction > 0) c->texture_cache_size = cache_size_for_fraction(fraction);
    return true;
  }
  if (key_is(key, "max_cache_size")) {
    // The value is read as a 32-bit integer, so the default passed along is held to 0x7FFFFFFF.
    // Sizes above that can come only from a fraction or from the creation options.
    int32_t bytes = fe_int_value(value, static_cast<int32_t>(std::min<uint64_t>(
                                            default_texture_cache_size(c->version), 0x7FFFFFFF)));
    c->texture_cache_size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    return true;
  }
  return false;
}

// Each result is leaked from its smart pointer, so the caller receives the reference and must
// release it. Null means the key is not one of this class's.
MRObject *sw_get(fe_context_struct *context, MRString *key) {
  fe_context_sw_struct *c = sw(context);
  if (key_is(key, "max_cache_fraction")) {
    double memory = static_cast<double>(fe_system_physical_memory());
    // The guard avoids dividing by zero when the memory size reads as 0. A 512 MiB cache on an 8
    // GiB machine reports 0.0625.
    float fraction = memory > 0 ? static_cast<float>(static_cast<double>(c->texture_cache_size) / memory) : 0.0f;
    return fe_float_to_BQNumber(fraction).leak();
  }
  if (key_is(key, "max_cache_size")) {
    // Clamped because the number is built from an int32_t: a 3 GiB cache reports 2147483647 rather
    // than a negative size.
    uint64_t size = std::min<uint64_t>(c->texture_cache_size, 0x7FFFFFFF);
    return fe_int_to_BQNumber(static_cast<int32_t>(size)).leak();
  }
  return nullptr;
}

// The render buffer the engine draws into, or none: quads then go to the
// explicit destination.
void sw_buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *storage) {
  fe_context_sw_struct *c = sw(context);
  // The previous bitmap has to be turned back before its pointer is dropped below. Activating the
  // same flipped buffer twice therefore unflips and flips again instead of leaving it the wrong
  // way up.
  if (c->active_destination != nullptr && (c->destination_flags & FE_SW_DESTINATION_FLIPPED))
    fe_bitmap_flip(c->active_destination);
  // Cleared before the early returns, so a null buffer or one without a bitmap leaves no active
  // destination rather than the old one.
  c->active_destination = nullptr;
  c->destination_flags = 0;
  if (buffer == nullptr) return;
  // Storage passed by the caller takes precedence over the buffer's own bitmap.
  auto *tiled = static_cast<fe_tiled_bitmap_struct *>(storage != nullptr ? storage : buffer->bitmap);
  if (tiled == nullptr || tiled->bitmap == nullptr) return;
  c->active_destination = tiled->bitmap;
  const DXRect bounds = fe_buffer_bounds(buffer);
  c->active_bounds[0] = bounds.origin.x;
  c->active_bounds[1] = bounds.origin.y;
  c->active_bounds[2] = bounds.size.width;
  c->active_bounds[3] = bounds.size.height;
  c->destination_format = fe_buffer_format(buffer);
  if (fe_buffer_over_p(buffer)) c->destination_flags |= FE_SW_DESTINATION_OVER;
  if (fe_buffer_flipped_p(buffer)) {
    // Drawn in the buffer's orientation; turned back at the next activation.
    c->destination_flags |= FE_SW_DESTINATION_FLIPPED;
    fe_bitmap_flip(c->active_destination);
  }
}

bool sw_buffer_format_p(fe_context_struct *context, uint32_t format) { return fe_sw_buffer_format_p(context, format); }

// Copies the active destination into the bitmap: 1 when copied, 0 without a
// destination or pixels, or for a bitmap larger than the destination.
int sw_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *) {
  fe_context_sw_struct *c = sw(context);
  if (c->active_destination == nullptr || bitmap == nullptr) return 0;
  if (!fe_bitmap_ensure_data(c->active_destination) || !fe_bitmap_ensure_data(bitmap)) return 0;
  // A copy of the structure, so the flip below changes this local description and leaves the
  // active destination's own fields alone.
  fe_bitmap_struct source = *c->active_destination;
  source.data_size = 0;  // a description only
  // Sizes are checked before anything is flipped, so a refused bitmap goes back to the caller
  // unchanged.
  if (bitmap->width > source.width || bitmap->height > source.height || bitmap->depth > source.depth) return 0;
  // The source ends up flipped whichever way it began, while the bitmap is flipped just for the
  // copy and then turned back. The rectangle argument is ignored.
  if (!fe_bitmap_flipped_p(&source)) fe_bitmap_flip(&source);
  fe_bitmap_flip(bitmap);
  fe_bitmap_copy(bitmap, &source, bitmap->width, bitmap->height, bitmap->depth, true);
  fe_bitmap_flip(bitmap);
  return 1;
}

// The shared caches are purged by a live context, or by the last one to go.
void sw_purge(fe_context_struct *context) {
  // A retain count of zero marks a context already being finalized.
  if ((fe_retain_count(context) & FE_COUNT_MASK) == 0 && fe_instance_count(fe_context_sw_type_id()) != 0) return;
  fe_context_sw_texture_cache_purge();
  if (fe_kernel_table_struct *table = fe_sw_existing_kernel_table()) fe_kernel_table_purge(table);
}

const fe_context_class_struct kSoftwareClass = [] {
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-sw", sizeof(fe_context_class_struct), sizeof(fe_context_sw_struct), sw_finalize,
                nullptr,         nullptr,                         nullptr,                      0,
                nullptr};
  klass.set = sw_set;
  klass.get = sw_get;
  klass.buffer_activate = sw_buffer_activate;
  klass.buffer_format_p = sw_buffer_format_p;
  klass.load_texture = fe_sw_load_texture;
  klass.null_texture = fe_sw_null_texture;
  klass.set_texture_modes = fe_sw_set_texture_modes;
  klass.texture_cache = fe_sw_texture_cache;
  klass.texture_limits = fe_sw_texture_limits;
  klass.bind_texture = fe_sw_bind_texture;
  klass.unbind_texture = fe_sw_unbind_texture;
  klass.kernel_target = fe_sw_kernel_target;
  klass.load_kernel = fe_sw_load_kernel;
  klass.set_local_variables = fe_sw_set_local_variables;
  klass.program_limits = fe_sw_program_limits;
  klass.kernel_table = fe_sw_kernel_table;
  klass.quad = fe_sw_quad;
  klass.purge = sw_purge;
  // The slot has a generic function type. The inner static_cast lets the compiler check
  // sw_get_bitmap against its real signature, which the reinterpret_cast alone would not; a caller
  // must cast back to that type before calling.
  klass.get_bitmap = reinterpret_cast<fe_context_gl_op_fn>(static_cast<fe_context_get_bitmap_fn>(sw_get_bitmap));
  klass.wrap_mode = fe_sw_wrap_mode;
  return klass;
}();

}  // namespace

FE_DEFINE_TYPE_ID(fe_context_sw_type_id, kSoftwareClass.base, fe_context_type_id())

bool fe_sw_buffer_format_p(fe_context_struct *, uint32_t format) {
  // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
  return format < 64 && ((kRenderBufferFormats >> format) & 1) != 0;
}

bool fe_sw_texture_format_p(uint32_t format) { return format < 64 && ((FE_SW_TEXTURE_FORMATS >> format) & 1) != 0; }

// An eighth of physical memory up to the cap: 2 GiB gives 256 MiB, while 8 GiB would give 1 GiB
// and is held to 512 MiB. The version argument has no effect.
uint64_t default_texture_cache_size(uint32_t) {
  auto eighth = static_cast<uint64_t>(static_cast<float>(fe_system_physical_memory()) * 0.125f);
  return std::min(eighth, kMaxDefaultCacheSize);
}

fe_context_struct *fe_context_sw_new(fe_params_struct *options) {
  auto *context = static_cast<fe_context_sw_struct *>(fe_new(fe_context_sw_type_id()));
  if (context == nullptr) return nullptr;
  fe_context_construct(context, options);
  // Wrap modes 0 to 3 are marked in the flags and 4 to 7 cleared, one bit each from
  // FE_CONTEXT_WRAP_MODE_SHIFT up.
  for (uint32_t wrap = 0; wrap <= 3; wrap++) context->flags |= 1u << (FE_CONTEXT_WRAP_MODE_SHIFT + wrap);
  for (uint32_t wrap = 4; wrap <= 7; wrap++) context->flags &= ~(1u << (FE_CONTEXT_WRAP_MODE_SHIFT + wrap));
  context->texture_formats = FE_SW_TEXTURE_FORMATS;
  auto address = reinterpret_cast<uintptr_t>(context->local_storage);
  // Rounds up to a multiple of 16: an address ending in 0x8 moves on 8 bytes, an aligned one
  // stays. The pointer aims into the context itself, so the structure cannot be copied or moved
  // bytewise.
  context->local_variables = reinterpret_cast<float(*)[4]>((address + 15) & ~uintptr_t(15));
  context->texture_cache_size = default_texture_cache_size(context->version);
  uint64_t texels = kMaxTextureTexels;
  if (context->version == 0 || context->version == 7) {
    auto sixteenth = static_cast<uint64_t>(static_cast<float>(fe_system_physical_memory()) * 0.0625f);
    // For these versions the texel limit shrinks with memory: 128 MiB gives 8388608 texels, and
    // the cap applies from 256 MiB up.
    texels = std::min(sixteenth, kMaxTextureTexels);
  }
  context->max_texture_bytes = static_cast<float>(8 * texels);
  // Last, so that the caller's options override the defaults set above.
  read_options(context, options);
  return context;
}

bool fe_context_sw_set_dest(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect) {
  if (context == nullptr || bitmap == nullptr || rect == nullptr) return false;
  // Both checks precede any write, so a refused bitmap leaves the earlier destination in force.
  // Only the low six bits of the format field are tested.
  if (!fe_bitmap_aligned_p(bitmap) || !fe_sw_buffer_format_p(context, bitmap->format & 63)) return false;
  fe_context_sw_struct *c = sw(context);
  // The description is copied, so the caller's structure may go away, but its pixels must outlive
  // the destination's use.
  c->explicit_copy = *bitmap;
  c->explicit_copy.data_size = 0;  // the memory stays the caller's
  c->explicit_destination = &c->explicit_copy;
  DXRect interior;
  fe_DXRectIntegralInterior(&interior, *rect);
  c->explicit_bounds[0] = interior.origin.x;
  c->explicit_bounds[1] = interior.origin.y;
  c->explicit_bounds[2] = interior.size.width;
  c->explicit_bounds[3] = interior.size.height;
  return true;
}

void fe_context_sw_unset_dest(fe_context_struct *context) {
  if (context == nullptr) return;
  fe_context_sw_struct *c = sw(context);
  // Done while the pointer is still set; a second call finds it null and does nothing.
  if (c->explicit_destination != nullptr) fe_bitmap_ensure_data(c->explicit_destination);
  c->explicit_destination = nullptr;
}
