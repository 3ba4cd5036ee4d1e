// Commands about one image queue sent outside a transaction: its buffers
// to a remote context (and their deletion), and the ping that makes the
// render side look at the queue again.

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/sources/image_queue_object.h"
#include "render/coding/encoder.h"
#include "render/context/context.h"
#include "server/render_client.h"

namespace LV::Sources {

void commit_buffers(uint32_t local_id, uint32_t client_id, mach_port_t server_port,
                    const std::vector<Ref<Render::Texture>> &set, const std::vector<uint64_t> &deleted) {
  if (server_port == MACH_PORT_NULL || (set.empty() && deleted.empty())) return;
  GenericContext *generic = GenericContext::retain_context_with_id(local_id);
  if (!generic) return;
  Context *context = generic->layer_context();
  {
    std::lock_guard<std::recursive_mutex> hold(context->mutex());
    Render::Encoder encoder(nullptr, 0, context, client_id);
    CommitState state;
    state.context = context;
    state.encoder = &encoder;
    for (const Ref<Render::Texture> &texture : set) {
      texture->foreach_shmem(&LVCommitShmem, &state);
      encoder.encode_set_object(uint64_t(reinterpret_cast<uintptr_t>(texture.get())), texture.get(), 0);
    }
    for (uint64_t id : deleted) encoder.encode_delete_object(id);
    encoder.send_msg(server_port);
  }
  // The server has applied the stream once it answers.
  _LVSPing(server_port);
  generic->release();
}

void ping_queue(LZAreraQueueObject *queue) {
  uint32_t local = 0;
  {
    std::lock_guard<sys::SpinLock> hold(queue->lock);
    local = queue->local_id;
  }
  if (!local) return;
  GenericContext *generic = GenericContext::retain_context_with_id(local);
  if (!generic) return;
  // A local context gets an empty commit, which makes its renderer draw.
  // A remote render side reads the block at its next frame.
  if (Ref<Render::Context> render = generic->retain_render_context()) {
    render->will_commit();
    render->did_commit(true);
  }
  generic->release();
}

}  // namespace LV::Sources
