// Subsampled RAW decodes (image_decode_raw_draft.h).

#include "platform/dizuzi/image_decode_raw_draft.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/libsystem/work_group.h"

namespace dx {

namespace {

// Rows of photosites, or of output pixels, handed to one call of the pool.
constexpr size_t kMosaicBand = 64, kOutputBand = 16;

// Output pixels of width x height, each the average of k x k quads in
// camera colours, carried by m (row-major) into the decoded space and
// clamped one quad at a time. row(qy, r, g, b) gives the colours of the
// width * k quads of quad row qy, one plane each.
template <typename Row>
bool binQuads(size_t width, size_t height, size_t k, const float* m, const Row& row, RawPixels* out) {
  // Every sample is written below: no zero fill first.
  if (!rawPixelsSized(out, width, height)) return false;
  const size_t quads = width * k;
  const float inverse = 1.0f / static_cast<float>(k * k);
  uint16_t* const pixels = out->rgba.data();
  sys::apply((height + kOutputBand - 1) / kOutputBand, [&](size_t band) {
    std::vector<float> planes(quads * 3), sums(width * 3);
    float *r = planes.data(), *g = r + quads, *b = g + quads;
    const size_t last = std::min(height, (band + 1) * kOutputBand);
    for (size_t y = band * kOutputBand; y < last; ++y) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (size_t j = 0; j < k; ++j) {
        row(y * k + j, r, g, b);
        for (size_t q = 0; q < quads; ++q) {
          const float cr = r[q], cg = g[q], cb = b[q];
          r[q] = std::clamp(m[0] * cr + m[1] * cg + m[2] * cb, 0.0f, 65535.0f);
          g[q] = std::clamp(m[3] * cr + m[4] * cg + m[5] * cb, 0.0f, 65535.0f);
          b[q] = std::clamp(m[6] * cr + m[7] * cg + m[8] * cb, 0.0f, 65535.0f);
        }
        for (size_t x = 0; x < width; ++x)
          for (size_t i = x * k; i < (x + 1) * k; ++i) {
            sums[x * 3] += r[i];
            sums[x * 3 + 1] += g[i];
            sums[x * 3 + 2] += b[i];
          }
      }
      uint16_t* d = pixels + y * width * 4;
      for (size_t x = 0; x < width; ++x, d += 4) {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint16_t>(std::min(sums[x * 3 + c] * inverse + 0.5f, 65535.0f));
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
  int at[4] = {0, 1, 2, 3};  // the quad position of each colour
  for (int p = 0; p < 4; ++p) {
    scale[p] = l.gain[p] * 65535.0f / white;
    at[l.colour[p]] = p;
  }
  const size_t k = static_cast<size_t>(factor) / 2;
  const unsigned char* const base = data + l.offset;
  const size_t pitch = l.pitch;
  // Each colour's photosite in a quad: its row (0 or 1) and byte column.
  auto site = [&](int colour) {
    return static_cast<size_t>(at[colour] / 2) * pitch + static_cast<size_t>(at[colour] % 2) * 2;
  };
  const size_t sr = site(0), sg = site(1), sg2 = site(3), sb = site(2);
  const float br = l.black[at[0]], bg = l.black[at[1]], bg2 = l.black[at[3]], bb = l.black[at[2]];
  const float kr = scale[at[0]], kg = scale[at[1]], kg2 = scale[at[3]], kb = scale[at[2]];
  auto level = [](float v, float black, float gain) { return std::min(std::max(v - black, 0.0f) * gain, 65535.0f); };
  auto row = [&](size_t qy, float* r, float* g, float* b) {
    const unsigned char* top = base + 2 * qy * pitch;
    const size_t quads = l.width / factor * k;
    for (size_t q = 0; q < quads; ++q) {
      const unsigned char* s = top + 4 * q;
      r[q] = level(sample<BigEndian>(s + sr), br, kr);
      g[q] = (level(sample<BigEndian>(s + sg), bg, kg) + level(sample<BigEndian>(s + sg2), bg2, kg2)) * 0.5f;
      b[q] = level(sample<BigEndian>(s + sb), bb, kb);
    }
  };
  return binQuads(l.width / factor, l.height / factor, k, m, row, out);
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
  auto row = [&](size_t qy, float* r, float* g, float* b) {
    const uint16_t(*p)[4] = image + qy * width;
    const size_t quads = width / k * k;
    for (size_t q = 0; q < quads; ++q) {
      r[q] = p[q][0];
      g[q] = twoGreens ? (static_cast<float>(p[q][1]) + static_cast<float>(p[q][3])) * 0.5f : p[q][1];
      b[q] = p[q][2];
    }
  };
  return binQuads(width / k, height / k, k, m, row, out);
}

}  // namespace dx
