// Kernel-language text that keeps a kernel's result clean whatever numbers
// reach it: every component is held to 0 … 1, and NaN becomes 0. It is
// written with compare() (a select by the sign of its first argument), never
// with min or max, whose answer for NaN differs between back ends.
#pragma once

// Declares vec4 OUT, the vec4 variable IN held to 0 … 1 with NaN as 0.
#define HV_KERNEL_UNIT_CLAMP(IN, OUT)                                \
  "  vec4 " OUT " = compare(-" IN ", " IN ", vec4(0.0));\n"          \
  "  " OUT " = compare(" OUT " - 1.0, " OUT ", vec4(1.0));\n"

// Declares vec2 OUT, the vec2 expression IN held to -LIMIT … LIMIT (NaN
// gives LIMIT): a sampling position that stays finite however the
// arithmetic before it ran.
#define HV_KERNEL_SAFE_POINT(IN, OUT, LIMIT)                                              \
  "  vec2 " OUT " = " IN ";\n"                                                            \
  "  " OUT " = compare(" OUT " - " LIMIT ", " OUT ", vec2(" LIMIT "));\n"                   \
  "  " OUT " = compare(-" OUT " - " LIMIT ", " OUT ", vec2(-" LIMIT "));\n"
