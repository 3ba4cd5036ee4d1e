/*
 * Draws plain, rounded, stroked and textured rectangles through the fill primitives and checks the
 * vertices, indices and state that reach the context's list of draws. A Fills holds a frame open
 * for one test, and its rect() supplies the RectState to draw with. A test then reads c.draws for
 * what was drawn and pending_state() for what the operation left set for the next one. The
 * ContentsGeometry tests work without that fixture, building a Gstate and an image to check how
 * contents map to device pixels.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "compositor/context/context.h"
#include "compositor/primitives/contents_geometry.h"
#include "compositor/primitives/rect_fills.h"
#include "compositor/recording/recording_context.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

// A frame on the recording back end under a translation-only identity
// Gstate drawing source-over into a 200 x 200 clip. The recording back end
// reports the analytic coverage range -1 .. 1.
struct Fills {
  // The Gstate is filled in before the scope opens on it. It points at this object's own clip and
  // identity, so a Fills must stay where it was built and not be copied.
  Fills() : clip(LV::Bounds{0, 0, 200, 200}) {
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    scope.emplace(c, &g);
    c.pending_state().color = 0xffffffff;  // no tint
  }
  // The result points at the fixture's r and identity, so a second call changes the rectangle
  // under a RectState returned earlier. Edge bits 0x3 are the two x edges, 0xf all four.
  RectState rect(double x, double y, double w, double h, uint32_t flags = 0, uint32_t edges = 0) {
    r = DXRect{{x, y}, {w, h}};
    RectState rs;
    rs.rect = &r;
    rs.transform = &identity;
    rs.translation_only = true;
    rs.flags = flags;
    rs.edge_mask = edges;
    return rs;
  }
  // Every vertex of every draw.
  std::vector<Vertex> vertices() const {
    std::vector<Vertex> v;
    for (auto const &d : c.draws) v.insert(v.end(), d.vertices.begin(), d.vertices.end());
    return v;
  }
  unsigned indices() const {
    unsigned n = 0;
    for (auto const &d : c.draws) n += unsigned(d.indices.size());
    return n;
  }
  RecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  DXRect r{};
  // Declared last so that it is destroyed first, while the context and the Gstate it was opened on
  // still exist.
  std::optional<Context::FrameScope> scope;
};

// Two radii of 8 do not fit in a side of 10, so each corner band stops at the middle, 5. The grid
// keeps its 4 x 4 vertices, with the two inner lines on top of each other and the cells between
// them empty.
TEST(RoundRect, OverlappingCornerBandsMeetInTheMiddle) {
  Fills f;
  fill_round_rect(f.c, f.rect(0, 0, 10, 10), 8);
  ASSERT_EQ(f.c.draws.size(), 1u);
  auto const &d = f.c.draws[0];
  ASSERT_EQ(d.vertices.size(), 16u);
  EXPECT_EQ(d.state.image_kind[0], kImageCircle);
  EXPECT_EQ(d.state.function, 1);
  double const xs[4] = {0, 5, 5, 10};
  // The circle coordinate runs from -1 at the edge to 0 one radius in. Cut at 5 of 8, it has
  // covered 0.625 and stands at -0.375, with the far side mirrored at 0.375.
  float const s[4] = {-1, -1 + 0.625f, 1 - 0.625f, 1};
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) {
      Vertex const &v = d.vertices[j * 4 + i];
      EXPECT_DOUBLE_EQ(v.x, xs[i]);
      EXPECT_DOUBLE_EQ(v.y, xs[j]);
      EXPECT_FLOAT_EQ(v.s0, s[i]);
      EXPECT_FLOAT_EQ(v.t0, s[j]);
    }
  EXPECT_EQ(d.indices.size(), 54u);  // nine cells, two triangles each
  // The operation leaves the function at 0 and the circle unbound.
  EXPECT_EQ(f.c.pending_state().function, 0);
  EXPECT_EQ(f.c.pending_state().image_kind[0], 0);
}

// The same rectangle, flags and edge mask go through both functions in separate fixtures. The
// vertices are compared exactly, not within a tolerance, since a radius of 0.5 has to give the
// very same geometry as no radius.
TEST(RoundRect, RadiusBelowOneDrawsTheSquareFill) {
  Fills a, b;
  {
    fill_round_rect(a.c, a.rect(1, 2, 30, 40, 0x9, 0xf), 0.5);
  }
  {
    fill_rect(b.c, b.rect(1, 2, 30, 40, 0x9, 0xf));
  }
  ASSERT_EQ(a.c.draws.size(), b.c.draws.size());
  auto va = a.vertices(), vb = b.vertices();
  ASSERT_EQ(va.size(), vb.size());
  for (size_t i = 0; i < va.size(); i++) {
    EXPECT_EQ(va[i].x, vb[i].x);
    EXPECT_EQ(va[i].y, vb[i].y);
    EXPECT_EQ(va[i].s0, vb[i].s0);
  }
}

// The radius is 10 on a 100 x 60 rectangle, so the inner radius is 10 less the stroke width.
// Indices are six per cell: eight cells make 48, nine make 54, and a 6 x 6 grid of 25 cells
// without its hole makes 144. The width 30 closes the hole because twice 30 is the height.
TEST(RoundRect, StrokesPickTheirGridByTheInnerRadius) {
  struct Case {
    double width;
    size_t vertices;
    unsigned indices;
    uint8_t function;
    std::vector<double> xs;
  };
  std::vector<Case> const cases = {
      {10, 16, 48, 1, {0, 10, 90, 100}},                // inner corners square: a frame of 8
      {12, 36, 6 * 24, 1, {0, 10, 12, 88, 90, 100}},    // wider than the radius: 24 cells
      {4, 16, 48, 4, {0, 10, 90, 100}},                 // rounded inside: nine cells less the hole
      {30, 16, 54, 1, {0, 10, 90, 100}},                // half the height: a filled round rect
  };
  for (auto const &k : cases) {
    Fills f;
    stroke_round_rect(f.c, f.rect(0, 0, 100, 60), 10, k.width);
    auto v = f.vertices();
    ASSERT_FALSE(f.c.draws.empty()) << k.width;
    EXPECT_EQ(f.c.draws[0].vertices.size(), k.vertices) << k.width;
    EXPECT_EQ(f.indices(), k.indices) << k.width;
    EXPECT_EQ(f.c.draws[0].state.function, k.function) << k.width;
    // Only the first row of the grid is compared. For the width 4 its inner lines lie at the
    // radius, 10, not at the stroke's inner edge, so the coverage has to find that edge within the
    // cells.
    for (size_t i = 0; i < k.xs.size(); i++) EXPECT_EQ(f.c.draws[0].vertices[i].x, k.xs[i]) << k.width;
    EXPECT_EQ(f.c.pending_state().function, 0);
  }
}

TEST(RoundRect, InnerDiskOfARoundedStrokeIsScaledToTheInnerRadius) {
  Fills f;
  // The second coordinate set measures from the same corner centre in units of the inner radius,
  // 10 - 5 = 5. At x = 0, ten units from the centre at 10, that gives -10 / 5 = -2; at the centre
  // it is 0, and at the right edge 2.
  stroke_round_rect(f.c, f.rect(0, 0, 100, 60), 10, 5);  // d = 5, k = (1 - 2) / 2
  ASSERT_EQ(f.c.draws.size(), 1u);
  auto const &v = f.c.draws[0].vertices;
  EXPECT_FLOAT_EQ(v[0].s1, -1 + -0.5f * 2);
  EXPECT_FLOAT_EQ(v[1].s1, 0);
  EXPECT_FLOAT_EQ(v[3].s1, 1 + -0.5f * -2);
  EXPECT_EQ(f.c.draws[0].state.image_kind[1], kImageCircle);
}

// Two strokes of 3 need 6 units and the rectangle is 4 wide, so no hole is left and a plain fill
// covers it.
TEST(Stroke, TooWideAStrokeFills) {
  Fills f;
  stroke_rect(f.c, f.rect(0, 0, 4, 100), 3);
  ASSERT_EQ(f.c.draws.size(), 1u);
  EXPECT_EQ(f.c.draws[0].vertices.size(), 4u);  // one quad
  EXPECT_EQ(f.c.draws[0].state.function, 0);
}

TEST(Stroke, FrameRampsToTheInnerEdge) {
  Fills f;
  // The inner edge lies 2 in from each side, at 2 and 40 - 2 = 38. The three draws together cover
  // the eight cells around the hole, 8 * 6 = 48 indices.
  stroke_rect(f.c, f.rect(0, 0, 40, 20), 2);
  auto v = f.vertices();
  ASSERT_EQ(f.c.draws.size(), 3u);  // corners, top and bottom, left and right
  EXPECT_EQ(f.c.draws[0].vertices[1].x, 2);
  EXPECT_EQ(f.c.draws[0].vertices[2].x, 38);
  EXPECT_EQ(f.indices(), 48u);
}

// The colour is opaque black both times; the flag 0x1 alone turns blending on. Blending must be
// off again afterwards, or the next opaque fill would inherit it.
TEST(FillColorRect, BlendsOnlyWhatIsNotOpaque) {
  for (auto [flags, blended] : {std::pair{0u, false}, std::pair{0x1u, true}}) {
    Fills f;
    fill_color_rect(f.c, f.rect(0, 0, 10, 10, flags), 0x000000FF);
    ASSERT_EQ(f.c.draws.size(), 1u);
    EXPECT_EQ(f.c.draws[0].state.blending(), blended) << flags;
    // The argument has red in its high byte and alpha in its low one, so 0x000000FF is stored
    // byte-swapped as 0xFF000000.
    EXPECT_EQ(f.c.draws[0].state.color, 0xFF000000u);  // memory order red, green, blue, alpha
    EXPECT_FALSE(f.c.pending_state().blending());
  }
}

TEST(FillColorRect, OpaqueDebugOverlayIsRedWhenBlendedAndGreenWhenNot) {
  // Both overlays are half covered and premultiplied. The red value reads the same with its bytes
  // reversed, so only the green one, stored as 0x80008000, shows that the swap takes place.
  for (auto [blended, rgba] : {std::pair{true, 0x80000080u}, std::pair{false, 0x00800080u}}) {
    Fills f;
    f.c.debug_flags_ = kDebugColorOpaque;
    DXRect const r{{0, 0}, {10, 10}};
    fill_color_rect(f.c, r, 0, false, blended);
    ASSERT_EQ(f.c.draws.size(), 1u);
    EXPECT_EQ(f.c.draws[0].state.color, __builtin_bswap32(rgba));
  }
}

// With slices at -10 and 200 around a rectangle of 0 to 50, the middle cell covers everything and
// one quad is enough. Anti-aliased edges need border cells of their own, so the grid stays at 4 x
// 4 vertices even though the slices add no cuts.
TEST(FillRectTex, SlicesOutsideTheRectangleDrawOneCellUnlessAntiAliased) {
  float const tex[4] = {0, 0, 1, 1}, centre[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  double const slices[4] = {-10, -10, 200, 200};
  {
    Fills f;
    fill_rect_tex(f.c, f.rect(0, 0, 50, 50), tex, slices, centre);
    ASSERT_EQ(f.c.draws.size(), 1u);
    EXPECT_EQ(f.c.draws[0].vertices.size(), 4u);
  }
  {
    Fills f;
    fill_rect_tex(f.c, f.rect(0.5, 0, 50, 50, 0x1, 0xf), tex, slices, centre);
    ASSERT_FALSE(f.c.draws.empty());
    EXPECT_EQ(f.c.draws[0].vertices.size(), 16u);  // three cells per axis
    EXPECT_EQ(f.c.draws[0].state.function, 3);
    EXPECT_EQ(f.c.pending_state().function, 0);
  }
}

// The scale is the square root of the area factor: 2 * 8 = 16 gives 4, while the device rectangle
// keeps the separate factors, 4 by 16. With translation_only set the answer is 1 although the
// matrix still scales, so the flag must agree with the matrix in real use.
TEST(ContentsGeometry, ScaleIsLinearDevicePixelsPerContentsPixel) {
  uint32_t pixels[4] = {};
  size_t const rb = 8;
  Ref<LV::Render::Image> image = LV::Render::Image::new_image(
      LV::Render::kFormatBGRA8888, 2, 2, 1, nullptr, pixels, &rb, nullptr, nullptr);
  ASSERT_TRUE(image);
  LVTransform3D const t = LVTransform3DMakeScale(2, 8, 1);
  Gstate g;
  g.transform = &t;
  g.translation_only = false;
  ContentsGeometry geo(2, 2, DXRect{{0, 0}, {2, 2}}, g, image.get(), nullptr);
  EXPECT_FLOAT_EQ(geo.scale(), 4);
  EXPECT_EQ(geo.device_rect.size.width, 4);
  EXPECT_EQ(geo.device_rect.size.height, 16);
  g.translation_only = true;
  ContentsGeometry flat(2, 2, DXRect{{0, 0}, {2, 2}}, g, image.get(), nullptr);
  EXPECT_FLOAT_EQ(flat.scale(), 1);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(ContentsGeometry, MinifiedImagesComeFromTheTileCache) {
  std::vector<uint32_t> pixels(64 * 64, 0xff336699);
  size_t const rb = 64 * 4;
  Ref<LV::Render::Image> image = LV::Render::Image::new_image(
      LV::Render::kFormatBGRA8888, 64, 64, 1, nullptr, pixels.data(), &rb, nullptr, nullptr);
  ASSERT_TRUE(image);
  RecordingContext c;
  LVTransform3D const t = LVTransform3DMakeScale(0.25, 0.25, 1);
  Gstate g;
  g.transform = &t;
  ContentsGeometry geo(64, 64, DXRect{{0, 0}, {64, 64}}, g, image.get(), nullptr);
  geo.flags = 0x12;  // shrinks both ways
  // Copied before the load, which rewrites the geometry in place: the rectangle goes from 64 to 16
  // wide, and the transform has to change with it to reach the same device size.
  DXRect const device = geo.device_rect;
  LV::Render::Texture *drawn = c.tile_cache_load(geo, image.get());
  ASSERT_NE(drawn, image.get());
  EXPECT_EQ(geo.rect.size.width, 16);
  EXPECT_EQ(geo.width, 16);
  EXPECT_EQ(geo.flags & kGeometryTextureRect, kGeometryTextureRect);
  // The texture may be wider than the 16 pixels in use, so the right coordinate is a fraction of
  // the texture's own width and not simply 1.
  EXPECT_FLOAT_EQ(geo.tex[2], float(16.0 / drawn->width()));
  // The device rectangle stays where it was.
  DXRect r = geo.rect;
  LV_DXRectApplyTransform_(&r, &geo.transform);
  EXPECT_DOUBLE_EQ(r.size.width, device.size.width);
  // Drawn at full size, the image itself is drawn.
  ContentsGeometry full(64, 64, DXRect{{0, 0}, {64, 64}}, g, image.get(), nullptr);
  EXPECT_EQ(c.tile_cache_load(full, image.get()), image.get());
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(Fill, EdgesOffTheGridSampleTheSquareAndLargeCentresOnlyTheColour) {
  Fills f;
  // Puts the limit between the two sides tried: 50 * 50 = 2,500 is below it and 200 * 200 = 40,000
  // above.
  f.c.large_area_threshold_ = 10000;
  for (double side : {50.0, 200.0}) {
    // The fixture serves both sides, so the draws of the first are dropped to keep draws[0] the
    // current one.
    f.c.draws.clear();
    fill_rect(f.c, f.rect(0.5, 0, side, side, 0x1, 0x3));
    ASSERT_FALSE(f.c.draws.empty()) << side;
    auto const &v = f.c.draws[0].vertices;
    ASSERT_EQ(v.size(), 16u);
    // Anti-aliased x edges take the range's ends (pushed out a pixel with
    // the edge), the others its middle.
    EXPECT_FLOAT_EQ(v[1].s0, 0);
    EXPECT_LT(v[0].s0, -1);
    EXPECT_GT(v[3].s0, 1);
    EXPECT_LT(v[0].x, 0.5);
    EXPECT_FLOAT_EQ(v[0].t0, 0);
    // Vertices are stored row by row, four to a row, so 12 begins the bottom row.
    EXPECT_FLOAT_EQ(v[12].t0, 0);
    EXPECT_EQ(f.c.draws[0].state.image_kind[0], kImageSquare);
    // A rectangle of 40,000 pixels draws its centre cell apart, colour only.
    bool const large = side * side >= 10000;
    EXPECT_EQ(f.c.draws.size(), large ? 2u : 1u) << side;
    if (large) {
      EXPECT_EQ(f.c.draws[1].state.function, 0);
    }
  }
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

// The texture coordinates are cut in proportion to the radius: 5 of 40 across gives 0.125, and 5
// of 20 down a texture range of 0.5 gives 0.125 too. The second set carries the circle, from -1 at
// the edge to 0 at the end of the corner.
TEST(RoundRect, TexturedCornersCutTheTextureAtTheRadius) {
  Fills f;
  float const tex[4] = {0, 0, 1, 0.5f};
  fill_round_rect_tex(f.c, f.rect(0, 0, 40, 20), 5, tex);
  ASSERT_EQ(f.c.draws.size(), 1u);
  auto const &v = f.c.draws[0].vertices;
  ASSERT_EQ(v.size(), 16u);
  EXPECT_FLOAT_EQ(v[1].s0, 5.f / 40);
  EXPECT_FLOAT_EQ(v[2].s0, 1 - 5.f / 40);
  EXPECT_FLOAT_EQ(v[4].t0, 0.5f * 5 / 20);
  EXPECT_FLOAT_EQ(v[1].s1, 0);  // the circle's middle
  EXPECT_FLOAT_EQ(v[0].s1, -1);
  EXPECT_EQ(f.c.draws[0].state.function, 3);
  EXPECT_EQ(f.c.draws[0].state.image_kind[1], kImageCircle);
  EXPECT_EQ(f.c.pending_state().image_kind[1], 0);
}

}  // namespace
}  // namespace LV::OGL
