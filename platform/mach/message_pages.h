// The pages that carry a message's out-of-line regions within this process.
// Each region is a small shared-memory file mapped twice: read-only at the
// address the receiver gets, writable at a second address only this layer
// uses. A region the receiver gives back whole (vm_deallocate of exactly its
// pages, or a message destroyed unreceived) is kept for the next message of
// the same page count, which is copied in through the writable mapping: a
// stream of commits of similar size then costs no mapping, protection change,
// page fault or unmapping per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mach/mach_types.h"

namespace mach::detail {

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
  // Gives back a region that was never handed over (or unmaps it).
  void release(void *address, size_t size);
  // Before its receiver makes start .. end writable: the regions the range
  // overlaps become private pages with the same bytes (read-only until the
  // caller changes that), so that what the receiver writes is its own and a
  // forked child gets a copy of it rather than a view; they are never used
  // again. False when no memory could be had (nothing changed).
  bool make_private(vm_address_t start, vm_address_t end);
  // After a fork, in the parent: the regions still out are mapped in the
  // child too, so they are never written again (unmapped when given back).
  void forget_shared_after_fork();
  // In the forked child: nothing is kept or carried any more.
  void drop_kept_in_child();

  size_t kept_count() const { return kept_.size(); }
  // Regions out with a message or its receiver.
  size_t carried_count() const { return carried_.size(); }

 private:
  struct Run {
    vm_address_t start;  // the receiver's read-only mapping
    void *writable;      // the same pages, writable; null for plain pages
    size_t length;
    bool shared;         // pages of a shared-memory file (not private)
  };
  // The first carried region that ends after start.
  std::map<vm_address_t, Run>::iterator first_reaching(vm_address_t start);
  void keep_or_unmap(const Run &run);
  static void unmap(const Run &run);

  std::vector<Run> kept_;            // ready for reuse
  std::map<vm_address_t, Run> carried_;  // out with a message or its receiver, by start
};

}  // namespace mach::detail
