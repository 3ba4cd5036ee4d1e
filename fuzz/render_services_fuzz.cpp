// Fuzz target of the requests that reach the render server: any message
// with an id in or around the served range, with any body and any mix of
// port and out-of-line descriptors, is sent to the running server thread,
// which must answer or drop it and stay alive (a ping after each request
// must be answered).
//
// Input: byte 0 picks the id (40195 plus 0-24) and whether the message
// claims to be complex; byte 1 the descriptor count (0-3); then per
// descriptor one byte for its kind and disposition and one for an
// out-of-line size; the rest is the body after the descriptors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "server/render_services.h"

namespace {

constexpr size_t kMaxBody = 512;

mach_port_t new_port_with_send() {
  mach_port_t name = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_insert_right(mach_task_self(), name, name, MACH_MSG_TYPE_MAKE_SEND);
  return name;
}

// Empties the reply port of whatever answers arrived.
void drain(mach_port_t port) {
  alignas(8) uint8_t buffer[1024];
  auto *header = reinterpret_cast<mach_msg_header_t *>(buffer);
  while (mach_msg(header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer, port, 0, MACH_PORT_NULL) ==
         MACH_MSG_SUCCESS) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const mach_port_t server = [] {
    LVRenderServerStart();
    return mach_port_t(LVRenderServerGetPort());
  }();
  static const mach_port_t reply = mach_reply_port();
  if (size < 2 || !server) return 0;

  const uint8_t pick = data[0];
  const uint32_t count = data[1] % 4;
  size_t at = 2;
  std::vector<uint8_t> message(sizeof(mach_msg_header_t) + sizeof(uint32_t));
  std::vector<mach_port_t> ports;
  std::vector<std::pair<vm_address_t, vm_size_t>> regions;
  uint32_t descriptors = 0;

  for (uint32_t i = 0; i < count && at + 2 <= size; ++i, at += 2, ++descriptors) {
    const uint8_t kind = data[at];
    if (kind & 1) {
      mach_msg_ool_descriptor_t d{};
      vm_address_t address = 0;
      const vm_size_t length = data[at + 1] * 16u;
      if (length && vm_allocate(mach_task_self(), &address, length, VM_FLAGS_ANYWHERE) == KERN_SUCCESS)
        regions.emplace_back(address, length);
      d.address = address;
      d.size = mach_msg_size_t(address ? length : 0);
      d.copy = MACH_MSG_VIRTUAL_COPY;
      d.type = MACH_MSG_OOL_DESCRIPTOR;
      const auto *bytes = reinterpret_cast<const uint8_t *>(&d);
      message.insert(message.end(), bytes, bytes + sizeof d);
    } else {
      mach_msg_port_descriptor_t d{};
      const bool null_port = kind & 2;
      mach_port_t port = null_port ? MACH_PORT_NULL : new_port_with_send();
      if (port) ports.push_back(port);
      d.name = port;
      d.disposition = (kind & 4) ? MACH_MSG_TYPE_MAKE_SEND : MACH_MSG_TYPE_COPY_SEND;
      d.type = MACH_MSG_PORT_DESCRIPTOR;
      const auto *bytes = reinterpret_cast<const uint8_t *>(&d);
      message.insert(message.end(), bytes, bytes + sizeof d);
    }
  }
  const size_t body = std::min(size - std::min(size, at), kMaxBody);
  if (body) message.insert(message.end(), data + at, data + at + body);
  message.resize((message.size() + 3) & ~size_t(3));

  mach_msg_header_t header{};
  const bool complex = descriptors > 0 || (pick & 0x80);
  header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) |
                (complex ? MACH_MSGH_BITS_COMPLEX : 0);
  header.size = mach_msg_size_t(message.size());
  header.remote_port = server;
  header.local_port = reply;
  header.id = 40195 + (pick & 0x7F) % 25;
  std::memcpy(message.data(), &header, sizeof header);
  // A simple message has no descriptor count: the word is body.
  uint32_t word = complex ? descriptors : 0;
  std::memcpy(message.data() + sizeof header, &word, sizeof word);

  // 40000 would stop the server; the ids below the served range are
  // commit messages, fuzzed by the command-stream target.
  // The regions go as copies: they stay this side's either way.
  (void)mach_msg(reinterpret_cast<mach_msg_header_t *>(message.data()), MACH_SEND_MSG, header.size, 0,
                 MACH_PORT_NULL, 0, MACH_PORT_NULL);
  // The server answered everything before the ping once the ping returns.
  if (_LVSPing(server) != KERN_SUCCESS) abort();
  drain(reply);
  for (mach_port_t port : ports) mach_port_destroy(mach_task_self(), port);
  for (auto [address, length] : regions) vm_deallocate(mach_task_self(), address, length);
  return 0;
}
