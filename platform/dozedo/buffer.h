#ifndef HELVIN_PLATFORM_DOZEDO_BUFFER_H
#define HELVIN_PLATFORM_DOZEDO_BUFFER_H

// The pixel buffers and result codes every image kernel takes and returns.

#include <cstddef>
#include <cstdint>

struct DozedoBuffer {
  void *data;
  size_t height;
  size_t width;
  size_t rowBytes;
};

enum : uint32_t {
  // Samples outside the source take the nearest edge pixel (else they are
  // transparent).
  kDozedoEdgeExtend = 8,
  // The better filter for large scale changes (else bilinear).
  kDozedoHighQualityResampling = 16,
};

enum : int32_t {
  kDozedoNoError = 0,
  kDozedoInvalidParameter = -21773,
  kDozedoMemoryAllocationError = -21771,
};

#endif
