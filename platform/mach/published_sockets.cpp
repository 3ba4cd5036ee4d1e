#include "platform/mach/published_sockets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace mach::detail {

namespace {

struct Published {
  pid_t owner;  // a forked child inherits the list but not the sockets
  std::string path;
  dev_t dev;
  ino_t ino;
};

constinit std::mutex g_lock;
// Never destroyed: the exit handler runs after static destructors may have.
constinit std::vector<Published> *g_published = nullptr;

bool same_file(const std::string &path, dev_t dev, ino_t ino) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

void remove_at_exit() {
  // Another thread may hold the lock while the process exits; its list is
  // then left alone rather than waited for.
  std::unique_lock<std::mutex> guard(g_lock, std::try_to_lock);
  if (!guard.owns_lock() || !g_published) return;
  const pid_t self = getpid();
  for (const Published &p : *g_published)
    if (p.owner == self && same_file(p.path, p.dev, p.ino)) unlink(p.path.c_str());
  g_published->clear();
}

sockaddr_un address_of(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
  return address;
}

}  // namespace

void note_published_socket(const std::string &path, dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_published) {
    g_published = new std::vector<Published>;
    std::atexit(remove_at_exit);
  }
  g_published->push_back({getpid(), path, dev, ino});
}

void forget_published_socket(const std::string &path, dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_published) return;
  std::erase_if(*g_published, [&](const Published &p) { return p.path == path && p.dev == dev && p.ino == ino; });
}

bool someone_listens(const std::string &path) {
  sockaddr_un address = address_of(path);
  int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;
  int r = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  int error = errno;
  close(probe);
  return r == 0 || (error != ECONNREFUSED && error != ENOENT);
}

int lock_publish_directory(const std::string &path) {
  std::string lock_path = path.substr(0, path.rfind('/')) + "/.publish.lock";
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

bool remove_stale_socket(const std::string &path) {
  // Under the lock no publisher is between binding its socket and listening
  // on it, so a refused connection means that nobody will answer.
  int lock = lock_publish_directory(path);
  if (lock < 0) return false;
  bool removed = false;
  struct stat st;
  if (!someone_listens(path) && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
    removed = unlink(path.c_str()) == 0;
  close(lock);
  return removed;
}

}  // namespace mach::detail
