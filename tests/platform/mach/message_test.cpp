/*
 * Exercises sending and receiving of messages by having the process talk to ports it holds itself,
 * so one test sees both ends. Most cases send first and then receive with a zero timeout: the
 * message is already queued, and a time-out proves that nothing was. Cases about blocking put one
 * side on a second thread and read its result only after join. Received bytes are checked at fixed
 * offsets or copied into a struct, with the trailer directly behind the message. Tests make their
 * own ports and destroy them at the end, so queue limits and leftover messages do not carry over.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>

#include <thread>
#include <vector>

#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

// Sets how many messages the port queues before senders are held back. The ASSERT inside ends only
// this helper: after a failure the calling test is marked failed but runs on with the old limit.
void set_qlimit(mach_port_t port, uint32_t limit) {
  mach_port_limits_t limits{limit};
  ASSERT_EQ(mach_port_set_attributes(mach_task_self(), port, MACH_PORT_LIMITS_INFO,
                                     reinterpret_cast<mach_port_info_t>(&limits), MACH_PORT_LIMITS_INFO_COUNT),
            KERN_SUCCESS);
}

bool readable(int fd) {
  // The zero timeout makes this a look at the present state, not a wait. Testing POLLIN as well
  // matters because poll also returns 1 for error conditions, such as POLLNVAL on a closed
  // descriptor.
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Whether the process may write the bytes at address: reading into
// memory that is not writable fails with EFAULT instead of faulting.
bool writable(void *address, size_t size) {
  // When the memory is writable, the probe overwrites it with zeros, so compare a region's
  // contents before calling this.
  int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ssize_t n = read(zero, address, size);
  close(zero);
  return n == ssize_t(size);
}

#pragma pack(push, 4)
// The descriptor count must follow the 24-byte header directly, and the descriptors follow the
// count. The port descriptor starts at 28 and the memory descriptor at 40, which is where
// AFailedSendMovesNothing reads the received address. The tail shows that inline data behind the
// descriptors arrives too.
struct ComplexMessage {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_port_descriptor_t port;
  mach_msg_ool_descriptor_t memory;
  uint32_t tail;
};
#pragma pack(pop)

// Builds a valid message with one port and one memory descriptor, which tests then spoil one field
// at a time. MACH_PORT_NULL with disposition 0 carries no right. Only the address of data is
// stored, so the memory has to stay valid until the send.
ComplexMessage complex_message(mach_port_t dest, mach_port_t carried, mach_msg_type_name_t disposition,
                               const void *data, uint32_t size) {
  ComplexMessage m{};
  // The complex bit is what has the words after the header read as descriptors. COPY_SEND leaves
  // the caller's own send right to dest in place, so the same port can be used for several sends.
  m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.size = sizeof m;
  m.header.remote_port = dest;
  m.header.id = 40002;
  m.body.descriptor_count = 2;
  m.port.name = carried;
  m.port.disposition = uint8_t(disposition);
  m.port.type = MACH_MSG_PORT_DESCRIPTOR;
  m.memory.address = uint64_t(uintptr_t(data));
  m.memory.size = size;
  m.memory.copy = MACH_MSG_VIRTUAL_COPY;
  m.memory.type = MACH_MSG_OOL_DESCRIPTOR;
  m.tail = 0xfeedface;
  return m;
}

// Passes no MACH_SEND_TIMEOUT, so on a full queue this would block. Its callers use it on ports
// with room.
mach_msg_return_t send(ComplexMessage &m) {
  return mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL);
}

TEST(Message, SimpleMessageArrivesWithItsHeaderAndTrailer) {
  mach_port_t port = new_port();
  ASSERT_EQ(send_simple(port, 1234, 0xabcdef), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 1234);
  EXPECT_EQ(b.header()->size, sizeof(SimpleMessage));
  EXPECT_EQ(b.header()->local_port, port);
  EXPECT_EQ(b.header()->remote_port, MACH_PORT_NULL);
  // On receipt the two sides are swapped: the destination is now the local port, with the kind of
  // right it was sent to in the local half of the bits. The remote half is 0 because no reply port
  // was given.
  EXPECT_EQ(b.header()->bits, MACH_MSGH_BITS(0, MACH_MSG_TYPE_PORT_SEND));
  EXPECT_EQ(b.at<uint32_t>(24), 0xabcdefu);
  // The payload ends at 24 + 4 = 28, so the trailer's type is at 28 and its size at 32.
  EXPECT_EQ(b.at<uint32_t>(28), 0u);  // trailer type
  EXPECT_EQ(b.at<uint32_t>(32), MACH_MSG_TRAILER_SIZE);
  destroy(port);
}

// Added to the receive options to ask for a trailer with elements up to the audit token. Without
// it the receive appends the short 8-byte trailer.
constexpr mach_msg_option_t kAuditTrailer =
    MACH_RCV_TRAILER_TYPE(MACH_MSG_TRAILER_FORMAT_0) | MACH_RCV_TRAILER_ELEMENTS(MACH_RCV_TRAILER_AUDIT);

// Asked for, the trailer names the sender: a message of this process names
// this process and its user, one the layer made names process 0. It needs
// its room, or the message stays queued.
TEST(Message, TheAuditTrailerNamesTheSender) {
  mach_port_t port = new_port();
  ASSERT_EQ(send_simple(port, 1, 7), MACH_MSG_SUCCESS);
  Buffer b;
  // The larger trailer counts against the receive limit just as the message does. With one byte
  // less the receive fails, and the next call must still find the same message, although
  // MACH_RCV_LARGE is not passed here.
  const mach_msg_size_t needed = sizeof(SimpleMessage) + sizeof(mach_msg_audit_trailer_t);
  EXPECT_EQ(mach_msg(b.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT | kAuditTrailer, 0, needed - 1, port, 0, 0),
            MACH_RCV_TOO_LARGE);
  ASSERT_EQ(mach_msg(b.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT | kAuditTrailer, 0, needed, port, 0, 0),
            MACH_MSG_SUCCESS);
  auto trailer = b.at<mach_msg_audit_trailer_t>(sizeof(SimpleMessage));
  EXPECT_EQ(trailer.type, MACH_MSG_TRAILER_FORMAT_0);
  EXPECT_EQ(trailer.size, sizeof(mach_msg_audit_trailer_t));
  EXPECT_EQ(audit_token_to_pid(trailer.audit), getpid());
  EXPECT_EQ(audit_token_to_euid(trailer.audit), geteuid());
  EXPECT_EQ(trailer.sender.val[0], geteuid());
  EXPECT_EQ(trailer.sender.val[1], getegid());

  // A send-once right given up unused: the layer's own notification.
  SimpleMessage m{};
  // MAKE_SEND_ONCE creates the reply right from the port's own receive right. Receiving the
  // message gives this process that right under the name in remote_port. Deallocating it unused
  // queues the notification on the same port, so the message has to be received first.
  m.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  m.header.size = sizeof m;
  m.header.remote_port = port;
  m.header.local_port = port;
  m.header.id = 2;
  ASSERT_EQ(mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  ASSERT_NE(b.header()->remote_port, MACH_PORT_NULL);
  mach_port_deallocate(mach_task_self(), b.header()->remote_port);  // the notification follows
  ASSERT_EQ(mach_msg(b.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT | kAuditTrailer, 0, sizeof b.bytes, port, 0, 0),
            MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, MACH_NOTIFY_SEND_ONCE);
  // The notification need not be as long as SimpleMessage, so the trailer is found through the
  // size in the received header.
  trailer = b.at<mach_msg_audit_trailer_t>(b.header()->size);
  EXPECT_EQ(audit_token_to_pid(trailer.audit), 0);
  destroy(port);
}

TEST(Message, MessagesArriveInOrder) {
  mach_port_t port = new_port();
  // These sends have no timeout and nobody receives in between, so the default queue limit has to
  // admit four messages or the test would block here.
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(send_simple(port, 1, i), MACH_MSG_SUCCESS);
  Buffer b;
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
    EXPECT_EQ(b.at<uint32_t>(24), i);
  }
  destroy(port);
}

TEST(Message, ReceiveTimesOutWhenNothingComes) {
  mach_port_t port = new_port();
  Buffer b;
  // A timeout of 0 polls without waiting, while 5 waits for a few milliseconds. Both must end with
  // the same code.
  EXPECT_EQ(receive(b, port, 0), MACH_RCV_TIMED_OUT);
  EXPECT_EQ(receive(b, port, 5), MACH_RCV_TIMED_OUT);
  destroy(port);
}

TEST(Message, TooLargeForTheBufferStaysQueuedAndReportsItsSize) {
  mach_port_t port = new_port();
  ASSERT_EQ(send_simple(port, 77, 5), MACH_MSG_SUCCESS);
  Buffer b;
  // The message (28 bytes) needs its 8-byte trailer too.
  for (mach_msg_size_t size : {24u, 28u, 35u}) {
    // Cleared each round so that the size checked below was written by this receive and not left
    // by the one before. The sizes stand for a header alone (24), the message without its trailer
    // (28) and one byte short of the 36 needed.
    b.header()->size = 0;
    EXPECT_EQ(receive(b, port, 0, size), MACH_RCV_TOO_LARGE) << size;
    EXPECT_EQ(b.header()->size, sizeof(SimpleMessage)) << size;
  }
  ASSERT_EQ(receive(b, port, 0, 36), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 77);
  // The three failed attempts must have left exactly one message, which the successful receive
  // took away.
  EXPECT_EQ(receive(b, port, 0), MACH_RCV_TIMED_OUT);
  destroy(port);
}

TEST(Message, InvalidDestinationsAndReplies) {
  mach_port_t port = new_port(), receive_only = new_port(false);
  EXPECT_EQ(send_simple(MACH_PORT_NULL, 1), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(send_simple(0x7ffffff0, 1), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(send_simple(receive_only, 1), MACH_SEND_INVALID_DEST);  // no send right to copy
  // MAKE_SEND needs only the receive right, so the port refused just above for COPY_SEND is
  // accepted here.
  EXPECT_EQ(send_simple(receive_only, 1, 0, 0, 0, MACH_MSG_TYPE_MAKE_SEND), MACH_MSG_SUCCESS);
  // Pins the numeric value, which callers may see as a bare number.
  EXPECT_EQ(MACH_SEND_INVALID_DEST, 0x10000003);
  SimpleMessage m{};
  m.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_COPY_SEND);
  // The destination is valid, so the error can come only from the reply port.
  m.header.remote_port = port;
  m.header.local_port = receive_only;  // holds no send right
  EXPECT_EQ(mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, 0, 0, 0), MACH_SEND_INVALID_REPLY);
  destroy(port);
  destroy(receive_only);
}

TEST(Message, MalformedMessagesAreRefused) {
  mach_port_t port = new_port();
  SimpleMessage m{};
  m.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.remote_port = port;
  // The length passed to mach_msg decides here, as header.size stays 0. 20 bytes cannot hold the
  // 24-byte header; 26 can, but is not a multiple of 4.
  EXPECT_EQ(mach_msg(&m.header, MACH_SEND_MSG, 20, 0, 0, 0, 0), MACH_SEND_MSG_TOO_SMALL);
  EXPECT_EQ(mach_msg(&m.header, MACH_SEND_MSG, 26, 0, 0, 0, 0), MACH_SEND_MSG_TOO_SMALL);
  m.header.bits |= MACH_MSGH_BITS_COMPLEX;
  // The payload lies at offset 24, where a complex message has its descriptor count. A count of 1
  // then asks for a descriptor beyond byte 28, the end of the message.
  m.payload = 1;  // one descriptor that does not fit
  EXPECT_EQ(mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, 0, 0, 0), MACH_SEND_MSG_TOO_SMALL);
  ComplexMessage c = complex_message(port, MACH_PORT_NULL, 0, nullptr, 0);
  c.port.type = 5;
  EXPECT_EQ(send(c), MACH_SEND_INVALID_TYPE);
  c = complex_message(port, MACH_PORT_NULL, 0, nullptr, 16);  // size without memory
  EXPECT_EQ(send(c), MACH_SEND_INVALID_MEMORY);
  Buffer b;
  // None of the refused sends may have queued anything.
  EXPECT_EQ(receive(b, port, 0), MACH_RCV_TIMED_OUT);
  destroy(port);
}

TEST(Message, ComplexMessageCarriesASendRightAndReadOnlyMemory) {
  mach_port_t dest = new_port(), carried = new_port();
  // 5000 bytes reach into a second 4096-byte page, so the copy is checked across a page boundary.
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ComplexMessage m = complex_message(dest, carried, MACH_MSG_TYPE_COPY_SEND, data.data(), uint32_t(data.size()));
  ASSERT_EQ(send(m), MACH_MSG_SUCCESS);
  data.assign(data.size(), 0);  // the message holds its own copy

  Buffer b;
  ASSERT_EQ(receive(b, dest, 0), MACH_MSG_SUCCESS);
  ComplexMessage r;
  std::memcpy(&r, b.bytes, sizeof r);
  EXPECT_TRUE(r.header.bits & MACH_MSGH_BITS_COMPLEX);
  EXPECT_EQ(r.body.descriptor_count, 2u);
  EXPECT_EQ(r.port.name, carried);  // joins the name that already denotes the port
  EXPECT_EQ(r.port.disposition, MACH_MSG_TYPE_PORT_SEND);
  EXPECT_EQ(r.memory.size, 5000u);
  EXPECT_EQ(r.tail, 0xfeedfaceu);
  auto *received = reinterpret_cast<uint8_t *>(uintptr_t(r.memory.address));
  ASSERT_NE(received, nullptr);
  bool same = true;
  for (size_t i = 0; i < 5000; ++i) same &= received[i] == uint8_t(i * 7);
  EXPECT_TRUE(same);
  // Comes after the comparison, since the probe would zero the bytes if the region were writable.
  EXPECT_FALSE(writable(received, 16));
  // The received region belongs to the receiver, which has to unmap it itself.
  EXPECT_EQ(vm_deallocate(mach_task_self(), vm_address_t(received), 5000), KERN_SUCCESS);
  // Two send references now: the original and the received one.
  EXPECT_EQ(mach_port_mod_refs(mach_task_self(), carried, MACH_PORT_RIGHT_SEND, -2), KERN_SUCCESS);
  destroy(dest);
  destroy(carried);
}

TEST(Message, DeallocatingSenderRegionsGoAwayWithTheSend) {
  mach_port_t dest = new_port();
  vm_address_t region = 0;
  ASSERT_EQ(vm_allocate(mach_task_self(), &region, 8192, VM_FLAGS_ANYWHERE), KERN_SUCCESS);
  std::memset(reinterpret_cast<void *>(region), 0x5a, 8192);
  ComplexMessage m = complex_message(dest, MACH_PORT_NULL, 0, reinterpret_cast<void *>(region), 8192);
  m.memory.deallocate = 1;
  ASSERT_EQ(send(m), MACH_MSG_SUCCESS);
  // Checked before the receive, which may map the received region at the address just freed and
  // make this look mapped again.
  EXPECT_NE(msync(reinterpret_cast<void *>(region), 4096, MS_ASYNC), 0);  // unmapped
  Buffer b;
  ASSERT_EQ(receive(b, dest, 0), MACH_MSG_SUCCESS);
  ComplexMessage r;
  std::memcpy(&r, b.bytes, sizeof r);
  EXPECT_EQ(r.port.name, MACH_PORT_NULL);
  // The last byte lies in the second page, so the whole region must have outlived the sender's
  // mapping.
  EXPECT_EQ(reinterpret_cast<uint8_t *>(uintptr_t(r.memory.address))[8191], 0x5a);
  vm_deallocate(mach_task_self(), vm_address_t(r.memory.address), r.memory.size);
  destroy(dest);
}

TEST(Message, AFailedSendMovesNothing) {
  mach_port_t dest = new_port(), carried = new_port();
  uint8_t byte = 1;
  ComplexMessage m = complex_message(dest, carried, MACH_MSG_TYPE_MOVE_SEND, &byte, 1);
  // The port descriptor comes first and is valid. The send must therefore leave its right alone,
  // or restore it, when the second descriptor fails.
  m.memory.type = 9;  // the second descriptor is bad
  EXPECT_EQ(send(m), MACH_SEND_INVALID_TYPE);
  EXPECT_EQ(type_of(carried), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  // Two moves of a name that holds one reference.
  m = complex_message(dest, carried, MACH_MSG_TYPE_MOVE_SEND, &byte, 1);
  // The reply port and the port descriptor both move the same name. Each move would be valid
  // alone, but the single send reference cannot serve both.
  m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MOVE_SEND);
  m.header.local_port = carried;
  EXPECT_EQ(send(m), MACH_SEND_INVALID_RIGHT);
  EXPECT_EQ(type_of(carried), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  Buffer b;
  EXPECT_EQ(receive(b, dest, 0), MACH_RCV_TIMED_OUT);
  // A move that succeeds takes the reference along.
  m = complex_message(dest, carried, MACH_MSG_TYPE_MOVE_SEND, &byte, 1);
  ASSERT_EQ(send(m), MACH_MSG_SUCCESS);
  EXPECT_EQ(type_of(carried), MACH_PORT_TYPE_RECEIVE);
  ASSERT_EQ(receive(b, dest, 0), MACH_MSG_SUCCESS);
  // This process holds the receive right too, so the arriving send right joins the name it left.
  EXPECT_EQ(type_of(carried), MACH_PORT_TYPE_RECEIVE | MACH_PORT_TYPE_SEND);
  // Offset 40 is the address in the memory descriptor: 24 for the header, 4 for the count and 12
  // for the port descriptor.
  vm_deallocate(mach_task_self(), vm_address_t(b.at<uint64_t>(40)), 1);
  destroy(dest);
  destroy(carried);
}

TEST(Message, AFullQueueHoldsBackSendersButNotSendOnceRights) {
  mach_port_t port = new_port();
  set_qlimit(port, 1);
  ASSERT_EQ(send_simple(port, 1), MACH_MSG_SUCCESS);
  EXPECT_EQ(send_simple(port, 2, 0, MACH_SEND_TIMEOUT, 0), MACH_SEND_TIMED_OUT);
  EXPECT_EQ(send_simple(port, 2, 0, MACH_SEND_TIMEOUT, 5), MACH_SEND_TIMED_OUT);
  // With the limit at 1 and one message queued, this goes in as a second one, while the ordinary
  // sends above time out.
  EXPECT_EQ(send_simple(port, 3, 0, MACH_SEND_TIMEOUT, 0, MACH_MSG_TYPE_MAKE_SEND_ONCE), MACH_MSG_SUCCESS);
  Buffer b;
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 1);
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 3);
  // Both messages are out, so an ordinary send fits again. This also shows that the message sent
  // past the limit did not use up room for good.
  EXPECT_EQ(send_simple(port, 4, 0, MACH_SEND_TIMEOUT, 0), MACH_MSG_SUCCESS);
  destroy(port);
}

TEST(Message, ABlockedSenderGoesOnWhenTheReceiverMakesRoom) {
  mach_port_t port = new_port();
  set_qlimit(port, 1);
  ASSERT_EQ(send_simple(port, 1), MACH_MSG_SUCCESS);
  mach_msg_return_t result = -1;
  // The thread may reach its send before or after the first receive. Either way message 1 comes
  // out first, and only kPatience bounds the wait for message 2.
  std::thread sender([&] { result = send_simple(port, 2); });
  Buffer b;
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 1);
  ASSERT_EQ(receive(b, port, kPatience), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 2);
  sender.join();
  EXPECT_EQ(result, MACH_MSG_SUCCESS);
  destroy(port);
}

TEST(Message, ABlockedReceiverWakesForAMessageFromAnotherThread) {
  mach_port_t port = new_port();
  Buffer b;
  mach_msg_return_t result = -1;
  // Waits without a timeout and writes b and result from the thread, so both may be read only
  // after join. If the send happens first, the receive simply finds the message queued.
  std::thread receiver([&] {
    result = mach_msg(b.header(), MACH_RCV_MSG, 0, sizeof b.bytes, port, 0, MACH_PORT_NULL);
  });
  ASSERT_EQ(send_simple(port, 9), MACH_MSG_SUCCESS);
  receiver.join();
  EXPECT_EQ(result, MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 9);
  destroy(port);
}

TEST(Message, AReceiverOfADestroyedPortIsWoken) {
  mach_port_t port = new_port();
  Buffer b;
  // Starts as 0, the success code, which the final check does not accept, so the thread must have
  // stored one of the two errors.
  mach_msg_return_t result = 0;
  std::thread receiver([&] {
    result = mach_msg(b.header(), MACH_RCV_MSG, 0, sizeof b.bytes, port, 0, MACH_PORT_NULL);
  });
  destroy(port);
  receiver.join();
  // Either it was already waiting, or the name was gone when it looked.
  EXPECT_TRUE(result == MACH_RCV_PORT_DIED || result == MACH_RCV_INVALID_NAME) << std::hex << result;
}

TEST(PortSet, DeliversTheOldestMessageOfItsMembers) {
  mach_port_t set, a = new_port(), b_port = new_port();
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set), KERN_SUCCESS);
  ASSERT_EQ(send_simple(a, 0), MACH_MSG_SUCCESS);  // queued before joining: still counts
  mach_port_move_member(mach_task_self(), a, set);
  mach_port_move_member(mach_task_self(), b_port, set);
  ASSERT_EQ(send_simple(b_port, 1), MACH_MSG_SUCCESS);
  ASSERT_EQ(send_simple(a, 2), MACH_MSG_SUCCESS);
  ASSERT_EQ(send_simple(b_port, 3), MACH_MSG_SUCCESS);
  Buffer b;
  // Ids 0 to 3 were sent alternately to the two ports. Emptying one member before the other would
  // give 0, 2, 1, 3, so the set must follow the order of sending across its members.
  mach_port_t expected[] = {a, b_port, a, b_port};
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(receive(b, set, 0), MACH_MSG_SUCCESS);
    EXPECT_EQ(b.header()->id, mach_msg_id_t(i));
    // The header names the member and not the set, which is how a receiver on a set learns which
    // port was addressed.
    EXPECT_EQ(b.header()->local_port, expected[i]);
  }
  EXPECT_EQ(receive(b, set, 0), MACH_RCV_TIMED_OUT);
  destroy(a);
  destroy(b_port);
  destroy(set);
}

TEST(PortSet, ReceivingOnASetWakesForAnyMember) {
  mach_port_t set, a = new_port();
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set), KERN_SUCCESS);
  mach_port_move_member(mach_task_self(), a, set);
  Buffer b;
  mach_msg_return_t result = -1;
  // The receive names only the set, so a send to a member has to wake a waiter on the set.
  std::thread receiver([&] {
    result = mach_msg(b.header(), MACH_RCV_MSG, 0, sizeof b.bytes, set, 0, MACH_PORT_NULL);
  });
  ASSERT_EQ(send_simple(a, 5), MACH_MSG_SUCCESS);
  receiver.join();
  EXPECT_EQ(result, MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->local_port, a);
  destroy(a);
  destroy(set);
}

TEST(EventFd, IsReadableWhileMessagesAreQueued) {
  mach_port_t set, port = new_port();
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set), KERN_SUCCESS);
  int port_fd = -1, set_fd = -1;
  ASSERT_EQ(mach::port_event_fd(mach_task_self(), port, &port_fd), KERN_SUCCESS);
  ASSERT_EQ(mach::port_event_fd(mach_task_self(), set, &set_fd), KERN_SUCCESS);
  EXPECT_FALSE(readable(port_fd));
  ASSERT_EQ(send_simple(port, 1), MACH_MSG_SUCCESS);
  ASSERT_EQ(send_simple(port, 2), MACH_MSG_SUCCESS);
  EXPECT_TRUE(readable(port_fd));
  // The port is not a member yet, so its queue must not show on the set. Joining with messages
  // already queued makes the set readable without a new send.
  EXPECT_FALSE(readable(set_fd));
  mach_port_move_member(mach_task_self(), port, set);
  EXPECT_TRUE(readable(set_fd));
  Buffer b;
  ASSERT_EQ(receive(b, set, 0), MACH_MSG_SUCCESS);
  // One of the two messages is still queued, so a single receive must not clear either descriptor.
  EXPECT_TRUE(readable(port_fd));
  EXPECT_TRUE(readable(set_fd));
  // Taken from the port directly and not through the set, yet the set's descriptor has to go quiet
  // as well.
  ASSERT_EQ(receive(b, port, 0), MACH_MSG_SUCCESS);
  EXPECT_FALSE(readable(port_fd));
  EXPECT_FALSE(readable(set_fd));
  int again = -1;
  mach::port_event_fd(mach_task_self(), port, &again);
  // Asking again yields the descriptor already handed out for the port, not a second one.
  EXPECT_EQ(again, port_fd);
  EXPECT_EQ(mach::port_event_fd(mach_task_self(), MACH_PORT_NULL, &again), KERN_INVALID_NAME);
  // Only this task's names: another task is an invalid destination, and
  // the descriptor is not handed out.
  again = -1;
  // Resetting again to -1 beforehand matters: it held port_fd, and the next check relies on the
  // failed call leaving the variable untouched.
  EXPECT_EQ(mach::port_event_fd(mach_task_self() + 1, port, &again), MACH_SEND_INVALID_DEST);
  EXPECT_EQ(again, -1);
  EXPECT_EQ(mach::port_event_fd(mach_task_self(), port, nullptr), KERN_INVALID_ARGUMENT);
  destroy(port);
  destroy(set);
}

}  // namespace
