/*
 * Forwards drawing calls to the function table of the context's class. Most slots are optional,
 * and a missing one turns the call into nothing, a refusal or a fixed answer; the quad slot is
 * called unchecked, so every back end that draws must supply it. Kernel loading builds a target
 * description first and then passes through fe_context_load_kernel, which also notes the kernel's
 * name in the context.
 */
#include "image/compiler/ir/program.h"
#include "image/engine/context.h"
#include "image/engine/context_profile.h"
#include "image/engine/context_slots.h"
#include "image/engine/format.h"
#include "image/engine/kernel.h"

// The thin operations that draw through the back end's slots; begin, end and
// quad also gather the profile of a context that profiles.

void fe_context_begin(fe_context_struct *context) {
  // The profile opens before the back end begins and closes after it ends, so it encloses the work
  // of both slots.
  fe_profile_begin(context);
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->begin != nullptr) ops->begin(context);
}

void fe_context_end(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->end != nullptr) ops->end(context);
  fe_profile_end(context);
}

void fe_context_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]) {
  fe_context_class(context)->quad(context, vertices);
  fe_profile_quad(context, vertices);
}

// Builds a quad from two opposite corners, with the corners in order around the edge. For x from 0
// to 10 and y from 0 to 20 they are (0, 0), (10, 0), (10, 20) and (0, 20). The slot is called
// directly, so fe_profile_quad does not see this quad.
void fe_context_rect(fe_context_struct *context, float x0, float y0, float x1, float y1, float s0, float t0,
                     float s1, float t1) {
  fe_vertex_struct vertices[4] = {};
  const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
  for (int i = 0; i < 4; i++) {
    vertices[i].position[0] = corners[i][0];
    vertices[i].position[1] = corners[i][1];
    // The fourth coordinate is 1, which leaves the point unscaled in homogeneous coordinates; the
    // third stays 0 from the initialiser.
    vertices[i].position[3] = 1;
    vertices[i].n_texcoords = 1;
    vertices[i].texcoord[0][0] = corners[i][2];
    vertices[i].texcoord[0][1] = corners[i][3];
    vertices[i].texcoord[0][3] = 1;
  }
  fe_context_class(context)->quad(context, vertices);
}

void fe_context_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->set_local_variables != nullptr) ops->set_local_variables(context, count, values);
}

bool fe_context_set_blend(fe_context_struct *context, int mode, int *previous_mode) {
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->set_blend != nullptr) return ops->set_blend(context, mode, previous_mode);
  // A back end without blending is taken to be in mode 0 throughout: it reports that as the
  // previous mode and accepts no other.
  if (previous_mode != nullptr) *previous_mode = 0;
  return mode == 0;
}

bool fe_context_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *target) {
  const char *name = "<identity>";
  if (kernel != nullptr) name = kernel->program != nullptr && kernel->program->name != nullptr ? kernel->program->name : "";
  // The name is a borrowed pointer, so the kernel's program must live as long as the name may be
  // read. It is set before the slot is tried and therefore stays even when loading fails.
  context->current_kernel_name = name;
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops == nullptr || ops->load_kernel == nullptr) return false;
  // The last argument, false, asks for a real load; fe_context_test_kernel passes true to the same
  // slot.
  return ops->load_kernel(context, kernel, target, false);
}

// Loads the copy kernel, which is requested by a null kernel, for one source and one destination.
bool fe_context_load_id_kernel(fe_context_struct *context, uint32_t source_format, int filter_mode,
                               bool source_opaque, uint32_t destination_format, bool destination_opaque) {
  // The lowest flag bit says opaque and the filter mode sits above it: mode 3 with an opaque
  // source gives 7.
  fe_kernel_request_entry sampler = {static_cast<uint8_t>(source_format),
                                     static_cast<uint8_t>((filter_mode << 1) | (source_opaque ? 1 : 0)),
                                     {}};
  fe_kernel_request_entry output = {static_cast<uint8_t>(destination_format),
                                    static_cast<uint8_t>(destination_opaque ? 1 : 0), {}};
  // The request points at the two local entries, so it is valid only within this call.
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target target;
  fe_context_kernel_target(context, &request, &target);
  return fe_context_load_kernel(context, nullptr, &target);
}

bool fe_context_update(fe_context_struct *context) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->update != nullptr && ops->update(context);
}

// The result is 0 when the back end has no way to read or lend a bitmap.
int fe_context_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect) {
  fe_context_get_bitmap_fn get = fe_context_get_bitmap_slot(context);
  return get != nullptr ? get(context, bitmap, rect) : 0;
}

