/*
 * Creates memory files to pass between processes and checks those received from them. Creation
 * fixes the size first, writes the data if there is any, and adds the seals last, with F_SEAL_SEAL
 * so that the set of seals is final. The checks look at the file type, then the seals, then the
 * size, and put the reason for a refusal in *error, while the creating functions leave theirs in
 * errno.
 */
#include "platform/mach/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mach::detail {

namespace {

constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Closes fd and fails, keeping the errno of what went wrong.
int fail_closing(int fd, int error) {
  close(fd);
  errno = error;
  return -1;
}

int new_memory_file(size_t size) {
  // Without MFD_ALLOW_SEALING the file would start out closed to further seals, and each later
  // F_ADD_SEALS would fail.
  int fd = memfd_create("helvin-mach", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, off_t(size)) != 0) return fail_closing(fd, errno);
  return fd;
}

bool regular_file_of_size(int fd, struct stat *st, std::string *error) {
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *error = "descriptor is not a memory file";
    return false;
  }
  return true;
}

}  // namespace

int make_sealed_file(const void *data, size_t size) {
  int fd = new_memory_file(size);
  if (fd < 0) return -1;
  const char *bytes = static_cast<const char *>(data);
  size_t done = 0;
  while (done < size) {
    // Writing through the kernel turns an unreadable source into EFAULT, where a plain copy would
    // crash the process.
    ssize_t n = pwrite(fd, bytes + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an error, since the loop would otherwise never end.
    if (n <= 0) return fail_closing(fd, n < 0 ? errno : EIO);
    done += size_t(n);
  }
  if (fcntl(fd, F_ADD_SEALS, kAllSeals | F_SEAL_SEAL) != 0) return fail_closing(fd, errno);
  return fd;
}

int make_shared_file(size_t size) {
  int fd = new_memory_file(size);
  if (fd < 0) return -1;
  if (fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) return fail_closing(fd, errno);
  return fd;
}

bool check_sealed_file(int fd, uint64_t size, std::string *error) {
  struct stat st;
  if (!regular_file_of_size(fd, &st, error)) return false;
  int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kAllSeals) != kAllSeals) {
    *error = "out-of-line memory file is not sealed";
    return false;
  }
  // Compared after the seals, because only a sealed size is sure to stay what it is now.
  if (uint64_t(st.st_size) != size) {
    char text[96];
    std::snprintf(text, sizeof text, "out-of-line size %llu does not match its file (%llu bytes)",
                  (unsigned long long)size, (unsigned long long)st.st_size);
    *error = text;
    return false;
  }
  return true;
}

bool check_shared_file(int fd, uint64_t min_size, bool writable, std::string *error) {
  struct stat st;
  if (!regular_file_of_size(fd, &st, error)) return false;
  int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) {
    *error = "shared memory file can shrink";
    return false;
  }
  if (uint64_t(st.st_size) < min_size) {
    *error = "memory entry is larger than its file";
    return false;
  }
  int mode = fcntl(fd, F_GETFL);
  if (writable && (mode < 0 || (mode & O_ACCMODE) != O_RDWR)) {
    *error = "writable memory entry over a read-only file";
    return false;
  }
  return true;
}

int reopen_read_only(int fd) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // Opening through /proc gives a new open file with its own access mode; dup would share the
  // writable one.
  return open(path, O_RDONLY | O_CLOEXEC);
}

}  // namespace mach::detail
