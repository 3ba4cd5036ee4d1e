// Timing helpers every benchmark of the program shares.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

// The seconds since start, on the steady clock.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds each iteration of the state's loop took, the loop having begun
// at start; 0 without iterations.
inline double per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  return state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
}

}  // namespace bench
