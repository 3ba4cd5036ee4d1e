// Vector paths for four-component 8-bit layouts, four pixels at a time.
// They convert exactly as the scalar paths do: the float-to-integer
// conversion truncates values that are never negative, which is the floor.

#include <cstring>

#include "platform/tevlin/rows.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tvg {

#if defined(__SSE2__)

namespace {

// The four orders of the 8-bit four-component layouts; S puts stored
// component i's colour into lane map[i] on unpacking (and back on packing).
enum class Order { RGBA, ARGB, BGRA, ABGR, Other };

// Names the order of a layout that the shuffles below can handle. YCbCr, wider components and
// other component counts give Other, for which the row functions return false without touching the
// output.
Order order_of(const Layout &l) {
  if (l.ycbcr || l.components != 4 || l.type != Component::U8) return Order::Other;
  const int8_t *m = l.map;
  auto is = [m](int a, int b, int c, int d) { return m[0] == a && m[1] == b && m[2] == c && m[3] == d; };
  if (is(0, 1, 2, 3)) return Order::RGBA;
  if (is(3, 0, 1, 2)) return Order::ARGB;
  if (is(2, 1, 0, 3)) return Order::BGRA;
  if (is(3, 2, 1, 0)) return Order::ABGR;
  return Order::Other;
}

// Shuffle selectors: to colours, lane k takes stored component inv[k];
// to pixels, lane i takes colour map[i].
template <int M0, int M1, int M2, int M3>
struct Perm {
  // _MM_SHUFFLE lists its selectors from the highest lane down, hence the reversed arguments.
  static constexpr int kToPixels = _MM_SHUFFLE(M3, M2, M1, M0);
  // Finds the stored component that holds channel k. For ARGB, with map {3, 0, 1, 2}, inv(0) is 1
  // and inv(3) is 0: red comes from byte 1 and alpha from byte 0. The final 3 needs no test as
  // long as the map is a permutation.
  static constexpr int inv(int k) { return M0 == k ? 0 : M1 == k ? 1 : M2 == k ? 2 : 3; }
  static constexpr int kToColours = _MM_SHUFFLE(inv(3), inv(2), inv(1), inv(0));
};

// Bytes are widened to 32-bit integers by interleaving them with zeros twice, then scaled and put
// in colour order. All lanes share one scale, so the shuffle can come last.
template <class P>
void unpack4(const uint8_t *p, float *c, uint32_t n) {
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  auto one = [&](__m128i ints, float *out) {
    __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(ints), scale);
    _mm_storeu_ps(out, _mm_shuffle_ps(v, v, P::kToColours));
  };
  // The bound keeps each 16-byte load and the four stores that follow within the row.
  for (; i + 4 <= n; i += 4) {
    __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4 * i));
    __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    one(_mm_unpacklo_epi16(lo, zero), c + 4 * i);
    one(_mm_unpackhi_epi16(lo, zero), c + 4 * i + 4);
    one(_mm_unpacklo_epi16(hi, zero), c + 4 * i + 8);
    one(_mm_unpackhi_epi16(hi, zero), c + 4 * i + 12);
  }
  for (; i < n; i++) {
    int32_t word;
    // Reads just the four bytes of a leftover pixel, since a full load could run past the end of
    // the row.
    std::memcpy(&word, p + 4 * i, 4);
    one(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero), c + 4 * i);
  }
}

template <class P>
void pack4(const float *c, uint8_t *p, uint32_t n) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  auto q = [&](const float *in) {
    __m128 v = _mm_loadu_ps(in);
    v = _mm_shuffle_ps(v, v, P::kToPixels);
    // _mm_max_ps returns its second operand when either is NaN, so zero has to stay second;
    // swapped, a NaN would pass through.
    v = _mm_min_ps(_mm_max_ps(v, zero), one);  // NaN gives 0
    // Truncates whatever the current rounding mode is. With the half added, 0.5 becomes 127.5 +
    // 0.5 = 128.
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
  };
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // The saturating packs lose nothing here, as the values already lie in 0 to 255. They keep
    // pixel order: a holds the first two pixels and b the last two.
    __m128i a = _mm_packs_epi32(q(c + 4 * i), q(c + 4 * i + 4));
    __m128i b = _mm_packs_epi32(q(c + 4 * i + 8), q(c + 4 * i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 4 * i), _mm_packus_epi16(a, b));
  }
  for (; i < n; i++) {
    // The pixel ends up in the low four bytes, and only those are written.
    __m128i a = _mm_packs_epi32(q(c + 4 * i), _mm_setzero_si128());
    int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
    std::memcpy(p + 4 * i, &word, 4);
  }
}

}  // namespace

// Shuffle selectors must be compile-time constants, so the order is resolved once per row to a
// template instance.
bool unpack_row_vector(const Layout &l, const uint8_t *p, float *c, uint32_t n) {
  switch (order_of(l)) {
    case Order::RGBA: unpack4<Perm<0, 1, 2, 3>>(p, c, n); return true;
    case Order::ARGB: unpack4<Perm<3, 0, 1, 2>>(p, c, n); return true;
    case Order::BGRA: unpack4<Perm<2, 1, 0, 3>>(p, c, n); return true;
    case Order::ABGR: unpack4<Perm<3, 2, 1, 0>>(p, c, n); return true;
    case Order::Other: return false;
  }
  return false;
}

// Takes the same maps as unpacking; pack4 uses the opposite selector of Perm.
bool pack_row_vector(const Layout &l, const float *c, uint8_t *p, uint32_t n) {
  switch (order_of(l)) {
    case Order::RGBA: pack4<Perm<0, 1, 2, 3>>(c, p, n); return true;
    case Order::ARGB: pack4<Perm<3, 0, 1, 2>>(c, p, n); return true;
    case Order::BGRA: pack4<Perm<2, 1, 0, 3>>(c, p, n); return true;
    case Order::ABGR: pack4<Perm<3, 2, 1, 0>>(c, p, n); return true;
    case Order::Other: return false;
  }
  return false;
}

#else

bool unpack_row_vector(const Layout &, const uint8_t *, float *, uint32_t) { return false; }
bool pack_row_vector(const Layout &, const float *, uint8_t *, uint32_t) { return false; }

#endif

}  // namespace tvg
