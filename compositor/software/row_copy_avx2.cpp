// The row copies of row_copy.cpp with 32-byte moves, for processors with
// AVX2 (chosen at run time).

#include "compositor/software/row_copy_avx2.h"

#include <cstdint>

#include <immintrin.h>

namespace LV::OGL {

namespace {

// 32 bytes from in to out, neither aligned.
__attribute__((target("avx2"))) inline void move32(uint8_t *out, uint8_t const *in) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in)));
}

}  // namespace

// 32-byte moves, 128 bytes a step, from the row's end; the ends by single
// unaligned moves that overlap the aligned ones (the rows lie apart), not
// by calls to the library. bytes is at least 32.
__attribute__((target("avx2"))) void sw_copy_row_falling_avx2(uint8_t *out, uint8_t const *in, size_t bytes) {
  move32(out + bytes - 32, in + bytes - 32);
  size_t i = bytes - (reinterpret_cast<uintptr_t>(out + bytes) & 31);
  for (; i >= 128; i -= 128) {
    __m256i const a = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i - 32));
    __m256i const b = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i - 64));
    __m256i const c = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i - 96));
    __m256i const d = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i - 128));
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i - 32), a);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i - 64), b);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i - 96), c);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i - 128), d);
  }
  for (; i >= 32; i -= 32) move32(out + i - 32, in + i - 32);
  move32(out, in);
}

// The same from the row's start: 128 bytes a step up to the last 32-byte
// boundary of the destination, the ends by single unaligned moves.
__attribute__((target("avx2"))) void sw_copy_row_rising_avx2(uint8_t *out, uint8_t const *in, size_t bytes) {
  move32(out, in);
  size_t i = 32 - (reinterpret_cast<uintptr_t>(out) & 31);
  for (; i + 128 <= bytes; i += 128) {
    __m256i const a = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i));
    __m256i const b = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i + 32));
    __m256i const c = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i + 64));
    __m256i const d = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(in + i + 96));
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i + 64), c);
    _mm256_store_si256(reinterpret_cast<__m256i *>(out + i + 96), d);
  }
  for (; i + 32 <= bytes; i += 32) move32(out + i, in + i);
  move32(out + bytes - 32, in + bytes - 32);
}

}  // namespace LV::OGL
