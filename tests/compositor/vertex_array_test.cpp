/*
 * Writes quads into a recording context's vertex and index arrays and checks the indices, the
 * vertex fields and the moments at which a batch turns into recorded draws. Most tests set the
 * context's counters and mode by hand, call one array method and read the arrays back, so each
 * limit is reached without building real content. The last two need no context: one maps vertex
 * pointers to byte offsets, the other moves vertices relative to their sources.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "compositor/primitives/vertex_steps.h"
#include "compositor/recording/recording_context.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

// Member order matters: scope is declared last, so it is destroyed first, while the context, clip
// and root it was opened on still exist. root points at this object's own clip and identity, so a
// Frame must not be copied or moved.
struct Frame {
  explicit Frame(bool quads = false, LV::Bounds clip_rect = {0, 0, 100, 100})
      : c(quads), clip(clip_rect) {
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
    root.blend_function = kBlendSourceOver;
    scope.emplace(c, &root);
  }
  RecordingContext c;
  LV::Shape clip;
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gstate root;
  std::optional<Context::FrameScope> scope;
};

TEST(VertexArray, StripIndicesOfTwoQuadsJoinWithDegenerates) {
  Frame f;
  f.c.mode_ = kPrimitiveTriangleStrip;
  f.c.vertex_count_ = 8;  // the quads' vertices are not read here
  // The first quad gives 0, 1, 3, 2. The second repeats 2 and 4 before its own 4, 5, 7, 6, ten
  // indices in all, so the triangles between the quads have no area.
  unsigned const a = 0, b = 4;
  f.c.array_indices(a);
  f.c.array_indices(b);
  std::vector<uint16_t> got(f.c.indices_, f.c.indices_ + f.c.index_count_);
  EXPECT_EQ(got, (std::vector<uint16_t>{a, a + 1, a + 3, a + 2, a + 2, b, b, b + 1, b + 3, b + 2}));
}

TEST(VertexArray, IndicesPerMode) {
  struct Case {
    PrimitiveMode mode;
    std::vector<uint16_t> want;
  } const cases[] = {
      {kPrimitiveQuads, {4, 5, 6, 7}},
      {kPrimitiveTriangles, {4, 5, 6, 6, 7, 4}},
      {kPrimitiveTriangleStrip, {4, 5, 7, 6}},
      {PrimitiveMode(3), {}},
  };
  // A new Frame for each mode keeps the index array empty, so the strip case gets no joining
  // indices. A mode outside the three known ones adds nothing.
  for (auto const &k : cases) {
    Frame f;
    f.c.mode_ = k.mode;
    f.c.array_indices(4);
    EXPECT_EQ(std::vector<uint16_t>(f.c.indices_, f.c.indices_ + f.c.index_count_), k.want)
        << int(k.mode);
  }
}

TEST(VertexArray, CheckFlushesOnlyWhenTheQuadDoesNotFit) {
  // One quad takes four vertices: 124 + 4 = 128 still fits, 125 + 4 = 129 does not.
  for (unsigned held : {124u, 125u}) {
    Frame f;
    f.c.vertex_count_ = held;
    f.c.array_check(1);
    if (held == 124) {
      EXPECT_TRUE(f.c.draws.empty());
      EXPECT_EQ(f.c.vertex_count_, 124u);
    } else {
      ASSERT_EQ(f.c.draws.size(), 1u);
      EXPECT_EQ(f.c.draws[0].count, 125u);  // unindexed: all vertices
      EXPECT_EQ(f.c.vertex_count_, 0u);
      EXPECT_TRUE(f.c.render_flags_ & kRenderOverflowed);
    }
  }
}

TEST(VertexArray, IndexCapacityAlsoForcesAFlush) {
  Frame f;  // triangles: six indices a quad
  // 64 quads of six indices make the 384 that fill the array; with the vertex count at only 4, the
  // flush below can come from the indices alone.
  for (int i = 0; i < 64; i++) {
    f.c.vertex_count_ = 0;  // the vertices are shared; only the indices grow
    f.c.array_rect(0, 0, 1, 1);
  }
  ASSERT_EQ(f.c.index_count_, 384u);
  f.c.array_check(1);
  ASSERT_EQ(f.c.draws.size(), 1u);
  EXPECT_EQ(f.c.draws[0].indices.size(), 384u);
  EXPECT_EQ(f.c.index_count_, 0u);
}

TEST(VertexArray, RectTexAndColourOfTheLastQuad) {
  Frame f;
  // The last two arguments are the opposite corner, not a size. The rectangle comes first because
  // the texture and colour calls fill in vertices already written.
  f.c.array_rect(1, 2, 3, 4);
  f.c.array_tex_rect(1, 0.25, 0.5, 0.75, 1.0);
  f.c.array_color(0x11223344);
  Vertex const *v = f.c.vertices_;
  double const want[4][2] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}};
  float const st[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.f}, {0.25f, 1.f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(v[i].x, want[i][0]);
    EXPECT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(v[i].w, 1.0);
    EXPECT_EQ(v[i].s1, st[i][0]);
    EXPECT_EQ(v[i].t1, st[i][1]);
    EXPECT_EQ(v[i].color, 0x11223344u);
  }
}

TEST(VertexArray, TwoRectangleClipReplaysOneBatchWithTwoScissors) {
  Frame f;
  // The gap between x = 100 and x = 200 keeps the union from becoming one rectangle. The returned
  // shape is a reference this test must release.
  LV::Shape *two = f.clip.Union(LV::Bounds{200, 0, 50, 100});
  Gstate g = f.root;
  g.clip = two;
  f.c.set_gstate(&g);
  Context::ClippedArray loop(f.c, false, true);
  LV::Bounds r;
  int emitted = 0;
  while (loop.next_rect(r)) {
    emitted++;
    f.c.array_check(1);
    f.c.array_rect(0, 0, 10, 10);
  }
  EXPECT_EQ(emitted, 1);
  ASSERT_EQ(f.c.draws.size(), 2u);
  EXPECT_EQ(f.c.draws[0].scissor.x, 0);
  EXPECT_EQ(f.c.draws[1].scissor.x, 200);
  EXPECT_TRUE(f.c.draws[0].scissor_enabled);
  EXPECT_FALSE(f.c.pending_scissor_enabled_);
  two->unref();
}

TEST(VertexArray, BlendingTests) {
  Frame f;
  Gstate g = f.root;
  // The context reads the state through this pointer, so the later changes to g take effect
  // without another call.
  f.c.set_gstate(&g);
  g.blend_function = kBlendSourceOver;
  EXPECT_FALSE(f.c.need_blending(true));
  EXPECT_TRUE(f.c.need_blending(false));
  g.blend_function = kBlendCopy;
  EXPECT_FALSE(f.c.need_blending(false));
  for (uint8_t fn : {0, 3, 5, 9}) {
    g.blend_function = fn;
    EXPECT_TRUE(f.c.need_blending(true)) << int(fn);
  }
}

TEST(VertexArray, BoundBufferOffsetsAreBytes) {
  Vertex storage[8] = {};
  Buffer b;
  b.vertex_data = storage;
  b.vertex_bytes = sizeof storage;
  size_t off = 0;
  ASSERT_TRUE(b.vertex_byte_offset(&storage[3], &off));
  EXPECT_EQ(off, 3 * sizeof(Vertex));
  // One past the last vertex is already outside the buffer.
  EXPECT_FALSE(b.vertex_byte_offset(storage + 8, &off));
}

TEST(VertexSteps, CoincidingVerticesStayPut) {
  // With no distance there is no direction to move in; a division by that zero length would give
  // NaN and fail these comparisons.
  Vertex a{}, b{};
  a.x = b.x = 5, a.y = b.y = 7, a.w = b.w = 1;
  aa_adjust_vertices(&a, &b, sizeof(Vertex), 1);
  EXPECT_EQ(a.x, 5.0);
  EXPECT_EQ(a.y, 7.0);
  Vertex d{}, s{};
  d.w = s.w = 1, d.x = 3, s.x = 4;  // one pixel left of its source
  aa_adjust_vertices(&d, &s, sizeof(Vertex), 1);
  EXPECT_NEAR(d.x, 2.0, 0.01);
}

}  // namespace
}  // namespace LV::OGL
