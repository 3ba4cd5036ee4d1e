// The periodic collection of backing stores: idle buffers become
// purgeable after 0.35 s, back buffers go after 10 s, and the collection
// schedules itself again while stores still age.

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "render/objects/notification.h"
#include "server/backing_store/backing_store.h"

namespace lv_backing_store {
extern sys::SpinLock buffer_list_lock;
extern LVBackingStore *buffer_list;
}  // namespace lv_backing_store

namespace {

using LV::Render::Shmem;

constexpr double kPurgeableAfter = 0.35;
constexpr double kDeleteAfter = 10.0;
constexpr double kRevisitAfter = 0.5;

std::atomic<uint8_t> buffer_callback_pending{0};
std::mutex hooks_lock;
LVBackingStoreHooks hooks{};

LVBackingStoreHooks current_hooks() {
  std::lock_guard<std::mutex> guard(hooks_lock);
  return hooks;
}

uint32_t use_count(const Shmem *shmem) {
  const LV::Render::ShmemBitmap *bitmap = shmem->bitmap();
  return bitmap ? bitmap->use_count.load(std::memory_order_acquire) : 0;
}

// True when the buffer is (now) volatile or cannot be made so for good;
// false while the render side holds it.
bool make_shmem_volatile(Shmem *shmem) {
  if (shmem->is_volatile()) return true;
  if (use_count(shmem) != 0) return false;
  if (!shmem->set_volatile(true)) return true;
  if (shmem->owner()) {
    if (auto tell = current_hooks().shmem_did_become_volatile) tell(shmem);
  }
  LV::Render::post_notification(LV::Render::kNotificationShmemVolatilityChanged, shmem, nullptr, false);
  return true;
}

// The collection's own callback only clears the flag: the transaction its
// timer opens collects again when it commits.
void backing_store_callback(double, void *) { buffer_callback_pending.store(0, std::memory_order_release); }

}  // namespace

void LVBackingStoreSetHooks(const LVBackingStoreHooks *h) {
  std::lock_guard<std::mutex> guard(hooks_lock);
  hooks = h ? *h : LVBackingStoreHooks{};
}

bool LVBackingStoreCallbackPending() { return buffer_callback_pending.load(std::memory_order_acquire) != 0; }

void LVBackingStoreCollect(double now) {
  double next = INFINITY;
  {
    std::lock_guard<sys::SpinLock> guard(lv_backing_store::buffer_list_lock);
    if (!lv_backing_store::buffer_list) return;
    for (LVBackingStore *s = lv_backing_store::buffer_list; s; s = s->next) {
      std::unique_lock<std::mutex> lock(s->mutex, std::try_to_lock);
      if (!lock.owns_lock()) continue;  // busy: never waited for
      if (s->last_use == 0) s->last_use = now;
      bool revisit = false;
      if (s->back && s->updating == std::thread::id()) {
        if (now - kDeleteAfter > s->last_use) {
          if (use_count(s->back.get()) == 0) {
            s->back = nullptr;
            s->back_space = nullptr;
          } else {
            revisit = true;
          }
        } else if (now - kPurgeableAfter > s->last_use) {
          if (make_shmem_volatile(s->back.get())) {
            next = std::min(next, s->last_use + kDeleteAfter);
          } else {
            revisit = true;
          }
        } else {
          next = std::min(next, s->last_use + kPurgeableAfter);
        }
      }
      if (s->front && (s->flags & kLVBackingStoreVolatile)) {
        s->render_image = nullptr;
        s->dximage = nullptr;
        if (now - kPurgeableAfter > s->last_use) {
          if (!make_shmem_volatile(s->front.get())) revisit = true;
        } else {
          next = std::min(next, s->last_use + kPurgeableAfter);
        }
      }
      if (revisit && s->countdown != 0) {
        next = std::min(next, now + kRevisitAfter);
        --s->countdown;
      }
    }
  }
  if (std::isfinite(next) && !buffer_callback_pending.load(std::memory_order_acquire)) {
    const LVBackingStoreHooks h = current_hooks();
    if (h.call_at_time) {
      buffer_callback_pending.store(1, std::memory_order_release);
      h.call_at_time(&backing_store_callback, std::max(next, now + kRevisitAfter), nullptr);
    }
  }
}
