// Process-wide kernel slots of the built-in filters: each filter kernel is
// written in the kernel language, compiled on first use under one lock and
// kept until the process ends.
#pragma once

#include <atomic>

class JXKernel;

// The kernel in the slot; on first use the source (holding one kernel
// function) is compiled and the slot filled. Null, the slot left empty,
// when the source does not compile. Two threads asking at once get the same
// kernel object.
JXKernel* JXFilterKernelFromSource(const char* source, std::atomic<JXKernel*>* slot);
