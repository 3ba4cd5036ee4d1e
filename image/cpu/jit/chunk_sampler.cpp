// The switch of the chunk sampler and the choice of its form.

#include "image/cpu/jit/chunk_sampler.h"

#include <atomic>

#include "image/cpu/cpu_features.h"

namespace {

// Relaxed order is enough for both atomics, since neither one announces other data that a reader
// would then go on to load.
std::atomic<bool> g_on{true};
std::atomic<uint64_t> g_groups{0};

}  // namespace

bool fe_jit_chunk_sampling_enabled() { return g_on.load(std::memory_order_relaxed) && fe_cpu_has_avx2(); }

// Returns the effective state, not the request: switching on yields false on a processor without
// AVX2, although g_on stays true.
bool fe_jit_set_chunk_sampling_enabled(bool on) {
  g_on.store(on, std::memory_order_relaxed);
  return fe_jit_chunk_sampling_enabled();
}

fe_jit_chunk_sampler_fn fe_jit_chunk_sampler() {
  return fe_jit_chunk_sampling_enabled() ? fe_jit_sample_chunk_avx2 : nullptr;
}

uint64_t fe_jit_chunk_sampled_groups() { return g_groups.load(std::memory_order_relaxed); }

void fe_jit_count_chunk_groups(int32_t groups) {
  g_groups.fetch_add(static_cast<uint64_t>(groups), std::memory_order_relaxed);
}
