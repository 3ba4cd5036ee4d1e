// Program target names and codes.
#pragma once

#include <cstdint>

constexpr uint32_t SL_TARGET_ARBFP = 0x10011;
constexpr uint32_t SL_TARGET_ARBVP = 0x10012;
constexpr uint32_t SL_TARGET_JXFP = 0x10021;
constexpr uint32_t SL_TARGET_JXVP = 0x10022;
constexpr uint32_t SL_TARGET_JXPP = 0x10024;
constexpr uint32_t SL_TARGET_JXSW = 0x10041;
constexpr uint32_t SL_TARGET_ALTIVECFP = 0x10081;
constexpr uint32_t SL_TARGET_SSEFP = 0x10101;
constexpr uint32_t SL_TARGET_OPENCL_CPU = 0x10401;
constexpr uint32_t SL_TARGET_OPENCL_GPU = 0x10801;

// The code of a target name (as written after "!!" in a program header), 0
// for any other name. The OpenCL targets have a name only and are not
// accepted here.
uint32_t sl_target_parse(const char *name);
// The name of a target code: "nil" for 0, "unknown" for a code without one.
const char *sl_target_name(uint32_t code);
