/*
 * Finds or compiles the programs of a kernel for a target key and keeps them in a linked list on
 * the kernel. The list is searched without a lock; a miss takes the kernel's mutex, looks again,
 * compiles and puts the new variant at the head. The stage and locals queries all go through
 * fe_kernel_compile, so any of them may trigger a compilation. Variants stay in the list until the
 * kernel's finalisation frees them together.
 */
#include "image/engine/kernel_compile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program.h"
#include "image/compiler/optimize.h"
#include "platform/libsystem/log.h"

// The key is handed to the compiler through a reinterpret_cast. This checks the size only, so the
// two structures' fields must also be kept in step by hand.
static_assert(sizeof(sl_variant_key) == sizeof(fe_kernel_target), "the compiler reads the key as it is");

namespace {

std::atomic_ref<fe_kernel_variant_struct *> head_of(fe_kernel_struct *kernel) {
  return std::atomic_ref<fe_kernel_variant_struct *>(kernel->variants);
}

// A variant matches only when the whole key is equal: every word of the key
// changes the programs, whatever the back-end target bits say.
fe_kernel_variant_struct *find(fe_kernel_variant_struct *variant, const fe_kernel_target *key) {
  for (; variant != nullptr; variant = std::atomic_ref<fe_kernel_variant_struct *>(variant->next).load(
                                 std::memory_order_acquire))
    if (std::memcmp(&variant->key, key, sizeof *key) == 0) return variant;
  return nullptr;
}

}  // namespace

fe_kernel_variant_struct *fe_kernel_compile(fe_kernel_struct *kernel, const fe_kernel_target *key) {
  if (kernel == nullptr || key == nullptr || kernel->program == nullptr) return nullptr;
  fe_kernel_variant_struct *first = head_of(kernel).load(std::memory_order_acquire);
  if (fe_kernel_variant_struct *found = find(first, key)) return found;

  pthread_mutex_lock(&kernel->mutex);
  fe_kernel_variant_struct *now = head_of(kernel).load(std::memory_order_acquire);
  // New variants enter only at the head, so an unchanged head means nothing was added since the
  // search above and it need not be repeated.
  if (now != first) {
    if (fe_kernel_variant_struct *found = find(now, key)) {
      pthread_mutex_unlock(&kernel->mutex);
      return found;
    }
  }
  // Zeroed memory leaves the stage texts, back-end words and free functions null, which
  // fe_kernel_free_variants relies on.
  auto *variant = static_cast<fe_kernel_variant_struct *>(std::calloc(1, sizeof(fe_kernel_variant_struct)));
  if (variant == nullptr) {
    pthread_mutex_unlock(&kernel->mutex);
    return nullptr;
  }
  variant->key = *key;
  sl_variant compiled{};
  sl_kernel_compile_variant(kernel->program, reinterpret_cast<const sl_variant_key *>(key), &compiled);
  for (int stage = 0; stage < FE_KERNEL_STAGE_COUNT; stage++) variant->stages[stage].program = compiled.programs[stage];
  variant->n_locals = compiled.locals;
  // Links to the head read under the mutex. Using the earlier one would drop variants that other
  // threads added in between.
  variant->next = now;
  // The variant is whole before it is published.
  head_of(kernel).store(variant, std::memory_order_release);
  pthread_mutex_unlock(&kernel->mutex);
  return variant;
}

sl_program_struct *fe_kernel_get_program(fe_kernel_struct *kernel, const fe_kernel_target *key, int stage) {
  if (stage < 0 || stage >= FE_KERNEL_STAGE_COUNT) return nullptr;
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, key);
  if (variant == nullptr) return nullptr;
  fe_kernel_stage_struct &slot = variant->stages[stage];
  if (slot.program == nullptr && slot.text != nullptr) {
    pthread_mutex_lock(&kernel->mutex);
    // Another thread may have parsed the text while this one waited for the mutex; parsing again
    // would overwrite its program.
    if (slot.program == nullptr) {
      char *error = nullptr;
      // If parsing yields no program the slot stays null, so the next request parses the text
      // again.
      slot.program = sl_aa_parse_program(slot.text, slot.text_length, &error);
      if (error != nullptr) {
        x_log("error in ARB program: %s\n", error);
        std::free(error);
      }
    }
    pthread_mutex_unlock(&kernel->mutex);
  }
  return slot.program;
}

bool fe_kernel_has_program(fe_kernel_struct *kernel, const fe_kernel_target *key, int stage) {
  if (stage < 0 || stage >= FE_KERNEL_STAGE_COUNT) return false;
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, key);
  if (variant == nullptr) return false;
  const fe_kernel_stage_struct &slot = variant->stages[stage];
  return slot.program != nullptr || slot.text != nullptr;
}

int32_t fe_kernel_get_n_locals(fe_kernel_struct *kernel, const fe_kernel_target *key) {
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, key);
  return variant != nullptr ? variant->n_locals : 0;
}

// Takes no lock, so no other thread may be using the kernel or a variant obtained from it.
void fe_kernel_free_variants(fe_kernel_struct *kernel) {
  fe_kernel_variant_struct *variant = kernel->variants;
  kernel->variants = nullptr;
  while (variant != nullptr) {
    // The link is read before the variant holding it is freed.
    fe_kernel_variant_struct *next = variant->next;
    for (fe_kernel_stage_struct &stage : variant->stages) {
      if (stage.backend != 0 && stage.backend_free != nullptr) stage.backend_free(stage.backend);
      sl_program_free(stage.program);
      std::free(stage.text);
    }
    std::free(variant);
    variant = next;
  }
}
