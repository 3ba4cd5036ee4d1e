// The per-call state of generated code: the sampler state of every texture
// unit, with the routine its record selects, and the kernel arguments.
#include <cstdio>
#include <cstring>

#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/jit/sampler_setup.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

// Prepares the scratch block before generated code reads it: sampler states first, then the
// arguments, then splats copied from those arguments. Separately, each thread holds one control
// word that a scope object sets and puts back.
thread_local uint32_t t_caller_control = 0x1F80;

}  // namespace

namespace fe_jit {

uint32_t caller_control() { return t_caller_control; }
// Keeping the previous word lets scopes nest on one thread.
CallerControl::CallerControl(uint32_t csr) : saved_(t_caller_control) { t_caller_control = csr; }
CallerControl::~CallerControl() { t_caller_control = saved_; }

}  // namespace fe_jit

void fe_jit_prepare_state(const fe_jit_program *program, const fe_fragment_state *state, uint8_t *scratch) {
  auto *states = reinterpret_cast<fe_jit_sampler_state *>(scratch);
  for (int u = 0; u < FE_FRAGMENT_TEXTURE_UNITS; u++) {
    const fe_fragment_texture_unit *unit = fe_fragment_unit_or_null(state->units[u]);
    fe_jit_fill_sampler_state(&states[u], unit);
  }
  // A null params pointer counts as no arguments, whatever param_count says.
  uint32_t given = state->params ? state->param_count : 0;
  auto *locals = reinterpret_cast<float *>(scratch + FE_JIT_LOCALS_OFFSET);
  for (uint32_t n = 0; n < program->locals; n++) {
    // With locals 3 and two given, argument 2 becomes four zeros.
    if (n < given)
      std::memcpy(locals + 4 * n, state->params + 4 * n, 16);
    else
      std::memset(locals + 4 * n, 0, 16);
  }
  // Offset 0 can mark absence because sampler states start there.
  if (!program->splats_offset) return;
  auto *splats = reinterpret_cast<float *>(scratch + program->splats_offset);
  // Argument 1, lane 2 fills floats 48 to 55.
  for (uint32_t n = 0; n < program->locals; n++)
    for (int k = 0; k < 4; k++)
      for (int c = 0; c < 8; c++) splats[32 * n + 8 * k + c] = locals[4 * n + k];
}
