// Virtual memory of the task: pages for out-of-line data, and memory
// entries through which shared blocks cross to other processes.
#pragma once

#include <cstddef>

#include "platform/mach/mach_types.h"

// The page size, and rounding to pages.
vm_size_t mach_vm_page_size();
vm_address_t mach_vm_trunc_page(vm_address_t address);
vm_address_t mach_vm_round_page(vm_address_t address);

// Zero-filled pages anywhere (VM_FLAGS_ANYWHERE; fixed placement is not
// offered). With VM_FLAGS_PURGABLE the pages live in a shared memory file,
// so that a memory entry can be made for them. A size of 0 gives address 0.
kern_return_t vm_allocate(task_t task, vm_address_t *address, vm_size_t size, int flags);

// Unmaps the pages covering address .. address + size.
kern_return_t vm_deallocate(task_t task, vm_address_t address, vm_size_t size);

// Sets the protection of the pages covering the range. Linux keeps no
// separate maximum protection: with set_maximum the current protection
// becomes new_protection, which is what lowering the maximum does to it.
kern_return_t vm_protect(task_t task, vm_address_t address, vm_size_t size, boolean_t set_maximum,
                         vm_prot_t new_protection);

// Makes a memory entry (a port that can be mapped, in this process or in
// another one that receives it) for the pages covering
// offset .. offset + *size, which must lie in one region made by
// vm_allocate with VM_FLAGS_PURGABLE or mapped from a memory entry; *size
// becomes the page-rounded size. permission is VM_PROT_READ or
// VM_PROT_READ | VM_PROT_WRITE; a read-only entry cannot be mapped writable
// anywhere. parent_entry must be MACH_PORT_NULL.
kern_return_t mach_make_memory_entry_64(task_t task, memory_object_size_t *size, memory_object_offset_t offset,
                                        vm_prot_t permission, mach_port_t *object_handle,
                                        mem_entry_name_port_t parent_entry);

// Maps size bytes of a memory entry from the page-aligned offset, shared
// (or a private copy with copy set), anywhere (VM_FLAGS_ANYWHERE).
kern_return_t vm_map(task_t task, vm_address_t *address, vm_size_t size, vm_address_t mask, int flags,
                     mem_entry_name_port_t object, memory_object_offset_t offset, boolean_t copy,
                     vm_prot_t cur_protection, vm_prot_t max_protection, vm_inherit_t inheritance);

// A memory entry over the first size bytes of an open file (the caller
// keeps its descriptor; the entry holds a copy, reopened read-only unless
// permission has VM_PROT_WRITE). The file must be at least size long.
kern_return_t mach_make_memory_entry_from_fd(int fd, uint64_t size, vm_prot_t permission, mach_port_t *entry);
// A new descriptor of the file behind a memory entry (the caller closes
// it), with the entry's offset, size and protection (each may be null).
kern_return_t mach_memory_entry_copy_fd(mach_port_t entry, int *fd, uint64_t *offset, uint64_t *size,
                                        vm_prot_t *prot);

namespace mach {

// The out-of-line regions of messages sent within this process that are
// still queued or held by their receiver (not yet given back).
size_t carried_region_count();

}  // namespace mach
