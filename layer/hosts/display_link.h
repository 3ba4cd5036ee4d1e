// Display links shared by the views of one display: one platform link per
// display, with clients that ask for the next refresh. An armed client is
// called on each of the next 5 refreshes unless armed again; the platform
// link pauses after 5 refreshes with every client idle and resumes when a
// client is armed.
#pragma once

#include <cstdint>

#include "platform/zandor/zandor.h"

extern "C" {

typedef struct LVDXDisplayLinkClient *LVDXDisplayLinkClientRef;
// Called on the link's thread with the refresh's time stamp, the info and
// the media time of the refresh.
typedef void (*LVDXDisplayLinkCallback)(const ZVTimeStamp *timestamp, void *info, double media_time);

// A new client of the display's link (made and started on first use); null
// when no platform link can be made.
LVDXDisplayLinkClientRef LVDXDisplayLinkRetain(uint32_t display, LVDXDisplayLinkCallback callback, void *info);
// Arms the client for time when that is earlier than its next time;
// returns whether the platform link is running.
bool LVDXDisplayLinkSetNextTime(LVDXDisplayLinkClientRef client, double time);
// Removes the client, waiting for its running callback; the last client
// releases the platform link.
void LVDXDisplayLinkRelease(LVDXDisplayLinkClientRef client);

// For tests: the platform link of a display, or null when none.
void *LVDXDisplayLinkGetPlatformLink(uint32_t display);
}
