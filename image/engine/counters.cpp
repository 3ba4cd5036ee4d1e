/*
 * Defines the engine's two atomic counters, both zero from program load.
 */
#include "image/engine/counters.h"

std::atomic<uint32_t> fe_pass_counter{0};
std::atomic<uint32_t> fe_render_counter{0};
