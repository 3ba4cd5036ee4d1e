// Out-of-line regions of messages within the process: a region given back
// whole is used again by the next message of its page count, with that
// message's bytes, zeros after them and no write access; any other range is
// unmapped as asked and not used again; a forked child keeps its own copy.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/mach/mach_vm.h"
#include "platform/mach/message_pages.h"
#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;
using mach::detail::MessagePages;

namespace {

bool writable(void *address, size_t size) {
  int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ssize_t n = read(zero, address, size);
  close(zero);
  return n == ssize_t(size);
}

bool mapped(void *address) { return msync(address, 1, MS_ASYNC) == 0; }

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 13 + seed);
  return bytes;
}

// A forked child that runs check once the parent lets it go, so that the
// parent can change what it shares first.
class GatedChild {
 public:
  explicit GatedChild(const std::function<int()> &check) {
    if (pipe(go_) != 0) return;
    pid_ = fork_child([&] {
      char byte = 0;
      return read(go_[0], &byte, 1) == 1 ? check() : 2;
    });
  }
  GatedChild(const GatedChild &) = delete;
  GatedChild &operator=(const GatedChild &) = delete;
  ~GatedChild() {
    for (int fd : go_)
      if (fd >= 0) close(fd);
  }
  bool started() const { return pid_ > 0; }
  // Lets the child run its check; its exit status (-1 when it did not
  // exit normally).
  int release_and_wait() { return write(go_[1], "x", 1) == 1 ? wait_child(pid_) : -1; }

 private:
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

#pragma pack(push, 4)
struct MemoryMessage {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_ool_descriptor_t memory;
};
#pragma pack(pop)

// Sends size bytes of data to port and receives them back; the received
// region's address.
uint8_t *round_trip(mach_port_t port, const std::vector<uint8_t> &data) {
  MemoryMessage m{};
  m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.size = sizeof m;
  m.header.remote_port = port;
  m.body.descriptor_count = 1;
  m.memory.address = uint64_t(uintptr_t(data.data()));
  m.memory.size = uint32_t(data.size());
  m.memory.copy = MACH_MSG_VIRTUAL_COPY;
  m.memory.type = MACH_MSG_OOL_DESCRIPTOR;
  if (mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, MACH_PORT_NULL, 0, MACH_PORT_NULL) != MACH_MSG_SUCCESS)
    return nullptr;
  Buffer b;
  if (receive(b, port, 0) != MACH_MSG_SUCCESS) return nullptr;
  MemoryMessage r;
  std::memcpy(&r, b.bytes, sizeof r);
  return reinterpret_cast<uint8_t *>(uintptr_t(r.memory.address));
}

TEST(MessagePages, AReceivedRegionGivenBackWholeCarriesTheNextMessage) {
  mach_port_t port = new_port();
  const std::vector<uint8_t> first = pattern(9000, 1), second = pattern(8500, 2);
  uint8_t *a = round_trip(port, first);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::memcmp(a, first.data(), first.size()), 0);
  ASSERT_EQ(vm_deallocate(mach_task_self(), vm_address_t(a), first.size()), KERN_SUCCESS);
  EXPECT_TRUE(mapped(a));  // kept for the next message

  // Three pages again: the same pages, holding only the new bytes.
  uint8_t *b = round_trip(port, second);
  ASSERT_EQ(b, a);
  EXPECT_EQ(std::memcmp(b, second.data(), second.size()), 0);
  bool zeros = true;
  for (size_t i = second.size(); i < 3 * 4096; ++i) zeros &= b[i] == 0;
  EXPECT_TRUE(zeros);
  EXPECT_FALSE(writable(b, 16));

  // Given back in part, the range goes and the rest is never used again.
  ASSERT_EQ(vm_deallocate(mach_task_self(), vm_address_t(b), 4096), KERN_SUCCESS);
  EXPECT_FALSE(mapped(b));
  EXPECT_TRUE(mapped(b + 4096));
  uint8_t *c = round_trip(port, first);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, b + 4096);
  EXPECT_EQ(std::memcmp(c, first.data(), first.size()), 0);
  vm_deallocate(mach_task_self(), vm_address_t(b + 4096), 2 * 4096);
  vm_deallocate(mach_task_self(), vm_address_t(c), first.size());
  destroy(port);
}

// A forked child holds what it received before the fork: the parent's
// later messages do not show through it.
TEST(MessagePages, AForkedChildKeepsItsOwnCopyOfARegionStillOut) {
  mach_port_t port = new_port();
  const std::vector<uint8_t> first = pattern(6000, 4), second = pattern(6000, 5);
  uint8_t *a = round_trip(port, first);
  ASSERT_NE(a, nullptr);
  GatedChild child([&] { return std::memcmp(a, first.data(), first.size()) == 0 ? 0 : 1; });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(vm_deallocate(mach_task_self(), vm_address_t(a), first.size()), KERN_SUCCESS);
  uint8_t *b = round_trip(port, second);
  EXPECT_EQ(std::memcmp(b, second.data(), second.size()), 0);
  EXPECT_EQ(child.release_and_wait(), 0);
  vm_deallocate(mach_task_self(), vm_address_t(b), second.size());
  destroy(port);
}

// A receiver that makes its region writable writes its own pages: a child
// forked afterwards keeps the bytes of the moment of the fork, whatever the
// parent writes next.
TEST(MessagePages, ARegionMadeWritableBecomesTheReceiversOwn) {
  mach_port_t port = new_port();
  const std::vector<uint8_t> data = pattern(7000, 6);
  uint8_t *a = round_trip(port, data);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(vm_protect(mach_task_self(), vm_address_t(a), data.size(), false, VM_PROT_READ | VM_PROT_WRITE),
            KERN_SUCCESS);
  EXPECT_EQ(std::memcmp(a, data.data(), data.size()), 0);  // the same bytes
  std::memset(a, 0x11, data.size());
  GatedChild child([&] {
    for (size_t i = 0; i < data.size(); ++i)
      if (a[i] != 0x11) return 1;
    return 0;
  });
  ASSERT_TRUE(child.started());
  std::memset(a, 0x22, data.size());
  EXPECT_EQ(child.release_and_wait(), 0);
  ASSERT_EQ(vm_deallocate(mach_task_self(), vm_address_t(a), data.size()), KERN_SUCCESS);
  // Never used for a later message: its pages were the receiver's.
  uint8_t *b = round_trip(port, data);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(b, data.data(), data.size()), 0);
  EXPECT_FALSE(writable(b, 1));
  vm_deallocate(mach_task_self(), vm_address_t(b), data.size());
  destroy(port);
}

TEST(MessagePages, KeepsFewRegionsOfTheirOwnPageCount) {
  MessagePages pages;
  const std::vector<uint8_t> data = pattern(5000, 3);
  std::vector<void *> out;
  for (int i = 0; i < 6; ++i) out.push_back(pages.copy(data.data(), data.size()));
  for (void *p : out) pages.release(p, data.size());
  EXPECT_EQ(pages.kept_count(), MessagePages::kMaxKept);
  size_t unmapped = 0;
  for (void *p : out) unmapped += mapped(p) ? 0 : 1;
  EXPECT_EQ(unmapped, out.size() - MessagePages::kMaxKept);

  // The regions given back last are the ones kept.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(mapped(out[i]), i + MessagePages::kMaxKept >= out.size()) << i;

  // Another page count takes none of them; a region over the limit is
  // unmapped when given back.
  void *one_page = pages.copy(data.data(), 100);
  EXPECT_EQ(pages.kept_count(), MessagePages::kMaxKept);
  std::vector<uint8_t> big(MessagePages::kMaxKeptBytes + 1, 7);
  void *large = pages.copy(big.data(), big.size());
  ASSERT_NE(large, nullptr);
  pages.release(one_page, 100);
  pages.release(large, big.size());
  EXPECT_FALSE(mapped(large));
  EXPECT_EQ(pages.kept_count(), MessagePages::kMaxKept);

  // A range over a region and beyond it is not a region given back.
  void *again = pages.copy(data.data(), data.size());
  EXPECT_FALSE(pages.give_back(vm_address_t(again), vm_address_t(again) + 3 * 4096));
  munmap(again, 2 * 4096);
}

}  // namespace
