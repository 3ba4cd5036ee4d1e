/*
 * Fills a caller's slot on first success: later calls are served by a lock-free read, while one
 * mutex, shared by all slots, lets a single thread compile at a time.
 */
#include "filters/kernel_slot.h"

#include <mutex>

#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"

namespace {
std::mutex& slotLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

JXKernel* JXFilterKernelFromSource(const char* source, std::atomic<JXKernel*>* slot) {
  JXKernel* kernel = slot->load(std::memory_order_acquire);
  if (kernel != nullptr || source == nullptr) return kernel;
  std::lock_guard<std::mutex> hold(slotLock());
  // Another thread may have filled the slot while this one waited for the lock. Without this
  // second look both would compile and hand out different objects.
  kernel = slot->load(std::memory_order_relaxed);
  if (kernel != nullptr) return kernel;
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(MRString::stringWithUTF8String(source).get());
  if (!kernels || kernels->count() != 1) return nullptr;
  auto* compiled = dynamic_cast<JXKernel*>(kernels->objectAtIndex(0));
  if (compiled == nullptr) return nullptr;
  // The leaked reference keeps the kernel alive after the array is gone; the release store pairs
  // with the acquire load at the top.
  kernel = Ref<JXKernel>(compiled).leak();
  slot->store(kernel, std::memory_order_release);
  return kernel;
}
