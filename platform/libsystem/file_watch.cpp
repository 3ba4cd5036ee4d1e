/*
 * Wraps an inotify descriptor and an eventfd so that one blocking call can end on a folder event,
 * a time-out or a cancel from another thread. The constructor opens both descriptors and adds the
 * watch, keeping errno if a step fails. wait() polls the two together, then drains the inotify
 * queue. cancel() touches only an atomic flag and the eventfd, which is what lets it run beside a
 * wait.
 */
#include "platform/libsystem/file_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>

namespace sys {

namespace {

// IN_ONLYDIR is a condition, not an event: adding the watch fails when the path is not a folder.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

FolderWatch::FolderWatch(const std::string &path) {
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  cancel_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_fd_ < 0 || cancel_fd_ < 0) {
    error_ = errno;
    return;
  }
  watch_ = inotify_add_watch(inotify_fd_, path.c_str(), kFolderEvents);
  if (watch_ < 0) error_ = errno;
}

FolderWatch::~FolderWatch() {
  if (inotify_fd_ >= 0) close(inotify_fd_);
  if (cancel_fd_ >= 0) close(cancel_fd_);
}

void FolderWatch::cancel() {
  // The flag is set before the write, so a waiter woken by the eventfd finds it set. Nothing reads
  // the eventfd back, so it stays readable.
  cancelled_.store(true, std::memory_order_release);
  if (cancel_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t written = write(cancel_fd_, &one, sizeof one);
    (void)written;  // a full counter still wakes the waiter
  }
}

FolderWatch::Result FolderWatch::wait(double timeout) {
  if (cancelled_.load(std::memory_order_acquire)) return Result::Cancelled;
  if (!valid() || gone_) return Result::Failed;
  const bool forever = !std::isfinite(timeout);
  // The deadline is absolute so that a poll restarted after a signal waits only for what is left.
  // A time-out of 0.25 adds 250000000 ns; a negative one counts as 0 and still polls once.
  const int64_t deadline = forever ? 0 : monotonic_ns() + int64_t(std::max(timeout, 0.0) * 1e9);
  for (;;) {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {cancel_fd_, POLLIN, 0}};
    timespec left{};
    if (!forever) {
      int64_t ns = std::max<int64_t>(0, deadline - monotonic_ns());
      left.tv_sec = time_t(ns / 1000000000);
      left.tv_nsec = long(ns % 1000000000);
    }
    int n = ppoll(fds, 2, forever ? nullptr : &left, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return Result::Failed;
    }
    // Tested before the poll result, so a cancel wins over a change or time-out that arrives with
    // it.
    if (cancelled_.load(std::memory_order_acquire)) return Result::Cancelled;
    if (n == 0) return Result::TimedOut;
    if (!(fds[0].revents & POLLIN)) continue;

    // Take every queued event: one wait reports them all as one change.
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
      ssize_t got = read(inotify_fd_, buffer, sizeof buffer);
      if (got < 0) {
        // EAGAIN means the queue is empty. After EINTR, events already read are still reported,
        // and with none read the outer loop polls again.
        if (errno == EAGAIN || errno == EINTR) break;
        error_ = errno;
        return Result::Failed;
      }
      if (got == 0) break;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        // The wait that sees the folder go still returns Changed; the next one fails on gone_.
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) gone_ = true;
        changed = true;
        // Records vary in length: a 16-byte header followed by len bytes of padded name, so a len
        // of 16 moves on by 32.
        at += ssize_t(sizeof(inotify_event)) + event->len;
      }
    }
    if (changed) return Result::Changed;
  }
}

}  // namespace sys
