#ifndef HELVIN_IMAGE_CPU_PIXEL_CHANNELS_H
#define HELVIN_IMAGE_CPU_PIXEL_CHANNELS_H

// Channel conversions shared by the scalar members and the single-pixel
// stretches of the vector members, so that both give the same results.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fe_pixel {

inline constexpr float kInv255 = std::bit_cast<float>(0x3B808081u);    // 1/255
inline constexpr float kInv65535 = std::bit_cast<float>(0x37800080u);  // 1/65535

// min(c, 1) then max(., 0), as the vector minimum and maximum do: NaN gives 1.
inline float clamp_vector(float c) {
  float v = c < 1.0f ? c : 1.0f;
  return v > 0.0f ? v : 0.0f;
}

// max(c, 0) then min(., 1): NaN gives 0.
inline float clamp_plain(float c) {
  float v = c > 0.0f ? c : 0.0f;
  return v < 1.0f ? v : 1.0f;
}

inline uint8_t to_8(float clamped) {
  return static_cast<uint8_t>(std::floor(clamped * 255.0f + 0.5f));
}
inline uint16_t to_16(float clamped) {
  return static_cast<uint16_t>(std::floor(clamped * 65535.0f + 0.5f));
}

inline float from_8(uint8_t v) { return static_cast<float>(v) * kInv255; }
inline float from_16(uint16_t v) { return static_cast<float>(v) * kInv65535; }

inline uint16_t load_16(const uint8_t *p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store_16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
inline float load_f(const uint8_t *p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store_f(uint8_t *p, float v) { std::memcpy(p, &v, 4); }

// One pixel of the four-channel 8-bit formats: order[i] is the colour
// component stored in byte i.
inline void write_8x4(uint8_t *p, const float *c, const int order[4]) {
  for (int i = 0; i < 4; i++) p[i] = to_8(clamp_vector(c[order[i]]));
}
inline void read_8x4(float *c, const uint8_t *p, const int order[4]) {
  for (int i = 0; i < 4; i++) c[order[i]] = from_8(p[i]);
}

inline constexpr int kOrderBGRA[4] = {2, 1, 0, 3};
inline constexpr int kOrderARGB[4] = {3, 0, 1, 2};
inline constexpr int kOrderRGBA[4] = {0, 1, 2, 3};

inline void write_rgb_8(uint8_t *p, const float *c) {
  for (int i = 0; i < 3; i++) p[i] = to_8(clamp_vector(c[i]));
}
inline void write_rgba_16(uint8_t *p, const float *c) {
  for (int i = 0; i < 4; i++) store_16(p + 2 * i, to_16(clamp_vector(c[i])));
}
inline void read_rgba_16(float *c, const uint8_t *p) {
  for (int i = 0; i < 4; i++) c[i] = from_16(load_16(p + 2 * i));
}
inline void splat(float *c, float v) { c[0] = c[1] = c[2] = c[3] = v; }

// How many pixels of a run a vector member converts singly before the
// address reaches the alignment of its vector loop: all of them when the
// address never does (a four-byte pixel at an odd address, say).
inline uint32_t head_count(const void *p, uintptr_t align, uintptr_t pixel_bytes, uint32_t count) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (align % pixel_bytes == 0 && a % pixel_bytes != 0) return count;
  uint32_t n = 0;
  while (n < count && (a & (align - 1)) != 0) {
    a += pixel_bytes;
    n++;
  }
  return n;
}

}  // namespace fe_pixel

#endif
