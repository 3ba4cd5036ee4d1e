// Walks the descriptors of a message whose layout has been checked, letting
// a caller read and rewrite each one in place.
#pragma once

#include <cstring>
#include <vector>

#include "platform/mach/mach_types.h"

namespace mach::detail {

// Calls on_port or on_memory with each descriptor in order; what they
// change is written back. Stops at the first call that returns false.
template <typename OnPort, typename OnMemory>
bool rewrite_descriptors(std::vector<uint8_t> &bytes, OnPort on_port, OnMemory on_memory) {
  mach_msg_header_t header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (!(header.bits & MACH_MSGH_BITS_COMPLEX)) return true;
  uint32_t count;
  std::memcpy(&count, bytes.data() + sizeof header, sizeof count);
  size_t offset = sizeof header + sizeof(mach_msg_body_t);
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[offset + 11] == MACH_MSG_PORT_DESCRIPTOR) {
      mach_msg_port_descriptor_t d;
      std::memcpy(&d, bytes.data() + offset, sizeof d);
      if (!on_port(d)) return false;
      std::memcpy(bytes.data() + offset, &d, sizeof d);
      offset += sizeof d;
    } else {
      mach_msg_ool_descriptor_t d;
      std::memcpy(&d, bytes.data() + offset, sizeof d);
      if (!on_memory(d)) return false;
      std::memcpy(bytes.data() + offset, &d, sizeof d);
      offset += sizeof d;
    }
  }
  return true;
}

}  // namespace mach::detail
