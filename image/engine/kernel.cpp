/*
 * Registers the kernel type, whose finaliser frees everything compiled for the kernel and whose
 * hash gives it an identity.
 */
#include "image/engine/kernel.h"

#include "image/engine/identity_hash.h"
#include "image/engine/kernel_compile.h"
#include "image/compiler/ir/program.h"

namespace {

constexpr uint32_t kKernelTag = 0x6B65726E;

std::atomic<uint32_t> g_kernel_ids{0};

// Releases the compiled variants, the kernel record and the compilation
// mutex.
void kernel_finalize(fe_object_struct *object) {
  auto *kernel = static_cast<fe_kernel_struct *>(object);
  // The variants are freed without taking the mutex, which must be unlocked when it is destroyed
  // below.
  fe_kernel_free_variants(kernel);
  sl_kernel_free(kernel->program);
  kernel->program = nullptr;
  pthread_mutex_destroy(&kernel->mutex);
}

const fe_class_struct kKernelClass = {
    "fe-kernel",    sizeof(fe_class_struct), 0,       kernel_finalize, nullptr, nullptr,
    fe_kernel_hash, FE_KERNEL_RESERVE,       nullptr,
};

}  // namespace

FE_DEFINE_TYPE_ID(fe_kernel_type_id, kKernelClass, fe_object_type_id())

void fe_kernel_hash(fe_object_struct *object, uint32_t digest[4]) {
  auto *kernel = static_cast<fe_kernel_struct *>(object);
  // Kernels count their ids separately, so a kernel and an image may share a number; the tag word
  // still tells their digests apart.
  fe_identity_digest(digest, fe_identity_uid(kernel->uid, g_kernel_ids), kernel, kKernelTag);
}
