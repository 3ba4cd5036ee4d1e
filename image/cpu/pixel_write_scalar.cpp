// The scalar pixel writers.

#include "image/cpu/pixel_channels.h"
#include "image/cpu/pixel_io.h"

using namespace fe_pixel;

namespace {

// Packs runs of four-float colours into ten pixel formats, one pixel per loop turn. The 8-bit
// four-channel formats share this helper, which sends component order[k] to byte k of each pixel;
// the others advance by their own pixel size. Integer formats bring each component into range
// before converting it, while the float formats store it as it is. Formats with fewer channels
// drop the surplus components. The macro at the end gives the formats without a vector loop their
// __sse name.
void write_8x4_run(void *pixels, const float *colours, uint32_t count, const int order[4]) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) write_8x4(p + 4 * i, colours + 4 * i, order);
}

}  // namespace

void fe_fragment_write_pixels_BGRA_8__scalar(uint32_t, void *pixels, const float *colours,
                                             uint32_t count) {
  write_8x4_run(pixels, colours, count, kOrderBGRA);
}

void fe_fragment_write_pixels_ARGB_8__scalar(uint32_t, void *pixels, const float *colours,
                                             uint32_t count) {
  write_8x4_run(pixels, colours, count, kOrderARGB);
}

void fe_fragment_write_pixels_RGBA_8__scalar(uint32_t, void *pixels, const float *colours,
                                             uint32_t count) {
  write_8x4_run(pixels, colours, count, kOrderRGBA);
}

// Three bytes a pixel are written from four floats a colour, so the two pointers advance at
// different rates and alpha has no place in the output.
void fe_fragment_write_pixels_RGB_8__scalar(uint32_t, void *pixels, const float *colours,
                                            uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) write_rgb_8(p + 3 * i, colours + 4 * i);
}

void fe_fragment_write_pixels_RGBA_16__scalar(uint32_t, void *pixels, const float *colours,
                                              uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) write_rgba_16(p + 8 * i, colours + 4 * i);
}

void fe_fragment_write_pixels_RGB_16__scalar(uint32_t, void *pixels, const float *colours,
                                             uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) {
    // Alpha is left out, not multiplied in. Pixel 1's second channel goes to byte 6 * 1 + 2 * 1 =
    // 8. The clamp comes before to_16 so that the conversion gets a value in range.
    for (int k = 0; k < 3; k++) store_16(p + 6 * i + 2 * k, to_16(clamp_plain(colours[4 * i + k])));
  }
}

void fe_fragment_write_pixels_INTENSITY_8__scalar(uint32_t, void *pixels, const float *colours,
                                                  uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  // Only the first component is written; the other three are neither averaged nor weighted in.
  // This undoes the intensity readers, which put the same value in every component.
  for (uint32_t i = 0; i < count; i++) p[i] = to_8(clamp_plain(colours[4 * i]));
}

void fe_fragment_write_pixels_INTENSITY_16__scalar(uint32_t, void *pixels, const float *colours,
                                                   uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) store_16(p + 2 * i, to_16(clamp_plain(colours[4 * i])));
}

void fe_fragment_write_pixels_INTENSITY_F__scalar(uint32_t, void *pixels, const float *colours,
                                                  uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  // No clamp here, so negative values and values above 1 reach the destination, unlike in the
  // integer intensity formats.
  for (uint32_t i = 0; i < count; i++) store_f(p + 4 * i, colours[4 * i]);
}

void fe_fragment_write_pixels_RGB_F__scalar(uint32_t, void *pixels, const float *colours,
                                            uint32_t count) {
  auto *p = static_cast<uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) {
    // Twelve bytes a pixel and four a channel, again without a clamp: pixel 1's third channel goes
    // to byte 12 + 8 = 20.
    for (int k = 0; k < 3; k++) store_f(p + 12 * i + 4 * k, colours[4 * i + k]);
  }
}

// Formats without a vector loop: the vector name calls the scalar member.
#define FE_SCALAR_UNDER_SSE_NAME(F)                                                        \
  void fe_fragment_write_pixels_##F##__sse(uint32_t version, void *pixels,                 \
                                           const float *colours, uint32_t count) {         \
    fe_fragment_write_pixels_##F##__scalar(version, pixels, colours, count);               \
  }
FE_SCALAR_UNDER_SSE_NAME(RGB_16)
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_8)
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_16)
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_F)
FE_SCALAR_UNDER_SSE_NAME(RGB_F)
