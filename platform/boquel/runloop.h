// Run loops: one per thread, made on first use, plus the main thread's.
//
// A run loop waits for input in one mode at a time. A mode is a named set
// of observers (told about the phases of each pass), timers and sources
// (file descriptors, ports). Items added to the common modes pseudo-mode
// are present in every mode of the loop's common set (the default mode
// unless more are added). The main thread's run loop also drains the main
// work queue whenever it runs in a common mode.
//
// One pass of a run: observers for before-timers, then before-sources;
// due timers fire and ready sources are handled; when nothing was ready,
// observers for before-waiting, the wait (for a source, a timer, a
// wake-up, or the time-out), observers for after-waiting, then what woke
// the loop is handled. Entry and exit observers bracket the whole run.
// Callbacks are made without any run-loop lock held: they may add and
// remove items, run the loop again (nested) in another mode, or stop it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "helvin/HelvinExport.h"
#include "platform/boquel/runloop_items.h"

// Results of a run.
enum : int32_t {
  kBQRunLoopRunFinished = 1,       // the mode has no sources or timers
  kBQRunLoopRunStopped = 2,        // stop() was called
  kBQRunLoopRunTimedOut = 3,       // the time-out passed
  kBQRunLoopRunHandledSource = 4,  // a source was handled, as asked
};

// Mode names. Exported with C linkage, so that code that must not link the
// object framework can find the event-tracking mode by dynamic symbol
// look-up (dlsym(RTLD_DEFAULT, "MREventTrackingRunLoopMode") gives the
// text, which every mode parameter accepts). Constant data: nothing runs at
// load time.
extern "C" {
__attribute__((visibility("default"))) extern const char kBQRunLoopDefaultMode[];
__attribute__((visibility("default"))) extern const char kBQRunLoopCommonModes[];
__attribute__((visibility("default"))) extern const char MREventTrackingRunLoopMode[];
}

class HELVIN_EXPORT BQRunLoop : public MRObject {
  MR_DECLARE_CLASS(BQRunLoop, MRObject)

 public:
  // The calling thread's run loop (made on first use) and the main
  // thread's (made on first use from any thread). Not retained for the
  // caller.
  static BQRunLoop *current();
  static BQRunLoop *main();

  // Runs the calling thread's loop; a loop belonging to another thread is
  // not run (kBQRunLoopRunFinished). seconds <= 0 makes one pass without
  // waiting. The common modes pseudo-mode cannot be run.
  int32_t runInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled);
  // Runs in the default mode until stopped or the mode has nothing left.
  void run();
  // Ends the innermost run of this loop after its current pass; a stop
  // asked for while the loop does not run ends its next run after one pass.
  void stop();
  // Wakes the loop from its wait (any thread).
  void wakeUp();
  bool isWaiting() const;
  // The mode of the innermost run in progress, or "" when not running.
  std::string currentMode() const;

  void addCommonMode(std::string_view mode);
  bool isCommonMode(std::string_view mode) const;

  // Adding an item that belongs to another run loop or was invalidated
  // does nothing and answers false. Adding twice to one mode adds once.
  bool addObserver(BQRunLoopObserver *observer, std::string_view mode);
  void removeObserver(BQRunLoopObserver *observer, std::string_view mode);
  bool containsObserver(BQRunLoopObserver *observer, std::string_view mode) const;
  bool addTimer(BQRunLoopTimer *timer, std::string_view mode);
  void removeTimer(BQRunLoopTimer *timer, std::string_view mode);
  bool containsTimer(BQRunLoopTimer *timer, std::string_view mode) const;
  bool addSource(BQRunLoopSource *source, std::string_view mode);
  void removeSource(BQRunLoopSource *source, std::string_view mode);
  bool containsSource(BQRunLoopSource *source, std::string_view mode) const;

  // The earliest fire date of the valid timers in a mode, or 0 when none.
  BQAbsoluteTime nextTimerFireDate(std::string_view mode) const;

  // Internal.
  struct State;
  void removeItemEverywhere(BQRunLoopItem *item);
  void timerChanged();

 private:
  explicit BQRunLoop(bool isMain);
  ~BQRunLoop() override;
  friend struct BQRunLoopThreadSlot;
  void teardown();

  std::unique_ptr<State> state_;
};

typedef BQRunLoop *BQRunLoopRef;

// Thin C-style wrappers.
BQRunLoopRef BQRunLoopGetCurrent();
BQRunLoopRef BQRunLoopGetMain();
void BQRunLoopRun();
int32_t BQRunLoopRunInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled);
void BQRunLoopStop(BQRunLoopRef loop);
void BQRunLoopWakeUp(BQRunLoopRef loop);
bool BQRunLoopIsWaiting(BQRunLoopRef loop);
void BQRunLoopAddCommonMode(BQRunLoopRef loop, std::string_view mode);
void BQRunLoopAddObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode);
void BQRunLoopRemoveObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode);
bool BQRunLoopContainsObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, std::string_view mode);
void BQRunLoopAddTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode);
void BQRunLoopRemoveTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode);
bool BQRunLoopContainsTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, std::string_view mode);
void BQRunLoopAddSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode);
void BQRunLoopRemoveSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode);
bool BQRunLoopContainsSource(BQRunLoopRef loop, BQRunLoopSourceRef source, std::string_view mode);

// The same with mode names as string objects (BQStringRef).
class MRString;
int32_t BQRunLoopRunInMode(const MRString *mode, double seconds, bool returnAfterSourceHandled);
// The innermost running mode (a new reference), or null when not running.
const MRString *BQRunLoopCopyCurrentMode(BQRunLoopRef loop);
void BQRunLoopAddCommonMode(BQRunLoopRef loop, const MRString *mode);
void BQRunLoopAddObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode);
void BQRunLoopRemoveObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode);
bool BQRunLoopContainsObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode);
void BQRunLoopAddTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode);
void BQRunLoopRemoveTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode);
bool BQRunLoopContainsTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode);
void BQRunLoopAddSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode);
void BQRunLoopRemoveSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode);
bool BQRunLoopContainsSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode);

// Runs block on the main thread: queued on the main queue (drained by the
// main run loop in its common modes). With wait, blocks until it has run;
// on the main thread itself a waited-for block runs at once.
void BQPerformOnMainThread(std::function<void()> block, bool wait);
bool BQIsMainThread();
