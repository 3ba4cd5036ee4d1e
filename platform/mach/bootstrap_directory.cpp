// Where published names live, and which names are acceptable.

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/mach/bootstrap.h"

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

bool bootstrap_directory_for(const char *runtime_dir, std::string *directory, std::string *error) {
  // The runtime directory serves when it is an existing absolute directory;
  // otherwise (unset, or an environment that names none) a private
  // directory under /tmp does.
  struct stat st;
  std::string base;
  if (runtime_dir && runtime_dir[0] == '/' && stat(runtime_dir, &st) == 0 && S_ISDIR(st.st_mode))
    base = std::string(runtime_dir) + "/helvin";
  else
    base = "/tmp/helvin-" + std::to_string(geteuid());
  if (!private_directory(base, error)) return false;
  *directory = base;
  return true;
}

bool bootstrap_socket_path(const char *name, std::string *path, std::string *error) {
  if (!bootstrap_name_valid(name)) {
    *error = "invalid service name";
    return false;
  }
  std::string directory;
  if (!bootstrap_directory_for(std::getenv("XDG_RUNTIME_DIR"), &directory, error)) return false;
  *path = directory + "/" + name;
  if (path->size() >= sizeof(sockaddr_un::sun_path)) {
    *error = "service name too long for " + directory;
    return false;
  }
  return true;
}

}  // namespace mach
