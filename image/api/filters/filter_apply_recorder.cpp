#include "image/api/filters/filter_apply_recorder.h"

namespace {
thread_local JXFilterApplyRecorder* innermost = nullptr;
}

JXFilterApplyRecorder::JXFilterApplyRecorder() : previous_(innermost) { innermost = this; }

JXFilterApplyRecorder::~JXFilterApplyRecorder() { innermost = previous_; }

JXFilterApplyRecorder* JXFilterApplyRecorder::current() { return innermost; }
