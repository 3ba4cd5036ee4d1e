/*
 * Turns a periodic kernel timer into output callbacks for a link. Creating a link opens a timer
 * and an eventfd and starts a thread that sleeps in poll on both; starting and stopping only arm
 * or disarm the timer and flip the running flag. A timer expiry leads through run to refresh,
 * which builds two time stamps and calls out. Releasing writes to the eventfd to end the thread.
 * Manual links have none of these and are driven by the test tick on the caller's thread.
 */
#include "platform/zandor/display_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/dizuzi/display.h"
#include "platform/libsystem/host_clock.h"

struct ZVDisplayLinkRec {
  ZVDisplayLinkOutputCallback callback = nullptr;
  void *info = nullptr;
  std::atomic<bool> running{false};
  bool manual = false;
  int timer = -1, wake = -1;
  std::thread thread;
  std::mutex mutex;  // callback and info
  // Advanced by refresh alone and not reset by a stop, so video time resumes where it left off.
  int64_t video_time = 0;
};

namespace {

// Read once when a link is created; changing it later leaves existing links in the mode they have.
std::atomic<bool> manual_links{false};
constexpr long kPeriodNanoseconds = 1000000000L / 60;

ZVTimeStamp stamp(uint64_t host, int64_t video) {
  ZVTimeStamp t{};
  t.videoTimeScale = kZVDisplayTimeScale;
  t.videoTime = video;
  t.hostTime = host;
  t.rateScalar = 1.0;
  t.videoRefreshPeriod = kZVDisplayRefreshPeriod;
  t.flags = kZVTimeStampVideoTimeValid | kZVTimeStampHostTimeValid | kZVTimeStampVideoRefreshPeriodValid |
            kZVTimeStampRateScalarValid;
  return t;
}

// The first refresh passes video times 0 and 10, the second 10 and 20, in units of 1/600 s.
void refresh(ZVDisplayLinkRef link) {
  ZVDisplayLinkOutputCallback callback;
  void *info;
  {
    // The pair is copied under the lock and called outside it, so a callback can set a new
    // callback on its own link without deadlocking.
    std::lock_guard<std::mutex> hold(link->mutex);
    callback = link->callback;
    info = link->info;
  }
  const uint64_t now = sys::host_time();
  const uint64_t period = sys::host_seconds_to_ticks(1.0 / 60.0);
  const ZVTimeStamp a = stamp(now, link->video_time);
  link->video_time += kZVDisplayRefreshPeriod;
  const ZVTimeStamp b = stamp(now + period, link->video_time);
  if (callback) callback(link, &a, &b, info);
}

void run(ZVDisplayLinkRef link) {
  pollfd fds[2] = {{link->timer, POLLIN, 0}, {link->wake, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    // The wake descriptor is tested before the timer, so a release wins over an expiry that is
    // ready at the same time.
    if (fds[1].revents) return;
    uint64_t expirations = 0;
    if (read(link->timer, &expirations, sizeof expirations) != sizeof expirations) continue;
    if (link->running.load(std::memory_order_acquire)) refresh(link);
  }
}

void arm(ZVDisplayLinkRef link, bool on) {
  if (link->manual) return;
  itimerspec spec{};
  // A zero it_value disarms a timerfd, so the untouched spec is the stop case. When arming, the
  // first expiry comes one period after the start.
  if (on) spec.it_value.tv_nsec = spec.it_interval.tv_nsec = kPeriodNanoseconds;
  timerfd_settime(link->timer, 0, &spec, nullptr);
}

}  // namespace

extern "C" {

int32_t ZVDisplayLinkCreateWithDisplay(uint32_t display, ZVDisplayLinkRef *out) {
  if (!out) return kZVReturnError;
  *out = nullptr;
  if (display != DXMainDisplayID()) return kZVReturnInvalidDisplay;
  auto *link = new ZVDisplayLinkRec;
  link->manual = manual_links.load();
  if (!link->manual) {
    link->timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    link->wake = eventfd(0, EFD_CLOEXEC);
    if (link->timer < 0 || link->wake < 0) {
      if (link->timer >= 0) close(link->timer);
      if (link->wake >= 0) close(link->wake);
      delete link;
      return kZVReturnError;
    }
    link->thread = std::thread(run, link);
  }
  *out = link;
  return kZVReturnSuccess;
}

int32_t ZVDisplayLinkSetOutputCallback(ZVDisplayLinkRef link, ZVDisplayLinkOutputCallback callback, void *info) {
  if (!link) return kZVReturnError;
  std::lock_guard<std::mutex> hold(link->mutex);
  link->callback = callback;
  link->info = info;
  return kZVReturnSuccess;
}

int32_t ZVDisplayLinkStart(ZVDisplayLinkRef link) {
  if (!link) return kZVReturnError;
  // The exchange lets only a real change from stopped to running arm the timer; a repeated start
  // does not shift its phase.
  if (!link->running.exchange(true)) arm(link, true);
  return kZVReturnSuccess;
}

int32_t ZVDisplayLinkStop(ZVDisplayLinkRef link) {
  if (!link) return kZVReturnError;
  if (link->running.exchange(false)) arm(link, false);
  return kZVReturnSuccess;
}

bool ZVDisplayLinkIsRunning(ZVDisplayLinkRef link) { return link && link->running.load(); }

void ZVDisplayLinkRelease(ZVDisplayLinkRef link) {
  if (!link) return;
  ZVDisplayLinkStop(link);
  if (!link->manual) {
    const uint64_t one = 1;
    if (write(link->wake, &one, sizeof one) != sizeof one) {
    }
    // A thread cannot join itself, and destroying a joinable std::thread terminates the program,
    // so a release from inside the callback detaches instead.
    if (link->thread.get_id() == std::this_thread::get_id())
      link->thread.detach();
    else
      link->thread.join();
    close(link->timer);
    close(link->wake);
  }
  delete link;
}

void ZVDisplayLinkTestSetManual(bool manual) { manual_links.store(manual); }

bool ZVDisplayLinkTestTick(ZVDisplayLinkRef link) {
  if (!link || !link->running.load()) return false;
  refresh(link);
  return true;
}
}
