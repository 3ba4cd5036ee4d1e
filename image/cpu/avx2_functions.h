// Marks the functions a file defines between HV_AVX2_FUNCTIONS_BEGIN and
// HV_AVX2_FUNCTIONS_END as compiled for AVX2 (never FMA). Only those
// functions are: headers included before the mark, and the inline and
// template functions they define, keep the base instruction set, so no copy
// of a shared function the linker may pick for every caller needs AVX2.
// Callers reach the marked functions only after a run-time check of the
// processor (fe_cpu_has_avx2).
#pragma once

#if defined(__clang__)
#define HV_AVX2_FUNCTIONS_BEGIN \
  _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define HV_AVX2_FUNCTIONS_END _Pragma("clang attribute pop")
#else
#define HV_AVX2_FUNCTIONS_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define HV_AVX2_FUNCTIONS_END _Pragma("GCC pop_options")
#endif
