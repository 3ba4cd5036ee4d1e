// The GL back-end context: creation, the choice of the GL context commands
// go to, display changes, destination formats, texture limits, blending,
// finish, purge and the class record.

#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_texture_load.h"
#include "image/gpu/gl/gl_tiles.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/engine/format.h"
#include "image/engine/params.h"
#include "image/gpu/gl/accel_buffer.h"
#include "image/gpu/gl/gl_texture.h"

// The result tells whether the options settled the use of framebuffer objects; if so,
// fe_context_gl_new does not apply the accelerator's default.
bool fe_gl_read_options(fe_context_gl_struct *c, fe_params_struct *options);

namespace {

// An upper limit of 128 MiB on the texture budget, however much memory the accelerator reports.
constexpr uint64_t kMaxTextureBudget = 134217728;

fe_context_gl_struct *gl(fe_context_struct *context) { return static_cast<fe_context_gl_struct *>(context); }

// Reads the field as it stands, and it can be null. Code that needs an accelerator to be found
// goes through fe_context_accel instead.
fe_accel_struct *accel_of(fe_context_struct *context) {
  return static_cast<fe_accel_struct *>(context->accelerator);
}

// Texture objects finalise on their context: the context's caches are
// purged while it is whole, not from its finaliser (where releases are
// deferred until after it is gone).
void gl_last_unref(fe_object_struct *object) {
  auto *c = gl(static_cast<fe_context_struct *>(object));
  fe_gl_buffer_activate(c, nullptr, nullptr);
  fe_context_purge(c);
  fe_release(object);
}

// Repeats the purge for whatever remains, then frees what the context owns. The accelerator goes
// last because fe_gl_purge stops early without one and would leave programs and textures behind.
void gl_finalize(fe_object_struct *object) {
  auto *c = gl(static_cast<fe_context_struct *>(object));
  fe_gl_buffer_activate(c, nullptr, nullptr);
  fe_context_purge(c);
  std::free(c->locals);
  c->locals = nullptr;
  fe_accel_release(accel_of(c));
  c->accelerator = nullptr;
}

// Filled in by name on a zeroed record, so an operation not set here stays null. Functions whose
// signature differs from their slot are stored through a cast to fe_context_gl_op_fn; a caller has
// to cast them back to their real type before calling.
const fe_context_class_struct kGLClass = [] {
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-gl", sizeof(fe_context_class_struct), sizeof(fe_context_gl_struct), gl_finalize,
                gl_last_unref,   nullptr,                         nullptr,                      0,
                nullptr};
  klass.set = fe_gl_set;
  klass.get = fe_gl_get;
  klass.current_context = fe_gl_current_context;
  klass.buffer_format_p = fe_gl_buffer_format_p;
  klass.texture_limits = fe_gl_texture_limits;
  klass.kernel_target = fe_gl_kernel_target;
  klass.load_kernel = fe_gl_load_kernel;
  klass.program_limits = fe_gl_program_limits;
  klass.kernel_table = fe_gl_kernel_table;
  klass.finish = fe_gl_finish;
  klass.update = fe_gl_update;
  klass.purge = fe_gl_purge;
  klass.pixel_aligned_p = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_pixel_aligned_p);
  klass.set_blend = fe_gl_set_blend;
  klass.buffer_activate = fe_gl_buffer_activate;
  klass.texture_accel = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_accel);
  klass.texture_wrap = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_wrap);
  klass.texture_surface = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_surface);
  klass.null_texture = fe_gl_null_texture;
  klass.texture_is_buffer_p = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_is_buffer_p);
  klass.set_texture_modes = fe_gl_set_texture_modes;
  klass.bind_texture = fe_gl_bind_texture_object;
  klass.unbind_texture = fe_gl_unbind_texture_object;
  klass.set_local_variables = fe_gl_set_local_variables;
  klass.begin = fe_gl_begin;
  klass.end = fe_gl_end;
  klass.quad = fe_gl_quad;
  klass.flush = fe_gl_flush;
  klass.get_bitmap = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_get_bitmap);
  klass.wait_dma = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_wait_dma);
  klass.test_dma = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_test_dma);
  klass.collect = fe_gl_collect;
  klass.load_texture = fe_gl_load_texture;
  klass.texture_cache = fe_gl_texture_cache;
  klass.texture_tilable_p = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_tilable_p);
  klass.texture_tile_map = reinterpret_cast<fe_context_gl_op_fn>(fe_gl_texture_tile_map);
  klass.before_render = fe_gl_before_render;
  klass.after_render = fe_gl_after_render;
  return klass;
}();

constexpr uint64_t loadable_formats() {
  // One bit per format number, 0 to 34, with RGB_H and RGB_F taken out. A new format number needs
  // this bound raised, and the matching bound of 35 in fe_gl_buffer_format_p.
  uint64_t all = (1ull << 35) - 1;
  return all & ~(1ull << FE_FORMAT_RGB_H) & ~(1ull << FE_FORMAT_RGB_F);
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_context_gl_type_id, kGLClass.base, fe_context_type_id())

fe_context_struct *fe_context_gl_new(DXLContextObj gl_context, void *pixel_format, const fe_accel_vtable *vtable,
                                     fe_params_struct *options) {
  auto *c = static_cast<fe_context_gl_struct *>(fe_new(fe_context_gl_type_id()));
  if (c == nullptr) return nullptr;
  fe_context_construct(c, options);
  c->accel_vtable = const_cast<fe_accel_vtable *>(vtable);
  c->flags |= FE_CONTEXT_ACCELERATED;
  c->gl_pixel_format = pixel_format;
  c->gl_context = gl_context;
  // Offscreen contexts made later share objects with the client's context, so textures loaded in
  // one can be used in the other.
  c->share_context = gl_context;
  fe_gl_state_view_init(&c->own_state, &c->saved_state);
  fe_gl_state_view_init(&c->saved_state, &c->saved_state);
  c->max_cache_fraction = 1.0f / 3.0f;
  c->max_cache_size = 0;
  c->image_tile_size = 256;
  c->gl_flags |= FE_GL_SOFTWARE_FALLBACK;
  // Clears all eight wrap-mode bits before the lowest three are set (7 is 1 + 2 + 4), so nothing
  // set earlier during construction survives.
  for (uint32_t wrap = 0; wrap < 8; wrap++) c->flags &= ~(1u << (FE_CONTEXT_WRAP_MODE_SHIFT + wrap));
  c->flags |= 7u << FE_CONTEXT_WRAP_MODE_SHIFT;
  c->texture_formats = loadable_formats();
  bool fbos_decided = false;
  // Read before the default below is applied, so that an explicit choice about framebuffer objects
  // is not overwritten.
  if (options != nullptr) fbos_decided = fe_gl_read_options(c, options);
  if (fe_context_accel(c) == nullptr) {
    fe_release(c);
    return nullptr;
  }
  // Has to come before the speed test, which reads the fragment-program flag set here.
  fe_gl_update_accel(c);
  if (!fbos_decided && fe_accel_get(accel_of(c), 15, 0) != 0) c->gl_flags |= FE_GL_ENABLE_FBOS;
  if (gl_context != nullptr) c->virtual_screen = vtable->context_screen(gl_context);
  const int32_t required = fe_params_get_int(options, "required_speed", 0);
  // Without fragment programs the speed counts as 0. A caller that requires 1 then gets null,
  // while the default requirement of 0 still accepts the context.
  const int32_t speed = (c->gl_flags & FE_GL_NO_FRAGMENT_PROGRAMS) != 0 ? 0 : fe_accel_get(accel_of(c), 9, 0);
  if (speed < required) {
    fe_release(c);
    return nullptr;
  }
  return c;
}

// Copies the accelerator's abilities into the context's flags. Each flag is cleared as well as
// set, because fe_gl_update calls this again after a change of accelerator.
int32_t fe_gl_update_accel(fe_context_struct *context) {
  auto *c = gl(context);
  fe_accel_struct *accel = fe_context_accel(context);
  if (fe_accel_get(accel, 3, 0) == 0)
    c->flags |= FE_CONTEXT_CPU_VERTEX_PROGRAMS;
  else
    c->flags &= ~FE_CONTEXT_CPU_VERTEX_PROGRAMS;
  if (fe_accel_get(accel, 4, 0) == 0)
    c->gl_flags |= FE_GL_NO_FRAGMENT_PROGRAMS;
  else
    c->gl_flags &= uint8_t(~FE_GL_NO_FRAGMENT_PROGRAMS);
  const int32_t size3d = fe_accel_get(accel, 10, 0);
  // The cube size only ever shrinks: 32 becomes 16 on an accelerator limited to 16, and a later
  // one that allows 64 leaves it at 16.
  if (size3d < c->color_cube_size) c->color_cube_size = int16_t(size3d);
  return size3d;
}

void fe_gl_texture_max_size(fe_context_struct *context, double size[2]) {
  fe_accel_max_texture_size(accel_of(context), size);
}

void fe_gl_release_context(fe_context_struct *context) {
  auto *c = gl(context);
  // The framebuffer object goes with the destination it held.
  if (c->accel_context != nullptr && (c->accel_context->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0)
    detach_fbo(c->accel_context);
  // The current state can point into the accel context, so both pointers are cleared before that
  // context is released. Clearing them also makes fe_gl_current_context choose afresh.
  c->current_gl_context = nullptr;
  c->current_state = nullptr;
  fe_accel_context_release(c->accel_context);
  c->accel_context = nullptr;
}

// Chooses the GL context that commands go to and keeps the choice until fe_gl_release_context
// clears it. The result can be null when no offscreen context could be had.
void *fe_gl_current_context(fe_context_struct *context) {
  auto *c = gl(context);
  if (c->current_gl_context != nullptr) return c->current_gl_context;
  // The client's own context is used only when there is no destination to draw into; its state
  // view lives in this object.
  if (c->destination == nullptr && c->gl_context != nullptr) {
    c->current_gl_context = static_cast<DXLContextObj>(c->gl_context);
    c->current_state = &c->own_state;
    // Advanced whenever a GL context is chosen anew, but not when the kept choice is returned
    // above.
    fe_gl_state_seed++;
  } else if (fe_accel_struct *accel = accel_of(c)) {
    // An offscreen context that can draw the destination's format.
    const uint32_t format = c->destination != nullptr ? uint32_t(c->destination_format) : uint32_t(FE_FORMAT_BGRA_8);
    fe_gl_flush(c);
    // An accel context already held is used without comparing its format again, so a change to a
    // destination of another format needs fe_gl_release_context first.
    if (c->accel_context == nullptr)
      c->accel_context = fe_accel_context(accel, format, c->gl_pixel_format,
                                          static_cast<DXLContextObj>(c->share_context), true, nullptr);
    if (c->accel_context != nullptr) {
      c->current_gl_context = fe_accel_context_dxl_ctx(c->accel_context, &c->current_state);
      // With a client context, the virtual screen is that of the client and must not be replaced
      // by the offscreen one, or fe_gl_update would see a change that did not happen.
      if (c->gl_context == nullptr) c->virtual_screen = c->accel_context->virtual_screen;
    }
    fe_gl_state_seed++;
  }
  return c->current_gl_context;
}

// Answers whether the accelerator was looked up again. With a destination nothing happens; with a
// client context it happens only after a move to another screen; with neither, on each call.
bool fe_gl_update(fe_context_struct *context) {
  auto *c = gl(context);
  if (c->destination != nullptr) return false;
  if (c->gl_context != nullptr) {
    const int32_t screen = fe_accel_get_screen(static_cast<const fe_accel_vtable *>(c->accel_vtable),
                                               static_cast<DXLContextObj>(c->gl_context));
    if (screen == c->virtual_screen) return false;
    // The purge comes before the new screen is recorded and the accelerator dropped, since it
    // deletes objects that belong to the old one.
    fe_context_purge(c);
    c->virtual_screen = screen;
  } else {
    fe_context_purge(c);
  }
  fe_accel_release(accel_of(c));
  c->accelerator = nullptr;
  // The format answers were found with the old accelerator, so both sets are emptied and
  // fe_gl_buffer_format_p tests again.
  c->supported_formats = 0;
  c->tested_formats = 0;
  fe_gl_update_accel(c);
  return true;
}

// Remembers its answers in two bit sets: tested_formats says whether the question was asked,
// supported_formats what the answer was. A probe is therefore made once per format until
// fe_gl_update empties the sets.
bool fe_gl_buffer_format_p(fe_context_struct *context, uint32_t format) {
  auto *c = gl(context);
  fe_accel_struct *accel = accel_of(c);
  if (accel == nullptr) return false;
  const uint64_t bit = 1ull << (format % 64);
  if ((c->tested_formats & bit) == 0) {
    bool candidate = false;
    if (format < 35) {
      // Half, float and 16-bit formats depend on the accelerator's answers, while the 8-bit ones
      // are taken as candidates without asking. Other formats are refused without a probe.
      if (format == FE_FORMAT_RGBA_H || format == FE_FORMAT_RGBA_F) candidate = fe_accel_get(accel, 5, 0) != 0;
      if (format == FE_FORMAT_RGBA_16 || format == FE_FORMAT_RGBA_14v0 || format == FE_FORMAT_RGBA_14)
        candidate = fe_accel_get(accel, 6, 0) != 0;
      if (format == FE_FORMAT_BGRA_8 || format == FE_FORMAT_ARGB_8 || format == FE_FORMAT_RGBA_8) candidate = true;
    }
    if (candidate) {
      // Retry is false here: with the fallback to BGRA_8, a format that cannot be drawn would look
      // supported. The probe is released at once, but its record stays in the accelerator's list
      // for later use.
      fe_accel_context_struct *probe = fe_accel_context(accel, format, c->gl_pixel_format,
                                                        static_cast<DXLContextObj>(c->share_context), false, nullptr);
      if (probe != nullptr) {
        c->supported_formats |= bit;
        fe_accel_context_release(probe);
      }
    }
    // Set after a failure too, so a refused format does not cost another probe.
    c->tested_formats |= bit;
  }
  return (c->supported_formats & bit) != 0;
}

void fe_gl_texture_limits(fe_context_struct *context, double max_size[2], uint64_t *max_bytes) {
  auto *c = gl(context);
  fe_accel_struct *accel = accel_of(c);
  uint64_t budget = 0;
  if (accel != nullptr) {
    // The query returns a signed value. The cast to uint32_t restores amounts from 2^31 up, which
    // would otherwise turn into a negative budget.
    const float memory = static_cast<float>(uint32_t(fe_accel_get(accel, 2, 0)));
    // A sixth of the memory, up to the limit: 402653184 gives about 67108864, and anything above
    // 805306368 is held at 134217728.
    budget = std::min<uint64_t>(static_cast<uint64_t>(memory * (1.0f / 6.0f)), kMaxTextureBudget);
  }
  // Stored even when the caller passes null for both results; without an accelerator the budget is
  // 0.
  c->texture_budget = budget;
  if (max_size != nullptr) fe_accel_max_texture_size(accel, max_size);
  if (max_bytes != nullptr) *max_bytes = budget;
}

void fe_gl_finish(fe_context_struct *context) {
  // Queued drawing has to reach GL first, or FinishRender would wait only for what was submitted
  // before it.
  fe_gl_flush(context);
  auto *c = static_cast<DXLContextObj>(fe_gl_current_context(context));
  if (c == nullptr) return;
  fe_gl_scoped_current current(c);
  DXLGetDispatch(c)->FinishRender();
}

// Gives up the cached bitmaps, programs, null textures and current GL context. Without an
// accelerator only the bitmaps are collected.
void fe_gl_purge(fe_context_struct *context) {
  auto *c = gl(context);
  fe_gl_bitmap_collect(c, true);
  if (accel_of(c) == nullptr) return;
  fe_gl_unload_programs(c);
  // Tested first, so that no GL context is fetched, and perhaps created, when there is nothing to
  // delete.
  if (std::any_of(std::begin(c->conversion_programs), std::end(c->conversion_programs),
                  [](uint32_t n) { return n != 0; })) {
    DXLContextObj gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
    fe_gl_scoped_current current(gl_context);
    for (uint32_t &name : c->conversion_programs) {
      if (name == 0) continue;
      if (gl_context != nullptr) {
        fe_gl_state_view *view = c->current_state;
        // A program still bound in the state view is unbound before it is deleted. GL may give the
        // same name to a new program, and the view would then take that one for already bound.
        if (view != nullptr && view->program[1] == name) fe_gl_bind_program(view, gl_context, 1, 0);
        DXLGetDispatch(gl_context)->DeleteProgramsARB(1, &name);
      }
      // The name is forgotten even without a GL context, so a later purge does not try it again.
      name = 0;
    }
  }
  // Released before the GL context is let go, because texture objects finalise on this context.
  for (fe_texture_object_struct *&texture : c->null_textures) {
    fe_release(reinterpret_cast<fe_object_struct *>(texture));
    texture = nullptr;
  }
  // Comes last, since the steps above call fe_gl_current_context, which would otherwise fetch a
  // context again.
  fe_gl_release_context(c);
}

bool fe_gl_pixel_aligned_p(fe_context_struct *context) {
  auto *c = gl(context);
  // Drawing into a destination counts as pixel aligned whatever the flag says.
  return (c->gl_flags & FE_GL_PIXEL_ALIGNED) != 0 || c->destination != nullptr;
}

// With a destination, sets its blend mode and answers whether that worked. Without one, nothing is
// changed, and the answer is whether the client's blending already equals the mode asked for.
bool fe_gl_set_blend(fe_context_struct *context, int mode, int *previous_mode) {
  auto *c = gl(context);
  if (auto *destination = static_cast<fe_accel_buffer_struct *>(c->destination)) {
    // Written before the checks, so the caller learns the old mode even when the change is
    // refused.
    if (previous_mode != nullptr) *previous_mode = fe_accel_buffer_blend_mode(destination);
    auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
    if (gl_context == nullptr) return false;
    // Turning blending off is always allowed; other modes need an accelerator that can blend in
    // the destination's format. A refusal leaves the recorded mode as it was.
    if (mode != 0 && fe_accel_get(accel_of(c), 11, int32_t(c->destination_format)) == 0) return false;
    fe_accel_buffer_set_blend_mode(destination, mode);
    fe_gl_scoped_current current(gl_context);
    // Any mode other than 0 only enables GL_BLEND; the blend function stays the one set up when
    // the accel context was made.
    if (mode == 0)
      DXLGetDispatch(gl_context)->Disable(GL_BLEND);
    else
      DXLGetDispatch(gl_context)->Enable(GL_BLEND);
    return true;
  }
  if (fe_gl_current_context(c) == nullptr) return false;
  // Offscreen destinations keep their own blend mode; drawing into the
  // client's context changes nothing and reports its blending.
  const uint32_t *b = c->client_blend;
  // Starts as 2, meaning blending that matches neither known mode. Disabled blending is 0, and
  // premultiplied source-over with addition is 1. A client blending with GL_SRC_ALPHA as its
  // source factor stays at 2, so a request for mode 1 is answered false.
  int effective = 2;
  if (b[0] == 0)
    effective = 0;
  else if (b[1] == GL_ONE && b[2] == GL_ONE_MINUS_SRC_ALPHA && b[3] == GL_FUNC_ADD)
    effective = 1;
  if (previous_mode != nullptr) *previous_mode = effective;
  return effective == mode;
}
