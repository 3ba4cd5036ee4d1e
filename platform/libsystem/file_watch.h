// Watching one folder for changes (inotify).
//
// A change is an entry made, removed, renamed or written in the folder, a
// change of an entry's attributes, or the folder itself being deleted or
// moved. Changes that happen between two waits are not lost: the next wait
// reports them at once.
#pragma once

#include <atomic>
#include <string>

namespace sys {

class FolderWatch {
 public:
  enum class Result { Changed, TimedOut, Cancelled, Failed };

  // Starts watching; check valid() (a missing or unreadable folder, or a
  // path that is not a folder, cannot be watched; error() tells why).
  explicit FolderWatch(const std::string &path);
  ~FolderWatch();
  FolderWatch(const FolderWatch &) = delete;
  FolderWatch &operator=(const FolderWatch &) = delete;

  bool valid() const { return inotify_fd_ >= 0 && watch_ >= 0; }
  int error() const { return error_; }

  // Blocks until a change, the time-out (seconds; infinite when not
  // finite), or cancel(). Once the folder is gone, or after a read error,
  // every later wait fails.
  Result wait(double timeout);

  // Any thread: ends the wait in progress and every later one.
  void cancel();

 private:
  int inotify_fd_ = -1;
  int cancel_fd_ = -1;
  int watch_ = -1;
  int error_ = 0;
  bool gone_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace sys
