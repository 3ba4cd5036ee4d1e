/*
 * Asks the processor about AVX2 on x86; other architectures always answer false.
 */
#include "image/cpu/cpu_features.h"

bool fe_cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool answer = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return answer;
#else
  return false;
#endif
}
