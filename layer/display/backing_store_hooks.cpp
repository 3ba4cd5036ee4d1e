// What backing stores need of the layer side: the callback timer for the
// next collection, and the command that tells a render server in another
// process that a block it maps became volatile.

#include <mutex>

#include "layer/c_api/bq_context.h"
#include "layer/transaction/callback_timer.h"
#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/display/layer_display.h"
#include "layer/transaction/transaction.h"
#include "server/backing_store/backing_store.h"

namespace {

// The command kind a commit turns into the render server's "shmem is
// volatile".
constexpr int32_t kCommandShmemIsVolatile = 11;

void callAtTime(void (*function)(double, void*), double time, void* info) { LV::call_at_time(function, time, info); }

void shmemDidBecomeVolatile(LV::Render::Shmem* shmem) {
  LV::Context* owner = shmem->owner();
  // Blocks that a C-API context sent name that context, which has no such
  // command.
  if (!owner || LVBQContextOwnsShmem(shmem)) return;
  LV::Transaction::add_command(kCommandShmemIsVolatile, owner->local_id(), LV::LVRenderObjectId(shmem), nullptr);
}

}  // namespace

void LVLayerInstallBackingStoreHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    const LVBackingStoreHooks hooks{&callAtTime, &shmemDidBecomeVolatile};
    LVBackingStoreSetHooks(&hooks);
  });
}
