/*
 * Defines three run-loop mode names, each spelled like its own symbol.
 */
#include "platform/boquel/runloop.h"

extern "C" {
const char kBQRunLoopDefaultMode[] = "kBQRunLoopDefaultMode";
const char kBQRunLoopCommonModes[] = "kBQRunLoopCommonModes";
const char MREventTrackingRunLoopMode[] = "MREventTrackingRunLoopMode";
}
