// The quad operation of the software context: the fragment state of one quad
// from the context's bindings, locals and destination, the kernel's vertex
// program on the corners, then the CPU quad renderer.

#include <algorithm>
#include <cstring>

#include "image/cpu/quad_render.h"
#include "image/cpu/sw_context.h"
#include "image/cpu/vertex_program.h"

static_assert(sizeof(fe_vertex_struct) == sizeof(fe_vertex), "engine and CPU vertices share one layout");

void fe_sw_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  auto *c = static_cast<fe_context_sw_struct *>(context);
  fe_vertex copy[4];
  std::memcpy(copy, vertices, sizeof copy);
  for (fe_vertex &v : copy) v.count = std::clamp(v.count, 0, FE_VERTEX_ATTRIBUTES);

  fe_fragment_state state{};
  for (int unit = 0; unit < FE_FRAGMENT_TEXTURE_UNITS; unit++) {
    fe_texture_object_struct *bound = c->bound_textures[unit];
    // An unbound unit stays null, which the renderers read as the shared
    // unbound unit (written by no one).
    if (bound == nullptr || !fe_is_a(bound, fe_sw_texture_type_id())) continue;
    auto *texture = static_cast<fe_sw_texture_struct *>(bound);
    texture->record.wrap = static_cast<uint8_t>(c->unit_wrap_modes[unit]);
    texture->record.filter = texture->filter;
    texture->record.target = texture->target;
    state.units[unit] = &texture->record;
  }
  state.param_count = FE_FRAGMENT_PARAMETERS;
  state.params = &c->local_variables[0][0];

  const double *bounds = nullptr;
  if (c->active_destination != nullptr) {
    state.destination = c->active_destination;
    bounds = c->active_bounds;
    state.over = (c->destination_flags & FE_SW_DESTINATION_OVER) != 0;
  } else if (c->explicit_destination != nullptr) {
    state.destination = c->explicit_destination;
    bounds = c->explicit_bounds;
  } else {
    return;  // nowhere to draw
  }
  state.x = bounds[0];
  state.y = bounds[1];
  state.width = bounds[2];
  state.height = bounds[3];

  if (!(c->flags & FE_CONTEXT_CPU_VERTEX_PROGRAMS) && c->vertex_program != nullptr)
    fe_vertex_execute_program(c->vertex_program, 4, copy, FE_FRAGMENT_PARAMETERS, c->local_variables, state.primary,
                              state.secondary);
  static const uint32_t never = 0;
  state.cancel = c->abort_suppression != 0 ? &never : &c->abort_flag;
  state.mode = c->version;
  fe_fragment_render_quad(copy, c->fragment_program, &state, nullptr);
}
