// Names of the kernel attributes.
#pragma once

#include <cstdint>

// The attribute's bit as a mask, 0 for an unrecognised name.
uint32_t sl_kernel_attr_parse(const char *name);
