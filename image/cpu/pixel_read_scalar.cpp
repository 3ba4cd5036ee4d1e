// The scalar pixel readers.

#include "image/cpu/pixel_channels.h"
#include "image/cpu/pixel_io.h"

using namespace fe_pixel;

namespace {

// Expands runs of packed pixels into four floats a pixel, one pixel per loop turn. The 8-bit
// four-channel formats share this helper and differ only in the order table they pass; the others
// have a loop with their own source stride. Colours advance by four floats a pixel whatever the
// format, so the caller's buffer needs 4 * count floats, and a count of zero touches nothing. The
// version argument goes unread here. The macro at the end also gives four formats their vector
// name, as plain calls to the scalar function.
void read_8x4_run(float *colours, const void *pixels, uint32_t count, const int order[4]) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) read_8x4(colours + 4 * i, p + 4 * i, order);
}

}  // namespace

void fe_fragment_read_pixels_BGRA_8__scalar(uint32_t, float *colours, const void *pixels,
                                            uint32_t count) {
  read_8x4_run(colours, pixels, count, kOrderBGRA);
}

void fe_fragment_read_pixels_ARGB_8__scalar(uint32_t, float *colours, const void *pixels,
                                            uint32_t count) {
  read_8x4_run(colours, pixels, count, kOrderARGB);
}

void fe_fragment_read_pixels_RGBA_8__scalar(uint32_t, float *colours, const void *pixels,
                                            uint32_t count) {
  read_8x4_run(colours, pixels, count, kOrderRGBA);
}

void fe_fragment_read_pixels_RGBA_16__scalar(uint32_t, float *colours, const void *pixels,
                                             uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) read_rgba_16(colours + 4 * i, p + 8 * i);
}

void fe_fragment_read_pixels_INTENSITY_8__scalar(uint32_t, float *colours, const void *pixels,
                                                 uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) splat(colours + 4 * i, from_8(p[i]));
}

// Samples are addressed in bytes, so pixel i starts at 2 * i, and load_16 is handed that byte
// address rather than an indexed uint16_t pointer.
void fe_fragment_read_pixels_INTENSITY_16__scalar(uint32_t, float *colours, const void *pixels,
                                                  uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) splat(colours + 4 * i, from_16(load_16(p + 2 * i)));
}

// The float sample is stored as loaded, with no scaling step like from_8 or from_16.
void fe_fragment_read_pixels_INTENSITY_F__scalar(uint32_t, float *colours, const void *pixels,
                                                 uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) splat(colours + 4 * i, load_f(p + 4 * i));
}

void fe_fragment_read_pixels_RGB_8__scalar(uint32_t, float *colours, const void *pixels,
                                           uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) {
    for (int k = 0; k < 3; k++) colours[4 * i + k] = from_8(p[3 * i + k]);
    // The source has no alpha, so the fourth float is set to opaque; left out, it would keep
    // whatever the buffer held before.
    colours[4 * i + 3] = 1.0f;
  }
}

void fe_fragment_read_pixels_RGB_16__scalar(uint32_t, float *colours, const void *pixels,
                                            uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) {
    // Six bytes a pixel, two a channel: the third channel of pixel 2 is read at byte 6 * 2 + 2 * 2
    // = 16.
    for (int k = 0; k < 3; k++) colours[4 * i + k] = from_16(load_16(p + 6 * i + 2 * k));
    colours[4 * i + 3] = 1.0f;
  }
}

void fe_fragment_read_pixels_RGB_F__scalar(uint32_t, float *colours, const void *pixels,
                                           uint32_t count) {
  auto *p = static_cast<const uint8_t *>(pixels);
  for (uint32_t i = 0; i < count; i++) {
    for (int k = 0; k < 3; k++) colours[4 * i + k] = load_f(p + 12 * i + 4 * k);
    colours[4 * i + 3] = 1.0f;
  }
}

// Defines the __sse name of a format as a forwarder, so that callers can use that name whether or
// not the format has a vector loop.
#define FE_SCALAR_UNDER_SSE_NAME(F)                                                        \
  void fe_fragment_read_pixels_##F##__sse(uint32_t version, float *colours,                \
                                          const void *pixels, uint32_t count) {            \
    fe_fragment_read_pixels_##F##__scalar(version, colours, pixels, count);                \
  }
// A format listed here must not also be defined in pixel_read_sse.cpp, or the name would have two
// definitions.
FE_SCALAR_UNDER_SSE_NAME(INTENSITY_16)
FE_SCALAR_UNDER_SSE_NAME(RGB_8)
FE_SCALAR_UNDER_SSE_NAME(RGB_16)
FE_SCALAR_UNDER_SSE_NAME(RGB_F)
