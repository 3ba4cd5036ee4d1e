// The shared lookup table of colour programs: row search, reuse of the
// least recently used row, and sampling a curve into a row.

#include "compositor/color/lut_cache.h"

#include <cmath>
#include <cstring>

#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/half_float.h"

namespace LV::ColorProgram {

namespace {

// The half float of v as LV::HalfFloat::from_float makes it (mantissa
// truncated), except that magnitudes below the smallest normal half keep
// their subnormal encoding instead of becoming zero: curves into linear
// values give such small values near black, and the encoding curve that
// follows makes them several levels.
uint16_t row_half(float v) {
  float const magnitude = std::fabs(v);
  if (!(magnitude < 0x1p-14f)) return LV::HalfFloat::from_float(v);
  uint16_t const sign = std::signbit(v) ? 0x8000 : 0;
  // Subnormal halves count in steps of 2^-24; the count is truncated.
  return uint16_t(sign | uint16_t(magnitude * 0x1p24f));
}

}  // namespace

LUTCache::LUTCache(uint32_t row_length) : row_length_(row_length < 2 ? 2 : row_length) {}

LUTCache::~LUTCache() {
  if (image_) image_->release();
}

void LUTCache::touch(uint32_t row) {
  if (row < kRows) rows_[row].stamp = ++use_counter_;
}

uint32_t LUTCache::lookup(Curve const &curve, uint32_t &generation, float *parameters) {
  uint32_t row = kRows;
  for (uint32_t i = 0; i < kRows; i++) {
    if (rows_[i].generation != 0 && rows_[i].curve == curve) {
      row = i;
      break;
    }
  }
  if (row < kRows) {
    rows_[row].stamp = ++use_counter_;
  } else {
    row = 0;
    for (uint32_t i = 1; i < kRows; i++)
      if (rows_[i].stamp < rows_[row].stamp) row = i;
    rows_[row].curve = curve;
    rows_[row].stamp = ++use_counter_;
    rows_[row].generation = ++generation_counter_;
    fill_lut(row, curve);
  }
  float const n = float(row_length_);
  float const inner = (n - 1) / n;
  parameters[0] = inner * 0.25f;
  parameters[3] = inner * 0.375f + 0.5f / n;
  parameters[6] = (float(row) + 0.5f) * 0.125f;
  generation = rows_[row].generation;
  return row;
}

bool LUTCache::make_image() {
  size_t const rowbytes = size_t(row_length_) * sizeof(uint16_t);
  size_t length = 0;
  void *pixels = LV::Render::aligned_malloc(rowbytes * kRows, &length);
  if (!pixels) return false;
  Ref<LV::Render::Image> made =
      LV::Render::Image::new_image(LV::Render::kFormatAh, row_length_, kRows, 1, nullptr, pixels, &rowbytes,
                                   LV::Render::release_aligned_pixels, reinterpret_cast<void *>(length));
  if (!made) {
    LV::Render::aligned_free(pixels, length);
    return false;
  }
  image_ = made.leak();
  return true;
}

void LUTCache::fill_lut(uint32_t row, Curve const &curve) {
  if (row >= kRows || (!image_ && !make_image())) return;
  auto *texels = reinterpret_cast<uint16_t *>(image_->data(0) + image_->rowbytes(0) * row);
  float const last = float(row_length_ - 1);
  for (uint32_t i = 0; i < row_length_; i++) {
    float const x = float(i) / last * 4.0f - 1.5f;
    texels[i] = row_half(curve.signed_value(x));
  }
  image_->bump_content_seed();
}

}  // namespace LV::ColorProgram
