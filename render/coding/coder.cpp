/*
 * Gives up received port rights, and manages a coder's heap and buffer so that the destructor
 * frees only what the coder owns.
 */
#include "render/coding/coder.h"

#include <cstdlib>

#include "platform/mach/mach_port.h"

namespace LV::Render {
namespace {

constexpr size_t kCoderHeapChunk = 4096;

}  // namespace

void deallocate_received_right(mach_port_t name, mach_msg_type_name_t disposition) {
  if (name == MACH_PORT_NULL || name == MACH_PORT_DEAD) return;
  if (disposition == MACH_MSG_TYPE_PORT_RECEIVE) {
    // mach_port_deallocate() does not apply to receive rights, so this one is dropped through its
    // reference count.
    mach_port_mod_refs(mach_task_self(), name, MACH_PORT_RIGHT_RECEIVE, -1);
  } else {
    mach_port_deallocate(mach_task_self(), name);
  }
}

Coder::Coder(x_heap *heap) : heap_(heap) {
  if (!heap_) {
    heap_ = x_heap_new(kCoderHeapChunk);
    owns_heap_ = heap_ != nullptr;
  }
  if (!heap_) error_ = true;
}

Coder::~Coder() {
  // A buffer inside the heap goes with the heap and must not reach free().
  if (owns_buffer_ && !buffer_in_heap_) free(start_);
  if (owns_heap_) x_heap_free(heap_);
}

}  // namespace LV::Render
