// Combining surfaces and drawing shadows, as the recording back end sees
// them: which region each texture function draws, what an unsupported
// function does, and the colour, blur and offset of a shadow.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "compositor/primitives/combine.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"

namespace LV::OGL {
namespace {

// A recording back end that supports every function but 9, and records
// what it is asked to blur.
class Recorder : public test::SurfaceRecordingContext {
 public:
  bool function_supported(unsigned f) override { return f != 9; }
  void blur_surface(Surface *, DXSize const *radius, DXSize const *offset) override {
    blurs.push_back({*radius, offset ? *offset : DXSize{0, 0}, pending_state().color, pending_state().function});
  }
  struct Blur {
    DXSize radius, offset;
    uint32_t color;
    unsigned function;
  };
  std::vector<Blur> blurs;
};

struct Frame {
  Frame() : clip(LV::Bounds{0, 0, 100, 100}) {
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    scope.emplace(c, &g);
  }
  ~Frame() { scope.reset(); }
  Surface *surface(LV::Bounds b) { return c.create_surface(&b); }
  // The union of the draws' quads of the function.
  LV::Bounds drawn(unsigned function) const {
    LV::Bounds all;
    for (const auto &d : c.draws) {
      if (d.state.function != function) continue;
      for (const Vertex &v : d.vertices) all.Union(LV::Bounds(int32_t(v.x), int32_t(v.y), 1, 1));
    }
    return all;
  }
  Recorder c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  std::optional<Context::FrameScope> scope;
};

TEST(Combine, RegionsOfTheTextureFunctions) {
  {
    // Function 5 over two surfaces side by side: their union within the
    // clip.
    Frame f;
    Surface *a = f.surface({0, 0, 30, 20});
    Surface *b = f.surface({30, 0, 30, 20});
    const LV::Shape clip(LV::Bounds{10, 5, 80, 80});
    emit_combine(f.c, 5, a, b, nullptr, &clip, 0.5f);
    EXPECT_EQ(f.drawn(5), LV::Bounds(10, 5, 51, 16));  // x 10..60, y 5..20 (vertex corners)
  }
  {
    // Function 1 with a surface outside the clip draws nothing; with
    // blending under the copy function it clears the clip.
    Frame f;
    Surface *far = f.surface({200, 200, 10, 10});
    const LV::Shape clip(LV::Bounds{0, 0, 40, 40});
    emit_combine(f.c, 1, far, nullptr, nullptr, &clip, 0);
    EXPECT_TRUE(f.c.draws.empty());
    f.c.pending_state().blend = uint8_t(1 | ContextState::kBlendEnabled);
    emit_combine(f.c, 1, far, nullptr, nullptr, &clip, 0);
    ASSERT_EQ(f.c.draws.size(), 1u);
    EXPECT_EQ(f.c.draws[0].state.function, 0u);
    EXPECT_EQ(f.c.draws[0].state.color, 0u);
    EXPECT_EQ(f.drawn(0), LV::Bounds(0, 0, 41, 41));
  }
  {
    // An unsupported function logs its number and draws nothing.
    Frame f;
    Surface *a = f.surface({0, 0, 10, 10});
    const LV::Shape clip(LV::Bounds{0, 0, 10, 10});
    testing::internal::CaptureStderr();
    emit_combine(f.c, 9, a, nullptr, nullptr, &clip, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumavis: unhandled combiner function: 9\n");
    EXPECT_TRUE(f.c.draws.empty());
    EXPECT_EQ(f.c.pending_state().function, 0u);
  }
}

TEST(Shadow, OpacityColourBlurAndOffset) {
  struct Case {
    float opacity;
    double scale;
    uint32_t color;  // memory order: red in the low byte
    double blur, dx, dy;
  } cases[] = {
      // Black at 0.5 opacity: every byte of 0x000000FF scaled, alpha 128.
      {0.5f, 1, 0x80000000u, 3, 2, -4},
      {1.5f, 1, 0xFF000000u, 3, 2, -4},  // above 1 counts as 1
      {-1, 1, 0, 3, 2, -4},              // below 0 gives a transparent shadow
      {NAN, 1, 0, 3, 2, -4},
      {1, 2, 0xFF000000u, 6, 4, -8},  // a scale of 2 doubles blur and offset
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.opacity) + " x" + std::to_string(k.scale));
    Frame f;
    Surface *s = f.surface({0, 0, 20, 20});
    const LVTransform3D m = LVTransform3DMakeScale(k.scale, k.scale, 1);
    emit_shadow(f.c, 3, DXSize{2, -4}, 0x000000FFu, k.opacity, s, &m);
    ASSERT_EQ(f.c.blurs.size(), 1u);
    const auto &b = f.c.blurs[0];
    EXPECT_EQ(b.color, k.color);
    EXPECT_EQ(b.function, 7u);
    EXPECT_EQ(b.radius.width, k.blur);
    EXPECT_EQ(b.radius.height, k.blur);
    EXPECT_EQ(b.offset.width, k.dx);
    EXPECT_EQ(b.offset.height, k.dy);
    // Then the content over it.
    EXPECT_EQ(f.drawn(1), LV::Bounds(0, 0, 21, 21));
  }
}

}  // namespace
}  // namespace LV::OGL
