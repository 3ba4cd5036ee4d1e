// Pages of the task, and memory entries over shareable pages.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/mach/ipc_space.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "platform/mach/message_plan.h"
#include "platform/mach/sealed_file.h"

using namespace mach::detail;

namespace {

int linux_protection(vm_prot_t prot) {
  int p = PROT_NONE;
  if (prot & VM_PROT_READ) p |= PROT_READ;
  if (prot & VM_PROT_WRITE) p |= PROT_WRITE;
  if (prot & VM_PROT_EXECUTE) p |= PROT_EXEC;
  return p;
}

// The shareable region that holds start .. end whole, or regions.end().
std::map<vm_address_t, Region>::iterator region_holding(Space &s, vm_address_t start, vm_address_t end) {
  // The last region that begins at or below start is the only one that can hold it. With regions
  // at 0x1000 (size 0x2000) and 0x5000, start 0x2000 first finds 0x5000, then steps back to
  // 0x1000, which serves ends up to 0x3000.
  auto it = s.regions.upper_bound(start);
  if (it == s.regions.begin()) return s.regions.end();
  --it;
  if (it->first <= start && end <= it->first + it->second.size) return it;
  return s.regions.end();
}

}  // namespace

vm_size_t mach_vm_page_size() {
  static const vm_size_t page = vm_size_t(sysconf(_SC_PAGESIZE));
  return page;
}

vm_address_t mach_vm_trunc_page(vm_address_t address) { return address & ~(mach_vm_page_size() - 1); }

// With 4096-byte pages 0x12001 becomes 0x13000 and 0x12000 stays. A value too close to the top of
// the range wraps to 0, which vm_allocate and vm_map notice because the result is smaller than the
// size.
vm_address_t mach_vm_round_page(vm_address_t address) {
  return (address + mach_vm_page_size() - 1) & ~(mach_vm_page_size() - 1);
}

// Takes every page the range touches, even in part, so size 0 at an unaligned address would still
// take a page; vm_deallocate turns size 0 away before it gets here.
void mach::detail::unmap_pages(Space &s, vm_address_t address, vm_size_t size) {
  vm_address_t start = mach_vm_trunc_page(address);
  vm_address_t end = mach_vm_round_page(address + size);
  if (end <= start) return;
  // A received region given back whole is kept for a later message.
  if (s.message_pages.give_back(start, end)) return;
  munmap(reinterpret_cast<void *>(start), end - start);
  // Regions cut by the range keep the parts outside it.
  auto it = s.regions.upper_bound(start);
  if (it != s.regions.begin()) --it;
  while (it != s.regions.end() && it->first < end) {
    vm_address_t region_start = it->first;
    vm_address_t region_end = region_start + it->second.size;
    if (region_end <= start) {
      ++it;
      continue;
    }
    // Copied because erase destroys the entry, while the parts that remain still need its file,
    // offset and protection.
    Region region = it->second;
    it = s.regions.erase(it);
    if (region_start < start) s.regions[region_start] = Region{start - region_start, region.file, region.file_offset, region.prot};
    // The tail's file offset moves with its start. Cutting 0x2000 .. 0x3000 out of a region at
    // 0x1000 of size 0x4000 and offset 0 leaves 0x1000 bytes at 0x1000 with offset 0, and 0x2000
    // bytes at 0x3000 with offset 0x2000.
    if (region_end > end)
      s.regions[end] = Region{region_end - end, region.file, region.file_offset + (end - region_start), region.prot};
  }
}

// Plain pages are private and are not entered in the region map, so no memory entry can be made
// over them; VM_FLAGS_PURGABLE selects pages backed by a shared file, which are entered. The
// system picks the address, so VM_FLAGS_ANYWHERE is required.
kern_return_t vm_allocate(task_t task, vm_address_t *address, vm_size_t size, int flags) {
  SpaceCall call;
  bool arguments = address && (flags & VM_FLAGS_ANYWHERE);
  if (kern_return_t r = call.check_task(task, arguments ? KERN_SUCCESS : KERN_INVALID_ARGUMENT)) return r;
  if (size == 0) {
    *address = 0;
    return KERN_SUCCESS;
  }
  vm_size_t length = mach_vm_round_page(size);
  if (length < size) return KERN_INVALID_ARGUMENT;
  if (!(flags & VM_FLAGS_PURGABLE)) {
    void *pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return KERN_NO_SPACE;
    *address = vm_address_t(pages);
    return KERN_SUCCESS;
  }
  int fd = make_shared_file(length);
  if (fd < 0) return KERN_RESOURCE_SHORTAGE;
  void *pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pages == MAP_FAILED) {
    // The space has not adopted the descriptor yet, so it is closed directly.
    close(fd);
    return KERN_NO_SPACE;
  }
  auto file = std::make_shared<SharedFile>(adopt_fd(call.s, fd));
  call.s.regions[vm_address_t(pages)] = Region{length, std::move(file), 0, VM_PROT_READ | VM_PROT_WRITE};
  *address = vm_address_t(pages);
  return KERN_SUCCESS;
}

kern_return_t vm_deallocate(task_t task, vm_address_t address, vm_size_t size) {
  SpaceCall call;
  if (kern_return_t r = call.check_task(task)) return r;
  if (size == 0) return KERN_SUCCESS;
  if (address + size < address) return KERN_INVALID_ARGUMENT;
  unmap_pages(call.s, address, size);
  return KERN_SUCCESS;
}

// The unnamed flag has no effect. The protection recorded for a region stays as it was, so what
// mach_make_memory_entry_64 grants does not follow changes made here.
kern_return_t vm_protect(task_t task, vm_address_t address, vm_size_t size, boolean_t, vm_prot_t new_protection) {
  SpaceCall call;
  if (kern_return_t r = call.check_task(task)) return r;
  if (size == 0) return KERN_SUCCESS;
  vm_address_t start = mach_vm_trunc_page(address);
  vm_address_t end = mach_vm_round_page(address + size);
  if (end <= start) return KERN_INVALID_ARGUMENT;
  // Received message pages shared with the port layer become the
  // receiver's own before it may write them.
  if ((new_protection & VM_PROT_WRITE) && !call.s.message_pages.make_private(start, end))
    return KERN_RESOURCE_SHORTAGE;
  if (mprotect(reinterpret_cast<void *>(start), end - start, linux_protection(new_protection)) != 0)
    return errno == EACCES ? KERN_PROTECTION_FAILURE : KERN_INVALID_ADDRESS;
  return KERN_SUCCESS;
}

// offset is an address in the task, not a file position. The range is widened to whole pages and
// must lie inside one recorded region: with 4096-byte pages, address 0x7010 and size 0x20 give
// 0x7000 .. 0x8000, and 0x1000 goes back through size.
kern_return_t mach_make_memory_entry_64(task_t task, memory_object_size_t *size, memory_object_offset_t offset,
                                        vm_prot_t permission, mach_port_t *object_handle,
                                        mem_entry_name_port_t parent_entry) {
  SpaceCall call;
  Space &s = call.s;
  if (kern_return_t r = call.check_task(task)) return r;
  if (!size || !object_handle || *size == 0 || parent_entry != MACH_PORT_NULL) return KERN_INVALID_ARGUMENT;
  vm_prot_t prot = permission & (VM_PROT_READ | VM_PROT_WRITE);
  if (prot == VM_PROT_NONE) return KERN_INVALID_ARGUMENT;
  // Read is always granted, so write alone becomes read and write.
  prot |= VM_PROT_READ;
  vm_address_t start = mach_vm_trunc_page(vm_address_t(offset));
  vm_address_t end = mach_vm_round_page(vm_address_t(offset + *size));
  if (end <= start) return KERN_INVALID_ARGUMENT;
  auto it = region_holding(s, start, end);
  if (it == s.regions.end()) return KERN_INVALID_ARGUMENT;
  const Region &region = it->second;
  if (prot & ~region.prot) return KERN_PROTECTION_FAILURE;
  SharedFileRef file = region.file;
  // The entry's descriptor can be duplicated for a caller or sent to another process, and a
  // duplicate keeps the access mode. A read-only entry therefore gets a descriptor opened for
  // reading only, not the region's own.
  if (!(prot & VM_PROT_WRITE)) {
    int fd = reopen_read_only(file->fd);
    if (fd < 0) return KERN_RESOURCE_SHORTAGE;
    file = std::make_shared<SharedFile>(adopt_fd(s, fd));
  }
  Entry e;
  e.port = std::make_shared<Port>(PortKind::MemoryEntry);
  e.port->file = std::move(file);
  // A region at 0x10000 with file offset 0x2000 gives offset 0x3000 for start 0x11000.
  e.port->file_offset = region.file_offset + (start - it->first);
  e.port->size = end - start;
  e.port->prot = prot;
  e.send_refs = 1;
  *object_handle = insert_entry(s, std::move(e));
  *size = end - start;
  return KERN_SUCCESS;
}

// The unnamed parameters have no effect. Without copy the pages are shared with the entry's file;
// with copy, writes stay in this mapping.
kern_return_t vm_map(task_t task, vm_address_t *address, vm_size_t size, vm_address_t, int flags,
                     mem_entry_name_port_t object, memory_object_offset_t offset, boolean_t copy,
                     vm_prot_t cur_protection, vm_prot_t, vm_inherit_t) {
  SpaceCall call;
  bool arguments = address && (flags & VM_FLAGS_ANYWHERE) && size != 0;
  Entry *e;
  if (kern_return_t r = call.find(task, object, &e, arguments ? KERN_SUCCESS : KERN_INVALID_ARGUMENT,
                                  KERN_INVALID_ARGUMENT))
    return r;
  if (!e->send_refs || !e->port || e->port->kind != PortKind::MemoryEntry) return KERN_INVALID_ARGUMENT;
  const Port &entry = *e->port;
  vm_size_t length = mach_vm_round_page(size);
  // offset is compared with the entry's size before the subtraction, which would otherwise wrap.
  // In an entry of 0x3000 bytes, offset 0x1000 leaves room for a length of 0x2000 at most.
  if (length < size || offset % mach_vm_page_size() || offset > entry.size || length > entry.size - offset)
    return KERN_INVALID_ARGUMENT;
  vm_prot_t want = cur_protection & (VM_PROT_READ | VM_PROT_WRITE);
  // A copy may be writable over a read-only entry, since its writes go to private pages and do not
  // reach the file.
  if (!copy && (want & ~entry.prot)) return KERN_PROTECTION_FAILURE;
  void *pages = mmap(nullptr, length, linux_protection(want), copy ? MAP_PRIVATE : MAP_SHARED, entry.file->fd,
                     off_t(entry.file_offset + offset));
  if (pages == MAP_FAILED) return errno == EACCES ? KERN_PROTECTION_FAILURE : KERN_NO_SPACE;
  // Records the entry's protection, not the one mapped now, so a later memory entry over these
  // pages may be granted all that this one allows.
  if (!copy) call.s.regions[vm_address_t(pages)] = Region{length, entry.file, entry.file_offset + offset, entry.prot};
  *address = vm_address_t(pages);
  return KERN_SUCCESS;
}

size_t mach::carried_region_count() {
  mach::detail::SpaceCall call;
  return call.s.message_pages.carried_count();
}

// The caller keeps fd; the entry holds a descriptor of its own.
kern_return_t mach_make_memory_entry_from_fd(int fd, uint64_t size, vm_prot_t permission, mach_port_t *entry) {
  SpaceCall call;
  Space &s = call.s;
  if (!entry || fd < 0 || size == 0) return KERN_INVALID_ARGUMENT;
  // Unlike in mach_make_memory_entry_64, a permission without read or write is accepted and gives
  // a read-only entry.
  vm_prot_t prot = (permission & (VM_PROT_READ | VM_PROT_WRITE)) | VM_PROT_READ;
  struct stat st;
  if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < size) return KERN_INVALID_ARGUMENT;
  const int copy = (prot & VM_PROT_WRITE) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : reopen_read_only(fd);
  if (copy < 0) return KERN_RESOURCE_SHORTAGE;
  Entry e;
  e.port = std::make_shared<Port>(PortKind::MemoryEntry);
  e.port->file = std::make_shared<SharedFile>(adopt_fd(s, copy));
  e.port->file_offset = 0;
  e.port->size = mach_vm_round_page(vm_address_t(size));
  // Size 5000 rounds to 8192 with 4096-byte pages, which stands for a 10000-byte file but is cut
  // to 6000 for a 6000-byte one.
  if (e.port->size > uint64_t(st.st_size)) e.port->size = uint64_t(st.st_size);
  e.port->prot = prot;
  e.send_refs = 1;
  *entry = insert_entry(s, std::move(e));
  return KERN_SUCCESS;
}

// The caller owns the returned descriptor and must close it; it stays usable after the entry is
// gone. The other outputs may be null.
kern_return_t mach_memory_entry_copy_fd(mach_port_t entry, int *fd, uint64_t *offset, uint64_t *size,
                                        vm_prot_t *prot) {
  const task_t task = mach_task_self();
  SpaceCall call;
  Entry *e;
  if (kern_return_t r = call.find(task, entry, &e, fd ? KERN_SUCCESS : KERN_INVALID_ARGUMENT,
                                  KERN_INVALID_ARGUMENT))
    return r;
  if (!e->send_refs || !e->port || e->port->kind != PortKind::MemoryEntry) return KERN_INVALID_ARGUMENT;
  const Port &p = *e->port;
  const int copy = fcntl(p.file->fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return KERN_RESOURCE_SHORTAGE;
  *fd = copy;
  if (offset) *offset = p.file_offset;
  if (size) *size = p.size;
  if (prot) *prot = p.prot;
  return KERN_SUCCESS;
}
