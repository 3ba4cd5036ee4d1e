#ifndef HELVIN_TOOLKIT_DEBUG_FLAGS_H
#define HELVIN_TOOLKIT_DEBUG_FLAGS_H

// The debug flag word, the statistics record (transactions, frames, pixels
// drawn, image memory) and the diagnostic printers of the layer side.

#include <cstdint>

#include "helvin/LVDebug.h"

enum : uint32_t {
  kLVDebugColorFlush = 0x1,
  kLVDebugColorCopy = 0x2,
  kLVDebugColorOpaque = 0x4,
  kLVDebugColorNoWait = 0x8,
  kLVDebugAutoFlush = 0x10,
  kLVDebugPrintTree = 0x20,
  kLVDebugPrintObjects = 0x40,
  kLVDebugLogImplicitTransactions = 0x80,
  kLVDebugLogMemoryUsage = 0x100,
  kLVDebugLogImageCopies = 0x200,
  kLVDebugPrintPerf = 0x400,
  kLVDebugDisableOcclusionCulling = 0x800,
  kLVDebugDisableDirtyRegions = 0x1000,
  kLVDebugLogTripleBuffering = 0x2000,
  kLVDebugColorSubpixel = 0x4000,
  kLVDebugDisableRender = 0x8000,
  kLVDebugAlwaysRender = 0x10000,
  kLVDebugColorOffscreen = 0x20000,
  kLVDebugColorDetached = 0x40000,
};

// The name of the notification LVSetDebugFlags posts.
extern const char kLVDebugFlagsDidChange[];

// The flag word the environment gives (what the first LVGetDebugFlags reads).
uint32_t LVDebugFlagsFromEnvironment();

// Counts one committed transaction, then LVMarkStatistic.
void LVRecordTransaction(double time);
// Adds delta to the current image bytes, raising the maximum when exceeded.
void LVRecordImageBytes(int64_t delta);
// Counts one frame and adds its pixel and upload sums, then LVMarkStatistic.
extern "C" HELVIN_EXPORT void LVRecordFrame(double time, double area, double drawn, double uploaded);
// With LV_PRINT_PERF: logs the statistics line once more than a second has
// passed since the last one.
void LVMarkStatistic(double time);
// With LV_LOG_MEMORY_USAGE: logs the current and maximum image memory.
void LVShowImageBytes();
// Logs the calling thread's stack, one return address a line.
void LVShowBacktrace();

#endif
