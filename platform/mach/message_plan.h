// A message about to be sent: every right and region it names, checked
// against the name space before anything moves.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/mach/ipc_space.h"

namespace mach::detail {

struct PlannedRight {
  mach_port_name_t name = MACH_PORT_NULL;
  mach_msg_type_name_t disposition = 0;
  CarriedRight right;  // what travels (a reference, not yet a right)
};

struct PlannedMemory {
  const void *address = nullptr;
  uint32_t size = 0;
  bool deallocate = false;
};

struct SendPlan {
  const uint8_t *bytes = nullptr;
  uint32_t size = 0;
  PlannedRight dest;
  PlannedRight reply;
  std::vector<PlannedRight> rights;    // port descriptors in order
  std::vector<PlannedMemory> memory;   // out-of-line descriptors in order
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Checks the message's header and descriptors; nothing changes.
mach_msg_return_t plan_send(Space &s, const mach_msg_header_t *msg, mach_msg_size_t send_size, SendPlan *plan);

// Makes the moves of a sent message take effect in the sender's names, and
// deallocates the regions sent with deallocate set.
void finish_send(Space &s, const SendPlan &plan);

// Sends to a port of another process. Waits for room without the space
// lock; on failure nothing has moved.
mach_msg_return_t send_to_remote(Space &s, std::unique_lock<std::mutex> &lock, const SendPlan &plan,
                                 const Deadline &deadline);

// Unmaps pages and forgets the shareable regions among them.
void unmap_pages(Space &s, vm_address_t address, vm_size_t size);

}  // namespace mach::detail
