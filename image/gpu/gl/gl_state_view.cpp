// The GL state view: reading state once into a view and its saved record,
// setters that reach GL only on a change, and restoring what the saved
// record found.

#include "image/gpu/gl/gl_state_view.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "image/gpu/gl/gl_context.h"

namespace {

// Caches GL state so that setters call GL only when a value changes, and keeps the values found at
// first use for a later restore. Each setter first runs a sync step, which reads a still unknown
// value from GL into both the saved record and the view, then compares, updates the view and calls
// GL. Reading before changing is what makes the saved record trustworthy as the state to return
// to. fe_gl_state_restore replays that record through the same setters. State changed in GL behind
// the view's back is not noticed here, so changes to tracked state should go through these
// functions.
constexpr unsigned kProgramEnum[2] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};

// A view without a saved record acts as its own, so callers need no null check.
fe_gl_state_view *saved_of(fe_gl_state_view *view) { return view->saved != nullptr ? view->saved : view; }

// The unit as an index into the per-unit records, or -1 when out of range.
int unit_index(const fe_gl_state_view *view) {
  // For units past the tracked range, callers get -1 and go to GL without caching, since the
  // arrays and bit masks hold 32 units.
  return view->active_unit >= 0 && view->active_unit < FE_GL_TRACKED_UNITS ? view->active_unit : -1;
}

uint8_t enable_bit(int kind) { return kind == 0 ? FE_GL_VERTEX_ENABLED : FE_GL_FRAGMENT_ENABLED; }
uint8_t unread_bit(int kind) { return kind == 0 ? FE_GL_VERTEX_UNREAD : FE_GL_FRAGMENT_UNREAD; }

}  // namespace

// Makes the unit counts and the active unit known. Values are read from GL once into the saved
// record, and a view that lacks them takes them from there.
void sync_active_texture(fe_gl_state_view *view, DXLContextObj gl_context) {
  fe_gl_state_view *saved = saved_of(view);
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  if (saved->n_units < 1) {
    int units = 0, program_units = 0;
    gl->GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    gl->GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &program_units);
    // The limit keeps units inside texture[] and the 32-bit masks: a renderer reporting 48 units
    // is treated as having 32.
    if (units > FE_GL_TRACKED_UNITS) units = FE_GL_TRACKED_UNITS;
    if (program_units > FE_GL_TRACKED_UNITS) program_units = FE_GL_TRACKED_UNITS;
    saved->n_units = view->n_units = int8_t(units);
    saved->program_units = view->program_units = int8_t(program_units);
  }
  if (view->n_units < 1) {
    view->n_units = saved->n_units;
    view->program_units = saved->program_units;
  }
  if (saved->active_unit < 0) {
    int active = GL_TEXTURE0;
    gl->GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Stored as an index, so GL_TEXTURE0 + 3 becomes 3; a negative value stays free to mean
    // unread.
    saved->active_unit = view->active_unit = int8_t(active - GL_TEXTURE0);
  }
  if (view->active_unit < 0) view->active_unit = saved->active_unit;
}

void fe_gl_active_texture(fe_gl_state_view *view, DXLContextObj gl_context, int unit) {
  // Syncing first lets the saved record catch the original unit before it is changed.
  sync_active_texture(view, gl_context);
  if (view->active_unit == unit) return;
  view->active_unit = int8_t(unit);
  DXLGetDispatch(gl_context)->ActiveTexture(GL_TEXTURE0 + unsigned(unit));
}

// Gets the active unit's original binding into the saved record. With force, the view's own entry
// is known afterwards too, provided the unit is tracked.
void sync_texture_binding(fe_gl_state_view *view, DXLContextObj gl_context, bool force) {
  // When the global seed has moved on, sync_seed_ runs before a cached binding is relied on.
  if (view->seed != fe_gl_state_seed) sync_seed_(view);
  sync_active_texture(view, gl_context);
  const int u = unit_index(view);
  if (u < 0) return;
  fe_gl_state_view *saved = saved_of(view);
  if (saved->texture[u] == FE_GL_UNREAD) {
    int bound = 0;
    DXLGetDispatch(gl_context)->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    saved->texture[u] = view->texture[u] = uint32_t(bound);
  }
  // The saved value may be older than the present binding, so it can't stand in for an unread view
  // entry, and GL is asked. Without force the entry stays unread; it then differs from the name
  // being bound, and the bind goes through to GL.
  if (force && view->texture[u] == FE_GL_UNREAD) {
    int bound = 0;
    DXLGetDispatch(gl_context)->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    view->texture[u] = uint32_t(bound);
  }
}

void fe_gl_bind_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context, uint32_t name) {
  sync_texture_binding(view, gl_context, false);
  const int u = unit_index(view);
  if (u >= 0 && view->texture[u] == name) return;
  if (u >= 0) view->texture[u] = name;
  DXLGetDispatch(gl_context)->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
}

uint32_t fe_gl_texture_binding_RECT(fe_gl_state_view *view, DXLContextObj gl_context) {
  sync_texture_binding(view, gl_context, true);
  const int u = unit_index(view);
  if (u >= 0) return view->texture[u];
  int bound = 0;
  DXLGetDispatch(gl_context)->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
  return uint32_t(bound);
}

// Three cases: the saved record is unread and GL is asked, only the view is unread and takes the
// saved bit, or both are known and nothing happens.
void sync_texture_enable(fe_gl_state_view *view, DXLContextObj gl_context) {
  sync_active_texture(view, gl_context);
  const int u = unit_index(view);
  if (u < 0) return;
  fe_gl_state_view *saved = saved_of(view);
  const uint32_t bit = 1u << u;
  if ((saved->rect_enables_unread & bit) != 0) {
    saved->rect_enables_unread &= ~bit;
    view->rect_enables_unread &= ~bit;
    if (DXLGetDispatch(gl_context)->IsEnabled(GL_TEXTURE_RECTANGLE_ARB))
      saved->rect_enables |= bit;
    else
      saved->rect_enables &= ~bit;
    // Only this unit's bit is replaced. For unit 2 the bit is 4, so a fresh view of 0xFFFFFFFF
    // with texturing off becomes 0xFFFFFFFB.
    view->rect_enables = (view->rect_enables & ~bit) | (saved->rect_enables & bit);
  } else if ((view->rect_enables_unread & bit) != 0) {
    view->rect_enables_unread &= ~bit;
    view->rect_enables = (view->rect_enables & ~bit) | (saved->rect_enables & bit);
  }
}

void fe_gl_enable_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context) {
  // A fresh view has its enable bits set along with the unread bits. Without this sync the test
  // below would take texturing as already on and skip the call.
  sync_texture_enable(view, gl_context);
  const int u = unit_index(view);
  if (u >= 0 && (view->rect_enables & (1u << u)) != 0) return;
  if (u >= 0) view->rect_enables |= 1u << u;
  DXLGetDispatch(gl_context)->Enable(GL_TEXTURE_RECTANGLE_ARB);
}

void fe_gl_disable_texture_RECT(fe_gl_state_view *view, DXLContextObj gl_context) {
  sync_texture_enable(view, gl_context);
  const int u = unit_index(view);
  if (u >= 0 && (view->rect_enables & (1u << u)) == 0) return;
  if (u >= 0) view->rect_enables &= ~(1u << u);
  DXLGetDispatch(gl_context)->Disable(GL_TEXTURE_RECTANGLE_ARB);
}

// Asks GL for one program stage's enable and stores it in both records. For kind 0 on a fresh
// record, 0xFF becomes 0xFB when the unread bit is cleared, then 0xFA if the stage is off.
void sync_program_enable_(fe_gl_state_view *view, DXLContextObj gl_context, int kind, unsigned gl_target) {
  fe_gl_state_view *saved = saved_of(view);
  saved->program_enables &= uint8_t(~unread_bit(kind));
  view->program_enables &= uint8_t(~unread_bit(kind));
  if (DXLGetDispatch(gl_context)->IsEnabled(gl_target))
    saved->program_enables |= enable_bit(kind);
  else
    saved->program_enables &= uint8_t(~enable_bit(kind));
  view->program_enables = uint8_t((view->program_enables & ~enable_bit(kind)) | (saved->program_enables & enable_bit(kind)));
}

namespace {

// Shared by enable and disable. It resolves an unread bit as sync_texture_enable does, then calls
// GL only if the stage isn't already in the wanted state.
void set_program_enable(fe_gl_state_view *view, DXLContextObj gl_context, int kind, bool on) {
  const unsigned target = kProgramEnum[kind == 0 ? 0 : 1];
  kind = kind == 0 ? 0 : 1;
  fe_gl_state_view *saved = saved_of(view);
  if ((saved->program_enables & unread_bit(kind)) != 0) {
    sync_program_enable_(view, gl_context, kind, target);
  } else if ((view->program_enables & unread_bit(kind)) != 0) {
    view->program_enables &= uint8_t(~unread_bit(kind));
    view->program_enables =
        uint8_t((view->program_enables & ~enable_bit(kind)) | (saved->program_enables & enable_bit(kind)));
  }
  const bool is_on = (view->program_enables & enable_bit(kind)) != 0;
  if (is_on == on) return;
  if (on) {
    view->program_enables |= enable_bit(kind);
    DXLGetDispatch(gl_context)->Enable(target);
  } else {
    view->program_enables &= uint8_t(~enable_bit(kind));
    DXLGetDispatch(gl_context)->Disable(target);
  }
}

}  // namespace

void fe_gl_enable_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind) {
  set_program_enable(view, gl_context, kind, true);
}

void fe_gl_disable_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind) {
  set_program_enable(view, gl_context, kind, false);
}

uint32_t fe_gl_program_binding(fe_gl_state_view *view, DXLContextObj gl_context, int kind) {
  // Any nonzero kind means fragment, which keeps the index within the two-entry arrays.
  kind = kind == 0 ? 0 : 1;
  sync_program_binding(view, gl_context, kind, kProgramEnum[kind], true);
  return view->program[kind];
}

// Leaves the view alone and answers for the unit active in GL at the time. Targets other than the
// four listed give 0.
uint32_t _fe_gl_texture_binding(fe_gl_state_view *, DXLContextObj gl_context, unsigned gl_target) {
  unsigned query = 0;
  switch (gl_target) {
    case GL_TEXTURE_1D: query = GL_TEXTURE_BINDING_1D; break;
    case GL_TEXTURE_2D: query = GL_TEXTURE_BINDING_2D; break;
    case GL_TEXTURE_3D: query = GL_TEXTURE_BINDING_3D; break;
    case GL_TEXTURE_RECTANGLE_ARB: query = GL_TEXTURE_BINDING_RECTANGLE_ARB; break;
    default: return 0;
  }
  int bound = 0;
  DXLGetDispatch(gl_context)->GetIntegerv(query, &bound);
  return uint32_t(bound);
}

// Replays the known values of the saved record through the view. Unread values are skipped: the
// setters read before they change, so an unread value was not changed through them.
void fe_gl_state_restore(fe_gl_state_view *saved, fe_gl_state_view *view, DXLContextObj gl_context) {
  sync_active_texture(view, gl_context);
  const int units = view->n_units < FE_GL_TRACKED_UNITS ? view->n_units : FE_GL_TRACKED_UNITS;
  for (int u = 0; u < units; u++) {
    const uint32_t bit = 1u << u;
    if ((saved->rect_enables_unread & bit) != 0) continue;
    // Rectangle enables and texture bindings belong to the active unit, so the unit is selected
    // before either is set.
    fe_gl_active_texture(view, gl_context, u);
    if ((saved->rect_enables & bit) != 0)
      fe_gl_enable_texture_RECT(view, gl_context);
    else
      fe_gl_disable_texture_RECT(view, gl_context);
  }
  // Bindings have a loop of their own because programs may sample a different number of units than
  // fixed-function texturing has.
  const int program_units = view->program_units < FE_GL_TRACKED_UNITS ? view->program_units : FE_GL_TRACKED_UNITS;
  for (int u = 0; u < program_units; u++) {
    if (saved->texture[u] == FE_GL_UNREAD) continue;
    fe_gl_active_texture(view, gl_context, u);
    fe_gl_bind_texture_RECT(view, gl_context, saved->texture[u]);
  }
  for (int kind = 0; kind < 2; kind++) {
    if ((saved->program_enables & unread_bit(kind)) == 0) {
      if ((saved->program_enables & enable_bit(kind)) != 0)
        fe_gl_enable_program(view, gl_context, kind);
      else
        fe_gl_disable_program(view, gl_context, kind);
    }
    if (saved->program[kind] != FE_GL_UNREAD) fe_gl_bind_program(view, gl_context, kind, saved->program[kind]);
  }
  // This comes last because both loops move the active unit.
  if (saved->active_unit >= 0) fe_gl_active_texture(view, gl_context, saved->active_unit);
}
