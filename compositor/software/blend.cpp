// The blend functions of the software rasteriser: a result (source) blended
// into the target's pixels (destination), two pixels per iteration.

#include "compositor/software/pixel_ops.h"
#include "compositor/software/scanline.h"

namespace LV::OGL {

namespace {

using namespace pixel;

inline uint32_t inv(uint32_t p) { return 256 - alpha(p); }
inline uint32_t fac(uint32_t p) { return alpha(p) + 1; }

template <class Op>
void blend_loop(uint32_t const *s, uint32_t *d, unsigned n, Op op) {
  unsigned i = 0;
  for (; i + 1 < n; i += 2) {
    uint32_t const s0 = s[i], s1 = s[i + 1], d0 = d[i], d1 = d[i + 1];
    d[i] = op(s0, d0);
    d[i + 1] = op(s1, d1);
  }
  if (i < n) d[i] = op(s[i], d[i]);
}

}  // namespace

void sw_blend(unsigned function, uint32_t const *s, uint32_t *d, unsigned n) {
  switch (function) {
    case 0:
      blend_loop(s, d, n, [](uint32_t, uint32_t) { return 0u; });
      break;
    case 1:
      blend_loop(s, d, n, [](uint32_t a, uint32_t) { return a; });
      break;
    case 2:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return a + scale(b, inv(a)); });
      break;
    case 3:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, fac(b)); });
      break;
    case 4:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)); });
      break;
    case 5:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, inv(a)) + scale(a, fac(b)); });
      break;
    case 6:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + b; });
      break;
    case 7:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, fac(a)); });
      break;
    case 8:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(b, inv(a)); });
      break;
    case 9:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + scale(b, fac(a)); });
      break;
    case 10:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return scale(a, inv(b)) + scale(b, inv(a)); });
      break;
    case 11:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return add_saturate(a, b); });
      break;
    case 12:
      blend_loop(s, d, n, [](uint32_t a, uint32_t b) { return modulate(a, b); });
      break;
    default:
      break;
  }
}

}  // namespace LV::OGL
