// The listening sockets this process has published, removed from the file
// system when the process exits normally (a process that is killed leaves
// them behind; the next publish or look-up of the name removes those).
#pragma once

#include <sys/types.h>

#include <string>

namespace mach::detail {

// Notes a socket bound at path (its file is dev/ino) by this process.
void note_published_socket(const std::string &path, dev_t dev, ino_t ino);
// Forgets it again (the caller has removed it or left it to another owner).
void forget_published_socket(const std::string &path, dev_t dev, ino_t ino);

// Removes the socket at path when no process listens on it any more and it
// is a socket of this user, under the directory's publish lock. True when
// something was removed.
bool remove_stale_socket(const std::string &path);

// The publish lock of the directory that holds path: a descriptor holding
// an exclusive lock on its ".publish.lock" file, or -1.
int lock_publish_directory(const std::string &path);

// Whether a live server answers at the path (a stale socket refuses).
bool someone_listens(const std::string &path);

}  // namespace mach::detail
