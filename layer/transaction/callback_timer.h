// The library's callback timer: functions to run on the main thread once a
// media time has come (animation start and stop callbacks, deferred
// releases, the wake-up for the next animation frame). One run-loop timer
// in the common modes of the main thread's run loop serves a process-wide
// list of entries ordered by time.
#pragma once

#include <cstddef>

namespace LV {

// Called with the media time at which it runs and its info.
using CallbackFunction = void (*)(double time, void* info);

// Runs function(now, info) on the main thread once the media time has
// reached time. An entry of the same function and info that is still
// waiting is moved to the new time instead of a second one being added.
// Any thread.
void call_at_time(CallbackFunction function, double time, void* info);

// The number of entries waiting, or of those of one function when it is
// given (for tests: other parts of the library keep entries of their own).
size_t pending_callback_count(CallbackFunction function = nullptr);

}  // namespace LV
