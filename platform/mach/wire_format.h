// The packet that carries one message over a socket.
//
// Layout: a PacketHeader, item_count PacketItems, then the message bytes
// (unless they travel in a sealed file, the last item). Item i describes
// the i-th descriptor passed with the packet (SCM_RIGHTS). In the message
// bytes, every right and every out-of-line region names its item instead of
// a port or an address: the header's remote-port field the reply right's
// item, a port descriptor's name its item (0 null, ~0 dead), an out-of-line
// descriptor's address its item (0 for an empty region); item numbers count
// from 1. Items are referenced in order, each exactly once, so that nothing
// arrives that the message does not account for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mach/mach_types.h"

namespace mach::detail {

inline constexpr uint32_t kPacketMagic = 0x504d5648;  // "HVMP"
inline constexpr uint32_t kPacketVersion = 1;
inline constexpr uint32_t kMaxPacketItems = 250;         // below the kernel's 253 descriptors
inline constexpr uint32_t kInlineBodyLimit = 32 * 1024;  // larger messages go in a file
inline constexpr uint32_t kMaxMessageSize = 64u << 20;

enum ItemKind : uint32_t {
  kItemSend = 1,         // a socket: send right
  kItemSendOnce = 2,     // a socket: send-once right
  kItemMemoryEntry = 3,  // a shared file: memory entry (offset, size, prot)
  kItemMemory = 4,       // a sealed file: out-of-line memory (size)
  kItemBody = 5,         // a sealed file: the message bytes (size)
};
inline constexpr uint32_t kPacketBodyInFile = 1;

#pragma pack(push, 4)
struct PacketHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t body_size;
  uint32_t item_count;
  uint32_t flags;
  uint32_t reserved;
};
struct PacketItem {
  uint32_t kind;
  int32_t prot;
  uint64_t offset;
  uint64_t size;
};
#pragma pack(pop)

inline constexpr size_t kMaxPacketSize =
    sizeof(PacketHeader) + kMaxPacketItems * sizeof(PacketItem) + kInlineBodyLimit;

// The packet bytes for a message whose rights and regions already name
// their items; with body_in_file the bytes are not included (the last item
// is the body file).
std::vector<uint8_t> encode_packet(const std::vector<uint8_t> &body, const std::vector<PacketItem> &items,
                                   bool body_in_file);

struct IncomingItem {
  PacketItem item{};
  int fd = -1;
};

// A packet that passed every check: the message bytes (still naming items)
// and its items with their descriptors, which the caller now owns.
struct IncomingPacket {
  std::vector<uint8_t> body;
  std::vector<IncomingItem> items;
};

// Checks a received packet against the descriptors that came with it: the
// layout, every reference, every descriptor's kind, size and seals, and the
// owner of every socket. On failure every descriptor is closed and *error
// says why.
bool decode_packet(const uint8_t *data, size_t size, const std::vector<int> &fds, IncomingPacket *out,
                   std::string *error);

}  // namespace mach::detail
