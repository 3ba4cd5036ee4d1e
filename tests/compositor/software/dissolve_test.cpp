// The two-pass dissolve (texture function 6 for back ends with fewer than
// three texture units): s0 × a + s1 × (1 - a) with a the mask's alpha,
// drawn through a surface of the compositor's pool.

#include <gtest/gtest.h>

#include <cstring>

#include "compositor/primitives/combine.h"
#include "tests/compositor/software/sw_fixture.h"

namespace {

using namespace LV::OGL;
using namespace LV::OGL::test;

// A surface of the bounds filled with one premultiplied 0xAARRGGBB word.
SWSurface *filled(SWContext &c, LV::Bounds b, uint32_t word) {
  auto *s = static_cast<SWSurface *>(c.create_surface(&b));
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) std::memcpy(s->pixels + y * s->rowbytes + x * 4, &word, 4);
  s->is_clear = false;
  return s;
}

int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int s = 0; s < 32; s += 8) gap = std::max(gap, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return gap;
}

TEST(Dissolve, TwoPassesMixTheSurfacesByTheMaskWhateverThePoolHeld) {
  SWFrame f(8, 4);
  // s0 red over the left half, s1 blue over all of it, the mask at alpha
  // 0.5 (premultiplied, so its colour is half too).
  Surface *s0 = filled(f.ctx, {0, 0, 4, 4}, 0xFFFF0000u);
  Surface *s1 = filled(f.ctx, {0, 0, 8, 4}, 0xFF0000FFu);
  Surface *mask = filled(f.ctx, {0, 0, 8, 4}, 0x80808080u);
  // A surface of the clip's size with other pixels goes back to the pool,
  // where the dissolve's own surface comes from.
  f.ctx.release_surface(filled(f.ctx, {0, 0, 8, 4}, 0xFF00FF00u));
  LV::Shape const clip(LV::Bounds{0, 0, 8, 4});
  emulate_dissolve(f.ctx, s0, s1, mask, &clip);
  // Inside s0: red × 0.5 + blue × 0.5; beside it only blue × 0.5.
  EXPECT_LE(channel_gap(f.at(1, 1), 0xFF800080u), 1) << std::hex << f.at(1, 1);
  EXPECT_LE(channel_gap(f.at(6, 1), 0x7F00007Fu), 1) << std::hex << f.at(6, 1);
  for (Surface *s : {s0, s1, mask}) f.ctx.release_surface(s);
}

}  // namespace
