#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_H

// The camera RAW decoder behind image sources (image_source.h), over
// LibRaw. Files come from outside the program: a picture of more than
// kRawMaxPixels pixels (sensor or output) is refused before its pixels are
// unpacked, and LibRaw's own allocations are capped as well. A file with a
// TIFF structure is read in this process once that structure passes a
// bounded check (image_decode_raw_structure.h), and refused when it fails;
// a file of another structure, which no check of ours covers, is probed
// and developed in a child process (image_decode_raw_isolated.h), so that
// a fault of LibRaw on it gives no image and a log line.
//
// Colour road: the sensor values are scaled to 0 ... 65535 without white
// balance (every channel by the same factor), demosaicked, and carried by
// the inverse of the file's colour matrix to XYZ and from there into the
// linear RGB space of rawLinearRGBPrimaries() (its primaries adapted to
// D50). The as-shot white (the camera neutral through the same inverse) is
// reported as a chromaticity; the white balance is left to the developer,
// which maps that white to D50 in the same space, so that a grey card under
// the as-shot light develops grey.
//
// Drafts (factors 2, 4 and 8) of a three-colour Bayer sensor skip LibRaw's
// development: its photosites, scaled as LibRaw would, are boxed by the
// factor (image_decode_raw_draft.h); an uncompressed 16-bit DNG's are read
// in the file's bytes without unpacking them. Other sensors, and drafts
// with noise reduction, take LibRaw's half size and a box after it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace dx {

inline constexpr size_t kRawMaxPixels = size_t{1} << 28;
inline constexpr unsigned kRawMaxMemoryMB = 2048;

struct RawInfo {
  size_t width = 0, height = 0;  // full size, as stored (before the flip)
  int orientation = 1;           // the Exif code of the stored flip
  bool hasWhite = false;
  double wx = 0, wy = 0;         // as-shot white chromaticity
};

struct RawRequest {
  int factor = 1;               // 1, 2, 4 or 8
  int version = 2;              // decoder version: 1 bilinear, 2 finer demosaic
  bool hasNeutral = false;      // a neutral colour (R, G, B) to make grey
  double neutral[3] = {1, 1, 1};
  double noiseReduction = 0;    // 0 ... 1
};

// An allocator whose elements start uninitialised: a picture's samples are
// all written by the decoder, so a zero fill of hundreds of megabytes first
// would be wasted.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using RawSamples = std::vector<uint16_t, UninitialisedAllocator<uint16_t>>;

struct RawPixels {
  size_t width = 0, height = 0;
  RawSamples rgba;  // 16-bit linear RGBA, alpha 65535, top row first
};

// Sizes *out for width x height pixels whose every sample the caller
// writes (no zero fill); false for no pixels, more than kRawMaxPixels, or
// no memory.
bool rawPixelsSized(RawPixels* out, size_t width, size_t height);

// The RGB-to-XYZ (D50) matrix of the decoded images' space, row-major.
const double* rawLinearRGBPrimaries();

// Whether the bytes are a RAW picture LibRaw reads, with its metadata.
bool probeRaw(const void* bytes, size_t length, RawInfo* info);
// The picture developed as above; false when refused or undecodable.
bool decodeRaw(const void* bytes, size_t length, const RawRequest& request, RawPixels* out);

// Both, for tests, in a child process whatever the bytes (a TIFF structure
// that fails the check is still refused first); the probe with the time it
// may take.
bool probeRawIsolated(const void* bytes, size_t length, RawInfo* info, double timeoutSeconds = 20);
bool decodeRawIsolated(const void* bytes, size_t length, const RawRequest& request, RawPixels* out);

}  // namespace dx

#endif
