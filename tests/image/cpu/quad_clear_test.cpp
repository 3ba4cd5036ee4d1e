// The pending clear of a quad's destination: whatever the memory held
// before, every pixel the quad does not draw reads transparent black
// afterwards, where the quad covers all of the destination, part of it, or
// hangs over its edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/quad_render.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"

namespace {

constexpr uint32_t kWidth = 16, kHeight = 12;
constexpr uint8_t kOld = 0x80;  // what the memory held

// Draws the case's quad into a destination of the given bytes, with a
// pending clear or without, and gives the bytes afterwards as a reader sees
// them.
struct Case {
  const char *name;
  float corners[4][2];
  double origin[2];  // of the destination's first pixel
  bool over;
};

std::vector<uint8_t> draw(const Case &c, const fe_fragment_vm_program *program, int32_t processors, uint8_t held,
                          bool pending_clear) {
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4, held);
  fe_bitmap_struct bitmap{};
  if (!fe_bitmap_init_with_data(&bitmap, pixels.data(), kWidth * 4, kWidth * kHeight * 4, kWidth, kHeight, 1,
                                FE_FORMAT_RGBA_8))
    return {};
  if (pending_clear) fe_bitmap_clear(&bitmap);
  fe_fragment_state state;
  fe_fragment_state_init(&state, &bitmap);
  state.x = c.origin[0];
  state.y = c.origin[1];
  state.over = c.over;
  fe_vertex quad[4];
  fe_fragment_row_quad(quad, 0, 0, 1);
  for (int i = 0; i < 4; i++) {
    quad[i].x = c.corners[i][0];
    quad[i].y = c.corners[i][1];
  }
  fe_fragment_render_quad_on(quad, program, &state, nullptr, processors);
  if (!fe_bitmap_ensure_data(&bitmap)) return {};  // as any reader of the pixels does
  return pixels;
}

// Against the same quad drawn over memory that was zero to begin with.
TEST(QuadPendingClear, UndrawnPixelsReadTransparentWhateverTheMemoryHeld) {
  const Case cases[] = {
      {"covers all", {{0, 0}, {16, 0}, {16, 12}, {0, 12}}, {0, 0}, false},
      {"inside, fractional edges", {{3.3f, 2.5f}, {12.6f, 2.5f}, {12.6f, 9}, {3.3f, 9}}, {0, 0}, false},
      {"over the edges", {{-4, 5}, {20, 5}, {20, 30}, {-4, 30}}, {0, 0}, false},
      {"destination away from the origin", {{6.2f, 4.5f}, {14.7f, 4.5f}, {14.7f, 10}, {6.2f, 10}}, {4, 3}, false},
      {"thinner than a pixel", {{5.2f, 2}, {5.7f, 2}, {5.7f, 9}, {5.2f, 9}}, {0, 0}, false},
      {"turned", {{8, 1}, {14, 6}, {8, 11}, {2, 6}}, {0, 0}, false},
      {"composited", {{3.3f, 2.5f}, {12.6f, 2.5f}, {12.6f, 9}, {3.3f, 9}}, {0, 0}, true},
      {"composited, covers all", {{0, 0}, {16, 0}, {16, 12}, {0, 12}}, {0, 0}, true},
      {"outside", {{30, 30}, {40, 30}, {40, 40}, {30, 40}}, {0, 0}, false},
  };
  std::string error;
  // A translucent colour, so that what it is composited onto shows.
  fe_fragment_vm_program *program = fe_fragment_vm_program_from_text(
      "!!ARBfp1.0\nPARAM c = {0.25, 0.5, 0.125, 0.5};\nMOV result.color, c;\nEND\n", &error);
  ASSERT_NE(program, nullptr) << error;
  for (const Case &c : cases) {
    for (int32_t processors : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << " on " << processors);
      const std::vector<uint8_t> expected = draw(c, program, processors, 0, false);
      const std::vector<uint8_t> got = draw(c, program, processors, kOld, true);
      ASSERT_FALSE(expected.empty());
      size_t differing = 0;
      for (size_t i = 0; i < got.size(); i++) differing += got[i] != expected[i];
      EXPECT_EQ(differing, 0u);
    }
  }
  fe_fragment_program_free(program);
}

}  // namespace
