/*
 * Expands stored pixels to colours of four floats and packs such colours back, a row at a time.
 * The two row functions hand YCbCr to its own routines and otherwise choose a template instance by
 * component type, so the inner loops have the storage type fixed and only follow the layout's
 * component map.
 */
#include "platform/tevlin/rows.h"

#include <cmath>
#include <cstring>

#include "platform/tevlin/half.h"

namespace tvg {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv65535 = 1.0f / 65535.0f;

template <Component T>
float load(const uint8_t *p) {
  if constexpr (T == Component::U8) {
    return static_cast<float>(*p) * kInv255;
  } else if constexpr (T == Component::U16) {
    uint16_t v;
    // The byte pointer promises no alignment for wider types, so values are copied out rather than
    // read through a cast pointer.
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) * kInv65535;
  } else if constexpr (T == Component::Half) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return half_to_float(v);
  } else {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <Component T>
void store(uint8_t *p, float c) {
  if constexpr (T == Component::U8) {
    *p = static_cast<uint8_t>(std::floor(clamp_unit(c) * 255.0f + 0.5f));
  } else if constexpr (T == Component::U16) {
    // Clamping comes first so that the cast stays in range. Adding a half before the floor rounds
    // to nearest: 0.5 gives 32767.5 + 0.5 = 32768.
    uint16_t v = static_cast<uint16_t>(std::floor(clamp_unit(c) * 65535.0f + 0.5f));
    std::memcpy(p, &v, 2);
  } else if constexpr (T == Component::Half) {
    // Not clamped, nor are floats below, so values outside [0, 1] are kept.
    uint16_t v = half_from_float(c);
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &c, 4);
  }
}

constexpr uint32_t bytes_of(Component t) {
  return t == Component::U8 ? 1 : t == Component::F32 ? 4 : 2;
}

template <Component T>
void unpack(const Layout &l, const uint8_t *p, float *c, uint32_t n) {
  constexpr uint32_t size = bytes_of(T);
  for (uint32_t i = 0; i < n; i++, p += l.pixel_bytes, c += 4) {
    // Defaults are set before the components are read, since a map may name fewer than four
    // channels.
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
    for (uint32_t k = 0; k < l.components; k++) {
      float v = load<T>(p + k * size);
      if (l.map[k] == kLuminance) {
        c[0] = c[1] = c[2] = v;
      } else {
        c[l.map[k]] = v;
      }
    }
  }
}

template <Component T>
void pack(const Layout &l, const float *c, uint8_t *p, uint32_t n) {
  constexpr uint32_t size = bytes_of(T);
  for (uint32_t i = 0; i < n; i++, p += l.pixel_bytes, c += 4) {
    for (uint32_t k = 0; k < l.components; k++) {
      // kLuminance is 4, which as an index would reach the next pixel's red, so it is replaced by
      // channel 0. Channels the map does not name are dropped.
      store<T>(p + k * size, c[l.map[k] == kLuminance ? 0 : l.map[k]]);
    }
  }
}

}  // namespace

void unpack_row(const Layout &l, const uint8_t *p, float *c, uint32_t n, uint32_t x0,
                uint32_t row_width) {
  // Only YCbCr needs the column and the row width, because its pixels are stored in pairs.
  if (l.ycbcr) return unpack_ycbcr(l, p, c, n, x0, row_width);
  switch (l.type) {
    case Component::U8: return unpack<Component::U8>(l, p, c, n);
    case Component::U16: return unpack<Component::U16>(l, p, c, n);
    case Component::Half: return unpack<Component::Half>(l, p, c, n);
    case Component::F32: return unpack<Component::F32>(l, p, c, n);
  }
}

void pack_row(const Layout &l, const float *c, uint8_t *p, uint32_t n, uint32_t x0,
              uint32_t row_width) {
  if (l.ycbcr) return pack_ycbcr(l, c, p, n, x0, row_width);
  switch (l.type) {
    case Component::U8: return pack<Component::U8>(l, c, p, n);
    case Component::U16: return pack<Component::U16>(l, c, p, n);
    case Component::Half: return pack<Component::Half>(l, c, p, n);
    case Component::F32: return pack<Component::F32>(l, c, p, n);
  }
}

}  // namespace tvg
