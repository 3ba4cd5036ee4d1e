#ifndef HELVIN_IMAGE_CPU_CPU_FEATURES_H
#define HELVIN_IMAGE_CPU_CPU_FEATURES_H

// The processor features that choose between the generic code of the CPU
// back end and its processor-specific forms (files named *_avx2.cpp).

// Whether the processor runs AVX2 code (asked once).
bool fe_cpu_has_avx2();

#endif
