// The shared display links, ticked by hand: how long an armed client is
// called, when the platform link pauses and resumes, and one platform link
// per display.

#include <gtest/gtest.h>

#include "layer/hosts/display_link.h"
#include "platform/dizuzi/display.h"
#include "platform/zandor/display_link.h"

namespace {

struct Manual {
  Manual() { ZVDisplayLinkTestSetManual(true); }
  ~Manual() { ZVDisplayLinkTestSetManual(false); }
};

void count_call(const ZVTimeStamp *, void *info, double) { ++*static_cast<int *>(info); }

TEST(SharedDisplayLink, ArmedClientRunsFiveRefreshesThenTheLinkPausesAfterFiveMore) {
  Manual manual;
  int calls = 0;
  LVDXDisplayLinkClientRef c = LVDXDisplayLinkRetain(DXMainDisplayID(), count_call, &calls);
  ASSERT_NE(c, nullptr);
  auto link = static_cast<ZVDisplayLinkRef>(LVDXDisplayLinkGetPlatformLink(DXMainDisplayID()));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(LVDXDisplayLinkSetNextTime(c, 0));
  int ticks = 0;
  while (ZVDisplayLinkTestTick(link) && ticks < 100) ticks++;
  EXPECT_EQ(calls, 5);
  // 5 refreshes with every client idle at their end (the fifth call's
  // included), then paused.
  EXPECT_EQ(ticks, 9);
  EXPECT_FALSE(ZVDisplayLinkIsRunning(link));
  // Arming again (a commit) resumes the link.
  EXPECT_TRUE(LVDXDisplayLinkSetNextTime(c, 1));
  EXPECT_TRUE(ZVDisplayLinkTestTick(link));
  EXPECT_EQ(calls, 6);
  // Arming after a refresh renews the five calls.
  LVDXDisplayLinkSetNextTime(c, 5);
  for (int i = 0; i < 20; i++) ZVDisplayLinkTestTick(link);
  EXPECT_EQ(calls, 11);
  LVDXDisplayLinkRelease(c);
  EXPECT_EQ(LVDXDisplayLinkGetPlatformLink(DXMainDisplayID()), nullptr);
}

TEST(SharedDisplayLink, ClientsOfOneDisplayShareOnePlatformLink) {
  Manual manual;
  int a_calls = 0, b_calls = 0;
  LVDXDisplayLinkClientRef a = LVDXDisplayLinkRetain(DXMainDisplayID(), count_call, &a_calls);
  void *link = LVDXDisplayLinkGetPlatformLink(DXMainDisplayID());
  LVDXDisplayLinkClientRef b = LVDXDisplayLinkRetain(DXMainDisplayID(), count_call, &b_calls);
  EXPECT_EQ(LVDXDisplayLinkGetPlatformLink(DXMainDisplayID()), link);
  LVDXDisplayLinkSetNextTime(b, 0);
  ZVDisplayLinkTestTick(static_cast<ZVDisplayLinkRef>(link));
  EXPECT_EQ(a_calls, 0);
  EXPECT_EQ(b_calls, 1);
  LVDXDisplayLinkRelease(a);
  EXPECT_EQ(LVDXDisplayLinkGetPlatformLink(DXMainDisplayID()), link);
  LVDXDisplayLinkRelease(b);
  EXPECT_EQ(LVDXDisplayLinkGetPlatformLink(DXMainDisplayID()), nullptr);
  EXPECT_EQ(LVDXDisplayLinkRetain(DXMainDisplayID() + 1, count_call, &a_calls), nullptr);
}

}  // namespace
