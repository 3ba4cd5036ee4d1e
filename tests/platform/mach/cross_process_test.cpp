// Two processes talking through a bootstrap name: the test forks a client.
// Children report through their exit status; every wait has a generous
// limit that only keeps a broken build from hanging.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <vector>

#include "platform/mach/peer_credentials.h"
#include "platform/mach/sealed_file.h"
#include "platform/mach/transport.h"
#include "platform/mach/wire_format.h"
#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

#pragma pack(push, 4)
// The message sent by most tests here. The header takes 24 bytes and the body 4, so the port
// descriptor starts at 28 and the memory descriptor at 40. Packing to 4 prevents padding that
// would change these offsets or the size sent in the header.
struct Commit {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_port_descriptor_t port;
  mach_msg_ool_descriptor_t memory;
  uint32_t checksum;
};
#pragma pack(pop)

// Each step multiplies by 31, so the order of bytes counts: {1, 2} gives 1 * 31 + 2 = 33, while
// {2, 1} gives 63. Overflow wraps, which is well defined for unsigned values.
uint32_t checksum(const uint8_t *data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = sum * 31 + data[i];
  return sum;
}

// The first term repeats every 256 bytes; the second changes from block to block, so a misplaced
// block is noticed. Index 44 gives 60, and index 300, which is 256 further on, gives 61. Both
// processes can rebuild the same data without sending it.
std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t((i * 13) ^ (i >> 8));
  return data;
}

// The iterator's own descriptor is counted too. It is there in each call, so two counts can be
// compared, but a single count is one too high.
size_t open_descriptor_count() {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Returns null instead of raising a test failure, because it runs in forked children, which can
// report only through their exit status.
mach_port_t look_up(const std::string &name) {
  mach_port_t port = MACH_PORT_NULL;
  if (bootstrap_look_up(bootstrap(), name.c_str(), &port) != KERN_SUCCESS) return MACH_PORT_NULL;
  return port;
}

// The counterpart for the parent process, where a test expectation is recorded properly.
mach_port_t check_in(const std::string &name) {
  mach_port_t port = MACH_PORT_NULL;
  EXPECT_EQ(bootstrap_check_in(bootstrap(), name.c_str(), &port), KERN_SUCCESS);
  return port;
}

// Sends a commit-like message: a send right made from `carried` and
// out-of-line memory.
mach_msg_return_t send_commit(mach_port_t server, mach_port_t carried, const std::vector<uint8_t> &data) {
  Commit m{};
  m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.size = sizeof m;
  m.header.remote_port = server;
  m.header.id = 40003;
  m.body.descriptor_count = 2;
  m.port.name = carried;
  // The new send right is made from a receive right, so the caller must hold the receive right for
  // `carried`; it keeps that right after the send.
  m.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
  m.port.type = MACH_MSG_PORT_DESCRIPTOR;
  // The message holds only the address. The bytes must stay valid until mach_msg returns, and they
  // remain the caller's, since the descriptor does not ask for deallocation.
  m.memory.address = uint64_t(uintptr_t(data.data()));
  m.memory.size = uint32_t(data.size());
  m.memory.copy = MACH_MSG_VIRTUAL_COPY;
  m.memory.type = MACH_MSG_OOL_DESCRIPTOR;
  m.checksum = checksum(data.data(), data.size());
  return mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL);
}

// Receives a commit and checks its memory; returns the carried right.
mach_port_t receive_commit(mach_port_t server, size_t expected_size) {
  Buffer b;
  EXPECT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  Commit r;
  // Copied out of the byte buffer, so the fields can be read as a struct without depending on the
  // buffer's type.
  std::memcpy(&r, b.bytes, sizeof r);
  EXPECT_EQ(r.header.id, 40003);
  EXPECT_EQ(r.header.size, sizeof(Commit));
  EXPECT_EQ(r.header.local_port, server);
  EXPECT_TRUE(r.header.bits & MACH_MSGH_BITS_COMPLEX);
  EXPECT_EQ(r.body.descriptor_count, 2u);
  EXPECT_EQ(r.port.type, MACH_MSG_PORT_DESCRIPTOR);
  // The sender asked for a right to be made; the receiver sees the result, a send right, and not
  // the sender's instruction.
  EXPECT_EQ(r.port.disposition, MACH_MSG_TYPE_PORT_SEND);
  EXPECT_EQ(r.memory.type, MACH_MSG_OOL_DESCRIPTOR);
  EXPECT_EQ(r.memory.size, expected_size);
  auto *data = reinterpret_cast<const uint8_t *>(uintptr_t(r.memory.address));
  if (data) {
    EXPECT_EQ(checksum(data, r.memory.size), r.checksum);
    // Out-of-line memory arrives as a mapping owned by the receiver, so it has to be released
    // here.
    EXPECT_EQ(vm_deallocate(mach_task_self(), vm_address_t(data), r.memory.size), KERN_SUCCESS);
  } else {
    ADD_FAILURE() << "no out-of-line memory";
  }
  // The reference on this right passes to the caller, who must release it.
  return r.port.name;
}

TEST(CrossProcess, ComplexMessageWithMemoryAndASendRightThroughABootstrapName) {
  std::string name = unique_service("commit");
  mach_port_t server = check_in(name);
  ASSERT_NE(server, MACH_PORT_NULL);

  // The child is forked after the check-in, so the name is certain to be published when it looks
  // it up.
  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    mach_port_t mine = new_port(false);
    if (!to_server || !mine) return 10;
    std::vector<uint8_t> data = pattern(100000);
    if (send_commit(to_server, mine, data) != MACH_MSG_SUCCESS) return 11;
    // The server answers on the right it was given.
    Buffer b;
    if (receive(b, mine, kPatience) != MACH_MSG_SUCCESS) return 12;
    // Offset 24 is the first payload word, right behind the header. The matching checksum shows
    // that the server read the whole block.
    if (b.header()->id != 41000 || b.at<uint32_t>(24) != checksum(data.data(), data.size())) return 13;
    return 0;
  });

  std::vector<uint8_t> data = pattern(100000);
  mach_port_t client = receive_commit(server, data.size());
  ASSERT_NE(client, MACH_PORT_NULL);
  // The client's port can be sent to but not received from here; the receive right stayed in the
  // child.
  EXPECT_EQ(type_of(client), MACH_PORT_TYPE_SEND);
  EXPECT_EQ(send_simple(client, 41000, checksum(data.data(), data.size())), MACH_MSG_SUCCESS);
  EXPECT_EQ(wait_child(child), 0);
  mach_port_deallocate(mach_task_self(), client);
  destroy(server);
}

// The kernel's record of the sender comes with every message from another
// process: the audit trailer names the child, not this process.
TEST(CrossProcess, TheAuditTrailerNamesTheSendingProcess) {
  std::string name = unique_service("audit");
  mach_port_t server = check_in(name);
  ASSERT_NE(server, MACH_PORT_NULL);
  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    if (!to_server) return 10;
    return send_simple(to_server, 4242, 1) == MACH_MSG_SUCCESS ? 0 : 11;
  });
  Buffer b;
  // The audit trailer must be asked for in the receive options.
  const mach_msg_option_t audit =
      MACH_RCV_TRAILER_TYPE(MACH_MSG_TRAILER_FORMAT_0) | MACH_RCV_TRAILER_ELEMENTS(MACH_RCV_TRAILER_AUDIT);
  ASSERT_EQ(mach_msg(b.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT | audit, 0, sizeof b.bytes, server, kPatience, 0),
            MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 4242);
  // The trailer follows directly after the message, so its offset is the size given in the header
  // and not the size of the buffer.
  auto trailer = b.at<mach_msg_audit_trailer_t>(b.header()->size);
  EXPECT_EQ(trailer.size, sizeof(mach_msg_audit_trailer_t));
  EXPECT_EQ(audit_token_to_pid(trailer.audit), child);
  EXPECT_EQ(audit_token_to_euid(trailer.audit), geteuid());
  EXPECT_EQ(wait_child(child), 0);
  destroy(server);
}

TEST(CrossProcess, KillingTheClientGivesTheServerADeadNameNotification) {
  std::string name = unique_service("dead");
  mach_port_t server = check_in(name);
  mach_port_t notify = new_port(false);

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    mach_port_t mine = new_port(false);
    if (send_commit(to_server, mine, pattern(64)) != MACH_MSG_SUCCESS) return 10;
    // The client has to stay alive until the server has armed its notification. The loop is needed
    // because pause returns after a handled signal.
    for (;;) pause();  // until killed
  });

  mach_port_t client = receive_commit(server, 64);
  ASSERT_NE(client, MACH_PORT_NULL);
  // Starts with a non-null value, so the check below proves that the call stored a null right.
  mach_port_t previous = 1;
  ASSERT_EQ(mach_port_request_notification(mach_task_self(), client, MACH_NOTIFY_DEAD_NAME, 0, notify,
                                           MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous),
            KERN_SUCCESS);
  EXPECT_EQ(previous, MACH_PORT_NULL);
  kill(child, SIGKILL);
  // A child ended by a signal has no exit status, which wait_child reports as -1.
  EXPECT_EQ(wait_child(child), -1);

  Buffer b;
  ASSERT_EQ(receive(b, notify, kPatience), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, MACH_NOTIFY_DEAD_NAME);
  // The header takes 24 bytes, the NDR record 8 and the port name 4, which makes 36 and puts the
  // name at offset 32.
  EXPECT_EQ(b.header()->size, 36u);
  EXPECT_EQ(b.at<uint32_t>(32), client);
  EXPECT_EQ(type_of(client), MACH_PORT_TYPE_DEAD_NAME);
  EXPECT_EQ(send_simple(client, 1), MACH_SEND_INVALID_DEST);
  // Two references are dropped: the one that came with the commit, now turned into a dead name,
  // and the one added by the notification. Afterwards the name is free.
  mach_port_mod_refs(mach_task_self(), client, MACH_PORT_RIGHT_DEAD_NAME, -2);
  EXPECT_EQ(type_of(client), 0u);
  destroy(notify);
  destroy(server);
}

TEST(CrossProcess, APeerOfAnotherUserIsRefused) {
  std::string name = unique_service("stranger");
  mach_port_t server = check_in(name);
  uint64_t refused_before = mach::rejected_peer_count();
  // The pipe holds the child back until the parent has changed its expected uid. The change must
  // come after the fork, or the child would inherit it and refuse the server in turn.
  int go[2];
  ASSERT_EQ(pipe(go), 0);

  pid_t child = fork_child([&] {
    char byte;
    if (read(go[0], &byte, 1) != 1) return 10;
    mach_port_t to_server = look_up(name);
    mach_port_t notify = new_port(false);
    if (!to_server) return 11;
    mach_port_t previous;
    mach_port_request_notification(mach_task_self(), to_server, MACH_NOTIFY_DEAD_NAME, 0, notify,
                                   MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
    send_commit(to_server, notify, pattern(16));  // may go out before the server looks at us
    // The server hangs up on us without reading a thing.
    Buffer b;
    if (receive(b, notify, kPatience) != MACH_MSG_SUCCESS) return 12;
    return b.header()->id == MACH_NOTIFY_DEAD_NAME ? 0 : 13;
  });

  // From here on the server takes its own user for a stranger.
  const size_t open_before = open_descriptor_count();
  mach::set_expected_peer_uid_for_testing(geteuid() + 1);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = wait_child(child);
  // Put back before the checks, so that a failing one cannot leave the override to the tests that
  // follow.
  mach::reset_expected_peer_uid_for_testing();
  EXPECT_EQ(status, 0);
  EXPECT_GT(mach::rejected_peer_count(), refused_before);
  EXPECT_EQ(open_descriptor_count(), open_before) << "the refused connection is closed";
  Buffer b;
  // A timeout of 0 only polls: whatever the child managed to send must not have reached the queue.
  EXPECT_EQ(receive(b, server, 0), MACH_RCV_TIMED_OUT);
  close(go[0]);
  close(go[1]);
  destroy(server);
}

TEST(CrossProcess, AMessageWhoseSizesLieIsDroppedAndTheNextOneArrives) {
  std::string name = unique_service("liar");
  mach_port_t server = check_in(name);
  uint64_t dropped_before = mach::dropped_message_count();

  pid_t child = fork_child([&] {
    using namespace mach::detail;
    std::string path, error;
    // The child connects to the socket itself and builds its packets by hand, because the normal
    // send path would fill in matching sizes.
    if (!mach::bootstrap_socket_path(name.c_str(), &path, &error)) return 10;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return 11;

    // Three sizes are set apart here: the one in the message's descriptor, the one in the packet's
    // item list and the real length of the file. A packet is acceptable only if they fit together.
    auto send_packet = [&](uint32_t descriptor_size, uint64_t item_size, size_t file_size, mach_msg_id_t id) {
      Commit m{};
      m.header.bits = MACH_MSGH_BITS_COMPLEX;
      m.header.size = sizeof m;
      m.header.id = id;
      m.body.descriptor_count = 2;
      // A null port needs no item and no file descriptor, so the memory file is the only thing
      // attached.
      m.port.type = MACH_MSG_PORT_DESCRIPTOR;  // null
      m.memory.type = MACH_MSG_OOL_DESCRIPTOR;
      m.memory.address = 1;
      m.memory.size = descriptor_size;
      std::vector<uint8_t> body(sizeof m);
      std::memcpy(body.data(), &m, sizeof m);
      std::vector<uint8_t> bytes(file_size, 0x42);
      int memory = make_sealed_file(bytes.data(), bytes.size());
      std::vector<uint8_t> packet = encode_packet(body, {PacketItem{kItemMemory, 0, 0, item_size}}, false);
      char control[CMSG_SPACE(sizeof(int))] = {};
      iovec iov{packet.data(), packet.size()};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr *c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      // SCM_RIGHTS makes the kernel install a copy of the descriptor in the receiving process; the
      // number itself would mean nothing there.
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &memory, sizeof memory);
      bool sent = sendmsg(fd, &msg, 0) == ssize_t(packet.size());
      // The queued message keeps its own reference to the file, so this copy can be closed at
      // once.
      close(memory);
      return sent;
    };
    // The file is smaller than what the message claims; then the item and
    // the descriptor disagree; then an honest one.
    if (!send_packet(8192, 8192, 100, 1)) return 12;
    // Here the file does have the 8192 bytes the item promises, and the packet fails only because
    // the descriptor says 4096.
    if (!send_packet(4096, 8192, 8192, 2)) return 13;
    if (!send_packet(300, 300, 300, 3)) return 14;
    close(fd);
    return 0;
  });

  // The child has already closed its end. Packets queued on the connection outlive the sender, so
  // they can still be read below.
  EXPECT_EQ(wait_child(child), 0);
  Buffer b;
  ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  // The first message to come out is the third one sent: a bad packet is skipped without closing
  // the connection or losing what follows it.
  EXPECT_EQ(b.header()->id, 3);
  EXPECT_EQ(mach::dropped_message_count() - dropped_before, 2u);
  Commit r;
  std::memcpy(&r, b.bytes, sizeof r);
  EXPECT_EQ(r.port.name, MACH_PORT_NULL);
  ASSERT_EQ(r.memory.size, 300u);
  // Index 299 is the last of the 300 bytes, so the mapping covers the full length.
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(uintptr_t(r.memory.address))[299], 0x42);
  vm_deallocate(mach_task_self(), vm_address_t(r.memory.address), 300);
  EXPECT_EQ(receive(b, server, 0), MACH_RCV_TIMED_OUT);
  destroy(server);
}

TEST(CrossProcess, RequestAndReplyThroughASendOnceRightAndALostReply) {
  std::string name = unique_service("rpc");
  mach_port_t server = check_in(name);

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    mach_port_t reply = mig_get_reply_port();
    SimpleMessage request{};
    // The destination right is copied and stays usable for the second request, while each request
    // makes a new send-once right from the reply port.
    request.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
    request.header.size = sizeof request;
    request.header.remote_port = to_server;
    request.header.local_port = reply;
    request.header.id = 40200;
    // Send and receive in one call, as generated client stubs do.
    Buffer b;
    std::memcpy(b.bytes, &request, sizeof request);
    // The receive limit is exact: 36 bytes for the answer (header 24, NDR 8, code 4) and 8 for the
    // minimal trailer.
    if (mach_msg(b.header(), MACH_SEND_MSG | MACH_RCV_MSG, sizeof request, 36 + 8, reply, 0, MACH_PORT_NULL) !=
        MACH_MSG_SUCCESS)
      return 10;
    if (b.header()->id != 40300 || MACH_MSGH_BITS_LOCAL(b.header()->bits) != MACH_MSG_TYPE_PORT_SEND_ONCE) return 11;
    // The second request is never answered: its reply right comes back as
    // a send-once notification.
    std::memcpy(b.bytes, &request, sizeof request);
    // The buffer held the first answer, so the request was copied in again. The notification also
    // has to fit the same 44 bytes.
    if (mach_msg(b.header(), MACH_SEND_MSG | MACH_RCV_MSG, sizeof request, 36 + 8, reply, 0, MACH_PORT_NULL) !=
        MACH_MSG_SUCCESS)
      return 12;
    return b.header()->id == MACH_NOTIFY_SEND_ONCE ? 0 : 13;
  });

  Buffer b;
  ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  // The two ports change places on arrival: what the client named as its local port is the remote
  // port here, ready to be answered.
  mach_port_t reply = b.header()->remote_port;
  EXPECT_EQ(MACH_MSGH_BITS_REMOTE(b.header()->bits), MACH_MSG_TYPE_PORT_SEND_ONCE);
  EXPECT_EQ(type_of(reply), MACH_PORT_TYPE_SEND_ONCE);
  struct {
    mach_msg_header_t header;
    NDR_record_t ndr;
    int32_t code;
  } answer{};
  // The type received for the reply right is also the one that moves it on sending, so it can be
  // passed back unchanged.
  answer.header.bits = MACH_MSGH_BITS_REMOTE(b.header()->bits);
  answer.header.size = sizeof answer;
  answer.header.remote_port = reply;
  answer.header.id = 40300;
  answer.ndr = NDR_record;
  ASSERT_EQ(mach_msg(&answer.header, MACH_SEND_MSG, sizeof answer, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  // Sending used up the send-once right, and its name disappeared with it.
  EXPECT_EQ(type_of(reply), 0u);

  ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  // Giving up a send-once right unused is what produces the notification the child is waiting for.
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), b.header()->remote_port), KERN_SUCCESS);
  EXPECT_EQ(wait_child(child), 0);
  destroy(server);
}

TEST(CrossProcess, SharedMemoryCrossesAndTheSameRightGetsOneName) {
  std::string name = unique_service("shmem");
  mach_port_t server = check_in(name);
  constexpr size_t kSize = 3 * 4096;

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    mach_port_t mine = new_port(false);
    vm_address_t block = 0;
    if (vm_allocate(mach_task_self(), &block, kSize, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE) != KERN_SUCCESS)
      return 10;
    auto *bytes = reinterpret_cast<volatile uint8_t *>(block);
    // Written before the memory entry exists, so the server can see this byte only if the entry
    // refers to the pages themselves.
    bytes[5000] = 0x33;
    memory_object_size_t size = kSize;
    mach_port_t entry = MACH_PORT_NULL;
    if (mach_make_memory_entry_64(mach_task_self(), &size, block, VM_PROT_READ | VM_PROT_WRITE, &entry,
                                  MACH_PORT_NULL) != KERN_SUCCESS)
      return 11;
    // The same entry and the same port twice, in two messages.
    for (int i = 0; i < 2; ++i) {
      struct {
        mach_msg_header_t header;
        mach_msg_body_t body;
        mach_msg_port_descriptor_t entry;
        mach_msg_port_descriptor_t port;
      } m{};
      m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
      m.header.size = sizeof m;
      m.header.remote_port = to_server;
      m.header.id = 50 + i;
      m.body.descriptor_count = 2;
      // The child holds a send right to the entry and copies it, but holds the receive right to
      // its own port and therefore makes a send right from it.
      m.entry = {entry, 0, 0, MACH_MSG_TYPE_COPY_SEND, MACH_MSG_PORT_DESCRIPTOR};
      m.port = {mine, 0, 0, MACH_MSG_TYPE_MAKE_SEND, MACH_MSG_PORT_DESCRIPTOR};
      if (mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, 0, 0, 0) != MACH_MSG_SUCCESS) return 12;
    }
    Buffer b;
    if (receive(b, mine, kPatience) != MACH_MSG_SUCCESS) return 13;
    // The server wrote into the shared pages before answering.
    return bytes[6000] == 0x44 ? 0 : 14;
  });

  Buffer b;
  mach_port_t entries[2], ports[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
    EXPECT_EQ(b.header()->id, 50 + i);
    // The first descriptor lies behind the header and body, at 24 + 4 = 28; the second follows 12
    // bytes later, at 40.
    entries[i] = b.at<uint32_t>(28);
    ports[i] = b.at<uint32_t>(40);
  }
  // A right that arrives again joins the name it already has and adds a reference, instead of
  // getting a second name.
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_EQ(ports[0], ports[1]);
  vm_address_t mapped = 0;
  // The `false` asks for shared memory and not a copy. With a copy, the write below would never
  // reach the child.
  ASSERT_EQ(vm_map(mach_task_self(), &mapped, kSize, 0, VM_FLAGS_ANYWHERE, entries[0], 0, false,
                   VM_PROT_READ | VM_PROT_WRITE, VM_PROT_READ | VM_PROT_WRITE, VM_INHERIT_NONE),
            KERN_SUCCESS);
  auto *bytes = reinterpret_cast<volatile uint8_t *>(mapped);
  EXPECT_EQ(bytes[5000], 0x33);
  // Must come before the message in the next line, which is the child's signal to look at the
  // byte.
  bytes[6000] = 0x44;
  EXPECT_EQ(send_simple(ports[0], 60), MACH_MSG_SUCCESS);
  EXPECT_EQ(wait_child(child), 0);
  vm_deallocate(mach_task_self(), mapped, kSize);
  // One reference came with each of the two messages, so two have to go before the name is free.
  mach_port_mod_refs(mach_task_self(), entries[0], MACH_PORT_RIGHT_SEND, -2);
  mach_port_mod_refs(mach_task_self(), ports[0], MACH_PORT_RIGHT_SEND, -2);
  EXPECT_EQ(type_of(entries[0]), 0u);
  destroy(server);
}

TEST(CrossProcess, AFullQueueHoldsBackARemoteSenderAndLosesNothing) {
  std::string name = unique_service("full");
  mach_port_t server = check_in(name);
  // A queue limit of one message makes the server's side fill up quickly.
  mach_port_limits_t limits{1};
  mach_port_set_attributes(mach_task_self(), server, MACH_PORT_LIMITS_INFO, reinterpret_cast<mach_port_info_t>(&limits),
                           MACH_PORT_LIMITS_INFO_COUNT);
  int report[2];
  ASSERT_EQ(pipe(report), 0);

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    // Without waiting, sends go out until the server's side is full.
    uint32_t sent = 0;
    mach_msg_return_t r;
    while ((r = send_simple(to_server, 80, sent, MACH_SEND_TIMEOUT, 0)) == MACH_MSG_SUCCESS && sent < 100000) ++sent;
    // The loop must end because the send timed out. Reaching the cap of 100000 leaves a success
    // code in r and also counts as a failure.
    if (r != MACH_SEND_TIMED_OUT) return 10;
    // The count is reported before the blocking sends, since the parent starts to receive only
    // once it has read it.
    if (write(report[1], &sent, sizeof sent) != sizeof sent) return 11;
    // These wait until the server makes room.
    for (uint32_t i = 0; i < 5; ++i)
      if (send_simple(to_server, 80, sent + i) != MACH_MSG_SUCCESS) return 12;
    return 0;
  });

  uint32_t sent = 0;
  // Blocks until the child has met a full queue. Receiving any earlier would make room and let the
  // child go on.
  ASSERT_EQ(read(report[0], &sent, sizeof sent), ssize_t(sizeof sent));
  EXPECT_GE(sent, 1u);
  Buffer b;
  for (uint32_t i = 0; i < sent + 5; ++i) {
    ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS) << i;
    // The timed-out send carried the number `sent`, and the first blocking send repeats it. If 3
    // messages went out, 0 to 2 are followed by 3 to 7, 8 in all; a timed-out message delivered
    // after all would show up as a duplicate and break the sequence.
    EXPECT_EQ(b.at<uint32_t>(24), i);
  }
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_EQ(receive(b, server, 0), MACH_RCV_TIMED_OUT);
  close(report[0]);
  close(report[1]);
  destroy(server);
}

TEST(CrossProcess, WhenTheServerGoesAwayItsClientsSeeADeadName) {
  std::string name = unique_service("gone");
  mach_port_t server = check_in(name);

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    mach_port_t notify = new_port(false), previous;
    // Requested before the message is sent, because the server destroys its port as soon as that
    // message has arrived.
    mach_port_request_notification(mach_task_self(), to_server, MACH_NOTIFY_DEAD_NAME, 0, notify,
                                   MACH_MSG_TYPE_MAKE_SEND_ONCE, &previous);
    if (send_simple(to_server, 90) != MACH_MSG_SUCCESS) return 10;
    Buffer b;
    // The notification carries the dead name at offset 32, and it must be the name this process
    // used for the server.
    if (receive(b, notify, kPatience) != MACH_MSG_SUCCESS || b.at<uint32_t>(32) != to_server) return 11;
    if (type_of(to_server) != MACH_PORT_TYPE_DEAD_NAME) return 12;
    return send_simple(to_server, 91) == MACH_SEND_INVALID_DEST ? 0 : 13;
  });

  Buffer b;
  ASSERT_EQ(receive(b, server, kPatience), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 90);
  // Done only after the receive, so the client's send is certain to have succeeded before the port
  // goes.
  destroy(server);
  EXPECT_EQ(wait_child(child), 0);
  mach_port_t found;
  EXPECT_EQ(bootstrap_look_up(bootstrap(), name.c_str(), &found), BOOTSTRAP_UNKNOWN_SERVICE);
}

TEST(CrossProcess, ALargeInlineMessageTravelsWhole) {
  std::string name = unique_service("large");
  mach_port_t server = check_in(name);
  constexpr size_t kSize = 60000;

  pid_t child = fork_child([&] {
    mach_port_t to_server = look_up(name);
    std::vector<uint8_t> m(kSize);
    std::vector<uint8_t> data = pattern(kSize);
    std::memcpy(m.data(), data.data(), kSize);
    mach_msg_header_t header{};
    header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
    header.size = kSize;
    header.remote_port = to_server;
    header.id = 70;
    // The header replaces the first 24 bytes of the pattern, which is why the comparison at the
    // end starts at 24.
    std::memcpy(m.data(), &header, sizeof header);
    // Success is zero, so the result of the send serves directly as the child's exit status.
    return mach_msg(reinterpret_cast<mach_msg_header_t *>(m.data()), MACH_SEND_MSG, kSize, 0, 0, 0, 0);
  });

  EXPECT_EQ(wait_child(child), 0);
  Buffer b;
  // The last argument limits the receive to 4096 bytes. The message does not fit, but it stays
  // queued and its header reports the full size, so a caller can come back with a larger buffer.
  ASSERT_EQ(receive(b, server, kPatience, 4096), MACH_RCV_TOO_LARGE);
  EXPECT_EQ(b.header()->size, kSize);
  // Succeeds with a timeout of 0 because the refused message is still waiting in the queue.
  ASSERT_EQ(receive(b, server, 0), MACH_MSG_SUCCESS);
  EXPECT_EQ(b.header()->id, 70);
  std::vector<uint8_t> data = pattern(kSize);
  EXPECT_EQ(std::memcmp(b.bytes + 24, data.data() + 24, kSize - 24), 0);
  destroy(server);
}

}  // namespace
