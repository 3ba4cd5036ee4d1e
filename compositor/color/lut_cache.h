#ifndef HELVIN_COMPOSITOR_COLOR_LUT_CACHE_H
#define HELVIN_COMPOSITOR_COLOR_LUT_CACHE_H

// The lookup table that colour programs share: eight rows of one tone curve
// each, sampled as half floats (subnormal halves kept) over inputs from
// -1.5 to 2.5, reused least recently used first. A shader reads row r of a curve at
// (x × scale + offset, (r + 0.5) / 8).

#include <cstdint>

#include "compositor/color/color_program.h"

namespace LV::ColorProgram {

class LUTCache {
 public:
  static constexpr uint32_t kRows = 8;
  // The row length of the compositor's table.
  static constexpr uint32_t kRowLength = 2048;

  explicit LUTCache(uint32_t row_length);
  ~LUTCache();
  LUTCache(LUTCache const &) = delete;
  LUTCache &operator=(LUTCache const &) = delete;

  // The row holding the curve (filled when none did): its generation goes
  // to generation, and its scale, offset and row coordinate to
  // parameters[0], [3] and [6].
  uint32_t lookup(Curve const &curve, uint32_t &generation, float *parameters);
  // Samples the curve into the row and marks the image for upload again.
  void fill_lut(uint32_t row, Curve const &curve);
  // Marks the row as just used.
  void touch(uint32_t row);

  uint32_t row_generation(uint32_t row) const { return rows_[row].generation; }
  uint32_t row_stamp(uint32_t row) const { return rows_[row].stamp; }
  uint32_t row_length() const { return row_length_; }
  // Format 12 ("Ah"), row length × 8 texels; null before the first fill.
  LV::Render::Image *image() const { return image_; }

 private:
  struct Row {
    Curve curve;
    uint32_t stamp = 0;
    uint32_t generation = 0;
  };

  bool make_image();

  Row rows_[kRows];
  uint32_t row_length_;
  LV::Render::Image *image_ = nullptr;  // counted
  uint32_t use_counter_ = 0;
  uint32_t generation_counter_ = 0;
};

}  // namespace LV::ColorProgram

#endif
