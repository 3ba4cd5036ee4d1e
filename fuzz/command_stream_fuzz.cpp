// Feeds arbitrary bytes to the command-stream decoder and the stream
// interpreter, as a render server receives them from a client.
//
// Input: byte 0 is the low byte of the header flags; byte 1 chooses the
// attachments that travel beside the stream (bits 0-1: how many memory
// regions, cut from the end of the input with a 2-byte length each; bit 2:
// a memory-entry port first). The rest is the stream after its header.
// Objects the stream stores are printed, asked for their shared memory and
// written again through an encoder.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mach/mach.h"
#include "render/coding/command_stream.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/object.h"

namespace {

using namespace LV::Render;

class FuzzContext : public Context {
 public:
  std::vector<Ref<Object>> kept;
  void set_object(uint64_t, Ref<Object> object, uint32_t) override { kept.push_back(std::move(object)); }
  void add_animation(uint64_t, Ref<Object> animation) override { kept.push_back(std::move(animation)); }
  void set_slot(uint32_t, Ref<Object> object) override { kept.push_back(std::move(object)); }
};

void count_shmem(Shmem *, void *info) { ++*static_cast<int *>(info); }

void release_copy(void *address, void *) { free(address); }

// A shareable region and its memory entry, made once.
mach_port_t memory_entry() {
  static mach_port_t entry = [] {
    vm_address_t pages = 0;
    if (vm_allocate(mach_task_self(), &pages, 3 * 4096, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE) != KERN_SUCCESS)
      return MACH_PORT_NULL;
    memory_object_size_t size = 3 * 4096;
    mach_port_t port = MACH_PORT_NULL;
    mach_make_memory_entry_64(mach_task_self(), &size, pages, VM_PROT_READ | VM_PROT_WRITE, &port, 0);
    return port;
  }();
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static FuzzContext *context = new FuzzContext;
  const uint8_t flags = data[0];
  const uint8_t choice = data[1];
  data += 2;
  size -= 2;

  Coder::Attachment attachments[4] = {};
  size_t count = 0;
  if ((choice & 4) && memory_entry() != MACH_PORT_NULL) {
    // One more send reference, which the attachment owns.
    mach_port_mod_refs(mach_task_self(), memory_entry(), MACH_PORT_RIGHT_SEND, 1);
    Coder::Attachment &a = attachments[count++];
    a.kind = Coder::Attachment::kPort;
    a.name = memory_entry();
    a.disposition = MACH_MSG_TYPE_PORT_SEND;
    a.owned = true;
  }
  for (int i = 0; i < (choice & 3) && size >= 2; ++i) {
    size_t length = size_t(data[size - 2]) | (size_t(data[size - 1]) << 8);
    size -= 2;
    if (length > size) length = size;
    void *copy = malloc(length ? length : 1);
    std::memcpy(copy, data + size - length, length);
    size -= length;
    Coder::Attachment &a = attachments[count++];
    a.kind = Coder::Attachment::kMemory;
    a.address = copy;
    a.size = length;
    a.release = release_copy;
  }

  std::vector<uint8_t> stream(8 + size);
  const uint32_t id = context->id();
  stream[0] = flags;
  std::memcpy(stream.data() + 4, &id, 4);
  if (size) std::memcpy(stream.data() + 8, data, size);
  {
    Decoder decoder(nullptr, context->server_port(), stream.data(), stream.size(), attachments, count);
    run_command_stream(decoder);
  }

  Encoder encoder(nullptr, 0, nullptr, id);
  for (Ref<Object> &object : context->kept) {
    show_object(object.get());
    int blocks = 0;
    if (object) object->foreach_shmem(count_shmem, &blocks);
    encoder.encode_set_object(1, object.get(), 0);
  }
  context->kept.clear();
  return 0;
}
