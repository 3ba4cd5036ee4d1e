#include "platform/mach/message_pages.h"

#include <sys/mman.h>

#include <cstring>
#include <iterator>

#include "platform/mach/mach_vm.h"

namespace mach::detail {

MessagePages::~MessagePages() {
  for (const Run &run : kept_) munmap(reinterpret_cast<void *>(run.start), run.length);
}

void *MessagePages::copy(const void *data, size_t size) {
  const size_t length = mach_vm_round_page(size);
  void *pages = nullptr;
  // The region given back last first: its pages are the likeliest to be in
  // the cache still.
  for (size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i].length != length) continue;
    void *candidate = reinterpret_cast<void *>(kept_[i].start);
    kept_.erase(kept_.begin() + std::ptrdiff_t(i));
    if (mprotect(candidate, length, PROT_READ | PROT_WRITE) == 0) {
      pages = candidate;
      // A fresh mapping reads as zeros past the data.
      std::memset(static_cast<uint8_t *>(pages) + size, 0, length - size);
    } else {
      munmap(candidate, length);
    }
    break;
  }
  if (!pages) {
    pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
  }
  std::memcpy(pages, data, size);
  mprotect(pages, length, PROT_READ);
  carried_[vm_address_t(pages)] = length;
  return pages;
}

void MessagePages::keep_or_unmap(Run run) {
  if (run.length > kMaxKeptBytes) {
    munmap(reinterpret_cast<void *>(run.start), run.length);
    return;
  }
  // Full: the region kept longest goes.
  if (kept_.size() == kMaxKept) {
    munmap(reinterpret_cast<void *>(kept_.front().start), kept_.front().length);
    kept_.erase(kept_.begin());
  }
  kept_.push_back(run);
}

bool MessagePages::give_back(vm_address_t start, vm_address_t end) {
  auto it = carried_.upper_bound(start);
  if (it != carried_.begin() && std::prev(it)->first + std::prev(it)->second > start) --it;
  if (it != carried_.end() && it->first == start && it->first + it->second == end) {
    const Run run{it->first, it->second};
    carried_.erase(it);
    keep_or_unmap(run);
    return true;
  }
  // Part of a region, or more than one: the caller unmaps the range as
  // asked, and what is left of such a region goes as ordinary pages.
  while (it != carried_.end() && it->first < end) it = carried_.erase(it);
  return false;
}

void MessagePages::release(void *address, size_t size) {
  if (!address) return;
  const vm_address_t start = vm_address_t(address);
  if (!give_back(start, start + mach_vm_round_page(size))) munmap(address, mach_vm_round_page(size));
}

}  // namespace mach::detail
