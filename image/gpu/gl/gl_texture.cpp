// GL texture objects: making them, their wrap and filter parameters, the
// null textures, binding to texture units (saving and restoring an
// application texture's parameters) and finalisation.

#include "image/gpu/gl/gl_texture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_context.h"

namespace {

// Also the bound that fe_accel_filter_supported_p checks before it indexes the table, so a new
// renderer class needs both a larger count here and an entry below.
constexpr int kRendererClasses = 12;
// Bit f: pixel format f is filtered linearly by the programs, not the
// hardware; only renderer class 4 cannot filter the half-float formats.
constexpr uint64_t kEmulatedLinearFormats[kRendererClasses] = {0, 0, 0, 0, 0xc0022220, 0, 0, 0, 0, 0, 0, 0};
// One RGBA8 texel with all channels zero, so a sampler with nothing bound by the caller reads
// transparent black.
constexpr uint8_t kNullPixel[4] = {0, 0, 0, 0};
constexpr double kQuantum = 0.003906265258848667;

// An unchecked downcast: the functions below that take an engine context must be given a GL one.
fe_context_gl_struct *gl(fe_context_struct *context) { return static_cast<fe_context_gl_struct *>(context); }
fe_accel_struct *accel_of(fe_context_struct *context) {
  return static_cast<fe_accel_struct *>(context->accelerator);
}
// The format shares the flags byte with other bits such as FE_TEXTURE_OBJECT_BORDER, so it has to
// be masked out before it is compared or passed on.
uint32_t format_of(const fe_texture_object_struct *t) { return t->flags & FE_TEXTURE_OBJECT_FORMAT_MASK; }

void gl_texture_finalize(fe_object_struct *object);

const fe_class_struct kGLTextureClass = {"fe-gl-texture", sizeof(fe_class_struct), sizeof(fe_gl_texture_struct),
                                         gl_texture_finalize, nullptr, nullptr, nullptr, 0, nullptr};

// The current GL context of the texture's context, made current by the
// caller's scope.
DXLContextObj current_gl(fe_context_struct *context) {
  // Gives null for a null context, and the callers test the result before they issue any GL call.
  return context != nullptr ? static_cast<DXLContextObj>(fe_gl_current_context(context)) : nullptr;
}

// The binding of a GL target, through the state view for rectangles.
uint32_t saved_binding(fe_context_gl_struct *c, DXLContextObj gl_context, unsigned gl_target) {
  // Rectangle bindings are read through the same state object that bind_name writes them through,
  // so a saved name and its later restore go by one view.
  if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
    return fe_gl_texture_binding_RECT(c->current_state, gl_context);
  return _fe_gl_texture_binding(c->current_state, gl_context, gl_target);
}

// Binds on whichever unit is active and does not select one. Code that only edits a texture pairs
// it with saved_binding, to put the earlier name back afterwards.
void bind_name(fe_context_gl_struct *c, DXLContextObj gl_context, unsigned gl_target, uint32_t name) {
  if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
    fe_gl_bind_texture_RECT(c->current_state, gl_context, name);
  else
    DXLGetDispatch(gl_context)->BindTexture(gl_target, name);
}

void gl_bind_texture_1(fe_context_gl_struct *c, DXLContextObj gl_context, uint32_t name, int unit,
                       unsigned gl_target) {
  // The unit must be made active first, because a GL bind acts on the active unit.
  fe_gl_active_texture(c->current_state, gl_context, unit);
  // Remembered so that gl_unbind_texture_1 knows which target to clear without being told.
  c->unit_targets[unit] = gl_target;
  bind_name(c, gl_context, gl_target, name);
}

void gl_unbind_texture_1(fe_context_gl_struct *c, DXLContextObj gl_context, int unit, bool flush) {
  // The flush comes before the test for an empty unit, so a caller that asks for one gets it even
  // when nothing is bound there.
  if (flush) {
    fe_gl_flush(c);
    // set_integer takes its value by address, hence the local copy of the unit number.
    int32_t value = unit;
    const auto *vtable = static_cast<const fe_accel_vtable *>(c->accel_vtable);
    if (vtable != nullptr && vtable->set_integer != nullptr) vtable->set_integer(gl_context, 300, &value);
  }
  // Zero marks a free unit, which makes a repeated unbind harmless. The slot is set back to zero
  // below once the GL binding is gone.
  if (c->unit_targets[unit] == 0) return;
  fe_gl_active_texture(c->current_state, gl_context, unit);
  bind_name(c, gl_context, c->unit_targets[unit], 0);
  c->unit_targets[unit] = 0;
}

// Gives up the GL name according to who owns it: the provider takes its own back, a shared name is
// released through its accelerator buffer, and a name made by this back end is deleted. A wrapped
// application texture carries FE_GL_TEXTURE_NOT_OWNED, matches none of the three cases and keeps
// its name.
void gl_texture_finalize(fe_object_struct *object) {
  auto *t = static_cast<fe_gl_texture_struct *>(object);
  fe_context_struct *context = t->context;
  if ((t->gl_flags & FE_GL_TEXTURE_PROVIDER) != 0) {
    // The name is the provider's: it is handed back, once GL has the
    // commands that use it.
    auto *provider = static_cast<fe_bitmap_provider_struct *>(t->provider);
    if (provider != nullptr && provider->delete_texture != nullptr && context != nullptr) {
      fe_gl_flush(gl(context));
      provider->delete_texture(provider, t->provider_bitmap, t->name, context, context->share_context);
    }
  } else if ((t->gl_flags & FE_GL_TEXTURE_SHARED) != 0) {
    // The names belong to the buffer, which handed them out in fe_gl_texture_accel. This balances
    // that retain, and deleting them here would break other users of the buffer's textures.
    DXLContextObj gl_context = current_gl(context);
    fe_accel_buffer_release_textures(static_cast<fe_accel_buffer_struct *>(t->source), gl_context);
  } else if ((t->gl_flags & (FE_GL_TEXTURE_NOT_OWNED | FE_GL_TEXTURE_PROVIDER)) == 0 && t->name != 0 &&
             context != nullptr) {
    // Commands already recorded may still sample this name, so they go to GL before it is deleted.
    fe_gl_flush(gl(context));
    if (DXLContextObj gl_context = current_gl(context)) {
      fe_gl_scoped_current current(gl_context);
      DXLGetDispatch(gl_context)->DeleteTextures(1, &t->name);
      if ((t->gl_flags & FE_GL_TEXTURE_SPLIT) != 0 && t->second != 0)
        DXLGetDispatch(gl_context)->DeleteTextures(1, &t->second);
    }
  }
  // Allocated with calloc at the first bind of a foreign texture and null for the others, which
  // free accepts.
  std::free(t->saved);
  t->saved = nullptr;
}

// Applies the texture's own parameters to name (and the low half).
void apply_own_modes(fe_context_gl_struct *c, DXLContextObj gl_context, unsigned gl_target, fe_gl_texture_struct *t) {
  // A split texture is two GL textures that need the same wrap and filter but different border
  // colours, hence half 0 for the first name and 1 for the second; -1 stands for a whole texture.
  // The last name stays bound on return, so the caller must restore the previous binding.
  const bool split = (t->gl_flags & FE_GL_TEXTURE_SPLIT) != 0;
  bind_name(c, gl_context, gl_target, t->name);
  fe_gl_texture_set_modes(c, gl_context, gl_target, format_of(t), t->wrap, t->filter, split ? 0 : -1);
  if (split) {
    bind_name(c, gl_context, gl_target, t->second);
    fe_gl_texture_set_modes(c, gl_context, gl_target, format_of(t), t->wrap, t->filter, 1);
  }
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_gl_texture_type_id, kGLTextureClass, fe_texture_object_type_id())

unsigned fe_gl_target(int target) {
  // Code 1 has no case of its own and gets the rectangle target through the default, as does a
  // code outside the list.
  switch (target) {
    case 2: return GL_TEXTURE_1D;
    case 3: return GL_TEXTURE_2D;
    case 4: return GL_TEXTURE_3D;
    case 5: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_RECTANGLE_ARB;
  }
}

double fe_gl_zero_encoding(uint32_t format, int half) {
  // The value a stored zero has when sampled. For RGBA_14v0, c is 0.25 and 256 * c is exactly 64,
  // so the high half gives 64 quanta, about 0.250001, and the low half 0.5 quanta, about 0.00195.
  // For RGBA_14, 256 * c is about 64.256: the high half is again 64 quanta, while the low half is
  // 0.256 * 256 + 0.5, about 66.07 quanta or 0.2581. In other formats c is 0, yet the low half
  // still returns half a quantum.
  double c = 0;
  if (format == FE_FORMAT_RGBA_14v0) c = 0.25;
  if (format == FE_FORMAT_RGBA_14) c = double(0.2510004937648773f);
  const double high = std::floor(256 * c);
  if (half == 0) return high * kQuantum;
  if (half == 1) return ((256 * c - high) * 256 + 0.5) * kQuantum;
  return c;
}

bool fe_accel_filter_supported_p(const fe_accel_struct *accel, int filter, uint32_t format) {
  // Only filter 2, the linear one, can be unsupported. An absent accelerator or a class outside
  // the table counts as supported.
  if (filter != 2) return true;
  if (accel == nullptr || accel->renderer_class < 0 || accel->renderer_class >= kRendererClasses) return true;
  // The range test must come first, since shifting a 64-bit value by 64 or more is undefined. On
  // class 4, format 5 has its bit set in the mask and gives false, while format 6 has it clear and
  // gives true.
  return format >= 64 || (kEmulatedLinearFormats[accel->renderer_class] & (1ull << format)) == 0;
}

void fe_gl_texture_set_modes(fe_context_gl_struct *context, DXLContextObj gl_context, unsigned gl_target,
                             uint32_t format, int wrap, int filter, int half) {
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  // Zero means no change: a wrap code other than 1, 2 or 3 leaves the texture's current wrap
  // parameters alone.
  int mode = 0;
  if (wrap == 2) mode = GL_CLAMP_TO_EDGE;
  if (wrap == 3) mode = GL_REPEAT;
  if (wrap == 1) mode = GL_CLAMP_TO_BORDER;
  if (mode != 0) {
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_S, mode);
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_T, mode);
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_R, mode);
  }
  // Samples outside the image must decode to zero. In the 14-bit formats zero is stored as about
  // 0.25, so a plain 0 border would decode to something else; the half matters because each half
  // of a split texture holds different bytes.
  if (wrap == 1) {
    const float c = float(fe_gl_zero_encoding(format, half));
    const float border[4] = {c, c, c, c};
    d->TexParameterfv(gl_target, GL_TEXTURE_BORDER_COLOR, border);
  }
  // Without a context there is no renderer class to consult, and linear filtering is left to the
  // hardware.
  fe_accel_struct *accel = context != nullptr ? accel_of(context) : nullptr;
  int gl_filter = 0;
  // The programs do the linear filtering for these formats and need unblended texels, so the
  // hardware must sample the nearest one.
  if (accel != nullptr && !fe_accel_filter_supported_p(accel, filter, format))
    gl_filter = GL_NEAREST;
  else if (filter == 2)
    gl_filter = GL_LINEAR;
  else if (filter == 3)
    gl_filter = GL_NEAREST;
  // As with wrap, an unknown filter code leaves both filter parameters as they were.
  if (gl_filter != 0) {
    d->TexParameteri(gl_target, GL_TEXTURE_MIN_FILTER, gl_filter);
    d->TexParameteri(gl_target, GL_TEXTURE_MAG_FILTER, gl_filter);
  }
}

// Makes the object around an existing GL name and issues no GL calls. It does not set gl_flags,
// second, source, saved or bind_count, and later code reads them as zero unless a caller fills
// them in. With gl_flags left at zero, the finaliser deletes the name.
fe_gl_texture_struct *fe_gl_texture_new(fe_context_struct *context, uint32_t name, uint32_t format, int target,
                                        int wrap, int filter, double width, double height) {
  auto *t = static_cast<fe_gl_texture_struct *>(fe_new(fe_gl_texture_type_id()));
  if (t == nullptr) return nullptr;
  t->context = context;
  t->name = name;
  // Converting a double outside the range of uint32_t is undefined, so sizes that are not finite,
  // not positive or at least 2^32 become 0. A fraction is cut off: 640.7 becomes 640.
  t->width = std::isfinite(width) && width > 0 && width < 4294967296.0 ? uint32_t(width) : 0;
  t->height = std::isfinite(height) && height > 0 && height < 4294967296.0 ? uint32_t(height) : 0;
  t->target = uint8_t(target);
  t->wrap = uint8_t(wrap);
  t->filter = uint8_t(filter);
  // The mask also drops any other bit passed in with the format; a border flag has to be added by
  // the caller afterwards.
  t->flags = uint8_t(format & FE_TEXTURE_OBJECT_FORMAT_MASK);
  return t;
}

fe_texture_object_struct *fe_gl_texture_wrap(fe_context_struct *context, uint32_t name, uint32_t format,
                                             int target, int wrap, int filter, const DXRect *rect) {
  // Without a rectangle the size is recorded as 0 by 0.
  const double w = rect != nullptr ? rect->size.width : 0, h = rect != nullptr ? rect->size.height : 0;
  fe_gl_texture_struct *t = fe_gl_texture_new(context, name, format, target, wrap, filter, w, h);
  // FOREIGN makes the first bind save the application's parameters and the last unbind restore
  // them; NOT_OWNED keeps the finaliser from deleting the name.
  if (t != nullptr) t->gl_flags = FE_GL_TEXTURE_FOREIGN | FE_GL_TEXTURE_NOT_OWNED;
  return t;
}

fe_texture_object_struct *fe_gl_null_texture(fe_context_struct *context, int target) {
  auto *c = gl(context);
  // The slot number doubles as the engine target code, and a target outside the array falls back
  // to slot 1, the rectangle one.
  const int slot = target >= 0 && target < FE_GL_NULL_TEXTURES ? target : 1;
  if (c->null_textures[slot] == nullptr) {
    DXLContextObj gl_context = current_gl(c);
    if (gl_context == nullptr) return nullptr;
    fe_gl_scoped_current current(gl_context);
    const DXLDispatch *d = DXLGetDispatch(gl_context);
    const unsigned gl_target = fe_gl_target(slot);
    // Creating the texture needs it bound, so the earlier binding is noted here and put back once
    // the image and modes are set.
    const uint32_t previous = saved_binding(c, gl_context, gl_target);
    uint32_t name = 0;
    d->GenTextures(1, &name);
    bind_name(c, gl_context, gl_target, name);
    if (slot == 1 || slot == 3)
      d->TexImage2D(gl_target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, kNullPixel);
    else if (slot == 2)
      d->TexImage1D(gl_target, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, kNullPixel);
    else if (slot == 4)
      d->TexImage3D(gl_target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, kNullPixel);
    // Clamp to edge and nearest. The filter has to be set because GL's initial minification filter
    // for non-rectangle targets uses mipmaps, and a texture with a single level would then be
    // incomplete.
    fe_gl_texture_set_modes(c, gl_context, gl_target, FE_FORMAT_BGRA_8, 2, 3, -1);
    bind_name(c, gl_context, gl_target, previous);
    c->null_textures[slot] = fe_gl_texture_new(c, name, FE_FORMAT_BGRA_8, slot, 2, 3, 0, 0);
    // The slot stays null on failure, so the next call tries again.
    if (c->null_textures[slot] == nullptr) {
      d->DeleteTextures(1, &name);
      return nullptr;
    }
  }
  // The context keeps its own reference in the slot and the caller gets another, which it must
  // release.
  return fe_retain(c->null_textures[slot]);
}

void fe_gl_set_texture_modes(fe_context_struct *context, fe_texture_object_struct *texture, int target,
                             uint32_t, int wrap, int filter) {
  auto *c = gl(context);
  if (texture == nullptr) return;
  // Null textures are shared by all users of the context, so their fixed modes must not follow one
  // caller's request.
  for (fe_texture_object_struct *null_texture : c->null_textures)
    if (null_texture == texture) return;
  DXLContextObj gl_context = current_gl(c);
  if (gl_context == nullptr) return;
  auto *t = static_cast<fe_gl_texture_struct *>(texture);
  fe_gl_scoped_current current(gl_context);
  const unsigned gl_target = fe_gl_target(target);
  const uint32_t previous = saved_binding(c, gl_context, gl_target);
  // Stored before apply_own_modes, which reads them from the object. The format argument is
  // ignored in favour of the object's own.
  t->wrap = uint8_t(wrap);
  t->filter = uint8_t(filter);
  apply_own_modes(c, gl_context, gl_target, t);
  bind_name(c, gl_context, gl_target, previous);
}

fe_texture_object_struct *fe_gl_texture_surface(fe_context_struct *context, void *surface, int target, int wrap,
                                                int filter, uint32_t width, uint32_t height) {
  auto *c = gl(context);
  if (surface == nullptr) return nullptr;
  DXLContextObj gl_context = current_gl(c);
  if (gl_context == nullptr) return nullptr;
  fe_gl_scoped_current current(gl_context);
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  const unsigned gl_target = fe_gl_target(target);
  const uint32_t previous = saved_binding(c, gl_context, gl_target);
  uint32_t name = 0;
  d->GenTextures(1, &name);
  bind_name(c, gl_context, gl_target, name);
  // Attaches the surface to the texture bound just above, so the bind has to come first.
  DXLTexImagePlexa2D(gl_context, gl_target, GL_RGBA, int32_t(width), int32_t(height), GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<PlexaRef>(surface), 0);
  fe_gl_texture_struct *t = fe_gl_texture_new(c, name, FE_FORMAT_BGRA_8, target, wrap, filter, width, height);
  if (t != nullptr)
    fe_gl_texture_set_modes(c, gl_context, gl_target, FE_FORMAT_BGRA_8, wrap, filter, 0);
  else
    d->DeleteTextures(1, &name);
  bind_name(c, gl_context, gl_target, previous);
  return t;
}

// Tries first to borrow the textures the buffer keeps for the share context, and otherwise makes
// names of its own and attaches the buffer to them. Either way the object retains the buffer as
// its source, and the previous binding is restored on success and failure alike. Returns null when
// neither way works.
fe_texture_object_struct *fe_gl_texture_accel(fe_context_struct *context, fe_object_struct *object, int target,
                                              int wrap, int filter) {
  auto *c = gl(context);
  auto *buffer = static_cast<fe_accel_buffer_struct *>(object);
  if (buffer == nullptr) return nullptr;
  DXLContextObj gl_context = current_gl(c);
  if (gl_context == nullptr) return nullptr;
  fe_gl_scoped_current current(gl_context);
  const unsigned gl_target = fe_gl_target(target);
  const uint32_t previous = saved_binding(c, gl_context, gl_target);
  double size[2];
  fe_accel_buffer_size(buffer, size);
  const uint32_t format = fe_accel_buffer_format(buffer);
  const uint8_t border = fe_accel_buffer_has_border_p(buffer) ? FE_TEXTURE_OBJECT_BORDER : 0;
  fe_gl_texture_struct *t = nullptr;
  // A second name other than zero is what tells that the borrowed texture is split into two
  // halves.
  uint32_t names[2] = {0, 0};
  if (fe_accel_buffer_retain_textures(buffer, static_cast<DXLContextObj>(c->share_context), names, filter)) {
    t = fe_gl_texture_new(c, names[0], format, target, wrap, filter, size[0], size[1]);
    if (t == nullptr) {
      // Undoes the retain just made, since there is no object whose finaliser could do it later.
      fe_accel_buffer_release_textures(buffer, gl_context);
    } else {
      t->second = names[1];
      t->gl_flags = uint8_t(FE_GL_TEXTURE_SHARED | (names[1] != 0 ? FE_GL_TEXTURE_SPLIT : 0));
      t->source = fe_retain(object);
      t->flags |= border;
      apply_own_modes(c, gl_context, gl_target, t);
    }
  } else {
    const DXLDispatch *d = DXLGetDispatch(gl_context);
    uint32_t name = 0;
    d->GenTextures(1, &name);
    bind_name(c, gl_context, gl_target, name);
    // The buffer is attached to the bound name first and the object is made only if that worked.
    // If either step fails, t is still null and the new name is deleted below.
    if (fe_accel_texture_buffer(buffer, c->accel_context, gl_context, 0) &&
        (t = fe_gl_texture_new(c, name, format, target, wrap, filter, size[0], size[1])) != nullptr) {
      t->source = fe_retain(object);
      t->flags |= border;
      if (fe_accel_buffer_split_p(buffer)) {
        // The high half's modes must be set before the second name is bound, because GL parameters
        // go to whichever texture is bound at the time.
        fe_gl_texture_set_modes(c, gl_context, gl_target, format, wrap, filter, 0);
        t->gl_flags |= FE_GL_TEXTURE_SPLIT;
        d->GenTextures(1, &t->second);
        bind_name(c, gl_context, gl_target, t->second);
        fe_accel_texture_buffer(buffer, c->accel_context, gl_context, 1);
        fe_gl_texture_set_modes(c, gl_context, gl_target, format, wrap, filter, 1);
      } else {
        fe_gl_texture_set_modes(c, gl_context, gl_target, format, wrap, filter, -1);
      }
    } else {
      d->DeleteTextures(1, &name);
    }
  }
  bind_name(c, gl_context, gl_target, previous);
  return t;
}

void fe_gl_bind_texture_object(fe_context_struct *context, fe_texture_object_struct *texture, int unit) {
  auto *c = gl(context);
  // A context that only compiles issues no GL calls; the unbind has the same test.
  if ((c->flags & FE_CONTEXT_COMPILE_ONLY) != 0 || texture == nullptr) return;
  auto *t = static_cast<fe_gl_texture_struct *>(texture);
  const bool split = (t->gl_flags & FE_GL_TEXTURE_SPLIT) != 0;
  // The low half of a split texture goes on unit + 8, inside the 16 unit
  // slots only for units 0 to 7.
  if (unit < 0 || unit >= FE_GL_TEXTURE_UNITS || (split && unit + 8 >= FE_GL_TEXTURE_UNITS)) return;
  DXLContextObj gl_context = current_gl(c);
  if (gl_context == nullptr || c->current_state == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  const unsigned gl_target = fe_gl_target(t->target);
  gl_bind_texture_1(c, gl_context, t->name, unit, gl_target);
  // Only the first bind saves the parameters. When the same texture is bound again on another unit
  // it already carries the engine's modes, and saving those would lose the application's.
  if ((t->gl_flags & FE_GL_TEXTURE_FOREIGN) != 0 && ++t->bind_count == 1) {
    fe_gl_active_texture(c->current_state, gl_context, unit);
    if (t->saved == nullptr) t->saved = static_cast<fe_gl_saved_parameters *>(std::calloc(1, sizeof *t->saved));
    const DXLDispatch *d = DXLGetDispatch(gl_context);
    if (t->saved != nullptr) {
      // These read the texture bound on the active unit, so they must follow the bind and precede
      // the engine's own modes below.
      d->GetTexParameteriv(gl_target, GL_TEXTURE_WRAP_S, &t->saved->wrap_s);
      d->GetTexParameteriv(gl_target, GL_TEXTURE_WRAP_T, &t->saved->wrap_t);
      d->GetTexParameteriv(gl_target, GL_TEXTURE_WRAP_R, &t->saved->wrap_r);
      d->GetTexParameteriv(gl_target, GL_TEXTURE_MIN_FILTER, &t->saved->min_filter);
      d->GetTexParameteriv(gl_target, GL_TEXTURE_MAG_FILTER, &t->saved->mag_filter);
      d->GetTexParameterfv(gl_target, GL_TEXTURE_BORDER_COLOR, t->saved->border);
    }
    fe_gl_texture_set_modes(c, gl_context, gl_target, format_of(t), t->wrap, t->filter, 0);
  }
  if (split) gl_bind_texture_1(c, gl_context, t->second, unit + 8, gl_target);
  // No reference is taken here, and the unbind reads the object through this slot, so the texture
  // must stay alive until then.
  c->units[unit] = t;
}

void fe_gl_unbind_texture_object(fe_context_struct *context, int unit, int flush) {
  auto *c = gl(context);
  if ((c->flags & FE_CONTEXT_COMPILE_ONLY) != 0 || unit < 0 || unit >= FE_GL_TEXTURE_UNITS) return;
  auto *t = static_cast<fe_gl_texture_struct *>(c->units[unit]);
  DXLContextObj gl_context = current_gl(c);
  if (gl_context == nullptr || c->current_state == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  // A texture attached directly to an accelerator buffer, rather than borrowed from it, has its
  // pending commands flushed before it is unbound, whatever the flush argument says.
  if (t != nullptr && t->source != nullptr && fe_is_a(t->source, fe_accel_buffer_type_id()) &&
      (t->gl_flags & FE_GL_TEXTURE_SHARED) == 0)
    fe_gl_flush(c);
  // The mirror of the bind: with the texture on units 0 and 2 the count is 2, unbinding one leaves
  // 1 and the engine's modes in place, and unbinding the other reaches 0 and restores the
  // application's. This has to run before the unit is cleared, as the parameters go to the bound
  // texture.
  if (t != nullptr && (t->gl_flags & FE_GL_TEXTURE_FOREIGN) != 0 && t->bind_count > 0 && --t->bind_count == 0 &&
      t->saved != nullptr) {
    fe_gl_active_texture(c->current_state, gl_context, unit);
    const unsigned gl_target = fe_gl_target(t->target);
    const DXLDispatch *d = DXLGetDispatch(gl_context);
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_S, t->saved->wrap_s);
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_T, t->saved->wrap_t);
    d->TexParameteri(gl_target, GL_TEXTURE_WRAP_R, t->saved->wrap_r);
    d->TexParameteri(gl_target, GL_TEXTURE_MIN_FILTER, t->saved->min_filter);
    d->TexParameteri(gl_target, GL_TEXTURE_MAG_FILTER, t->saved->mag_filter);
    d->TexParameterfv(gl_target, GL_TEXTURE_BORDER_COLOR, t->saved->border);
  }
  gl_unbind_texture_1(c, gl_context, unit, flush != 0);
  // The low half sits on unit + 8, which the bind has already checked to be within range.
  if (t != nullptr && (t->gl_flags & FE_GL_TEXTURE_SPLIT) != 0) gl_unbind_texture_1(c, gl_context, unit + 8, flush != 0);
  if (fe_accel_get(accel_of(c), 15, 0) != 0) DXLGetDispatch(gl_context)->FlushRender();
  // Cleared last, so a second unbind of the unit finds no texture and cannot lower the bind count
  // again.
  c->units[unit] = nullptr;
}

bool fe_gl_texture_is_buffer_p(fe_context_struct *context, fe_texture_object_struct *texture,
                               fe_buffer_struct *buffer) {
  // Only a provider can say that its texture is an engine buffer's.
  auto *t = static_cast<fe_gl_texture_struct *>(texture);
  // A texture that is null or has no provider, or whose provider lacks the callback, counts as not
  // being the buffer's.
  if (t == nullptr || (t->gl_flags & FE_GL_TEXTURE_PROVIDER) == 0) return false;
  auto *provider = static_cast<fe_bitmap_provider_struct *>(t->provider);
  if (provider == nullptr || provider->texture_is_buffer == nullptr) return false;
  return provider->texture_is_buffer(provider, t->provider_bitmap, t->name, context, buffer);
}
