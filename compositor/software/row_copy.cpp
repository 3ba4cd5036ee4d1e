// Copying rows of pixels. Two measured slowdowns of the C library's copy
// are kept away from long rows:
// - rows that follow one another down in memory: the library copies each
//   row upwards, so every row starts a new rising stream against the
//   falling run, about 15% slower on a 1920 x 1080 frame than one falling
//   stream of 32-byte loads and aligned stores, which runs at the speed of
//   a rising run;
// - a destination a few bytes past the source modulo 4096 (measured 1 to
//   31): the string-copy instruction it uses then waits, load after load,
//   on the stores just issued to addresses whose low twelve bits match,
//   and runs at about 60% of its speed. A rising loop of 16-byte loads and
//   aligned stores keeps full speed there. Shared-memory surfaces begin on
//   a page and large heap buffers 16 bytes into one, so frames copied from
//   one to the other can meet this distance on every row.
// Where the processor has AVX2, long rows are copied by 32-byte loads and
// aligned stores in either direction: rising, that loop copied a 1920 x
// 1080 frame row by row about 10% faster than the library's copy at
// distances of 0 and 3696 bytes modulo the page, kept full speed at the
// slow distances and was not clearly slower at 2048, so the speed of a
// frame no longer depends on where its buffers happen to lie.

#include "compositor/software/row_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compositor/software/row_copy_avx2.h"
#include "compositor/software/source_over.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace LV::OGL {

namespace {

// Rows shorter than this are left to the library's vector moves.
constexpr size_t kLongRowBytes = 256;

// Destination distances past the source, modulo the page, that slow the
// library's rising copy, with room for copies that align to 64 bytes.
constexpr uintptr_t kPage = 4096, kSlowDistance = 64;

#if defined(__SSE2__)
void copy_rising_sse2(uint8_t *out, uint8_t const *in, size_t bytes) {
  // Bytes up to the first 16-byte boundary of the destination, then 64
  // bytes a step, then the rest.
  size_t const head = std::min<size_t>((16 - (reinterpret_cast<uintptr_t>(out) & 15)) & 15, bytes);
  std::memcpy(out, in, head);
  size_t i = head;
  for (; i + 64 <= bytes; i += 64) {
    __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i));
    __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i + 16));
    __m128i const c = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i + 32));
    __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i + 48));
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i), a);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i + 16), b);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i + 32), c);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i + 48), d);
  }
  std::memcpy(out + i, in + i, bytes - i);
}

// From the end: the bytes after the last 16-byte boundary of the
// destination, then 64 bytes a step downwards, then the start.
void copy_falling_sse2(uint8_t *out, uint8_t const *in, size_t bytes) {
  size_t const tail = std::min<size_t>(reinterpret_cast<uintptr_t>(out + bytes) & 15, bytes);
  size_t i = bytes - tail;
  std::memcpy(out + i, in + i, tail);
  for (; i >= 64; i -= 64) {
    __m128i const a = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i - 16));
    __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i - 32));
    __m128i const c = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i - 48));
    __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const *>(in + i - 64));
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i - 16), a);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i - 32), b);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i - 48), c);
    _mm_store_si128(reinterpret_cast<__m128i *>(out + i - 64), d);
  }
  std::memcpy(out, in, i);
}

#endif

}  // namespace

void sw_copy_row(void *out, void const *in, size_t bytes, bool descending) {
  auto *const o = static_cast<uint8_t *>(out);
  auto const *const s = static_cast<uint8_t const *>(in);
#if defined(__SSE2__)
  uintptr_t const to = reinterpret_cast<uintptr_t>(o), from = reinterpret_cast<uintptr_t>(s);
  bool const apart = to + bytes <= from || from + bytes <= to;
  if (bytes >= kLongRowBytes && apart) {
    if (descending) {
      if (sw_has_avx2())
        sw_copy_row_falling_avx2(o, s, bytes);
      else
        copy_falling_sse2(o, s, bytes);
      return;
    }
    if (sw_has_avx2()) {
      sw_copy_row_rising_avx2(o, s, bytes);
      return;
    }
    uintptr_t const distance = (to - from) & (kPage - 1);
    if (distance != 0 && distance < kSlowDistance) {
      copy_rising_sse2(o, s, bytes);
      return;
    }
  }
#else
  (void)descending;
#endif
  std::memmove(o, s, bytes);
}

}  // namespace LV::OGL
