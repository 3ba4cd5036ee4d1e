// Run-loop entry points that take their mode as a string object. A null
// mode names no mode: nothing is added, found or run.
#include "platform/boquel/runloop.h"
#include "platform/razador/string.h"

namespace {

// The view owns nothing: it points at the bytes UTF8String() returned, so it must not outlive
// them. The callers here test for a null mode first.
std::string_view name_of(const MRString *mode) { return mode ? std::string_view(mode->UTF8String()) : std::string_view(); }

}  // namespace

int32_t BQRunLoopRunInMode(const MRString *mode, double seconds, bool returnAfterSourceHandled) {
  if (!mode) return kBQRunLoopRunFinished;
  // There is no loop parameter, so this runs whatever BQRunLoop::current() returns.
  return BQRunLoop::current()->runInMode(name_of(mode), seconds, returnAfterSourceHandled);
}

const MRString *BQRunLoopCopyCurrentMode(BQRunLoopRef loop) {
  if (!loop) return nullptr;
  std::string mode = loop->currentMode();
  if (mode.empty()) return nullptr;
  // leak() hands the new string's reference to the caller, who must release it. An empty mode name
  // has already been turned into null above.
  return MRString::stringWithUTF8String(mode.c_str()).leak();
}

void BQRunLoopAddCommonMode(BQRunLoopRef loop, const MRString *mode) {
  if (loop && mode) loop->addCommonMode(name_of(mode));
}
void BQRunLoopAddObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode) {
  // The add functions test only the loop and the mode and leave the item to the loop; the remove
  // and contains functions test the item here too.
  if (loop && mode) loop->addObserver(observer, name_of(mode));
}
void BQRunLoopRemoveObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode) {
  if (loop && observer && mode) loop->removeObserver(observer, name_of(mode));
}
bool BQRunLoopContainsObserver(BQRunLoopRef loop, BQRunLoopObserverRef observer, const MRString *mode) {
  // The chain stops at the first null argument and yields false, so the loop is asked only when
  // all three are present.
  return loop && observer && mode && loop->containsObserver(observer, name_of(mode));
}
void BQRunLoopAddTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode) {
  if (loop && mode) loop->addTimer(timer, name_of(mode));
}
void BQRunLoopRemoveTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode) {
  if (loop && timer && mode) loop->removeTimer(timer, name_of(mode));
}
bool BQRunLoopContainsTimer(BQRunLoopRef loop, BQRunLoopTimerRef timer, const MRString *mode) {
  return loop && timer && mode && loop->containsTimer(timer, name_of(mode));
}
void BQRunLoopAddSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode) {
  if (loop && mode) loop->addSource(source, name_of(mode));
}
// Concerns the named mode only. To take a source out of every mode, use BQRunLoopSourceInvalidate,
// which also ends its validity for good.
void BQRunLoopRemoveSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode) {
  if (loop && source && mode) loop->removeSource(source, name_of(mode));
}
bool BQRunLoopContainsSource(BQRunLoopRef loop, BQRunLoopSourceRef source, const MRString *mode) {
  return loop && source && mode && loop->containsSource(source, name_of(mode));
}
