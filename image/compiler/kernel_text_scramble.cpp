#include "image/compiler/kernel_text_scramble.h"

namespace {

// Rotation of the 255 non-zero byte values by k.
inline unsigned char rotate(unsigned char c, unsigned k) {
  if (c == 0) return 0;
  return static_cast<unsigned char>((c - 1u + k) % 255u + 1u);
}

constexpr unsigned scramble_step = 128;

}  // namespace

void sl_kernel_text_scramble(const char *in, size_t n, char *out) {
  for (size_t i = 0; i < n; i++)
    out[i] = static_cast<char>(rotate(static_cast<unsigned char>(in[i]), scramble_step));
}

void sl_kernel_text_unscramble(const char *in, size_t n, char *out) {
  for (size_t i = 0; i < n; i++)
    out[i] = static_cast<char>(rotate(static_cast<unsigned char>(in[i]), 255 - scramble_step));
}
