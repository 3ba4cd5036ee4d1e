#include "platform/mach/message_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

#include "platform/mach/mach_vm.h"

namespace mach::detail {

namespace {

// Two mappings of one new shared-memory file of length bytes: the writable
// one (kept out of forked children) in *writable, the read-only one
// returned; null when either cannot be made.
void *map_twice(size_t length, void **writable) {
  *writable = nullptr;
  const int fd = memfd_create("helvin-message", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void *view = MAP_FAILED, *alias = MAP_FAILED;
  if (ftruncate(fd, off_t(length)) == 0) {
    alias = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (alias != MAP_FAILED) view = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (view == MAP_FAILED) {
    if (alias != MAP_FAILED) munmap(alias, length);
    return nullptr;
  }
  madvise(alias, length, MADV_DONTFORK);
  *writable = alias;
  return view;
}

}  // namespace

MessagePages::~MessagePages() {
  for (const Run &run : kept_) unmap(run);
}

void MessagePages::unmap(const Run &run) {
  munmap(reinterpret_cast<void *>(run.start), run.length);
  if (run.writable) munmap(run.writable, run.length);
}

void *MessagePages::copy(const void *data, size_t size) {
  const size_t length = mach_vm_round_page(size);
  Run run{0, nullptr, length, false};
  // The region given back last first: its pages are the likeliest to be in
  // the cache still.
  for (size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i].length != length) continue;
    run = kept_[i];
    kept_.erase(kept_.begin() + std::ptrdiff_t(i));
    // A receiver may have made its mapping writable; the next one gets it
    // read-only again (no change, and cheap, otherwise).
    mprotect(reinterpret_cast<void *>(run.start), length, PROT_READ);
    break;
  }
  if (!run.start) {
    void *view = map_twice(length, &run.writable);
    if (!view) {
      // Plain private pages, made read-only once filled; never kept.
      view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (view == MAP_FAILED) return nullptr;
      std::memcpy(view, data, size);
      mprotect(view, length, PROT_READ);
      carried_[vm_address_t(view)] = Run{vm_address_t(view), nullptr, length, false};
      return view;
    }
    run.start = vm_address_t(view);
    run.shared = true;
  }
  auto *bytes = static_cast<uint8_t *>(run.writable);
  std::memcpy(bytes, data, size);
  // Fresh pages read as zeros past the data.
  std::memset(bytes + size, 0, length - size);
  carried_[run.start] = run;
  return reinterpret_cast<void *>(run.start);
}

std::map<vm_address_t, MessagePages::Run>::iterator MessagePages::first_reaching(vm_address_t start) {
  auto it = carried_.upper_bound(start);
  if (it != carried_.begin() && std::prev(it)->first + std::prev(it)->second.length > start) --it;
  return it;
}

void MessagePages::keep_or_unmap(const Run &run) {
  if (!run.writable || run.length > kMaxKeptBytes) {
    unmap(run);
    return;
  }
  // Full: the region kept longest goes.
  if (kept_.size() == kMaxKept) {
    unmap(kept_.front());
    kept_.erase(kept_.begin());
  }
  kept_.push_back(run);
}

bool MessagePages::give_back(vm_address_t start, vm_address_t end) {
  auto it = first_reaching(start);
  if (it != carried_.end() && it->first == start && it->first + it->second.length == end) {
    const Run run = it->second;
    carried_.erase(it);
    keep_or_unmap(run);
    return true;
  }
  // Part of a region, or more than one: the caller unmaps the range as
  // asked, the pages of the file under it are freed, and what is left of
  // such a region stays mapped as ordinary pages.
  while (it != carried_.end() && it->first < end) {
    const Run &run = it->second;
    if (run.writable) {
      const vm_address_t from = start > run.start ? start : run.start;
      const vm_address_t to = end < run.start + run.length ? end : run.start + run.length;
      madvise(static_cast<uint8_t *>(run.writable) + (from - run.start), to - from, MADV_REMOVE);
      munmap(run.writable, run.length);
    }
    it = carried_.erase(it);
  }
  return false;
}

void MessagePages::release(void *address, size_t size) {
  if (!address) return;
  const vm_address_t start = vm_address_t(address);
  if (!give_back(start, start + mach_vm_round_page(size))) munmap(address, mach_vm_round_page(size));
}

bool MessagePages::make_private(vm_address_t start, vm_address_t end) {
  auto it = first_reaching(start);
  for (; it != carried_.end() && it->first < end; ++it) {
    Run &run = it->second;
    if (!run.shared) continue;
    void *view = reinterpret_cast<void *>(run.start);
    void *copy = mmap(nullptr, run.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) return false;
    // The receiver may have taken away even read access.
    mprotect(view, run.length, PROT_READ);
    std::memcpy(copy, view, run.length);
    mprotect(copy, run.length, PROT_READ);
    // The private copy takes the view's place in one step.
    if (mremap(copy, run.length, run.length, MREMAP_MAYMOVE | MREMAP_FIXED, view) == MAP_FAILED) {
      munmap(copy, run.length);
      return false;
    }
    if (run.writable) munmap(run.writable, run.length);
    run.writable = nullptr;
    run.shared = false;
  }
  return true;
}

void MessagePages::forget_shared_after_fork() {
  for (auto &[start, run] : carried_) {
    if (!run.writable) continue;
    munmap(run.writable, run.length);
    run.writable = nullptr;
  }
}

void MessagePages::drop_kept_in_child() {
  // Their writable mappings were not inherited; carried regions stay mapped
  // as ordinary pages, which the parent no longer writes.
  for (const Run &run : kept_) munmap(reinterpret_cast<void *>(run.start), run.length);
  kept_.clear();
  carried_.clear();
}

}  // namespace mach::detail
