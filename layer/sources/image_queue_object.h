// The record of an image queue, shared by the files of the producer side.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "layer/sources/image_queue.h"
#include "platform/boquel/type_registry.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue.h"

struct LZAreraQueueObject : public MRObject, public BQTypeIdentified {
  MR_DECLARE_CLASS(LZAreraQueueObject, MRObject)

 public:
  LZAreraQueueObject() = default;
  ~LZAreraQueueObject() override;
  BQTypeID bqTypeID() const override;
  Ref<MRString> description() const override;

  // What the producer knows of a slot, kept here and never read back from
  // the block, which the render side can write.
  struct Slot {
    uint32_t kind = 0;
    uint64_t id = 0;
    PlexaRef plexa = nullptr;  // retained, with one use counted
    LZAreraQueueReleaseCallback callback = nullptr;
    void *info = nullptr;
  };

  sys::SpinLock lock;
  uint32_t width = 0, height = 0, capacity = 0;
  Ref<LV::Render::Shmem> shmem;
  Ref<LV::Render::ImageQueue> render_queue;
  std::vector<Slot> slots;
  std::unordered_map<uint64_t, Ref<LV::Render::Texture>> buffers;
  // The context the queue was last committed to.
  uint32_t local_id = 0;
  mach_port_t server_port = MACH_PORT_NULL;
  uint32_t client_id = 0;
  bool remote = false;

  LV::Render::queue_block::View view() const;
};

namespace LV::Sources {

// Sends set-object commands for buffers (texture and its blocks) or
// delete-object commands for ids to the context of the given local id,
// outside a transaction; waits until the server applied them.
void commit_buffers(uint32_t local_id, uint32_t client_id, mach_port_t server_port,
                    const std::vector<Ref<LV::Render::Texture>> &set, const std::vector<uint64_t> &deleted);
// Makes the render side look at the queue again.
void ping_queue(LZAreraQueueObject *queue);

}  // namespace LV::Sources
