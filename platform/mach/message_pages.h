// The private pages that carry a message's out-of-line regions within this
// process. A region that went to a receiver and that the receiver gives back
// whole (vm_deallocate of exactly its pages, or a message destroyed
// unreceived) is kept for the next message of the same page count instead of
// being unmapped: a stream of commits of similar size then costs no mapping,
// page faults or unmapping per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mach/mach_types.h"

namespace mach::detail {

struct Space;

class MessagePages {
 public:
  // At most this many regions are kept (the latest given back), and none
  // over kMaxKeptBytes.
  static constexpr size_t kMaxKept = 4;
  static constexpr size_t kMaxKeptBytes = size_t(1) << 20;

  MessagePages() = default;
  MessagePages(const MessagePages &) = delete;
  MessagePages &operator=(const MessagePages &) = delete;
  ~MessagePages();

  // Read-only pages holding a copy of size bytes at data, zero after them up
  // to the page end; null when no memory could be had.
  void *copy(const void *data, size_t size);
  // Takes back the pages of start .. end when they are a carried region
  // given back whole (true: nothing more to do); false for any other range,
  // whose carried regions it overlaps are forgotten (the caller unmaps it).
  bool give_back(vm_address_t start, vm_address_t end);
  // Unmaps a carried region that was never handed over (or is kept).
  void release(void *address, size_t size);

  size_t kept_count() const { return kept_.size(); }

 private:
  struct Run {
    vm_address_t start;
    size_t length;
  };
  void keep_or_unmap(Run run);

  std::vector<Run> kept_;     // ready for reuse, read-only
  std::map<vm_address_t, size_t> carried_;  // out with a message or its receiver, by start
};

}  // namespace mach::detail
