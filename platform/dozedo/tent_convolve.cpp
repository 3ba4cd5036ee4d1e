#include "platform/dozedo/tent_convolve.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The tent of width 2m - 1 is two boxes of m taps one after the other;
// both are differences of prefix sums, so a pixel costs the same at any
// width. The sums are exact integers, rounded once per pass.
//
// Lines are handled `lanes` values at a time (the four channels of one
// pixel across a row; the four channels of a strip of columns down the
// image), each lane a line of its own, so that the inner loops run over
// contiguous memory.
template <class Wide, size_t kLanes = 0>
struct TentLanesOf {
  std::vector<uint32_t> first;  // prefix sums of the clamped inputs
  std::vector<Wide> second;     // prefix sums of the boxes

  // in(k) gives the k-th value of the extended line (lanes bytes); out
  // gets `count` outputs of lanes bytes each, out_step bytes apart.
  template <class In>
  void run(In in, size_t lanes_given, size_t count, size_t m, uint8_t *out, ptrdiff_t out_step) {
    // A fixed lane count lets the compiler keep a whole step in registers.
    size_t const lanes = kLanes ? kLanes : lanes_given;
    size_t const ext = count + 2 * (m - 1);
    first.assign((ext + 1) * lanes, 0);
    second.assign((count + m) * lanes, 0);
    for (size_t k = 0; k < ext; k++) {
      uint8_t const *__restrict v = in(k);
      uint32_t const *__restrict p = &first[k * lanes];
      uint32_t *__restrict q = &first[(k + 1) * lanes];
      for (size_t l = 0; l < lanes; l++) q[l] = p[l] + v[l];
    }
    // box[i] = the m inputs from i on; second holds their prefix sums.
    for (size_t i = 0; i + 1 < count + m; i++) {
      uint32_t const *__restrict lo = &first[i * lanes];
      uint32_t const *__restrict hi = &first[(i + m) * lanes];
      Wide const *__restrict p = &second[i * lanes];
      Wide *__restrict q = &second[(i + 1) * lanes];
      for (size_t l = 0; l < lanes; l++) q[l] = p[l] + Wide(hi[l] - lo[l]);
    }
    // sum / m² rounded half up, by a multiplication and an exact
    // correction instead of a division per value.
    uint64_t const total = uint64_t(m) * m, half = total / 2;
    double const reciprocal = 1.0 / double(total);
    for (size_t x = 0; x < count; x++) {
      Wide const *lo = &second[x * lanes];
      Wide const *hi = &second[(x + m) * lanes];
      uint8_t *o = out + ptrdiff_t(x) * out_step;
      for (size_t l = 0; l < lanes; l++) {
        uint64_t const v = uint64_t(hi[l] - lo[l]) + half;
        uint64_t q = uint64_t(double(v) * reciprocal);
        if (q * total > v) q--;
        else if ((q + 1) * total <= v) q++;
        o[l] = uint8_t(q);
      }
    }
  }
};

// 32-bit box sums where the largest of them fits, 64-bit otherwise.
template <size_t kLanes = 0>
struct TentLanes {
  TentLanesOf<uint32_t, kLanes> narrow;
  TentLanesOf<uint64_t, kLanes> wide;
  template <class In>
  void run(In in, size_t lanes, size_t count, size_t m, uint8_t *out, ptrdiff_t out_step) {
    if (255.0 * double(m) * double(count + m) < 4294967296.0) {
      narrow.run(in, lanes, count, m, out, out_step);
    } else {
      wide.run(in, lanes, count, m, out, out_step);
    }
  }
};

// Columns handled together by the vertical pass.
constexpr size_t kStrip = 64;

}  // namespace

int32_t DozedoTentConvolve_ARGB8888(const DozedoBuffer *source, const DozedoBuffer *destination, void * /*temp*/,
                                    size_t offset_x, size_t offset_y, uint32_t kernel_height,
                                    uint32_t kernel_width, const uint8_t * /*background*/, uint32_t /*flags*/) {
  if (!source || !destination || !source->data || !destination->data) return kDozedoInvalidParameter;
  if ((kernel_height & 1) == 0 || (kernel_width & 1) == 0) return kDozedoInvalidParameter;
  size_t const sw = source->width, sh = source->height, dw = destination->width, dh = destination->height;
  if (dw == 0 || dh == 0) return kDozedoNoError;
  if (sw == 0 || sh == 0 || offset_x >= sw || offset_y >= sh || dw > sw - offset_x || dh > sh - offset_y ||
      source->rowBytes < sw * 4 || destination->rowBytes < dw * 4)
    return kDozedoInvalidParameter;
  size_t const mx = (size_t(kernel_width) + 1) / 2, my = (size_t(kernel_height) + 1) / 2;
  // Rows of the source the vertical pass reads.
  size_t const first = offset_y > my - 1 ? offset_y - (my - 1) : 0;
  size_t const end = offset_y + dh + (my - 1) < sh ? offset_y + dh + (my - 1) : sh;
  size_t const rows = end - first;
  try {
    std::vector<uint8_t> temp(rows * dw * 4);
    TentLanes<4> pixels;
    TentLanes<> strips;
    auto const *src = static_cast<uint8_t const *>(source->data);
    // Across each row: pixel k of the extended line is source pixel
    // offset_x - (mx - 1) + k, clamped to the row.
    for (size_t y = 0; y < rows; y++) {
      uint8_t const *row = src + (first + y) * source->rowBytes;
      auto in = [&](size_t k) {
        ptrdiff_t i = ptrdiff_t(offset_x) - ptrdiff_t(mx - 1) + ptrdiff_t(k);
        i = std::clamp<ptrdiff_t>(i, 0, ptrdiff_t(sw) - 1);
        return row + i * 4;
      };
      pixels.run(in, 4, dw, mx, temp.data() + y * dw * 4, 4);
    }
    // Down each strip of columns: row k of the extended line is row
    // offset_y - (my - 1) + k of the source, clamped to those read.
    auto *dst = static_cast<uint8_t *>(destination->data);
    ptrdiff_t const start = ptrdiff_t(offset_y - first) - ptrdiff_t(my - 1);
    for (size_t x0 = 0; x0 < dw; x0 += kStrip) {
      size_t const n = std::min(kStrip, dw - x0);
      auto in = [&](size_t k) {
        ptrdiff_t i = std::clamp<ptrdiff_t>(start + ptrdiff_t(k), 0, ptrdiff_t(rows) - 1);
        return temp.data() + size_t(i) * dw * 4 + x0 * 4;
      };
      strips.run(in, n * 4, dh, my, dst + x0 * 4, ptrdiff_t(destination->rowBytes));
    }
  } catch (std::bad_alloc const &) {
    return kDozedoMemoryAllocationError;
  }
  return kDozedoNoError;
}
