// Fuzz target of the packets that carry messages between processes: any
// bytes, with any descriptors beside them, are either refused with a reason
// (every descriptor closed) or become a message whose rights and memory can
// be taken apart again.
//
// Input: byte 0 picks how many descriptors come along (0-4) and whether the
// rest is a raw packet or items and a message body to be framed; then one
// byte per descriptor picks its kind (a socket, a sealed file, a shareable
// file, something else) and two bytes its size.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mach/ipc_space.h"
#include "platform/mach/sealed_file.h"
#include "platform/mach/transport.h"
#include "platform/mach/wire_format.h"

using namespace mach::detail;

namespace {

int make_descriptor(uint8_t kind, size_t size) {
  switch (kind % 4) {
    case 0: {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
      close(pair[1]);
      return pair[0];
    }
    case 1: {
      std::vector<uint8_t> bytes(size, 0x5a);
      return make_sealed_file(bytes.data(), bytes.size());
    }
    case 2:
      return make_shared_file(size ? size * 4096 : 4096);
    default:
      return open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t count = data[0] % 5;
  bool framed = data[0] & 0x80;
  size_t offset = 1;
  std::vector<int> fds;
  for (size_t i = 0; i < count && offset + 3 <= size; ++i, offset += 3) {
    size_t length = size_t(data[offset + 1]) | size_t(data[offset + 2]) << 8;
    int fd = make_descriptor(data[offset], length);
    if (fd >= 0) fds.push_back(fd);
  }
  std::vector<uint8_t> packet(data + offset, data + size);
  if (framed && !packet.empty()) {
    // Items as given, the rest as the message: reaches the reference checks.
    size_t items = std::min<size_t>(packet[0], (packet.size() - 1) / sizeof(PacketItem));
    std::vector<PacketItem> list(items);
    if (items) std::memcpy(list.data(), packet.data() + 1, items * sizeof(PacketItem));
    std::vector<uint8_t> body(packet.begin() + 1 + long(items * sizeof(PacketItem)), packet.end());
    packet = encode_packet(body, list, false);
  }

  IncomingPacket incoming;
  std::string error;
  if (!decode_packet(packet.data(), packet.size(), fds, &incoming, &error)) {
    if (error.empty()) std::abort();  // a refusal must say why
    for (int fd : fds)
      if (fcntl(fd, F_GETFD) != -1) std::abort();  // and close everything
    return 0;
  }
  if (incoming.body.size() < sizeof(mach_msg_header_t)) std::abort();
  Space &s = space();
  std::lock_guard<std::mutex> guard(s.lock);
  MessagePtr message = message_from_packet(s, incoming, &error);
  if (message) destroy_message(s, std::move(message));
  return 0;
}
