// Kernels as ARB programs: the back end's part of the kernel-target key,
// loading a kernel's vertex, fragment and fragment-lo programs into GL with
// a cache of 32 entries per context, the check against the renderer's
// native limits, the fallback to CPU programs, and program bindings through
// the state view.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "image/compiler/assembly/arb_writer.h"
#include "image/cpu/fragment_compile.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/gl/gl_context.h"
#include "platform/libsystem/log.h"

// Turns a kernel and target into bound GL programs. fe_gl_load_kernel looks the pair up in the
// context's list, has fe_gl_load_programs load a new entry into GL or fetch CPU programs for it,
// and then makes the entry current. Program bindings go through fe_gl_bind_program, which compares
// them with a state view to skip needless GL calls, so a binding changed behind the view's back
// makes it stale. This seed is compared with each view's own copy, and a difference makes the view
// forget what it knew. GL calls here need the right context current, which the entry points
// arrange with fe_gl_scoped_current.
uint32_t fe_gl_state_seed = 0;

namespace {

// The low 20 bits of the target word name the kind of target; the 12 bits above them carry the
// limit on local parameters.
constexpr uint32_t kTargetMask = 0xFFFFF;
constexpr uint32_t kARBTarget = 0x10010;
constexpr uint32_t kSoftwareTarget = 0x10040;
constexpr uint32_t kOpenCLTargets = 0xC00;

// These three tables share the program index of an entry. Fragment and fragment-lo use the same GL
// target and binding kind, so binding one displaces the other.
constexpr const char *kProgramNames[3] = {"vertex", "fragment", "fragment-lo"};
constexpr unsigned kGLTargets[3] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
constexpr int kBindingKinds[3] = {0, 1, 1};

fe_accel_struct *accel_of(fe_context_struct *context) {
  return static_cast<fe_accel_struct *>(context->accelerator);
}

bool is_split_format(uint32_t format) {
  return format == FE_FORMAT_RGBA_16 || format == FE_FORMAT_RGBA_14v0 || format == FE_FORMAT_RGBA_14;
}

bool is_half_float(uint32_t format) {
  return format == FE_FORMAT_ALPHA_H || format == FE_FORMAT_LUM_H || format == FE_FORMAT_INTEN_H ||
         format == FE_FORMAT_LUM_ALPHA_H || format == FE_FORMAT_RGB_H || format == FE_FORMAT_RGBA_H;
}

// The fields of the key that tell two loads of a kernel apart.
bool same_target(const fe_kernel_target &a, const fe_kernel_target &b) {
  const uint16_t a6 = uint16_t(a.result_scale_bias | a.result_flags << 8);
  const uint16_t b6 = uint16_t(b.result_scale_bias | b.result_flags << 8);
  return (a6 & 0xFFF) == (b6 & 0xFFF) && a.sampler_14v0 == b.sampler_14v0 && a.sampler_14 == b.sampler_14 &&
         a.read_opaque == b.read_opaque && a.pairing == b.pairing;
}

const char *kernel_name(fe_kernel_struct *kernel) {
  const char *name = fe_kernel_name(kernel);
  return name != nullptr ? name : "";
}

int get_program(const DXLDispatch *gl, unsigned target, unsigned pname) {
  int v = 0;
  gl->GetProgramivARB(target, pname, &v);
  return v;
}

// Loads one program of the entry; false (logged unless testing) when GL
// refuses it or it exceeds the renderer's native limits.
bool load_one(fe_context_gl_struct *c, DXLContextObj gl_context, fe_gl_program_entry *entry, int index,
              bool test_only) {
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  const unsigned target = kGLTargets[index];
  // A name already in the entry is used again and receives new text. On failure the name stays in
  // the entry, and fe_gl_load_programs deletes it.
  if (entry->names[index] == 0) gl->GenProgramsARB(1, &entry->names[index]);
  // ProgramStringARB and the queries below act on whatever is bound to the target, so the bind has
  // to come first.
  fe_gl_bind_program(c->current_state, gl_context, kBindingKinds[index], entry->names[index]);
  const char *text = nullptr;
  int32_t length = 0;
  if (!fe_kernel_get_program_string(entry->kernel, &entry->target, index, &text, &length)) return false;
  const char *name = kernel_name(entry->kernel);
  gl->ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, text);
  int position = -1;
  gl->GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  // GL reports position -1 when the text was accepted; any other value is the offset of the error.
  if (position != -1) {
    if (!test_only) {
      const char *error = reinterpret_cast<const char *>(gl->GetString(GL_PROGRAM_ERROR_STRING_ARB));
      if (error != nullptr && *error != 0)
        x_log("Rizod: %s: error in program %p: position %d, %s\n", name, static_cast<const void *>(text), position,
              error);
      else
        x_log("Rizod: %s: program error: position %d\n", name, position);
    }
    // GL keeps error flags until they are read. Draining them stops a refused program from showing
    // up as an error in some later, unrelated check.
    while (gl->GetError() != GL_NO_ERROR) {
    }
    return false;
  }
  // The native limits are checked for the two fragment programs only; a vertex program is done
  // once GL accepts its text.
  if (index == 0) return true;
  const int32_t *limit = fe_accel_program_limits(accel_of(c), 1);
  const int params = get_program(gl, target, GL_PROGRAM_NATIVE_PARAMETERS_ARB);
  const int temps = get_program(gl, target, GL_PROGRAM_NATIVE_TEMPORARIES_ARB);
  const int attribs = get_program(gl, target, GL_PROGRAM_NATIVE_ATTRIBS_ARB);
  const int insns = get_program(gl, target, GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
  const int alu = get_program(gl, target, GL_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
  const int tex = get_program(gl, target, GL_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
  const int indirections = get_program(gl, target, GL_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
  // Reaching a limit is allowed: with a limit of 64 temporaries, 64 pass and 65 fail.
  if (params > limit[FE_LIMIT_PARAMS] || temps > limit[FE_LIMIT_TEMPS] || attribs > limit[FE_LIMIT_ATTRIBS] ||
      insns > limit[FE_LIMIT_INSNS] || alu > limit[FE_LIMIT_ALU_INSNS] || tex > limit[FE_LIMIT_TEX_INSNS] ||
      indirections > limit[FE_LIMIT_TEX_INDIRECTIONS]) {
    if (!test_only) {
      x_log("Rizod: %s: %s program exceeds native limits:\n  %d/%d attrs, %d/%d temps, %d/%d params %d/%d insns\n",
            name, kProgramNames[index], attribs, limit[FE_LIMIT_ATTRIBS], temps, limit[FE_LIMIT_TEMPS], params,
            limit[FE_LIMIT_PARAMS], insns, limit[FE_LIMIT_INSNS]);
      x_log("  %d/%d alu insns, %d/%d tex insns, %d/%d tex indirections\n", alu, limit[FE_LIMIT_ALU_INSNS], tex,
            limit[FE_LIMIT_TEX_INSNS], indirections, limit[FE_LIMIT_TEX_INDIRECTIONS]);
    }
    return false;
  }
  // The driver's own verdict is asked as well, since it can refuse a program whose separate counts
  // all fit.
  if (get_program(gl, target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB) == 0) {
    if (!test_only) x_log("Rizod: %s: %s program exceeds native limits\n", name, kProgramNames[index]);
    return false;
  }
  // A program may load without an error and still report no native instructions. That counts as a
  // failed compile when this accelerator property is 0.
  if (fe_accel_get(accel_of(c), 8, 0) == 0 && insns == 0) {
    if (!test_only) x_log("Rizod: %s: %s program failed to compile\n", name, kProgramNames[index]);
    return false;
  }
  return true;
}

// Unlinks an entry of the cache.
void unlink_entry(fe_context_gl_struct *c, fe_gl_program_entry *entry) {
  // Walking the links instead of the entries lets the head be removed like any other entry. The
  // entry is neither freed nor taken off n_programs, so the caller has to link it in again.
  for (fe_gl_program_entry **link = &c->programs; *link != nullptr; link = &(*link)->next)
    if (*link == entry) {
      *link = entry->next;
      entry->next = nullptr;
      return;
    }
}

}  // namespace

// Adds what depends on the renderer to the target, so that kernels are compiled to suit it.
// Without an accelerator the target is left as it came.
void fe_accel_kernel_target(const fe_accel_struct *accel, const fe_kernel_request *request,
                            fe_kernel_target *target) {
  if (accel == nullptr) return;
  const int32_t *limits = accel->limits[1];
  target->hoist_texcoords = uint8_t(limits[FE_LIMIT_TEXCOORDS]);
  // Replaces the upper 12 bits and keeps the kind of target: a limit of 256 (0x100) adds
  // 0x10000000.
  target->target = (target->target & kTargetMask) | (uint32_t(limits[FE_LIMIT_LOCALS]) & 0xFFF) << 20;
  const bool split = (accel->capabilities & FE_ACCEL_SPLIT_16) != 0;
  // Each sampler owns one bit of the 32-bit masks, so samplers past the 32nd are not described.
  for (int32_t i = 0; i < request->n_samplers && i < 32; i++) {
    const uint32_t format = request->samplers[i].format & 63;
    const bool linear = (request->samplers[i].flags >> 1) == 2;
    // Marks a linearly filtered half-float sampler on this renderer class, so that the filtering
    // is emulated instead of left to the texture unit.
    if (linear && accel->renderer_class == 4 && is_half_float(format)) target->linear_emulation |= 1u << i;
    if (split && is_split_format(format)) target->pairing |= 1u << i;
  }
  target->options |= fe_accel_class_quirks(accel->renderer_class);
  // Only the first result decides whether the output is split.
  if (split && request->n_results > 0 && is_split_format(request->results[0].format & 63))
    target->result_flags |= FE_KERNEL_RESULT_SPLIT;
}

void fe_gl_kernel_target(fe_context_struct *context, const fe_kernel_request *request, fe_kernel_target *target) {
  // Swaps the low 20 bits for the ARB target; the call below then fills in the upper 12.
  target->target = (target->target & ~kTargetMask) | kARBTarget;
  fe_accel_kernel_target(accel_of(context), request, target);
}

const int32_t *fe_gl_program_limits(fe_context_struct *context, int kind) {
  return fe_accel_program_limits(accel_of(context), kind);
}

fe_kernel_table_struct *fe_gl_kernel_table(fe_context_struct *context) {
  return fe_accel_kernel_table(accel_of(context));
}

namespace {

// Binds the current entry's programs (or the fixed-function copy).
void update_kernel(fe_context_gl_struct *c, DXLContextObj gl_context) {
  if (gl_context == nullptr) return;
  // fe_gl_update_kernel expects its caller to have made the context current.
  fe_gl_scoped_current current(gl_context);
  fe_gl_update_kernel(c, gl_context);
}

}  // namespace

// Finds or creates the entry for the kernel and target, moves it to the front and loads it. With
// test_only the cache may still change, but the current program and the local parameters do not. A
// null kernel asks for a plain copy.
bool fe_gl_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *target,
                       bool test_only) {
  auto *c = static_cast<fe_context_gl_struct *>(context);
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (kernel == nullptr) {
    const bool offscreen = gl_context != static_cast<DXLContextObj>(c->gl_context);
    // A copy needs no program when the destination is not the client's context, nothing is split
    // or emulated, and the result has the same encoding as sampler 0. If, say, bit 0 is set in
    // sampler_14v0 but not in result_scale_bias, the values must be converted, and the identity
    // kernel does that.
    const bool plain = offscreen && (target->result_flags & FE_KERNEL_RESULT_SPLIT) == 0 &&
                       (target->linear_emulation & 1) == 0 &&
                       (target->result_scale_bias & 1) == (target->sampler_14v0 & 1) &&
                       ((target->result_scale_bias >> 4) & 1) == (target->sampler_14 & 1);
    if (plain) {
      if (test_only) return true;
      c->current_program = nullptr;
      c->n_locals = 0;
      update_kernel(c, gl_context);
      return true;
    }
    kernel = fe_kernel_builtin(FE_KERNEL_IDENTITY);
    if (kernel == nullptr) return false;
  }
  if (gl_context == nullptr) return false;
  fe_gl_program_entry *entry = nullptr;
  for (fe_gl_program_entry *e = c->programs; e != nullptr; e = e->next)
    if (e->kernel == kernel && same_target(e->target, *target)) {
      entry = e;
      break;
    }
  if (entry != nullptr) {
    unlink_entry(c, entry);
  } else {
    if (c->n_programs >= FE_GL_MAX_PROGRAMS) {
      // The list runs from the most to the least recently used, so the last entry is the one to
      // replace. It is filled again in place, which is why n_programs does not change.
      entry = c->programs;
      while (entry->next != nullptr) entry = entry->next;
      unlink_entry(c, entry);
      // These programs belong to the kernel and may go away with the reference released next.
      for (const void *&program : entry->software) program = nullptr;
      fe_release(entry->kernel);
      // Clearing the flags makes fe_gl_load_programs try again instead of giving the answer for
      // the previous kernel.
      entry->flags = 0;
    } else {
      entry = static_cast<fe_gl_program_entry *>(std::calloc(1, sizeof(fe_gl_program_entry)));
      if (entry == nullptr) return false;
      c->n_programs++;
    }
    // The entry keeps this reference until it is replaced or the cache is unloaded.
    entry->kernel = fe_retain(kernel);
    entry->target = *target;
  }
  entry->next = c->programs;
  c->programs = entry;
  const bool usable = fe_gl_load_programs(c, gl_context, entry, test_only);
  if (test_only) return usable;
  c->current_program = usable ? entry : nullptr;
  // Local parameters belong to the kernel that was current before, so they must be set again after
  // each load.
  c->n_locals = 0;
  update_kernel(c, gl_context);
  return usable;
}

bool fe_gl_load_programs(fe_context_gl_struct *c, DXLContextObj gl_context, fe_gl_program_entry *entry,
                         bool test_only) {
  // Each entry is tried once; later calls get the remembered answer, also when it was a failure.
  if ((entry->flags & FE_GL_PROGRAM_TRIED) != 0) return (entry->flags & FE_GL_PROGRAM_USABLE) != 0;
  // Without fragment programs the CPU is the only way, so this case goes straight to the software
  // part whether or not the fallback option is on.
  if ((c->gl_flags & FE_GL_NO_FRAGMENT_PROGRAMS) == 0) {
    fe_gl_scoped_current current(gl_context);
    // The low half of a split input on unit u is bound on unit u + 8, so
    // split inputs past unit 7 cannot be drawn on GL.
    bool loaded = (entry->target.pairing & ~0xFFu) == 0;
    // Programs the kernel lacks are skipped, and the first failure ends the loop. A pairing of
    // 0x100, a split input on unit 8, fails before any program is loaded.
    for (int index = 0; index < 3 && loaded; index++)
      if (fe_kernel_has_program(entry->kernel, &entry->target, index))
        loaded = load_one(c, gl_context, entry, index, test_only);
    if (loaded) {
      entry->flags |= FE_GL_PROGRAM_USABLE | FE_GL_PROGRAM_TRIED;
      return true;
    }
    entry->flags &= uint8_t(~FE_GL_PROGRAM_USABLE);
    // Every name goes, whichever programs the kernel has.
    const DXLDispatch *gl = DXLGetDispatch(gl_context);
    for (int index = 0; index < 3; index++) {
      if (entry->names[index] == 0) continue;
      gl->DeleteProgramsARB(1, &entry->names[index]);
      // Brings the view back in line after the deletion. If it still held the old name, and GL
      // later gave that name to a new program, the bind would be skipped as already done.
      fe_gl_bind_program(c->current_state, gl_context, kBindingKinds[index], 0);
      entry->names[index] = 0;
    }
    if (test_only || (c->gl_flags & FE_GL_SOFTWARE_FALLBACK) == 0) {
      entry->flags |= FE_GL_PROGRAM_TRIED;
      return false;
    }
  }
  entry->flags |= FE_GL_PROGRAM_USABLE | FE_GL_PROGRAM_SOFTWARE;
  // From here on the entry describes a CPU target, and the kernel calls below look up their
  // programs by it. The upper 12 bits are kept.
  entry->target.target = (entry->target.target & ~kTargetMask) | kSoftwareTarget;
  entry->target.hoist_texcoords = 12;
  entry->target.options = 0;
  entry->target.pairing = 0;
  if (entry->software[1] == nullptr) {
    if (fe_kernel_has_program(entry->kernel, &entry->target, 0)) {
      entry->software[0] = fe_kernel_get_program(entry->kernel, &entry->target, 0);
      // A program the kernel has but cannot deliver makes the whole entry unusable; one it does
      // not have is no failure.
      if (entry->software[0] == nullptr) entry->flags &= uint8_t(~FE_GL_PROGRAM_USABLE);
    }
    for (int index = 1; index < 3; index++) {
      if (!fe_kernel_has_program(entry->kernel, &entry->target, index)) continue;
      entry->software[index] = fe_kernel_get_sw_fragment_program(entry->kernel, &entry->target, index);
      if (entry->software[index] == nullptr) entry->flags &= uint8_t(~FE_GL_PROGRAM_USABLE);
    }
  }
  // Logged only when GL was tried first; a context without fragment programs uses the CPU for
  // every kernel, so there it would be no news.
  if ((entry->flags & FE_GL_PROGRAM_USABLE) != 0 && (c->gl_flags & FE_GL_NO_FRAGMENT_PROGRAMS) == 0)
    x_log("Rizod: %s: falling back to software\n", kernel_name(entry->kernel));
  entry->flags |= FE_GL_PROGRAM_TRIED;
  return (entry->flags & FE_GL_PROGRAM_USABLE) != 0;
}

void fe_gl_unload_programs(fe_context_gl_struct *c) {
  DXLContextObj gl_context = nullptr;
  bool chosen = false;
  fe_gl_program_entry *entry = c->programs;
  // The list is detached before anything is freed, so the context no longer refers to entries that
  // are about to go.
  c->programs = nullptr;
  c->n_programs = 0;
  c->current_program = nullptr;
  while (entry != nullptr) {
    // The GL context is looked up only once there is an entry to delete, so an empty cache does
    // not ask for one. If none is available, the kernels are still released and the entries freed.
    if (!chosen) {
      gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
      chosen = true;
    }
    if (gl_context != nullptr) {
      fe_gl_scoped_current current(gl_context);
      const DXLDispatch *gl = DXLGetDispatch(gl_context);
      for (int index = 0; index < 3; index++) {
        if (entry->names[index] == 0) continue;
        fe_gl_state_view *view = c->current_state;
        // Unbinds the name first if the view has it bound, so that the view is not left with a
        // deleted name.
        if (view != nullptr && view->program[kBindingKinds[index]] == entry->names[index])
          fe_gl_bind_program(view, gl_context, kBindingKinds[index], 0);
        gl->DeleteProgramsARB(1, &entry->names[index]);
      }
    }
    // Read before the entry is freed.
    fe_gl_program_entry *next = entry->next;
    fe_release(entry->kernel);
    std::free(entry);
    entry = next;
  }
}

bool fe_kernel_get_program_string(fe_kernel_struct *kernel, const fe_kernel_target *target, int index,
                                  const char **text, int32_t *length) {
  if (index < 0 || index >= FE_KERNEL_STAGE_COUNT) return false;
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, target);
  if (variant == nullptr) return false;
  fe_kernel_stage_struct &stage = variant->stages[index];
  // The OpenCL writer's texts are the OpenCL back end's; this back end asks
  // for ARB programs only.
  if (stage.text == nullptr && stage.program != nullptr && (target->target & kOpenCLTargets) == 0) {
    pthread_mutex_lock(&kernel->mutex);
    // Tested again under the lock, because another thread may have written the text while this one
    // waited. Assembling it twice would replace a pointer already handed out.
    if (stage.text == nullptr) {
      char *written = sl_program_assemble(stage.program, nullptr, fe_kernel_name(kernel));
      if (written != nullptr) {
        stage.text_length = std::strlen(written);
        stage.text = written;
      }
    }
    pthread_mutex_unlock(&kernel->mutex);
  }
  if (stage.text == nullptr) return false;
  // The text stays with the compiled stage and is given to later callers too, so a caller must not
  // free it.
  if (text != nullptr) *text = stage.text;
  if (length != nullptr) *length = int32_t(stage.text_length);
  return true;
}

// Nothing is read from GL here; each binding is marked unread and fetched when it is next needed.
void sync_seed_(fe_gl_state_view *view) {
  view->seed = fe_gl_state_seed;
  view->program[0] = view->program[1] = FE_GL_UNREAD;
  for (uint32_t &name : view->texture) name = FE_GL_UNREAD;
}

void sync_program_binding(fe_gl_state_view *view, DXLContextObj gl_context, int kind, unsigned gl_target,
                          bool force) {
  if (view->seed != fe_gl_state_seed) sync_seed_(view);
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  // The saved view holds the bindings found before this code changed them. A view without one
  // records them in itself.
  fe_gl_state_view *saved = view->saved != nullptr ? view->saved : view;
  // The first use reads the real binding, and both views start from it.
  if (saved->program[kind] == FE_GL_UNREAD) {
    int bound = 0;
    gl->GetProgramivARB(gl_target, GL_PROGRAM_BINDING_ARB, &bound);
    saved->program[kind] = uint32_t(bound);
    view->program[kind] = uint32_t(bound);
  }
  // Without force the view's own entry may stay unread, which is enough for fe_gl_bind_program: an
  // unread mark differs from the name asked for, so the bind takes place.
  if (force && view->program[kind] == FE_GL_UNREAD) {
    int bound = 0;
    gl->GetProgramivARB(gl_target, GL_PROGRAM_BINDING_ARB, &bound);
    view->program[kind] = uint32_t(bound);
  }
}

void fe_gl_bind_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind, uint32_t name) {
  const unsigned target = kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
  if (view == nullptr) {
    DXLGetDispatch(gl_context)->BindProgramARB(target, name);
    return;
  }
  // Must come before the bind, since afterwards GL could no longer tell which program was bound
  // before.
  sync_program_binding(view, gl_context, kind, target, false);
  // Asking for the name the view already holds makes no BindProgramARB call.
  if (view->program[kind] != name) {
    DXLGetDispatch(gl_context)->BindProgramARB(target, name);
    view->program[kind] = name;
  }
}

// Each slot loads its text on first use only. Later calls bind the stored program and ignore the
// text, so a slot has to be used with the same text every time.
void fe_gl_bind_fragment_program(fe_context_gl_struct *c, int slot, const char *text) {
  if (slot < 0 || slot >= FE_GL_CONVERSION_PROGRAMS || text == nullptr) return;
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr) return;
  // The conversion program takes the fragment binding, so the kernel's entry no longer counts as
  // current. The early returns above leave it in place.
  c->current_program = nullptr;
  fe_gl_scoped_current current(gl_context);
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  if (c->conversion_programs[slot] == 0) {
    gl->GenProgramsARB(1, &c->conversion_programs[slot]);
    // Bound before the text is loaded, because ProgramStringARB fills the program bound to the
    // target.
    fe_gl_bind_program(c->current_state, gl_context, 1, c->conversion_programs[slot]);
    gl->ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, int(std::strlen(text)), text);
    return;
  }
  fe_gl_bind_program(c->current_state, gl_context, 1, c->conversion_programs[slot]);
}
