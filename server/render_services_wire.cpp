// Giving up what a rejected message carries.

#include "server/render_services_wire.h"

#include "render/coding/commit_message.h"

namespace LV::Render::wire {

void discard_descriptors(const mach_msg_header_t *message) {
  if (!(message->bits & MACH_MSGH_BITS_COMPLEX)) return;
  const auto *bytes = reinterpret_cast<const uint8_t *>(message);
  const size_t size = message->size;
  size_t at = sizeof(mach_msg_header_t) + sizeof(uint32_t);
  // A complex message under 28 bytes, a header and a count, has no descriptors to walk.
  if (size < at) return;
  uint32_t count = 0;
  std::memcpy(&count, bytes + sizeof(mach_msg_header_t), sizeof count);
  // The count is the sender's claim, so the real size goes along to bound the walk.
  discard_received_descriptors(bytes, size, count);
}

}  // namespace LV::Render::wire
