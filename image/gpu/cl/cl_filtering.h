// Linear filtering done by the OpenCL programs themselves over nearest
// samplers, unit by unit (see cl_filtering.cpp).
#pragma once

#include <cstdint>
#include <string>

// The units (bits) of the program text's signature whose images are 2-D,
// which the program can filter itself; the pass-through kernel's source is
// unit 0.
uint32_t fe_cl_own_filter_units(const char *text);

// The text with the routing in front of it: bit N of the build option
// JX_OWN_FILTER makes the program filter unit N itself.
std::string fe_cl_own_filter_source(const char *text);

// Whether a unit sampled so may be filtered by the program (its sampler
// replaced by the nearest one of the same addressing).
bool fe_cl_own_filter_eligible(bool normalized, int wrap, int filter);
