/*
 * Checks the debug flags, the notification sent when they change, and the counters and reports on
 * stderr that the flags turn on. Flags and counters are shared by the whole process, so tests
 * measure against values read at their start and set back the flags they used. Captures of stderr
 * cannot be nested: each one is read before the next begins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/razador/notification_center.h"
#include "platform/razador/string.h"
#include "toolkit/debug_flags.h"

namespace {

// The order matters: the entry at index i belongs to bit i, so a moved or inserted name breaks the
// tests below.
const char *const kVariables[] = {
    "LV_COLOR_FLUSH",      "LV_COLOR_COPY",        "LV_COLOR_OPAQUE",
    "LV_COLOR_NO_WAIT",    "LV_AUTO_FLUSH",        "LV_PRINT_TREE",
    "LV_PRINT_OBJECTS",    "LV_LOG_IMPLICIT_TRANSACTIONS", "LV_LOG_MEMORY_USAGE",
    "LV_LOG_IMAGE_COPIES", "LV_PRINT_PERF",        "LV_DISABLE_OCCLUSION_CULLING",
    "LV_DISABLE_DIRTY_REGIONS", "LV_LOG_TRIPLE_BUFFERING", "LV_COLOR_SUBPIXEL",
    "LV_DISABLE_RENDER",   "LV_ALWAYS_RENDER",     "LV_COLOR_OFFSCREEN",
    "LV_COLOR_DETACHED",
};

// Clears the variables at both ends of a test, so that neither the caller's environment nor an
// early return from a test affects the flags read. Earlier values are not restored.
struct Environment {
  Environment() {
    for (const char *v : kVariables) unsetenv(v);
  }
  ~Environment() {
    for (const char *v : kVariables) unsetenv(v);
  }
};

TEST(DebugFlags, EachVariableSetsItsBitInOrder) {
  Environment env;
  EXPECT_EQ(LVDebugFlagsFromEnvironment(), 0u);
  for (int i = 0; i < 19; i++) {
    setenv(kVariables[i], "1", 1);
    EXPECT_EQ(LVDebugFlagsFromEnvironment(), 1u << i) << kVariables[i];
    // Without this the bits would add up and the next comparison would see two of them.
    unsetenv(kVariables[i]);
  }
  EXPECT_EQ(1u << 18, static_cast<uint32_t>(kLVDebugColorDetached));
}

TEST(DebugFlags, ValuesParseAsNumbers) {
  Environment env;
  setenv("LV_PRINT_PERF", "1", 1);
  setenv("LV_LOG_MEMORY_USAGE", "0", 1);
  // Only bit 10, LV_PRINT_PERF, is set. LV_LOG_MEMORY_USAGE exists but its value is 0, so bit 8
  // stays clear.
  EXPECT_EQ(LVDebugFlagsFromEnvironment(), 0x400u);
  setenv("LV_PRINT_TREE", "yes", 1);  // not a number: 0
  setenv("LV_COLOR_COPY", "-3", 1);
  // The nonzero value -3 adds bit 1, while "yes" leaves bit 5 clear.
  EXPECT_EQ(LVDebugFlagsFromEnvironment(), 0x402u);
}

TEST(DebugFlags, SetReplacesMaskedBitsAndNotifies) {
  int posts = 0;
  Ref<MRString> name = MRString::stringWithUTF8String("kLVDebugFlagsDidChange");
  int token = 0;
  MRNotificationCenter::defaultCenter()->addObserver(&token, name.get(), nullptr,
                                                     [&](MRNotification *) { posts++; });
  uint32_t before = LVGetDebugFlags();
  // The first argument is the mask and the second the new value: only bit 5 is replaced, although
  // the value has all bits set.
  LVSetDebugFlags(0x20, 0xffffffff);
  EXPECT_EQ(LVGetDebugFlags(), before | 0x20);
  EXPECT_EQ(posts, 1);
  // An empty mask changes nothing and posts nothing.
  LVSetDebugFlags(0, 0xffffffff);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(LVGetDebugFlags(), before | 0x20);
  LVSetDebugFlags(0x20, 0);
  EXPECT_EQ(LVGetDebugFlags(), before & ~0x20u);
  EXPECT_EQ(posts, 2);
  // The observer refers to the local posts, so it has to be removed before the test returns.
  MRNotificationCenter::defaultCenter()->removeObserver(&token);
  // The mask picks bit 5 out of the old flags, which restores it whatever it was.
  LVSetDebugFlags(0x20, before);
}

TEST(DebugFlags, ImageBytes) {
  int64_t start = LVGetCurrentImageBytes();
  LVRecordImageBytes(5000000);
  EXPECT_EQ(LVGetCurrentImageBytes(), start + 5000000);
  EXPECT_GE(LVGetMaximumImageBytes(), static_cast<uint64_t>(start + 5000000));
  uint64_t max = LVGetMaximumImageBytes();
  LVRecordImageBytes(-4000000);
  // The maximum stays when the current amount falls.
  EXPECT_EQ(LVGetMaximumImageBytes(), max);

  LVSetDebugFlags(kLVDebugLogMemoryUsage, 0);
  testing::internal::CaptureStderr();
  LVShowImageBytes();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  LVSetDebugFlags(kLVDebugLogMemoryUsage, kLVDebugLogMemoryUsage);
  testing::internal::CaptureStderr();
  LVShowImageBytes();
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.rfind("Lumavis buffers: currently ", 0), 0u) << text;
  EXPECT_NE(text.find("MB; maximum "), std::string::npos);
  LVSetDebugFlags(kLVDebugLogMemoryUsage, 0);
  // Gives back the rest: 5000000 - 4000000 - 1000000 = 0, so the current amount is at its start
  // value again.
  LVRecordImageBytes(-1000000);
}

TEST(DebugFlags, StatisticsLine) {
  LVSetDebugFlags(kLVDebugPrintPerf, kLVDebugPrintPerf);
  // Settle the report state whatever ran before.
  testing::internal::CaptureStderr();
  LVMarkStatistic(1000.0);
  // More than a second after the mark before it, so the report runs here and the intervals below
  // count from 1001.5.
  LVMarkStatistic(1001.5);
  testing::internal::GetCapturedStderr();

  uint32_t t0 = LVGetTransactionCounter();
  testing::internal::CaptureStderr();
  LVRecordTransaction(1002.0);  // within a second: no line
  LVRecordTransaction(1002.4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(LVGetTransactionCounter(), t0 + 2);

  testing::internal::CaptureStderr();
  // 1.1 seconds after 1001.5, so the line appears and includes the two transactions held back
  // above.
  LVRecordTransaction(1002.6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 transactions\n");

  uint32_t f0 = LVGetFrameCounter();
  testing::internal::CaptureStderr();
  LVRecordFrame(1003.0, 2e6, 3e6, 0);
  // 1.1 seconds after the report at 1002.6. Area is 2 + 2 = 4 MP and drawn 3 + 1 = 4 MP, which
  // makes an overdraw of 4 / 4 = 1.
  LVRecordFrame(1003.7, 2e6, 1e6, 5e5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "0 transactions; 2 frames; 4 MP area; 4 MP drawn (1 overdraw); 0.5 MB uploaded\n");
  // The running total goes on counting, although the report starts again from 0 after each line.
  EXPECT_EQ(LVGetFrameCounter(), f0 + 2);

  testing::internal::CaptureStderr();
  LVRecordFrame(1004.0, 0, 0, 0);
  LVRecordFrame(1004.8, 0, 7, 0);  // no area: neither area nor drawn parts
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "0 transactions; 2 frames\n");

  LVSetDebugFlags(kLVDebugPrintPerf, 0);
  testing::internal::CaptureStderr();
  // Far more than a second later, so only the cleared flag keeps the line from being printed.
  LVRecordTransaction(2000.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DebugFlags, Backtrace) {
  testing::internal::CaptureStderr();
  LVShowBacktrace();
  std::string text = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], '\t');
  // The function leaves its own frame out of the trace.
  EXPECT_EQ(text.find("LVShowBacktrace"), std::string::npos);
}

}  // namespace
