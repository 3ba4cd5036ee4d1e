// A float texture for the span fetch's tests: RGBA_F or INTEN_F texels of
// random values of both signs and every size, with some infinities, NaNs,
// negative zeros and subnormals among them, so that any change in the order
// of the operations or in which operand a NaN comes from shows. Rows are
// padded beyond their pixels, so that a read past a row's end would take
// other values than the row's own.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

// A rectangle texture unit over the bitmap, with a border colour of
// (0.25, 0, 0, 0.5), as the span fetch's tests set theirs.
inline void init_rect_unit(fe_fragment_texture_unit &unit, fe_bitmap_struct *bitmap, uint8_t wrap, uint8_t filter,
                           uint32_t w, uint32_t h) {
  unit.bitmap = bitmap;
  unit.wrap = wrap;
  unit.filter = filter;
  unit.target = FE_TARGET_RECT;
  unit.border[0] = 0.25f, unit.border[3] = 0.5f;
  unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
}

struct FloatTexture {
  std::vector<float> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  FloatTexture(uint32_t format, uint32_t w, uint32_t h, uint8_t wrap) {
    const uint32_t channels = format == FE_FORMAT_RGBA_F ? 4 : 1;
    const uint32_t rowfloats = w * channels + 8;
    data.resize(static_cast<size_t>(rowfloats) * h);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    const float special[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-41f, 3e38f};
    for (float &f : data) f = rng() % 97 == 0 ? special[rng() % std::size(special)] : std::ldexp(value(rng), rng() % 9);
    const int64_t rowbytes = int64_t{4} * rowfloats;
    fe_bitmap_init_with_data(&bitmap, data.data(), rowbytes, rowbytes * h, w, h, 1, format);
    init_rect_unit(unit, &bitmap, wrap, FE_FILTER_LINEAR, w, h);
  }
};
