#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_DRAFT_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_DECODE_RAW_DRAFT_H

// Subsampled RAW decodes (factors 2, 4 and 8) of the RAW decoder
// (image_decode_raw.h). Each output pixel is the box average of a block of
// 2 x 2 photosite quads (one red, two greens, one blue); every quad is
// carried into the decoded space by the colour matrix first, and rows of
// output go in bands on the work pool. A Bayer mosaic is read straight from
// its photosites: a factor of 2 thus equals the decoder's own half size, and
// 4 and 8 a box reduction of it, without the pass over every photosite that
// builds a four-colour image first.

#include <cstddef>
#include <cstdint>

#include "platform/dizuzi/image_decode_raw.h"

namespace dx {

// Where a Bayer mosaic's photosites lie in a buffer and how their values
// become colours: a copyable description (a child process hands it over
// with the buffer, so nothing in it is trusted before it is checked).
struct RawMosaicLayout {
  size_t offset = 0;            // bytes to the first visible photosite
  size_t pitch = 0;             // bytes from one row to the next
  size_t width = 0, height = 0; // visible photosites
  int bigEndian = 0;            // samples stored most significant byte first
  // Per quad position (row * 2 + column): the colour (0 red, 1 green,
  // 2 blue, 3 the second green), the black level, and the channel's gain
  // relative to the smallest one.
  int colour[4] = {0, 1, 3, 2};
  float black[4] = {0, 0, 0, 0};
  float gain[4] = {1, 1, 1, 1};
  // The white level less the smallest black level; lowered to the brightest
  // photosite (above black) when that lies within the top quarter of it.
  float white = 65535;
};

// The mosaic developed at factor 2, 4 or 8; false when the layout does not
// fit the buffer or names no Bayer quad, or the picture is empty.
bool draftFromMosaic(const unsigned char* data, size_t size, const RawMosaicLayout& layout, int factor,
                     const double* camToXYZ, RawPixels* out);

// The same from the decoder's own half-size image (red, first green, blue,
// second green per pixel, already scaled), the greens averaged when
// twoGreens, the first green alone otherwise.
bool draftFromHalfImage(const uint16_t (*image)[4], size_t width, size_t height, bool twoGreens, int factor,
                        const double* camToXYZ, RawPixels* out);

// The camera-to-decoded-space matrix of a camera-to-XYZ one; false when it
// cannot be made.
bool rawOutputMatrix(const double* camToXYZ, float* m);

}  // namespace dx

#endif
