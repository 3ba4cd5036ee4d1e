// Memory files that carry out-of-line data and shared blocks between
// processes.
//
// Out-of-line data travels as a sealed file: its size and contents can no
// longer change, so the receiver can map it read-only after checking the
// size. A shared block is a file whose size is sealed, so that no holder can
// shrink it under another's mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mach::detail {

// A sealed file holding a copy of size bytes at data; -1 with errno set on
// failure (EFAULT when the bytes cannot be read).
int make_sealed_file(const void *data, size_t size);

// A zero-filled shareable file of the given size with its size sealed; -1
// with errno set on failure.
int make_shared_file(size_t size);

// Whether a received descriptor is a sealed file of exactly this size.
bool check_sealed_file(int fd, uint64_t size, std::string *error);

// Whether a received descriptor is a size-sealed file holding at least
// min_size bytes, opened for writing when writable is asked.
bool check_shared_file(int fd, uint64_t min_size, bool writable, std::string *error);

// A new read-only descriptor of the same file; -1 on failure.
int reopen_read_only(int fd);

}  // namespace mach::detail
