/*
 * Shares one platform link per display among clients and stops it after a run of refreshes that no
 * client wants. LVDXDisplayLinkSetNextTime() arms a client, and link_callback() calls the armed
 * ones and counts both them and the idle link down. link_lock guards the lists and counters. It is
 * not held while client callbacks run, so they may arm themselves again; each client's own mutex
 * covers its callback instead.
 */
#include "layer/hosts/display_link.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "platform/zandor/display_link.h"

struct LVDXDisplayLinkClient;

namespace {

constexpr double kIdle = std::numeric_limits<double>::infinity();
constexpr int kCountdown = 5;

struct Link {
  Link *next = nullptr;
  uint32_t display = 0;
  ZVDisplayLinkRef platform = nullptr;
  LVDXDisplayLinkClient *clients = nullptr;
  int client_count = 0;
  // Counts the clients whose armed is 0. Arming, running out and removal must keep it in step,
  // since equality with client_count is what allows the pause.
  int idle_count = 0;
  int countdown = kCountdown;  // 0: paused
};

std::mutex link_lock;
Link *link_list = nullptr;

int32_t link_callback(ZVDisplayLinkRef, const ZVTimeStamp *, const ZVTimeStamp *output, void *info);

}  // namespace

struct LVDXDisplayLinkClient {
  std::mutex mutex;  // held while the callback runs
  Link *link = nullptr;
  LVDXDisplayLinkClient *next = nullptr;
  LVDXDisplayLinkCallback callback = nullptr;
  void *info = nullptr;
  double next_time = kIdle;
  int armed = 0;
};

namespace {

int32_t link_callback(ZVDisplayLinkRef, const ZVTimeStamp *, const ZVTimeStamp *output, void *info) {
  Link *link = static_cast<Link *>(info);
  const double media_time = LVTimeWithHostTime(output->hostTime);
  std::vector<LVDXDisplayLinkClient *> taken;
  {
    std::lock_guard<std::mutex> hold(link_lock);
    for (LVDXDisplayLinkClient *c = link->clients; c; c = c->next) {
      if (c->armed == 0) continue;
      // Taken while link_lock is still held, so a client being released is either already off the
      // list or has its release wait for this callback.
      c->mutex.lock();
      // Reset before the callback runs, so that any finite time the callback asks for counts as
      // earlier and arms the client again.
      c->next_time = kIdle;
      if (--c->armed == 0) {
        link->idle_count++;
        link->countdown = kCountdown;
      }
      taken.push_back(c);
    }
  }
  for (LVDXDisplayLinkClient *c : taken) {
    c->callback(output, c->info, media_time);
    c->mutex.unlock();
  }
  std::lock_guard<std::mutex> hold(link_lock);
  // The refresh that uses up the last armed call counts too: countdown is set to 5 and drops to 4
  // at once, and the link stops on the fourth refresh after it.
  if (link->idle_count == link->client_count && link->countdown > 0 && --link->countdown == 0)
    ZVDisplayLinkStop(link->platform);
  return 0;
}

}  // namespace

extern "C" {

LVDXDisplayLinkClientRef LVDXDisplayLinkRetain(uint32_t display, LVDXDisplayLinkCallback callback, void *info) {
  std::lock_guard<std::mutex> hold(link_lock);
  Link *link = link_list;
  while (link && link->display != display) link = link->next;
  if (!link) {
    ZVDisplayLinkRef platform = nullptr;
    if (ZVDisplayLinkCreateWithDisplay(display, &platform) != kZVReturnSuccess) return nullptr;
    link = new Link;
    link->display = display;
    link->platform = platform;
    ZVDisplayLinkSetOutputCallback(platform, link_callback, link);
    // A callback that fires now waits on link_lock until the link and its first client are in the
    // lists.
    ZVDisplayLinkStart(platform);
    link->next = link_list;
    link_list = link;
  }
  auto *c = new LVDXDisplayLinkClient;
  c->link = link;
  c->callback = callback;
  c->info = info;
  c->next = link->clients;
  link->clients = c;
  link->client_count++;
  // A new client starts idle and does not wake a paused link; arming it does.
  link->idle_count++;
  return c;
}

bool LVDXDisplayLinkSetNextTime(LVDXDisplayLinkClientRef c, double time) {
  if (!c) return false;
  std::lock_guard<std::mutex> hold(link_lock);
  Link *link = c->link;
  // The time only decides whether to arm. With 10.0 pending, 10.5 changes nothing, while 9.9 gives
  // the client a fresh 5 refreshes.
  if (time < c->next_time) {
    if (c->armed == 0) {
      link->idle_count--;
      if (link->countdown == 0) ZVDisplayLinkStart(link->platform);
      link->countdown = kCountdown;
    }
    c->armed = kCountdown;
    c->next_time = time;
  }
  return ZVDisplayLinkIsRunning(link->platform);
}

// Must not be called from the client's own callback, which runs with the mutex this waits for.
void LVDXDisplayLinkRelease(LVDXDisplayLinkClientRef c) {
  if (!c) return;
  Link *last = nullptr;
  {
    std::lock_guard<std::mutex> hold(link_lock);
    Link *link = c->link;
    for (LVDXDisplayLinkClient **p = &link->clients; *p; p = &(*p)->next)
      if (*p == c) {
        *p = c->next;
        break;
      }
    link->client_count--;
    if (c->armed == 0) link->idle_count--;
    if (link->client_count == 0) {
      for (Link **p = &link_list; *p; p = &(*p)->next)
        if (*p == link) {
          *p = link->next;
          break;
        }
      last = link;
    }
  }
  // Waits for a running callback.
  c->mutex.lock();
  c->mutex.unlock();
  if (last) {
    ZVDisplayLinkRelease(last->platform);
    delete last;
  }
  delete c;
}

void *LVDXDisplayLinkGetPlatformLink(uint32_t display) {
  std::lock_guard<std::mutex> hold(link_lock);
  for (Link *link = link_list; link; link = link->next)
    if (link->display == display) return link->platform;
  return nullptr;
}
}
