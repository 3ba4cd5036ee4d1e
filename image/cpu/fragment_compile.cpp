/*
 * Makes the CPU form of a kernel's fragment stage, trying the code generator where the version,
 * environment and flags allow it and falling back to the interpreter. The result is kept in the
 * stage's backend word beside the function that frees it, and later requests find it there before
 * they reach the kernel's mutex.
 */
#include "image/cpu/fragment_compile.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "image/compiler/ir/program.h"
#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/engine/kernel_compile.h"
#include "platform/libsystem/log.h"

namespace {

std::atomic<uint32_t> g_fragment_flags{0};

void free_cpu_program(uintptr_t word) { fe_fragment_program_free(reinterpret_cast<void *>(word)); }

}  // namespace

uint32_t fe_fragment_flags() { return g_fragment_flags.load(std::memory_order_relaxed); }

bool fe_fragment_code_generation_allowed(uint32_t version, const char *no_jitc, uint32_t flags) {
  const int disabled = no_jitc != nullptr ? std::atoi(no_jitc) : 0;
  return version > 5 && disabled == 0 && (flags & FE_FRAGMENT_NO_CODE_GENERATION) == 0;
}

bool fe_fragment_code_generation_allowed_p(const sl_program_struct *program) {
  static const bool enabled = [] {
    const char *text = std::getenv("JX_NO_JITC");
    return text == nullptr || std::atoi(text) == 0;
  }();
  // The variable's text is passed as null because enabled already accounts for it; the flags are
  // loaded anew at each call.
  return program != nullptr && enabled && fe_fragment_code_generation_allowed(program->version, nullptr, fe_fragment_flags());
}

void *fe_fragment_program_compile(const sl_program_struct *program, const sl_kernel_struct *kernel,
                                  uint32_t locals) {
  // Generated code first where it is allowed; a program the generator
  // refuses runs in the interpreter.
  if (fe_fragment_code_generation_allowed_p(program)) {
    if (fe_jit_program *jit = fe_jit_compile_fragment_program(program, kernel, locals)) return jit;
  }
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_new(program, &error);
  if (!p) x_log("Rizod: fragment program refused for the CPU: %s\n", error.c_str());
  return p;
}

void *fe_kernel_get_sw_fragment_program(fe_kernel_struct *kernel, const fe_kernel_target *record, int stage) {
  if (stage != 1 && stage != 2) return nullptr;
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, record);
  if (variant == nullptr) return nullptr;
  fe_kernel_stage_struct &slot = variant->stages[stage];
  // The acquire load pairs with the release store below, so a thread that sees a non-zero word
  // also sees the finished program.
  std::atomic_ref<uintptr_t> word(slot.backend);
  if (uintptr_t made = word.load(std::memory_order_acquire)) return reinterpret_cast<void *>(made);
  sl_program_struct *program = fe_kernel_get_program(kernel, record, stage);
  if (program == nullptr) return nullptr;
  // Filled under the kernel's compilation mutex, so that one program is made
  // and every thread gets it.
  pthread_mutex_lock(&kernel->mutex);
  // Another thread may have stored a program between the first load and the lock, so the word is
  // read again.
  uintptr_t made = word.load(std::memory_order_acquire);
  if (made == 0) {
    void *compiled = fe_fragment_program_compile(program, kernel->program, static_cast<uint32_t>(variant->n_locals));
    // A refusal is not recorded: the word stays 0 and the next request compiles again.
    if (compiled != nullptr) {
      // Set before the word is published, so a non-zero word has its release function.
      slot.backend_free = free_cpu_program;
      made = reinterpret_cast<uintptr_t>(compiled);
      word.store(made, std::memory_order_release);
    }
  }
  pthread_mutex_unlock(&kernel->mutex);
  return reinterpret_cast<void *>(made);
}
