#include "platform/dozedo/tent_convolve.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// One line of pixels through a tent of width 2m - 1: out_len outputs, the
// first centred on input index start, inputs clamped to [0, in_len).
// The tent is two boxes of m taps; both are differences of prefix sums.
struct TentLine {
  std::vector<uint32_t> prefix;  // per channel prefix of the clamped inputs
  std::vector<uint64_t> box_prefix;

  void run(uint8_t const *in, ptrdiff_t in_step, size_t in_len, ptrdiff_t start, uint8_t *out, ptrdiff_t out_step,
           size_t out_len, size_t m) {
    size_t const ext = out_len + 2 * (m - 1);
    prefix.resize(ext + 1);
    box_prefix.resize(out_len + m);
    uint64_t const total = uint64_t(m) * m;
    for (unsigned ch = 0; ch < 4; ch++) {
      prefix[0] = 0;
      for (size_t k = 0; k < ext; k++) {
        ptrdiff_t i = start - ptrdiff_t(m - 1) + ptrdiff_t(k);
        if (i < 0) i = 0;
        if (i >= ptrdiff_t(in_len)) i = ptrdiff_t(in_len) - 1;
        prefix[k + 1] = prefix[k] + in[i * in_step + ch];
      }
      // box[i] = sum of the m inputs ending at output position i + m - 1
      // of the extended line; its prefix sums give the tent.
      box_prefix[0] = 0;
      for (size_t i = 0; i + 1 < out_len + m; i++) box_prefix[i + 1] = box_prefix[i] + (prefix[i + m] - prefix[i]);
      for (size_t x = 0; x < out_len; x++) {
        uint64_t const sum = box_prefix[x + m] - box_prefix[x];
        out[ptrdiff_t(x) * out_step + ch] = uint8_t((sum + total / 2) / total);
      }
    }
  }
};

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
    TentLine line;
    auto const *src = static_cast<uint8_t const *>(source->data);
    for (size_t y = 0; y < rows; y++)
      line.run(src + (first + y) * source->rowBytes, 4, sw, ptrdiff_t(offset_x), temp.data() + y * dw * 4, 4, dw, mx);
    auto *dst = static_cast<uint8_t *>(destination->data);
    ptrdiff_t const row_step = ptrdiff_t(dw * 4);
    for (size_t x = 0; x < dw; x++)
      line.run(temp.data() + x * 4, row_step, rows, ptrdiff_t(offset_y - first), dst + x * 4,
               ptrdiff_t(destination->rowBytes), dh, my);
  } catch (std::bad_alloc const &) {
    return kDozedoMemoryAllocationError;
  }
  return kDozedoNoError;
}
