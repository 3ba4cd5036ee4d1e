// Packets from other processes are checked whole before anything in them is
// used: every case here must be refused, and every descriptor closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <vector>

#include "platform/mach/sealed_file.h"
#include "platform/mach/wire_format.h"

using namespace mach::detail;

namespace {

#pragma pack(push, 4)
// Builds Mach packets by hand and feeds them to the decoder, checking that one honest packet is
// accepted and that each altered one is refused with its descriptors closed. A Case starts out
// valid, with a message body, matching items and real descriptors. A Lie then edits one aspect of
// it, and decode() encodes the result and hands bytes and descriptors to decode_packet. Edits must
// therefore come before decode().
struct Body {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_port_descriptor_t port;
  mach_msg_ool_descriptor_t memory;
};
#pragma pack(pop)

// A packet with one send right and one region of `size` bytes, and the
// descriptors that go with it.
struct Case {
  // Value-initialised, so fields the constructor leaves alone, such as the local port, start at
  // zero.
  Body body{};
  std::vector<PacketItem> items;
  // Parallel to items: fds[0] is the socket behind the send right, fds[1] the file behind the
  // region.
  std::vector<int> fds;
  // Stays empty unless a case prepares its own encoding, which decode() then uses as it is.
  std::vector<uint8_t> bytes;

  explicit Case(uint32_t size = 5000) {
    body.header.bits = MACH_MSGH_BITS_COMPLEX;
    body.header.size = sizeof body;
    body.header.id = 9;
    body.body.descriptor_count = 2;
    // The port name and the region's address are item numbers counted from one: 1 means items[0]
    // and 2 means items[1].
    body.port = {1, 0, 0, MACH_MSG_TYPE_PORT_SEND, MACH_MSG_PORT_DESCRIPTOR};
    body.memory.address = 2;
    body.memory.size = size;
    body.memory.type = MACH_MSG_OOL_DESCRIPTOR;
    int pair[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
    close(pair[1]);
    std::vector<uint8_t> data(size, 7);
    fds = {pair[0], make_sealed_file(data.data(), data.size())};
    items = {PacketItem{kItemSend, 0, 0, 0}, PacketItem{kItemMemory, 0, 0, size}};
  }

  // On success the descriptors pass to the packet's items, which the caller closes; on refusal
  // decode_packet has to close them.
  bool decode(IncomingPacket *packet, std::string *error) {
    std::vector<uint8_t> message(sizeof body);
    std::memcpy(message.data(), &body, sizeof body);
    if (bytes.empty()) bytes = encode_packet(message, items, false);
    return decode_packet(bytes.data(), bytes.size(), fds, packet, error);
  }

  // F_GETFD fails on a closed descriptor. Call this straight after decode(), because a descriptor
  // opened in between could reuse one of the numbers.
  bool all_closed() const {
    for (int fd : fds)
      if (fcntl(fd, F_GETFD) != -1) return false;
    return true;
  }
};

TEST(WireFormat, AnHonestPacketDecodes) {
  Case c;
  IncomingPacket packet;
  std::string error;
  ASSERT_TRUE(c.decode(&packet, &error)) << error;
  ASSERT_EQ(packet.items.size(), 2u);
  uint64_t size = packet.items[1].item.size;  // a packed field: read by value
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(packet.body.size(), sizeof(Body));
  for (auto &item : packet.items) close(item.fd);
}

struct Lie {
  const char *what;
  void (*apply)(Case &);
};

// Each entry spoils one thing and keeps the rest consistent, so that the intended check is the one
// reached. For example, the first raises both recorded sizes to 6000 over a 5000-byte file, while
// the second sets only the descriptor to 4096 against the item's 5000.
const Lie kLies[] = {
    {"file smaller than the region", [](Case &c) { c.body.memory.size = c.items[1].size = 6000; }},
    {"descriptor and item disagree", [](Case &c) { c.body.memory.size = 4096; }},
    {"region names the wrong item", [](Case &c) { c.body.memory.address = 1; }},
    {"the same item named twice", [](Case &c) { c.body.port.name = 2; }},
    {"a descriptor more than items",
     [](Case &c) {
       // Closed here because all_closed() looks only at what is still in fds. The message goes on
       // declaring two descriptors with one item left.
       close(c.fds.back());
       c.fds.pop_back();
       c.items.pop_back();
     }},
    {"an item the message does not name", [](Case &c) { c.body.port.name = MACH_PORT_NULL; }},
    {"right of the wrong kind", [](Case &c) { c.body.port.disposition = MACH_MSG_TYPE_PORT_SEND_ONCE; }},
    {"unsealed file",
     [](Case &c) {
       close(c.fds[1]);
       c.fds[1] = memfd_create("test", MFD_CLOEXEC);
       // The same length as the honest file, so only the seals differ.
       ftruncate(c.fds[1], 5000);
     }},
    {"socket of another type",
     [](Case &c) {
       close(c.fds[0]);
       int pair[2];
       socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
       close(pair[1]);
       c.fds[0] = pair[0];
     }},
    {"file where a socket belongs", [](Case &c) { std::swap(c.items[0], c.items[1]); }},
    {"header size disagrees", [](Case &c) { c.body.header.size = 200; }},
    {"local port named", [](Case &c) { c.body.header.local_port = 5; }},
    {"descriptors past the end", [](Case &c) { c.body.body.descriptor_count = 3; }},
    {"unknown descriptor type", [](Case &c) { c.body.memory.type = 4; }},
    {"packet cut short",
     [](Case &c) {
       std::vector<uint8_t> message(sizeof c.body);
       std::memcpy(message.data(), &c.body, sizeof c.body);
       // Encoded early so that decode() finds bytes filled and sends the shortened packet.
       c.bytes = encode_packet(message, c.items, false);
       c.bytes.resize(c.bytes.size() - 4);
     }},
    {"claims its message in a file",
     [](Case &c) {
       std::vector<uint8_t> message(sizeof c.body);
       std::memcpy(message.data(), &c.body, sizeof c.body);
       c.bytes = encode_packet(message, c.items, true);
     }},
};

TEST(WireFormat, LiesAreRefusedAndEveryDescriptorClosed) {
  for (const Lie &lie : kLies) {
    Case c;
    lie.apply(c);
    IncomingPacket packet;
    std::string error;
    EXPECT_FALSE(c.decode(&packet, &error)) << lie.what;
    EXPECT_FALSE(error.empty()) << lie.what;
    EXPECT_TRUE(c.all_closed()) << lie.what;
  }
}

TEST(WireFormat, TheSizeThatLiesIsNamed) {
  Case c;
  c.body.memory.size = c.items[1].size = 6000;
  IncomingPacket packet;
  std::string error;
  EXPECT_FALSE(c.decode(&packet, &error));
  EXPECT_EQ(error, "out-of-line size 6000 does not match its file (5000 bytes)");
}

}  // namespace
