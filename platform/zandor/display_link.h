#ifndef HELVIN_PLATFORM_ZANDOR_DISPLAY_LINK_H
#define HELVIN_PLATFORM_ZANDOR_DISPLAY_LINK_H

// Display links: a thread per link woken at every refresh of its display
// by a timerfd on CLOCK_MONOTONIC, calling the output callback with the
// current time and the time of the next refresh (host time, video time,
// refresh period, rate). The one display refreshes at 60 Hz.

#include <cstdint>

#include "platform/zandor/zandor.h"

extern "C" {

typedef struct ZVDisplayLinkRec *ZVDisplayLinkRef;
typedef int32_t (*ZVDisplayLinkOutputCallback)(ZVDisplayLinkRef link, const ZVTimeStamp *now,
                                               const ZVTimeStamp *output_time, void *info);

enum : int32_t { kZVReturnSuccess = 0, kZVReturnError = -6660, kZVReturnInvalidDisplay = -6661 };

// The video time scale and refresh period of the one display (60 Hz).
enum : int32_t { kZVDisplayTimeScale = 600, kZVDisplayRefreshPeriod = 10 };

// A stopped link for a display (the main display; others are invalid).
int32_t ZVDisplayLinkCreateWithDisplay(uint32_t display, ZVDisplayLinkRef *out);
int32_t ZVDisplayLinkSetOutputCallback(ZVDisplayLinkRef link, ZVDisplayLinkOutputCallback callback, void *info);
int32_t ZVDisplayLinkStart(ZVDisplayLinkRef link);
// Stops calling; a callback running on the link's thread finishes.
int32_t ZVDisplayLinkStop(ZVDisplayLinkRef link);
bool ZVDisplayLinkIsRunning(ZVDisplayLinkRef link);
// Stops the link and ends its thread (waiting for a running callback,
// unless called from it).
void ZVDisplayLinkRelease(ZVDisplayLinkRef link);

// For tests: links made while manual is set have no timer; each
// ZVDisplayLinkTestTick runs one refresh of a running link on the calling
// thread (nothing for a stopped one) and returns whether it ran.
void ZVDisplayLinkTestSetManual(bool manual);
bool ZVDisplayLinkTestTick(ZVDisplayLinkRef link);
}

#endif
