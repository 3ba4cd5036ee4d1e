// Shared-memory blocks: making, wrapping, receiving, volatility, memory
// entries and destruction.

#include "render/coding/shmem.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "render/objects/notification.h"
#include "render/images/pixel_format.h"
#include "toolkit/debug_flags.h"
#include "toolkit/hash_table.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

// Received memory-entry ports and the blocks made for them.
x_hash_table *_shmem_table = nullptr;
// Guards the table pointer and its entries. The table holds no references: a block takes its own
// entry out in its destructor.
sys::SpinLock _shmem_lock;

constexpr uint16_t kShareBits = Shmem::kFlagShareable | Shmem::kFlagReadOnlyShareable;

// The default control: it reports failure, so with it in place set_volatile(true) answers false
// and changes nothing.
bool cannot_purge(void *, size_t, bool, bool *) { return false; }

std::atomic<PurgeableControl> g_purgeable_control{cannot_purge};

void *key_of(mach_port_t port) { return reinterpret_cast<void *>(uintptr_t(port)); }

// Whether the mapping that holds the address can be read but not written.
bool mapped_read_only(const void *address) {
  // When the map list cannot be read, the memory counts as not read-only, so wrap adds no share
  // bit.
  FILE *maps = fopen("/proc/self/maps", "re");
  if (!maps) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  bool read_only = false;
  char line[512];
  while (fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    char perms[5] = {0};
    if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) != 3) continue;
    if (a >= start && a < end) {
      // "r--p" gives true; "rw-p" and "---p" give false.
      read_only = perms[0] == 'r' && perms[1] != 'w';
      break;
    }
  }
  fclose(maps);
  return read_only;
}

// Widens the range to whole pages, as data may start inside one. With 4096-byte pages, data 0x5010
// and size 0x2000 give 0x5000 to 0x8000.
void deallocate_pages(void *data, size_t size) {
  const vm_address_t start = mach_vm_trunc_page(vm_address_t(data));
  const vm_address_t end = mach_vm_round_page(vm_address_t(data) + size);
  vm_deallocate(mach_task_self(), start, end - start);
}

}  // namespace

void release_deallocate(void *data, void *info) {
  deallocate_pages(data, size_t(static_cast<Shmem *>(info)->size()));
}

void release_object(void *, void *info) { static_cast<Object *>(info)->unref(); }

void release_shmem(void *, void *info) { static_cast<Shmem *>(info)->unref(); }

// The count lies in the block's own pages, so this must run while they are still mapped.
void release_shmem_bitmap(void *, void *info) {
  static_cast<ShmemBitmap *>(info)->use_count.fetch_sub(1, std::memory_order_acq_rel);
}

void set_purgeable_control(PurgeableControl control) {
  // Null puts the default back, so the pointer is never null and set_volatile can call it
  // untested.
  g_purgeable_control.store(control ? control : cannot_purge, std::memory_order_release);
}

Ref<Shmem> Shmem::new_shmem(size_t size) {
  vm_address_t address = 0;
  // The pages live in a shared memory file so that a memory entry can be
  // made for them.
  if (size == 0 || vm_allocate(mach_task_self(), &address, size, VM_FLAGS_ANYWHERE | VM_FLAGS_PURGABLE) !=
                       KERN_SUCCESS) {
    x_log_warn("Lumavis: failed to allocate %ld bytes\n", long(size));
    return nullptr;
  }
  auto *shmem = new Shmem(size, reinterpret_cast<void *>(address), kFlagShareable | kFlagPurgeable,
                          release_deallocate, nullptr);
  // release_deallocate reads the size from the block, whose address is known only after
  // construction. The pointer takes no reference, or the block would keep itself alive.
  shmem->info_ = shmem;
  return Ref<Shmem>::adopt(shmem);
}

Ref<Shmem> Shmem::new_shmem(void *data, size_t size, uint16_t flags, ReleaseFunction release, void *info) {
  return wrap(data, size, flags, release, info, true);
}

Ref<Shmem> Shmem::wrap(void *data, size_t size, uint16_t flags, ReleaseFunction release, void *info,
                       bool look_up_protection) {
  if (!data || size == 0) return nullptr;
  // These pages are not the block's to purge, and an image-bytes bit kept here would make the
  // destructor subtract a size that was never added.
  flags &= uint16_t(~(kFlagVolatile | kFlagPurgeable | kFlagImageBytes));
  if (!(flags & kShareBits) && look_up_protection && mapped_read_only(data)) flags |= kFlagReadOnlyShareable;
  return Ref<Shmem>::adopt(new Shmem(size, data, flags, release, info));
}

Ref<Shmem> Shmem::new_shmem(mach_port_t port, size_t size, size_t offset, bool owned, uint16_t flags) {
  const size_t page = mach_vm_page_size();
  // The last test keeps offset + size, rounded up to a page, from overflowing below.
  if (port == MACH_PORT_NULL || size == 0 || offset >= page || size > SIZE_MAX - page - offset) return nullptr;
  const uint16_t share = flags & kShareBits;
  {
    std::lock_guard<sys::SpinLock> guard(_shmem_lock);
    if (_shmem_table) {
      auto *found = static_cast<Shmem *>(x_hash_table_lookup(_shmem_table, key_of(port), nullptr));
      // The size, offset and share bits must agree as well as the port, and a block that refuses
      // ref() is passed over for a new mapping. On success ref() has taken the reference that
      // adopt hands out.
      if (found && found->size_ == size && found->offset() == offset && (found->flags() & kShareBits) == share &&
          found->ref()) {
        // The same block arrived again: its right is one more reference.
        if (owned) mach_port_deallocate(mach_task_self(), port);
        return Ref<Shmem>::adopt(found);
      }
    }
  }
  const vm_prot_t prot = (flags & kFlagReadOnlyShareable) ? VM_PROT_READ : VM_PROT_READ | VM_PROT_WRITE;
  // With 4096-byte pages, offset 256 and size 4096 need 4352 bytes, so two pages are mapped and
  // data starts 256 bytes into the first. As offset is below a page, release_deallocate can round
  // back to the start of the mapping.
  const size_t length = mach_vm_round_page(offset + size);
  vm_address_t mapped = 0;
  if (vm_map(mach_task_self(), &mapped, length, 0, VM_FLAGS_ANYWHERE, port, 0, false, prot, prot,
             VM_INHERIT_NONE) != KERN_SUCCESS) {
    x_log_warn("Lumavis: failed to map %ld bytes\n", long(size));
    return nullptr;
  }
  const uint16_t kept = flags & (kShareBits | kFlagBitmap);
  auto *shmem = new Shmem(size, reinterpret_cast<void *>(mapped + offset), kept | kFlagPurgeable,
                          release_deallocate, nullptr);
  shmem->info_ = shmem;
  // A block that does not own the right keeps no port and stays out of the table, as the caller
  // may give up that name while the block lives.
  if (owned) {
    shmem->port_.store(port, std::memory_order_release);
    std::lock_guard<sys::SpinLock> guard(_shmem_lock);
    if (!_shmem_table) _shmem_table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (_shmem_table) x_hash_table_insert(_shmem_table, key_of(port), shmem);
  }
  return Ref<Shmem>::adopt(shmem);
}

Ref<Shmem> Shmem::new_bitmap(uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
  // A local header is filled first so that total_size can reject a bad description before any
  // pages are allocated.
  ShmemBitmap description{};
  description.data_offset = ShmemBitmap::kHeaderSize;
  description.format = format;
  description.width = width;
  description.height = height;
  description.levels = levels;
  const size_t total = description.total_size();
  if (total == 0) return nullptr;
  Ref<Shmem> shmem = new_shmem(total);
  if (!shmem) return nullptr;
  // The flag and the statistic go together: the destructor and set_volatile use the flag to decide
  // whether to adjust the count.
  shmem->change_flags(kFlagBitmap | kFlagImageBytes, 0);
  LVRecordImageBytes(int64_t(shmem->size_));
  auto *header = static_cast<ShmemBitmap *>(shmem->data_);
  // The use count, seed and volatile word are not written; they start at 0 because vm_allocate
  // gives zero-filled pages.
  header->data_offset = ShmemBitmap::kHeaderSize;
  header->format = format;
  header->width = width;
  header->height = height;
  header->levels = levels;
  return shmem;
}

Shmem::~Shmem() {
  post_notification(kNotificationObjectDeleted, this, nullptr, true);
  if (ShmemInvalidate callback = invalidate()) callback(this, owner());
  const mach_port_t port = port_.load(std::memory_order_acquire);
  if (port != MACH_PORT_NULL) {
    {
      std::lock_guard<sys::SpinLock> guard(_shmem_lock);
      // The entry may belong to another block made for the same port with a different size or
      // offset, and must then stay. Removal comes before the right is given up, since the name
      // could be reused afterwards and a lookup would find this dying block.
      if (_shmem_table && x_hash_table_lookup(_shmem_table, key_of(port), nullptr) == this)
        x_hash_table_remove(_shmem_table, key_of(port));
    }
    mach_port_deallocate(mach_task_self(), port);
  }
  if (release_) release_(data_, info_);
  const uint16_t f = flags();
  // A volatile block was already subtracted by set_volatile; doing it again would count it twice.
  if ((f & kFlagImageBytes) && !(f & kFlagVolatile)) LVRecordImageBytes(-int64_t(size_));
}

ShmemBitmap *Shmem::bitmap() const {
  return (flags() & kFlagBitmap) ? static_cast<ShmemBitmap *>(data_) : nullptr;
}

size_t Shmem::offset() const { return size_t(reinterpret_cast<uintptr_t>(data_) % mach_vm_page_size()); }

mach_port_t Shmem::port() {
  mach_port_t port = port_.load(std::memory_order_acquire);
  if (port != MACH_PORT_NULL) return port;
  memory_object_size_t size = size_;
  const vm_prot_t prot = (flags() & kFlagShareable) ? VM_PROT_READ | VM_PROT_WRITE : VM_PROT_READ;
  mach_port_t entry = MACH_PORT_NULL;
  if (mach_make_memory_entry_64(mach_task_self(), &size, memory_object_offset_t(uintptr_t(data_)), prot, &entry,
                                MACH_PORT_NULL) != KERN_SUCCESS)
    return MACH_PORT_NULL;
  mach_port_t expected = MACH_PORT_NULL;
  // Two threads may both make an entry. The loser drops its own and returns the winner's, which
  // the failed exchange has stored in expected.
  if (!port_.compare_exchange_strong(expected, entry, std::memory_order_acq_rel)) {
    mach_port_deallocate(mach_task_self(), entry);
    return expected;
  }
  std::lock_guard<sys::SpinLock> guard(_shmem_lock);
  if (!_shmem_table) _shmem_table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // If this port arrives back in the process, new_shmem can find this block instead of mapping its
  // pages again.
  if (_shmem_table) x_hash_table_insert(_shmem_table, key_of(entry), this);
  return entry;
}

bool Shmem::is_volatile() const {
  // A bitmap answers from its shared header, not from this process's flag, which is the one
  // set_volatile tests.
  if (const ShmemBitmap *header = bitmap()) return header->volatile_word != 0;
  return flags() & kFlagVolatile;
}

// True means the request holds and the contents are intact. Making a block volatile gives false
// when it is not purgeable or the control fails; making it non-volatile gives false when the
// contents were discarded meanwhile, although the block is then non-volatile and must be filled
// again.
bool Shmem::set_volatile(bool make_volatile) {
  const uint16_t f = flags();
  if (bool(f & kFlagVolatile) == make_volatile) return true;
  if (!(f & kFlagPurgeable)) return !make_volatile;
  bool discarded = false;
  const PurgeableControl control = g_purgeable_control.load(std::memory_order_acquire);
  if (!control(data_, size_t(size_), make_volatile, &discarded)) return !make_volatile;
  if (make_volatile) {
    change_flags(kFlagVolatile, 0);
  } else {
    change_flags(0, kFlagVolatile);
  }
  if (ShmemBitmap *header = bitmap()) header->volatile_word = make_volatile ? ~0u : 0;
  // Volatile image bytes leave the statistic and return later: a 4096-byte block records -4096,
  // then +4096.
  if (f & kFlagImageBytes) LVRecordImageBytes(make_volatile ? -int64_t(size_) : int64_t(size_));
  return make_volatile || !discarded;
}

void Shmem::show(int, uint32_t) const { x_log("(shmem %lu bytes)", static_cast<unsigned long>(size_)); }

}  // namespace LV::Render
