#ifndef HELVIN_IMAGE_ENGINE_COUNTERS_H
#define HELVIN_IMAGE_ENGINE_COUNTERS_H

#include <atomic>
#include <cstdint>

// Process-wide counters of the engine, changed from any drawing thread:
// kernel passes drawn (every kernel application, unary draw and edge draw)
// and outermost renders finished. Diagnostics and the context's "passes"
// value read them.
extern std::atomic<uint32_t> fe_pass_counter;
extern std::atomic<uint32_t> fe_render_counter;

#endif
