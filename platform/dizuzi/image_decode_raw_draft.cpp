// Subsampled RAW decodes (image_decode_raw_draft.h).

#include "platform/dizuzi/image_decode_raw_draft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "platform/libsystem/work_group.h"

namespace dx {

namespace {

// Rows of photosites, or of output pixels, handed to one call of the pool.
constexpr size_t kMosaicBand = 64, kOutputBand = 16;

// Output pixels of width x height, each the average of k x k quads that
// quad(qx, qy, rgb) gives in camera colours, carried by m (row-major) into
// the decoded space and clamped one quad at a time.
template <typename Quad>
bool binQuads(size_t width, size_t height, size_t k, const float* m, const Quad& quad, RawPixels* out) {
  if (width == 0 || height == 0 || width > kRawMaxPixels / height) return false;
  try {
    // Every sample is written below: no zero fill first.
    out->rgba.resize(width * height * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->width = width;
  out->height = height;
  const float inverse = 1.0f / static_cast<float>(k * k);
  uint16_t* const pixels = out->rgba.data();
  sys::apply((height + kOutputBand - 1) / kOutputBand, [&](size_t band) {
    const size_t last = std::min(height, (band + 1) * kOutputBand);
    for (size_t y = band * kOutputBand; y < last; ++y) {
      uint16_t* d = pixels + y * width * 4;
      for (size_t x = 0; x < width; ++x, d += 4) {
        float sum[3] = {0, 0, 0};
        for (size_t qy = y * k; qy < (y + 1) * k; ++qy)
          for (size_t qx = x * k; qx < (x + 1) * k; ++qx) {
            float rgb[3];
            quad(qx, qy, rgb);
            for (int c = 0; c < 3; ++c) {
              float v = m[c * 3] * rgb[0] + m[c * 3 + 1] * rgb[1] + m[c * 3 + 2] * rgb[2];
              sum[c] += std::clamp(v, 0.0f, 65535.0f);
            }
          }
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint16_t>(std::min(sum[c] * inverse + 0.5f, 65535.0f));
        d[3] = 65535;
      }
    }
  });
  return true;
}

template <bool BigEndian>
inline float sample(const unsigned char* p) {
  return BigEndian ? static_cast<float>(p[0] << 8 | p[1]) : static_cast<float>(p[0] | p[1] << 8);
}

// Whether the layout's numbers are usable and its photosites lie within
// the buffer.
bool sound(const RawMosaicLayout& l, size_t size) {
  bool seen[4] = {false, false, false, false};
  for (int p = 0; p < 4; ++p) {
    if (l.colour[p] < 0 || l.colour[p] > 3 || seen[l.colour[p]]) return false;
    seen[l.colour[p]] = true;
    if (!(l.black[p] >= 0 && l.black[p] <= 65535) || !(l.gain[p] >= 1 && l.gain[p] < 1e6f)) return false;
  }
  if (!(l.white >= 1 && l.white <= 65535)) return false;
  if (l.width < 2 || l.height < 2 || l.pitch / 2 < l.width) return false;
  // offset + (height - 1) * pitch + 2 * width <= size, without overflow.
  if (l.offset > size || (size - l.offset) / l.pitch < l.height - 1) return false;
  return size - l.offset - (l.height - 1) * l.pitch >= 2 * l.width;
}

// The brightest photosite above its black level, over the even area.
template <bool BigEndian>
float brightest(const unsigned char* data, const RawMosaicLayout& l) {
  const size_t rows = l.height & ~size_t{1}, columns = l.width & ~size_t{1};
  const size_t bands = (rows + kMosaicBand - 1) / kMosaicBand;
  std::vector<float> found(bands, 0.0f);
  sys::apply(bands, [&](size_t band) {
    float most = 0;
    for (size_t row = band * kMosaicBand; row < std::min(rows, (band + 1) * kMosaicBand); ++row) {
      const unsigned char* s = data + l.offset + row * l.pitch;
      const float b0 = l.black[(row & 1) * 2], b1 = l.black[(row & 1) * 2 + 1];
      for (size_t col = 0; col < columns; col += 2, s += 4)
        most = std::max(most, std::max(sample<BigEndian>(s) - b0, sample<BigEndian>(s + 2) - b1));
    }
    found[band] = most;
  });
  return *std::max_element(found.begin(), found.end());
}

template <bool BigEndian>
bool developMosaic(const unsigned char* data, const RawMosaicLayout& l, int factor, const float* m, RawPixels* out) {
  // The white level comes down to the brightest photosite when that lies
  // in its top quarter, as the full-size development does.
  float white = l.white;
  const float most = brightest<BigEndian>(data, l);
  if (most > 0 && most < white && most > white * 0.75f) white = most;
  float scale[4];
  int at[4];  // the quad position of each colour
  for (int p = 0; p < 4; ++p) {
    scale[p] = l.gain[p] * 65535.0f / white;
    at[l.colour[p]] = p;
  }
  const size_t k = static_cast<size_t>(factor) / 2;
  const unsigned char* const base = data + l.offset;
  const size_t pitch = l.pitch;
  auto quad = [&](size_t qx, size_t qy, float* rgb) {
    const unsigned char* top = base + 2 * qy * pitch + 4 * qx;
    const unsigned char* s[4] = {top, top + 2, top + pitch, top + pitch + 2};
    float v[4];
    for (int p = 0; p < 4; ++p)
      v[p] = std::min(std::max(sample<BigEndian>(s[p]) - l.black[p], 0.0f) * scale[p], 65535.0f);
    rgb[0] = v[at[0]];
    rgb[1] = (v[at[1]] + v[at[3]]) * 0.5f;
    rgb[2] = v[at[2]];
  };
  return binQuads(l.width / factor, l.height / factor, k, m, quad, out);
}

bool validFactor(int factor) { return factor == 2 || factor == 4 || factor == 8; }

}  // namespace

bool draftFromMosaic(const unsigned char* data, size_t size, const RawMosaicLayout& layout, int factor,
                     const double* camToXYZ, RawPixels* out) {
  float m[9];
  if (data == nullptr || !validFactor(factor) || !sound(layout, size) || !rawOutputMatrix(camToXYZ, m)) return false;
  return layout.bigEndian ? developMosaic<true>(data, layout, factor, m, out)
                          : developMosaic<false>(data, layout, factor, m, out);
}

bool draftFromHalfImage(const uint16_t (*image)[4], size_t width, size_t height, bool twoGreens, int factor,
                        const double* camToXYZ, RawPixels* out) {
  float m[9];
  if (image == nullptr || !validFactor(factor) || !rawOutputMatrix(camToXYZ, m)) return false;
  const size_t k = static_cast<size_t>(factor) / 2;
  auto quad = [&](size_t qx, size_t qy, float* rgb) {
    const uint16_t* p = image[qy * width + qx];
    rgb[0] = p[0];
    rgb[1] = twoGreens ? (static_cast<float>(p[1]) + static_cast<float>(p[3])) * 0.5f : p[1];
    rgb[2] = p[2];
  };
  return binQuads(width / k, height / k, k, m, quad, out);
}

}  // namespace dx
