// Giving up what a rejected message carries.

#include "server/render_services_wire.h"

#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "render/coder.h"

namespace LV::Render::wire {

void discard_descriptors(const mach_msg_header_t *message) {
  if (!(message->bits & MACH_MSGH_BITS_COMPLEX)) return;
  const auto *bytes = reinterpret_cast<const uint8_t *>(message);
  const size_t size = message->size;
  size_t at = sizeof(mach_msg_header_t) + sizeof(uint32_t);
  if (size < at) return;
  uint32_t count = 0;
  std::memcpy(&count, bytes + sizeof(mach_msg_header_t), sizeof count);
  for (uint32_t i = 0; i < count && at + sizeof(mach_msg_port_descriptor_t) <= size; ++i) {
    // The type sits in the same byte of both kinds of descriptor.
    const uint8_t type = bytes[at + 11];
    if (type == MACH_MSG_PORT_DESCRIPTOR) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes + at, sizeof d);
      deallocate_received_right(d.name, d.disposition);
      at += sizeof d;
    } else if (type == MACH_MSG_OOL_DESCRIPTOR && at + sizeof(mach_msg_ool_descriptor_t) <= size) {
      mach_msg_ool_descriptor_t d;
      std::memcpy(&d, bytes + at, sizeof d);
      if (d.address && d.size) vm_deallocate(mach_task_self(), vm_address_t(d.address), d.size);
      at += sizeof d;
    } else {
      return;
    }
  }
}

}  // namespace LV::Render::wire
