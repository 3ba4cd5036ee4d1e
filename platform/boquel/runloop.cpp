/*
 * Runs a thread's event loop on poll: an eventfd wakes it, a timerfd carries the earliest timer
 * date, and the remaining descriptors belong to the sources of the current mode. Adding an item
 * binds it to one loop and files it by mode in State, which other threads may change under its
 * mutex. runInMode pushes its mode and then repeats passes through a Pass object, which copies
 * retained items under the lock and calls them after letting it go. Changes from another thread
 * must be stored first and followed by wakeUp, or the loop could sleep on with old data. An ending
 * thread tears its loop down, which empties the item lists and so breaks the references between
 * loop and items.
 */
#include "platform/boquel/runloop.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/libsystem/log.h"
#include "platform/libsystem/work_queue.h"

MR_DEFINE_CLASS_NAMED(BQRunLoop, "__BQRunLoop", MRObject)

// Reaches the private fields of the items.
struct BQRunLoopAccess {
  static std::atomic<BQRunLoop *> &loop(BQRunLoopItem *item) { return item->loop_; }
  static bool &firing(BQRunLoopItem *item) { return item->firing_; }
  static const BQRunLoopObserver::Callout &callout(BQRunLoopObserver *o) { return o->callout_; }
  static const BQRunLoopTimer::Callout &callout(BQRunLoopTimer *t) { return t->callout_; }
  static const BQRunLoopSource::Callout &callout(BQRunLoopSource *s) { return s->callout_; }
  static uint64_t dateChanges(BQRunLoopTimer *t) { return t->date_changes_.load(); }
  static void setFireDate(BQRunLoopTimer *t, BQAbsoluteTime date) { t->fire_date_.store(date); }
};

namespace {

using Access = BQRunLoopAccess;

template <class T>
using Retained = Ref<T>;

// The items of one mode, each list in the order items are called: by
// order, then by the time they were added.
struct ItemSet {
  std::vector<Retained<BQRunLoopObserver>> observers;
  std::vector<Retained<BQRunLoopTimer>> timers;
  std::vector<Retained<BQRunLoopSource>> sources;

  // Picks the vector for an item type, so that adding, removing and looking up are written once
  // for all three kinds.
  template <class T>
  static std::vector<Retained<T>> &list(ItemSet &set);
};

template <>
std::vector<Retained<BQRunLoopObserver>> &ItemSet::list<BQRunLoopObserver>(ItemSet &set) {
  return set.observers;
}
template <>
std::vector<Retained<BQRunLoopTimer>> &ItemSet::list<BQRunLoopTimer>(ItemSet &set) {
  return set.timers;
}
template <>
std::vector<Retained<BQRunLoopSource>> &ItemSet::list<BQRunLoopSource>(ItemSet &set) {
  return set.sources;
}

// Items are compared by identity as items: a removal by item may look
// through lists of every kind.
template <class T>
bool list_contains(const std::vector<Retained<T>> &list, const BQRunLoopItem *item) {
  for (const auto &r : list)
    if (static_cast<const BQRunLoopItem *>(r.get()) == item) return true;
  return false;
}

template <class T>
bool list_insert(std::vector<Retained<T>> &list, T *item) {
  if (list_contains(list, item)) return false;
  // upper_bound finds the place after all items of equal order, which keeps them in the order they
  // were added. With orders 0, 5, 5 in the list, a new 5 goes to the end and a new 0 to index 1.
  auto at = std::upper_bound(list.begin(), list.end(), item->order(),
                             [](int64_t order, const Retained<T> &r) { return order < r->order(); });
  list.insert(at, Retained<T>(item));
  return true;
}

// Moves the removed reference into graveyard, so that it is released after
// the run loop's lock has been dropped.
template <class T>
void list_remove(std::vector<Retained<T>> &list, const BQRunLoopItem *item,
                 std::vector<Retained<BQRunLoopItem>> &graveyard) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (static_cast<const BQRunLoopItem *>(it->get()) == item) {
      // The reference is handed over without a release; the emptied entry is then erased.
      graveyard.emplace_back(Retained<BQRunLoopItem>::adopt(it->leak()));
      list.erase(it);
      return;
    }
  }
}

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec ns_to_timespec(int64_t ns) {
  timespec ts;
  ts.tv_sec = time_t(ns / 1000000000);
  ts.tv_nsec = long(ns % 1000000000);
  return ts;
}

// On Linux the first thread's thread id equals the process id.
bool is_main_thread() { return gettid() == getpid(); }

// Serialises only the making of the main loop; readers go through the atomic pointer below.
std::mutex main_loop_mutex;
std::atomic<BQRunLoop *> main_loop{nullptr};

// Runs on whichever thread the work queue calls it from, and does nothing while no main loop
// exists.
void wake_main_loop() {
  if (BQRunLoop *loop = main_loop.load(std::memory_order_acquire)) loop->wakeUp();
}

}  // namespace

// The loop's data, kept out of the header. The fields above the mutex are set while the loop is
// constructed and not changed afterwards, so they are read without it.
struct BQRunLoop::State {
  bool is_main;
  pid_t thread;  // the thread that runs this loop
  int wake_fd = -1;
  int timer_fd = -1;

  mutable std::mutex mutex;  // guards everything below
  std::map<std::string, ItemSet, std::less<>> modes;
  std::set<std::string, std::less<>> common_modes;
  // Items added to the common modes pseudo-mode. They are kept here as well as in each common
  // mode, so that a mode made common later can receive them.
  ItemSet common_items;
  std::vector<std::string> mode_stack;  // modes of the runs in progress
  // Set by stop and cleared by the run that reports it.
  bool stopped = false;
  bool torn_down = false;
  // Atomic, so isWaiting reads it without the mutex.
  std::atomic<bool> waiting{false};

  // Makes the mode when it is new. Callers hold the mutex; the reference stays good while other
  // modes are added, since map nodes do not move.
  ItemSet &mode(std::string_view name) {
    auto it = modes.find(name);
    if (it == modes.end()) it = modes.emplace(std::string(name), ItemSet{}).first;
    return it->second;
  }
  const ItemSet *find_mode(std::string_view name) const {
    auto it = modes.find(name);
    return it == modes.end() ? nullptr : &it->second;
  }
  // Callers hold the mutex.
  bool serves_main_queue(std::string_view name) const {
    return is_main && common_modes.count(name) != 0;
  }
  // Takes the mutex itself, so calling it with the mutex held would deadlock. The name refers to
  // the lock it takes, not to one the caller holds.
  bool serves_main_queue_locked(std::string_view name) const {
    if (!is_main) return false;
    std::lock_guard<std::mutex> guard(mutex);
    return common_modes.count(name) != 0;
  }
  // A mode with no timers and no sources has nothing to wait for.
  bool mode_is_empty(std::string_view name) const {
    // Jobs may reach the main queue at any time, so a common mode of the main loop counts as
    // non-empty even without items.
    if (serves_main_queue(name)) return false;
    const ItemSet *set = find_mode(name);
    if (!set) return true;
    // Invalidated items may still be in the lists and do not count. Observers are not looked at:
    // they cannot wake the loop.
    for (const auto &t : set->timers)
      if (t->isValid()) return false;
    for (const auto &s : set->sources)
      if (s->isValid()) return false;
    return true;
  }
};

// The calling thread's loop, released (after its items are removed) when
// the thread ends. The main loop lives as long as the process.
struct BQRunLoopThreadSlot {
  BQRunLoop *loop = nullptr;
  ~BQRunLoopThreadSlot() {
    BQRunLoop *mine = std::exchange(loop, nullptr);
    if (mine && mine != main_loop.load()) {
      mine->teardown();
      mine->release();
    }
  }
};

namespace {
thread_local BQRunLoopThreadSlot thread_slot;
}

BQRunLoop::BQRunLoop(bool isMain) : state_(new State) {
  state_->is_main = isMain;
  // The main loop may be made from any thread, so it takes the process id; gettid here would tie
  // it to whichever thread asked first.
  state_->thread = isMain ? getpid() : gettid();
  // Both descriptors must be non-blocking: drain_descriptors reads until a read fails, and a
  // blocking read would hang there.
  state_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Fire dates are passed to this timer as absolute seconds, so it has to run on the wall clock
  // and not the monotonic one.
  state_->timer_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (state_->wake_fd < 0 || state_->timer_fd < 0) {
    // A loop that can neither be woken nor time its timers cannot work.
    x_log("run loop: unable to make its descriptors (errno %d)\n", errno);
    std::abort();
  }
  state_->common_modes.emplace(kBQRunLoopDefaultMode);
}

BQRunLoop::~BQRunLoop() {
  // A loop released by its thread slot was torn down before; the second call finds empty lists and
  // changes nothing.
  teardown();
  close(state_->wake_fd);
  close(state_->timer_fd);
}

BQRunLoop *BQRunLoop::main() {
  BQRunLoop *loop = main_loop.load(std::memory_order_acquire);
  if (loop) return loop;
  std::lock_guard<std::mutex> guard(main_loop_mutex);
  // Looked at again under the lock, as another thread may have made the loop since the first load.
  loop = main_loop.load();
  if (!loop) {
    loop = new BQRunLoop(true);
    main_loop.store(loop, std::memory_order_release);
    // Registered after the pointer is stored, so that the waker finds the loop. Jobs queued
    // earlier are not missed: each pass asks the queue before it waits.
    sys::set_main_queue_waker(wake_main_loop);
  }
  return loop;
}

// The slot caches the loop for the thread. On the main thread it holds the shared main loop, which
// the slot's destructor leaves alone.
BQRunLoop *BQRunLoop::current() {
  if (thread_slot.loop) return thread_slot.loop;
  thread_slot.loop = is_main_thread() ? main() : new BQRunLoop(false);
  return thread_slot.loop;
}

void BQRunLoop::teardown() {
  std::vector<Retained<BQRunLoopItem>> graveyard;
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // From here on add_item refuses new items and runInMode finishes, so the lists stay empty.
    state_->torn_down = true;
    auto bury = [&](ItemSet &set) {
      // An item in several modes holds one reference per list, and each of them is moved.
      for (auto &o : set.observers) graveyard.emplace_back(Retained<BQRunLoopItem>::adopt(o.leak()));
      for (auto &t : set.timers) graveyard.emplace_back(Retained<BQRunLoopItem>::adopt(t.leak()));
      for (auto &s : set.sources) graveyard.emplace_back(Retained<BQRunLoopItem>::adopt(s.leak()));
      set = ItemSet{};
    };
    for (auto &[name, set] : state_->modes) bury(set);
    bury(state_->common_items);
  }
  // graveyard releases here, without the lock: an item's last release may
  // release this loop.
}

// ---------------------------------------------------------------------------
// Modes and items

void BQRunLoop::addCommonMode(std::string_view mode) {
  // The pseudo-mode is not a real mode and must not become a member of its own set.
  if (mode == kBQRunLoopCommonModes) return;
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (!state_->common_modes.emplace(mode).second) return;
  ItemSet &set = state_->mode(mode);
  // Brings the new common mode up to date with the shared items. Those already added to it
  // directly are skipped by list_insert, and the rest are placed by order.
  for (auto &o : state_->common_items.observers) list_insert(set.observers, o.get());
  for (auto &t : state_->common_items.timers) list_insert(set.timers, t.get());
  for (auto &s : state_->common_items.sources) list_insert(set.sources, s.get());
}

bool BQRunLoop::isCommonMode(std::string_view mode) const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->common_modes.count(mode) != 0;
}

namespace {

// Binds the item to loop on first use; false when it belongs to another
// loop or is invalid.
bool claim(BQRunLoopItem *item, BQRunLoop *loop) {
  if (!item || !item->isValid()) return false;
  auto &link = Access::loop(item);
  BQRunLoop *expected = nullptr;
  // Of several threads adding the same unbound item, one wins the exchange and becomes the owner.
  // The item's link then counts as a reference to the loop, hence the retain.
  if (link.compare_exchange_strong(expected, loop)) {
    loop->retain();
    return true;
  }
  // A failed exchange has stored the present owner in expected, so adding again to the same loop
  // is accepted.
  return expected == loop;
}

}  // namespace

template <class T>
static bool add_item(BQRunLoop *loop, BQRunLoop::State *state, T *item, std::string_view mode) {
  if (!claim(item, loop)) return false;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    // Checked again under the lock: the item may have been invalidated, or the loop torn down,
    // since claim looked.
    if (state->torn_down || !item->isValid()) return false;
    if (mode == kBQRunLoopCommonModes) {
      // Kept in the shared list for modes that become common later, then added to each mode that
      // is common now.
      list_insert(ItemSet::list<T>(state->common_items), item);
      for (const auto &name : state->common_modes) list_insert(ItemSet::list<T>(state->mode(name)), item);
    } else {
      list_insert(ItemSet::list<T>(state->mode(mode)), item);
    }
  }
  // Another thread's loop may be waiting with an old timer deadline or
  // poll set.
  if (gettid() != state->thread) loop->wakeUp();
  return true;
}

template <class T>
static void remove_item(BQRunLoop::State *state, T *item, std::string_view mode) {
  std::vector<Retained<BQRunLoopItem>> graveyard;
  std::lock_guard<std::mutex> guard(state->mutex);
  if (mode == kBQRunLoopCommonModes) {
    list_remove(ItemSet::list<T>(state->common_items), item, graveyard);
    for (const auto &name : state->common_modes)
      list_remove(ItemSet::list<T>(state->mode(name)), item, graveyard);
  } else {
    list_remove(ItemSet::list<T>(state->mode(mode)), item, graveyard);
  }
  // guard is declared after graveyard, so the lock is dropped first.
}

// For the pseudo-mode only the shared list counts, so an item added just to the default mode is
// not reported there. The casts let the const lookup use ItemSet::list; nothing is modified.
template <class T>
static bool contains_item(const BQRunLoop::State *state, const T *item, std::string_view mode) {
  std::lock_guard<std::mutex> guard(state->mutex);
  if (mode == kBQRunLoopCommonModes)
    return list_contains(ItemSet::list<T>(const_cast<ItemSet &>(state->common_items)), item);
  const ItemSet *set = state->find_mode(mode);
  return set && list_contains(ItemSet::list<T>(const_cast<ItemSet &>(*set)), item);
}

bool BQRunLoop::addObserver(BQRunLoopObserver *o, std::string_view mode) { return add_item(this, state_.get(), o, mode); }
void BQRunLoop::removeObserver(BQRunLoopObserver *o, std::string_view mode) { remove_item(state_.get(), o, mode); }
bool BQRunLoop::containsObserver(BQRunLoopObserver *o, std::string_view mode) const {
  return contains_item(state_.get(), o, mode);
}
bool BQRunLoop::addTimer(BQRunLoopTimer *t, std::string_view mode) { return add_item(this, state_.get(), t, mode); }
void BQRunLoop::removeTimer(BQRunLoopTimer *t, std::string_view mode) { remove_item(state_.get(), t, mode); }
bool BQRunLoop::containsTimer(BQRunLoopTimer *t, std::string_view mode) const {
  return contains_item(state_.get(), t, mode);
}
bool BQRunLoop::addSource(BQRunLoopSource *s, std::string_view mode) { return add_item(this, state_.get(), s, mode); }
void BQRunLoop::removeSource(BQRunLoopSource *s, std::string_view mode) { remove_item(state_.get(), s, mode); }
bool BQRunLoop::containsSource(BQRunLoopSource *s, std::string_view mode) const {
  return contains_item(state_.get(), s, mode);
}

void BQRunLoop::removeItemEverywhere(BQRunLoopItem *item) {
  std::vector<Retained<BQRunLoopItem>> graveyard;
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    auto purge = [&](ItemSet &set) {
      // The kind of the item is not known here, so all three lists are searched by identity.
      list_remove(set.observers, item, graveyard);
      list_remove(set.timers, item, graveyard);
      list_remove(set.sources, item, graveyard);
    };
    for (auto &[name, set] : state_->modes) purge(set);
    purge(state_->common_items);
  }
  // A waiting run must look again: its poll set may still hold the item's descriptor, or its mode
  // may now be empty.
  wakeUp();
}

// On the loop's own thread no wake-up is needed, because the dates are read afresh before each
// wait.
void BQRunLoop::timerChanged() {
  if (gettid() != state_->thread) wakeUp();
}

BQAbsoluteTime BQRunLoop::nextTimerFireDate(std::string_view mode) const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const ItemSet *set = state_->find_mode(mode);
  // Zero stands for "none found yet" as well as for the final answer "none". Timers whose callout
  // is running are included, unlike in earliest_timer.
  BQAbsoluteTime earliest = 0;
  if (!set) return 0;
  for (const auto &t : set->timers) {
    if (!t->isValid()) continue;
    BQAbsoluteTime date = t->nextFireDate();
    if (earliest == 0 || date < earliest) earliest = date;
  }
  return earliest;
}

// ---------------------------------------------------------------------------
// Running

void BQRunLoop::stop() {
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // Stored before the wake-up; the other way round the loop could wake, see no flag and go back
    // to waiting.
    state_->stopped = true;
  }
  wakeUp();
}

void BQRunLoop::wakeUp() {
  // The eventfd adds up its writes and stays readable until drained, so several wake-ups merge
  // into one and a wake-up sent just before the wait is not lost.
  uint64_t one = 1;
  ssize_t written = write(state_->wake_fd, &one, sizeof one);
  (void)written;  // a full counter already means "wake up"
}

bool BQRunLoop::isWaiting() const { return state_->waiting.load(std::memory_order_acquire); }

std::string BQRunLoop::currentMode() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->mode_stack.empty() ? std::string() : state_->mode_stack.back();
}

namespace {

// Marks an item as firing for the length of its callout, also when the
// callout raises, so that the loop stays usable after an exception.
struct Firing {
  // Refers into the item, so the caller must hold a reference to it for the whole callout.
  bool &flag;
  explicit Firing(BQRunLoopItem *item) : flag(Access::firing(item)) { flag = true; }
  ~Firing() { flag = false; }
};

// The working part of one runInMode call. A nested run has its own Pass but shares the State, and
// the firing flags keep it from calling an item whose callout is still in progress.
struct Pass {
  BQRunLoop *loop;
  BQRunLoop::State *state;
  std::string mode;

  // Calls the observers of the mode that want activity, in order.
  void notify(BQRunLoopActivity activity) {
    // The copy holds references and is walked without the lock, so a callout may change the mode's
    // list or drop an observer.
    std::vector<Retained<BQRunLoopObserver>> due;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      const ItemSet *set = state->find_mode(mode);
      if (!set) return;
      for (const auto &o : set->observers)
        if ((o->activities() & activity) && o->isValid() && !Access::firing(o.get())) due.push_back(o);
    }
    for (auto &o : due) {
      if (!o->isValid()) continue;  // invalidated by an earlier observer
      {
        Firing firing(o.get());
        if (auto &callout = Access::callout(o.get())) callout(o.get(), activity);
      }
      // A one-shot observer is invalidated after its callout, so it is still valid while it runs.
      if (!o->doesRepeat()) o->invalidate();
    }
  }

  // An earlier callout of the same pass may have removed an item without invalidating it, so
  // isValid alone is not enough.
  bool still_in_mode(BQRunLoopItem *item, bool is_timer) {
    std::lock_guard<std::mutex> guard(state->mutex);
    const ItemSet *set = state->find_mode(mode);
    if (!set) return false;
    return is_timer ? list_contains(set->timers, item) : list_contains(set->sources, item);
  }

  // The earliest fire date among the timers that may fire now, or +inf.
  BQAbsoluteTime earliest_timer() {
    std::lock_guard<std::mutex> guard(state->mutex);
    BQAbsoluteTime earliest = INFINITY;
    if (const ItemSet *set = state->find_mode(mode))
      for (const auto &t : set->timers)
        if (t->isValid() && !Access::firing(t.get())) earliest = std::min(earliest, t->nextFireDate());
    return earliest;
  }

  // Sets the descriptor to an absolute date. A date of 100.25 gives 100 s and 250000000 ns. With
  // no timer the date is infinite and spec stays zero, which disarms the descriptor.
  void arm_timer_fd(BQAbsoluteTime date) {
    itimerspec spec{};
    if (std::isfinite(date)) {
      // Round up to the next nanosecond so that the clock has reached the
      // fire date when the descriptor reports it.
      double whole = std::floor(date);
      int64_t ns = int64_t(std::ceil((date - whole) * 1e9));
      // A date before the epoch becomes 1 ns after it, which is long past, so the descriptor
      // reports at once.
      if (whole < 0) whole = 0, ns = 1;
      if (whole > 1e15) whole = 1e15;  // beyond any real date; keeps time_t in range
      // Rounding up can fill a whole second: a fraction of 0.9999999999 gives 1000000000 ns, which
      // is out of range for tv_nsec and is carried into the seconds.
      if (ns >= 1000000000) whole += 1, ns -= 1000000000;
      spec.it_value.tv_sec = time_t(whole);
      spec.it_value.tv_nsec = long(ns);
      // An all-zero value would disarm the timer instead of firing it.
      if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    }
    timerfd_settime(state->timer_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
  }

  void drain_descriptors() {
    uint64_t value;
    // Each loop ends when the empty descriptor makes read fail. Left unread, either one would end
    // every later wait at once.
    while (read(state->wake_fd, &value, sizeof value) > 0) {
    }
    while (read(state->timer_fd, &value, sizeof value) > 0) {
    }
  }

  // Fires the timers whose date has come, by date.
  void fire_timers() {
    // Taken once, so a timer that comes due during these callouts is left for the next pass.
    BQAbsoluteTime now = BQAbsoluteTimeGetCurrent();
    std::vector<Retained<BQRunLoopTimer>> due;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      if (const ItemSet *set = state->find_mode(mode))
        for (const auto &t : set->timers)
          if (t->isValid() && !Access::firing(t.get()) && t->nextFireDate() <= now) due.push_back(t);
    }
    // Timers with equal dates keep the order of the list.
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) {
      return a->nextFireDate() < b->nextFireDate();
    });
    for (auto &t : due) {
      BQRunLoopTimer *timer = t.get();
      // An earlier timer's callout may have invalidated or removed this one.
      if (!timer->isValid() || !still_in_mode(timer, true)) continue;
      BQAbsoluteTime fired_date = timer->nextFireDate();
      // Counting changes, rather than comparing dates, also notices a callout that sets the same
      // date again.
      uint64_t changes = Access::dateChanges(timer);
      {
        Firing firing(timer);
        if (auto &callout = Access::callout(timer)) callout(timer);
      }
      if (!timer->isValid()) continue;
      if (Access::dateChanges(timer) != changes) continue;  // the callout set a new date
      if (!timer->doesRepeat()) {
        timer->invalidate();
        continue;
      }
      // The next date after now on the timer's grid; missed dates are
      // skipped, not fired in a burst.
      double interval = timer->interval();
      BQAbsoluteTime after = BQAbsoluteTimeGetCurrent();
      BQAbsoluteTime next = fired_date + interval;
      // For a date of 100, an interval of 10 and a present time of 137, 110 has passed already, so
      // the result is 100 + 10 * (3 + 1) = 140.
      if (next <= after) next = fired_date + interval * (std::floor((after - fired_date) / interval) + 1);
      // Catches a grid date that rounding has left at or before the present; written as a
      // negation, it also catches a NaN.
      if (!(next > after)) next = after + interval;
      // Stores the date directly without raising the change count, which is how a date set by a
      // callout is told apart.
      Access::setFireDate(timer, next);
    }
  }

  // Handles the sources that poll found ready; true when any was handled.
  bool handle_sources(const std::vector<Retained<BQRunLoopSource>> &sources,
                      const std::vector<pollfd> &fds) {
    bool handled = false;
    for (size_t i = 0; i < sources.size(); ++i) {
      // Entries 0 and 1 are the loop's own descriptors, so source i belongs to entry i + 2. The
      // two vectors must come from the same build_poll_set call.
      short revents = fds[i + 2].revents;
      if (!revents) continue;
      BQRunLoopSource *source = sources[i].get();
      // Timers and main queue jobs run between the poll and this point and may have removed the
      // source.
      if (!source->isValid() || !still_in_mode(source, false)) continue;
      {
        Firing firing(source);
        if (auto &callout = Access::callout(source)) callout(source, source->fileDescriptor(), revents);
      }
      handled = true;
      // The descriptor is not open. poll would report this again at once on each pass, so the
      // source is dropped.
      if (revents & POLLNVAL) source->invalidate();
    }
    return handled;
  }

  // The descriptors to poll: the wake-up, the timers, then each source.
  void build_poll_set(std::vector<Retained<BQRunLoopSource>> &sources, std::vector<pollfd> &fds) {
    sources.clear();
    fds.clear();
    fds.push_back(pollfd{state->wake_fd, POLLIN, 0});
    fds.push_back(pollfd{state->timer_fd, POLLIN, 0});
    std::lock_guard<std::mutex> guard(state->mutex);
    if (const ItemSet *set = state->find_mode(mode))
      for (const auto &s : set->sources)
        if (s->isValid() && !Access::firing(s.get())) {
          sources.push_back(s);
          fds.push_back(pollfd{s->fileDescriptor(), s->events(), 0});
        }
  }

  bool stop_requested() {
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->stopped;
  }
};

}  // namespace

int32_t BQRunLoop::runInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled) {
  if (gettid() != state_->thread) return kBQRunLoopRunFinished;
  if (mode == kBQRunLoopCommonModes) return kBQRunLoopRunFinished;
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // Nothing to wait for: the run ends before the mode is pushed, and no entry or exit observers
    // are called.
    if (state_->torn_down || state_->mode_is_empty(mode)) return kBQRunLoopRunFinished;
    state_->mode_stack.emplace_back(mode);
  }
  // A callout may drop the last outside reference to the loop. This is declared before mode_scope
  // and so destroyed after it, when the state is no longer needed.
  Ref<BQRunLoop> keep(this);
  // Pops the mode again however the run ends (a callout may raise).
  struct ModeScope {
    State *state;
    ~ModeScope() {
      std::lock_guard<std::mutex> guard(state->mutex);
      state->mode_stack.pop_back();
    }
  } mode_scope{state_.get()};
  Pass pass{this, state_.get(), std::string(mode)};

  // Written as a negation so that NaN also means a single pass.
  const bool poll_only = !(seconds > 0);
  const bool forever = !(seconds < 1e10);  // also +inf
  // Measured on the monotonic clock, so setting the wall clock does not stretch or cut the
  // time-out.
  const int64_t deadline = poll_only || forever ? 0 : monotonic_ns() + int64_t(seconds * 1e9);

  pass.notify(kBQRunLoopEntry);
  int32_t result = 0;
  std::vector<Retained<BQRunLoopSource>> sources;
  std::vector<pollfd> fds;
  while (result == 0) {
    pass.notify(kBQRunLoopBeforeTimers);
    pass.notify(kBQRunLoopBeforeSources);

    // Anything ready already is handled without waiting.
    pass.build_poll_set(sources, fds);
    int ready = poll(fds.data(), fds.size(), 0);
    // After a failed poll the results mean nothing and are cleared, so that handle_sources skips
    // every source.
    if (ready < 0)
      for (auto &f : fds) f.revents = 0;
    bool timer_due = pass.earliest_timer() <= BQAbsoluteTimeGetCurrent();
    // Asked on each pass, since a callout may have made this mode common.
    const bool serves_main_queue = state_->serves_main_queue_locked(mode);
    bool main_jobs = serves_main_queue && sys::main_queue_has_jobs();
    bool ready_source = false;
    // Starts at the sources. A pending wake-up does not count as ready; it stays in its descriptor
    // for ppoll to find.
    for (size_t i = 2; ready > 0 && i < fds.size(); ++i) ready_source |= fds[i].revents != 0;

    // The stop flag is tested as well as the wake-up, whose signal may have been drained already
    // by an earlier pass or a nested run.
    if (!poll_only && !ready_source && !timer_due && !main_jobs && !pass.stop_requested()) {
      pass.notify(kBQRunLoopBeforeWaiting);
      // Observers may have changed the mode's items.
      pass.build_poll_set(sources, fds);
      // Armed after the before-waiting observers, so that timers they added or moved are included.
      pass.arm_timer_fd(pass.earliest_timer());
      timespec timeout{};
      timespec *timeout_ptr = nullptr;
      if (!forever) {
        // The time may already be up; a negative time-out would be rejected by ppoll.
        timeout = ns_to_timespec(std::max<int64_t>(0, deadline - monotonic_ns()));
        timeout_ptr = &timeout;
      }
      state_->waiting.store(true, std::memory_order_release);
      int n = ppoll(fds.data(), fds.size(), timeout_ptr, nullptr);
      state_->waiting.store(false, std::memory_order_release);
      if (n < 0)
        for (auto &f : fds) f.revents = 0;  // interrupted: handle nothing, go round again
      pass.notify(kBQRunLoopAfterWaiting);
    }
    // Drained before anything is handled: a wake-up that arrives during the callouts stays pending
    // and ends the next wait.
    pass.drain_descriptors();

    bool handled = false;
    // Fired timers do not set handled, so returnAfterSourceHandled does not end a run for them.
    pass.fire_timers();
    // Main queue jobs count as a handled source.
    if (serves_main_queue && sys::main_queue_drain() > 0) handled = true;
    if (pass.handle_sources(sources, fds)) handled = true;

    if (handled && returnAfterSourceHandled) {
      result = kBQRunLoopRunHandledSource;
    } else if (poll_only || (!forever && monotonic_ns() >= deadline)) {
      result = kBQRunLoopRunTimedOut;
    } else {
      std::lock_guard<std::mutex> guard(state_->mutex);
      if (state_->stopped) {
        // Clearing the flag makes one stop end one run: with nested runs the innermost takes it
        // and the outer one goes on.
        state_->stopped = false;
        result = kBQRunLoopRunStopped;
      } else if (state_->torn_down || state_->mode_is_empty(mode)) {
        result = kBQRunLoopRunFinished;
      }
    }
  }
  // The mode is still on the stack here, so currentMode names it to exit observers. An exception
  // from a callout skips this call, while the mode is popped all the same.
  pass.notify(kBQRunLoopExit);
  return result;
}

void BQRunLoop::run() {
  for (;;) {
    // 1e10 seconds is the value runInMode treats as no time-out. The default mode of the main loop
    // is not empty even without items, so there the run goes on until stop.
    int32_t result = runInMode(kBQRunLoopDefaultMode, 1e10, false);
    if (result == kBQRunLoopRunStopped || result == kBQRunLoopRunFinished) return;
  }
}

// ---------------------------------------------------------------------------
// C-style wrappers

BQRunLoopRef BQRunLoopGetCurrent() { return BQRunLoop::current(); }
BQRunLoopRef BQRunLoopGetMain() { return BQRunLoop::main(); }
void BQRunLoopRun() { BQRunLoop::current()->run(); }
int32_t BQRunLoopRunInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled) {
  return BQRunLoop::current()->runInMode(mode, seconds, returnAfterSourceHandled);
}
// The wrappers ignore a null loop, and the queries answer false for it.
void BQRunLoopStop(BQRunLoopRef loop) {
  if (loop) loop->stop();
}
void BQRunLoopWakeUp(BQRunLoopRef loop) {
  if (loop) loop->wakeUp();
}
bool BQRunLoopIsWaiting(BQRunLoopRef loop) { return loop && loop->isWaiting(); }
void BQRunLoopAddCommonMode(BQRunLoopRef loop, std::string_view mode) {
  if (loop) loop->addCommonMode(mode);
}
void BQRunLoopAddObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode) {
  // A null observer is not filtered here, because claim refuses it; the same holds for timers and
  // sources.
  if (loop) loop->addObserver(observer, mode);
}
void BQRunLoopRemoveObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode) {
  if (loop && observer) loop->removeObserver(observer, mode);
}
bool BQRunLoopContainsObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode) {
  return loop && observer && loop->containsObserver(observer, mode);
}
void BQRunLoopAddTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode) {
  if (loop) loop->addTimer(timer, mode);
}
void BQRunLoopRemoveTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode) {
  if (loop && timer) loop->removeTimer(timer, mode);
}
bool BQRunLoopContainsTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode) {
  return loop && timer && loop->containsTimer(timer, mode);
}
void BQRunLoopAddSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode) {
  if (loop) loop->addSource(source, mode);
}
void BQRunLoopRemoveSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode) {
  if (loop && source) loop->removeSource(source, mode);
}
bool BQRunLoopContainsSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode) {
  return loop && source && loop->containsSource(source, mode);
}

bool BQIsMainThread() { return is_main_thread(); }
