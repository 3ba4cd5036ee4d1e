/*
 * Recorders form a per-thread stack linked through previous_, beside a per-thread count of open
 * guards.
 */
#include "image/api/filters/filter_apply_recorder.h"

namespace {
thread_local JXFilterApplyRecorder* innermost = nullptr;
thread_local int filterRoadDepth = 0;
}  // namespace

JXFilterApplyRecorder::JXFilterApplyRecorder() : previous_(innermost) { innermost = this; }

// Recorders must end in reverse order of construction, on the thread that made them.
JXFilterApplyRecorder::~JXFilterApplyRecorder() { innermost = previous_; }

JXFilterApplyRecorder* JXFilterApplyRecorder::current() { return innermost; }

JXFilterApplyRecorder::FilterRoad::FilterRoad() { ++filterRoadDepth; }

JXFilterApplyRecorder::FilterRoad::~FilterRoad() { --filterRoadDepth; }

bool JXFilterApplyRecorder::onFilterRoad() { return filterRoadDepth > 0; }
