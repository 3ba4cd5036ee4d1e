/*
 * Covers page-based memory calls, memory entries that let the same pages be mapped twice, and the
 * reply port kept for each thread. The memory tests allocate a block, make an entry or change
 * protection, then look at the effect through a second mapping, a return code or a system call
 * that fails instead of faulting. Blocks made with VM_FLAGS_PURGABLE are the ones that can yield
 * an entry here. Mappings, blocks and entries are released separately, each by its own call.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <thread>

#include "tests/platform/mach/mach_test_support.h"

using namespace mach_test;

namespace {

TEST(VirtualMemory, AllocatesZeroedPagesAndRounds) {
  EXPECT_EQ(mach_vm_round_page(1), mach_vm_page_size());
  // Five bytes into the second page rounds down to that page's start, which is one page size.
  EXPECT_EQ(mach_vm_trunc_page(mach_vm_page_size() + 5), mach_vm_page_size());
  vm_address_t address = 0;
  // Ten bytes are rounded up to a whole page, which is why the page's last byte can be read below.
  ASSERT_EQ(vm_allocate(mach_task_self(), &address, 10, VM_FLAGS_ANYWHERE), KERN_SUCCESS);
  auto *bytes = reinterpret_cast<uint8_t *>(address);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[mach_vm_page_size() - 1], 0);
  bytes[3] = 1;
  EXPECT_EQ(vm_deallocate(mach_task_self(), address, 10), KERN_SUCCESS);
  // msync fails on an unmapped range, so it shows that the page is gone without touching it and
  // crashing.
  EXPECT_NE(msync(bytes, mach_vm_page_size(), MS_ASYNC), 0);
  // A zero size succeeds, maps nothing and resets the old address to 0.
  EXPECT_EQ(vm_allocate(mach_task_self(), &address, 0, VM_FLAGS_ANYWHERE), KERN_SUCCESS);
  EXPECT_EQ(address, 0u);
  // Without ANYWHERE the block would have to sit at the given address, which is 0 at this point.
  EXPECT_EQ(vm_allocate(mach_task_self(), &address, 10, VM_FLAGS_FIXED), KERN_INVALID_ARGUMENT);
}

TEST(VirtualMemory, AMemoryEntryMapsTheSamePages) {
  const vm_size_t size = 2 * mach_vm_page_size();
  vm_address_t block = 0;
  ASSERT_EQ(vm_allocate(mach_task_self(), &block, size, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE | VM_MAKE_TAG(51)),
            KERN_SUCCESS);
  memory_object_size_t entry_size = 100;
  mach_port_t entry = MACH_PORT_NULL;
  // Asks for 100 bytes from offset 8 of the second page. Bytes 8 to 107 lie within that one page,
  // so the entry covers it whole.
  ASSERT_EQ(mach_make_memory_entry_64(mach_task_self(), &entry_size, block + mach_vm_page_size() + 8,
                                      VM_PROT_READ | VM_PROT_WRITE, &entry, MACH_PORT_NULL),
            KERN_SUCCESS);
  EXPECT_EQ(entry_size, mach_vm_page_size());  // the pages covering the range
  EXPECT_EQ(type_of(entry), MACH_PORT_TYPE_SEND);
  vm_address_t mapped = 0;
  ASSERT_EQ(vm_map(mach_task_self(), &mapped, entry_size, 0, VM_FLAGS_ANYWHERE, entry, 0, false,
                   VM_PROT_READ | VM_PROT_WRITE, VM_PROT_READ | VM_PROT_WRITE, VM_INHERIT_NONE),
            KERN_SUCCESS);
  // The entry starts at the page boundary and not at the requested 8, so equal offsets in both
  // views meet the same byte. volatile makes the compiler do every read and write.
  auto *original = reinterpret_cast<volatile uint8_t *>(block + mach_vm_page_size());
  auto *shared = reinterpret_cast<volatile uint8_t *>(mapped);
  original[8] = 0x11;
  EXPECT_EQ(shared[8], 0x11);
  shared[9] = 0x22;
  EXPECT_EQ(original[9], 0x22);
  // Past the entry, or off a page boundary, nothing maps.
  vm_address_t other = 0;
  // The entry is one page long, so an offset of one page leaves nothing to map.
  EXPECT_EQ(vm_map(mach_task_self(), &other, entry_size, 0, VM_FLAGS_ANYWHERE, entry, mach_vm_page_size(), false,
                   VM_PROT_READ, VM_PROT_READ, VM_INHERIT_NONE),
            KERN_INVALID_ARGUMENT);
  EXPECT_EQ(vm_map(mach_task_self(), &other, 16, 0, VM_FLAGS_ANYWHERE, entry, 8, false, VM_PROT_READ, VM_PROT_READ,
                   VM_INHERIT_NONE),
            KERN_INVALID_ARGUMENT);
  vm_deallocate(mach_task_self(), mapped, entry_size);
  vm_deallocate(mach_task_self(), block, size);
  mach_port_deallocate(mach_task_self(), entry);
  EXPECT_EQ(type_of(entry), 0u);
}

TEST(VirtualMemory, AReadOnlyEntryCannotBeMappedWritable) {
  const vm_size_t size = mach_vm_page_size();
  vm_address_t block = 0;
  ASSERT_EQ(vm_allocate(mach_task_self(), &block, size, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE), KERN_SUCCESS);
  reinterpret_cast<uint8_t *>(block)[0] = 9;
  memory_object_size_t entry_size = size;
  mach_port_t entry = MACH_PORT_NULL;
  ASSERT_EQ(mach_make_memory_entry_64(mach_task_self(), &entry_size, block, VM_PROT_READ, &entry, MACH_PORT_NULL),
            KERN_SUCCESS);
  vm_address_t mapped = 0;
  // The entry was made with READ alone, and that limits every mapping of it, whatever the block
  // itself allows.
  EXPECT_EQ(vm_map(mach_task_self(), &mapped, size, 0, VM_FLAGS_ANYWHERE, entry, 0, false,
                   VM_PROT_READ | VM_PROT_WRITE, VM_PROT_READ | VM_PROT_WRITE, VM_INHERIT_NONE),
            KERN_PROTECTION_FAILURE);
  ASSERT_EQ(vm_map(mach_task_self(), &mapped, size, 0, VM_FLAGS_ANYWHERE, entry, 0, false, VM_PROT_READ,
                   VM_PROT_READ, VM_INHERIT_NONE),
            KERN_SUCCESS);
  EXPECT_EQ(reinterpret_cast<uint8_t *>(mapped)[0], 9);
  // Its mapping cannot give a writable entry either.
  mach_port_t writable = MACH_PORT_NULL;
  // Otherwise a read-only holder could regain write access by making a new entry from its own
  // mapping.
  EXPECT_EQ(mach_make_memory_entry_64(mach_task_self(), &entry_size, mapped, VM_PROT_READ | VM_PROT_WRITE, &writable,
                                      MACH_PORT_NULL),
            KERN_PROTECTION_FAILURE);
  vm_deallocate(mach_task_self(), mapped, size);
  vm_deallocate(mach_task_self(), block, size);
  mach_port_deallocate(mach_task_self(), entry);
}

TEST(VirtualMemory, OnlyShareableMemoryGivesAnEntry) {
  vm_address_t block = 0;
  ASSERT_EQ(vm_allocate(mach_task_self(), &block, 4096, VM_FLAGS_ANYWHERE), KERN_SUCCESS);
  memory_object_size_t size = 4096;
  mach_port_t entry = MACH_PORT_NULL;
  // This block was allocated without VM_FLAGS_PURGABLE, so its pages cannot be shared through an
  // entry.
  EXPECT_EQ(mach_make_memory_entry_64(mach_task_self(), &size, block, VM_PROT_READ, &entry, MACH_PORT_NULL),
            KERN_INVALID_ARGUMENT);
  vm_deallocate(mach_task_self(), block, 4096);
  // A shareable region cut in two keeps sharing its remaining half.
  const vm_size_t page = mach_vm_page_size();
  ASSERT_EQ(vm_allocate(mach_task_self(), &block, 2 * page, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE), KERN_SUCCESS);
  // Frees the first of two pages. An entry for that page must now fail, while one for the second
  // must still succeed.
  vm_deallocate(mach_task_self(), block, page);
  size = page;
  EXPECT_EQ(mach_make_memory_entry_64(mach_task_self(), &size, block, VM_PROT_READ, &entry, MACH_PORT_NULL),
            KERN_INVALID_ARGUMENT);
  ASSERT_EQ(mach_make_memory_entry_64(mach_task_self(), &size, block + page, VM_PROT_READ, &entry, MACH_PORT_NULL),
            KERN_SUCCESS);
  mach_port_deallocate(mach_task_self(), entry);
  vm_deallocate(mach_task_self(), block + page, page);
}

TEST(VirtualMemory, ProtectionCanBeLowered) {
  vm_address_t block = 0;
  ASSERT_EQ(vm_allocate(mach_task_self(), &block, 4096, VM_FLAGS_ANYWHERE), KERN_SUCCESS);
  // The `true` applies the change to the maximum protection, and lowering that takes the current
  // protection down with it.
  EXPECT_EQ(vm_protect(mach_task_self(), block, 4096, true, VM_PROT_READ), KERN_SUCCESS);
  int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  // The kernel does the writing into the block, so a protected page shows up as -1 rather than as
  // a signal.
  EXPECT_EQ(read(zero, reinterpret_cast<void *>(block), 16), -1);  // not writable
  close(zero);
  vm_deallocate(mach_task_self(), block, 4096);
}

TEST(ReplyPort, EachThreadHasItsOwnUntilItEnds) {
  mach_port_t mine = mig_get_reply_port();
  EXPECT_EQ(mig_get_reply_port(), mine);
  EXPECT_EQ(type_of(mine), MACH_PORT_TYPE_RECEIVE);
  mach_port_t theirs = MACH_PORT_NULL;
  // join makes sure the thread has ended before its port is checked.
  std::thread([&] { theirs = mig_get_reply_port(); }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(type_of(theirs), 0u);  // gone with its thread
  // Putting the port back keeps it for this thread, so the next get returns the same name.
  mig_put_reply_port(mine);
  EXPECT_EQ(mig_get_reply_port(), mine);
  // Deallocating destroys the port, and the next get has to make a new one.
  mig_dealloc_reply_port(mine);
  EXPECT_EQ(type_of(mine), 0u);
  mach_port_t fresh = mig_get_reply_port();
  EXPECT_NE(fresh, mine);
  EXPECT_EQ(type_of(fresh), MACH_PORT_TYPE_RECEIVE);
}

// Unlike mig_get_reply_port, nothing is kept per thread here: two calls give two ports, and the
// caller has to destroy both.
TEST(ReplyPort, MachReplyPortGivesANewReceiveRightEachTime) {
  mach_port_t a = mach_reply_port(), b = mach_reply_port();
  EXPECT_NE(a, b);
  EXPECT_EQ(type_of(a), MACH_PORT_TYPE_RECEIVE);
  destroy(a);
  destroy(b);
}

}  // namespace
