// Where published names live, and which names are acceptable.

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_log.h"

namespace mach {

namespace {

// Makes the directory if missing and insists that it is a real directory of
// this user that nobody else can enter.
bool private_directory(const std::string &path, std::string *error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    *error = "cannot inspect " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = path + " is not a directory";
    return false;
  }
  if (st.st_uid != geteuid()) {
    *error = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) && chmod(path.c_str(), 0700) != 0) {
    *error = "cannot make " + path + " private: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Whether path exists as a private directory of this user (nothing is made
// or changed).
bool existing_private_directory(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

constinit std::mutex g_fallback_lock;
// The fallback directory this process made, by temporary root: set once,
// under the lock, and the only record of it. Copied into forked children
// with the rest of memory, so they keep finding it. It is never written
// into the environment: other threads may be reading the environment at
// any time, which the C library does not allow while it changes.
constinit std::map<std::string, std::string> *g_fallbacks = nullptr;
constinit std::string *g_temp_root = nullptr;

}  // namespace

bool bootstrap_name_valid(const char *name) {
  if (!name) return false;
  size_t length = strnlen(name, sizeof(name_t));
  if (length == 0 || length >= sizeof(name_t) || name[0] == '.') return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c > '~' || c == '/') return false;
  }
  return true;
}

bool bootstrap_directory_in(const BootstrapPlaces &places, bool may_make_fallback, std::string *directory,
                            bool *made_fallback, std::string *error) {
  if (made_fallback) *made_fallback = false;
  // The runtime directory serves when it is an existing absolute directory.
  struct stat st;
  const char *runtime_dir = places.runtime_dir;
  if (runtime_dir && runtime_dir[0] == '/' && stat(runtime_dir, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string base = std::string(runtime_dir) + "/helvin";
    if (!private_directory(base, error)) return false;
    *directory = base;
    return true;
  }
  // Otherwise a directory under the temporary root: a fallback made earlier
  // (by this process, or recorded by the one that started it) while it is
  // still a private directory of the user, then the usual name.
  for (const char *known : {places.fallback_dir, places.recorded_dir}) {
    if (known && known[0] == '/' && existing_private_directory(known)) {
      *directory = known;
      return true;
    }
  }
  const std::string temp_root = places.temp_root ? places.temp_root : "/tmp";
  std::string base = temp_root + "/helvin-" + std::to_string(geteuid());
  std::string reason;
  if (private_directory(base, &reason)) {
    *directory = base;
    return true;
  }
  // Anyone can make that name first in a world-writable directory. A
  // publisher then makes a directory of its own with an unpredictable name;
  // a look-up has nowhere else to look.
  if (!may_make_fallback) {
    *error = reason + " (set XDG_RUNTIME_DIR to a private directory of the user)";
    return false;
  }
  std::string pattern = base + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *error = reason + "; cannot make a private directory in " + temp_root + ": " + std::strerror(errno) +
             " (set XDG_RUNTIME_DIR to a private directory of the user)";
    return false;
  }
  if (!private_directory(pattern, error)) return false;
  *directory = pattern;
  if (made_fallback) *made_fallback = true;
  return true;
}

bool bootstrap_directory_for(const char *runtime_dir, std::string *directory, std::string *error) {
  BootstrapPlaces places;
  places.runtime_dir = runtime_dir;
  return bootstrap_directory_in(places, true, directory, nullptr, error);
}

void set_bootstrap_temp_root_for_testing(const char *root) {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  delete g_temp_root;
  g_temp_root = root ? new std::string(root) : nullptr;
}

bool bootstrap_socket_path(const char *name, std::string *path, std::string *error, bool publishing) {
  if (!bootstrap_name_valid(name)) {
    *error = "invalid service name";
    return false;
  }
  std::string directory;
  {
    std::lock_guard<std::mutex> guard(g_fallback_lock);
    BootstrapPlaces places;
    places.runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    places.recorded_dir = std::getenv(kBootstrapDirectoryVariable);
    places.temp_root = g_temp_root ? g_temp_root->c_str() : "/tmp";
    std::string root = places.temp_root;
    if (g_fallbacks)
      if (auto it = g_fallbacks->find(root); it != g_fallbacks->end()) places.fallback_dir = it->second.c_str();
    bool made = false;
    if (!bootstrap_directory_in(places, publishing, &directory, &made, error)) return false;
    if (made) {
      if (!g_fallbacks) g_fallbacks = new std::map<std::string, std::string>;
      (*g_fallbacks)[root] = directory;
      // Said once, when the usual directory is found taken.
      detail::log_error("%s/helvin-%u is not a private directory of this user; names are published in %s, which "
                "forked children of this process keep using and other processes find when %s names it (set "
                "XDG_RUNTIME_DIR to a private directory so that every process finds them)",
                root.c_str(), static_cast<unsigned>(geteuid()), directory.c_str(), kBootstrapDirectoryVariable);
    }
  }
  *path = directory + "/" + name;
  if (path->size() >= sizeof(sockaddr_un::sun_path)) {
    *error = "service name too long for " + directory;
    return false;
  }
  return true;
}

}  // namespace mach
