// Shape images: grid sizes, edge bitmap sizes, coverage by the path
// shader's rule against the scan converter's exact mask, the tiles of a
// tiled shape image and the pool of idle bitmaps.
#include "render/images/shape_image.h"

#include <gtest/gtest.h>

#include <thread>

#include "render/images/pixel_format.h"
#include "render/images/tiled_shape_image.h"
#include "tests/render/images/shape_image_support.h"

namespace {

using namespace LV::Render;
using namespace shape_image_test;

TEST(ShapeImage, CellSizeFollowsTheCurveCount) {
  struct Case {
    uint64_t curves;
    uint32_t cell;
  };
  for (Case c : {Case{0, 64}, {10, 64}, {64, 64}, {65, 32}, {256, 32}, {300, 16}, {1024, 16}, {4096, 8}, {4097, 4},
                 {1000000, 4}})
    EXPECT_EQ(shape_image_cell_size(c.curves), c.cell) << c.curves;
}

TEST(ShapeImage, EdgeBitmapHoldsTwoTexelsPerRecord) {
  uint32_t w = 0, h = 0;
  shape_image_edge_size(100, &w, &h);
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 16u);
  // Past about 16 million records the bitmap would exceed 2048 a side,
  // which new_image refuses.
  shape_image_edge_size(uint64_t(4) * 2048 * 2048 + 64, &w, &h);
  EXPECT_GT(std::max(w, h), 2048u);
  for (uint64_t n : {0ull, 1ull, 31ull, 32ull, 33ull, 100ull, 1000ull, 123457ull}) {
    shape_image_edge_size(n, &w, &h);
    EXPECT_GE(uint64_t(w) * h, 2 * n) << n;
    EXPECT_EQ(w % 8, 0u);
    EXPECT_EQ(h % 8, 0u);
  }
}

TEST(ShapeImage, ATileSmallerThanACellHasOneCell) {
  Ref<Path> p = star(16, 16, 12, 5);
  Ref<ShapeImage> image = ShapeImage::new_image(p.get(), 32, 32, DXRect{{0, 0}, {32, 32}}, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->cell_bitmap()->bitmap()->width, 1u);
  EXPECT_EQ(image->cell_bitmap()->bitmap()->height, 1u);
  EXPECT_EQ(image->cell_image()->format(), uint32_t(kFormatRGBAh));
  EXPECT_TRUE(image->cell_image()->flags() & Texture::kFlagFlipped);
}

// Cells wholly inside a shape carry its winding and no records; cells
// outside carry nothing.
TEST(ShapeImage, CellsInsideAndOutside) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> pts;
  add_ellipse(codes, pts, 256, 256, 240, 240);
  Ref<Path> p = path_of(codes, pts);
  Ref<ShapeImage> image = ShapeImage::new_image(p.get(), 512, 512, DXRect{{0, 0}, {512, 512}}, 1);
  ASSERT_TRUE(image);
  const Bitmap cells{image->cell_bitmap()->bitmap()};
  const uint32_t n = cells.b->width;
  double centre[4], corner[4];
  cells.texel_at(n / 2, n / 2, centre);
  cells.texel_at(0, 0, corner);
  EXPECT_EQ(centre[0], -1);
  EXPECT_EQ(std::fabs(centre[3]), 1);
  EXPECT_EQ(corner[0], -1);
  EXPECT_EQ(corner[3], 0);
}

// The records are half floats, whose step near 1 is 1/2048 of the tile: on
// a 64-pixel tile an edge lies within 1/32 of a pixel of its place, on a
// 512-pixel tile within a quarter (up to 64 levels on a straight edge).
// Coverage is held to the exact mask by that measure, under both rules.
TEST(ShapeImage, CoverageMatchesTheExactMask) {
  struct Case {
    const char* name;
    Ref<Path> (*make)(double size);
    bool even_odd;
  };
  auto ellipses = [](double size) {
    const double s = size / 512;
    std::vector<uint8_t> codes;
    std::vector<DXPoint> pts;
    add_ellipse(codes, pts, 200 * s, 260 * s, 180 * s, 120 * s);
    add_ellipse(codes, pts, 300 * s, 260 * s, 150 * s, 200 * s);
    return path_of(codes, pts);
  };
  const Case cases[] = {
      {"100-point star", [](double size) { return star(size / 2, size / 2, size * 0.45, 50, 0.7); }, false},
      {"crossing star, even-odd", [](double size) { return star(size / 2, size / 2, size * 0.45, 7, 0, 3); }, true},
      {"crossing star, non-zero", [](double size) { return star(size / 2, size / 2, size * 0.45, 7, 0, 3); }, false},
      {"two ellipses, even-odd", +ellipses, true},
      {"two ellipses, non-zero", +ellipses, false},
  };
  struct Size {
    int side;
    int worst;           // levels
    double mean_limit;   // mean absolute difference, levels
  };
  for (Size size : {Size{64, 10, 0.6}, Size{512, 70, 0.7}}) {
    for (const Case& c : cases) {
      Ref<Path> p = c.make(size.side);
      ASSERT_TRUE(p) << c.name;
      const double side = size.side;
      Ref<ShapeImage> image = ShapeImage::new_image(p.get(), size.side, size.side, DXRect{{0, 0}, {side, side}}, 1);
      ASSERT_TRUE(image) << c.name;
      const std::vector<uint8_t> mask = exact_mask(p.get(), size.side, size.side, c.even_odd ? 1 : 0);
      const Agreement a = compare_with_mask(image.get(), mask, c.even_odd);
      // Where edges cross or end inside one pixel, the sum of their shares
      // is the rule's estimate, not the exact area: only a shape whose
      // edges never meet inside a pixel is held to a worst case.
      if (!c.even_odd && c.make == cases[0].make) {
        EXPECT_LE(a.worst, size.worst) << c.name << " at " << size.side;
      }
      EXPECT_LE(a.mean, size.mean_limit) << c.name << " at " << size.side;
      EXPECT_LE(a.over_two, 0.08) << c.name << " at " << size.side;
    }
  }
}

TEST(ShapeImage, NonFiniteInputGivesNoImage) {
  Ref<Path> p = star(16, 16, 12, 5);
  EXPECT_FALSE(ShapeImage::new_image(p.get(), 64, 64, DXRect{{0, 0}, {NAN, 64}}, 1));
  EXPECT_FALSE(ShapeImage::new_image(p.get(), 64, 64, DXRect{{0, 0}, {64, 64}}, INFINITY));
  EXPECT_FALSE(ShapeImage::new_image(p.get(), 64, 64, DXRect{{0, 0}, {64, 64}}, 0));
  const uint8_t codes[] = {Path::kCodeMove, Path::kCodeLine, Path::kCodeLine, Path::kCodeClose};
  const DXPoint pts[] = {{0, 0}, {INFINITY, 3}, {3, NAN}};
  Ref<Path> bad = Path::new_path(4, codes, 3, pts, 3);
  if (bad) ShapeImage::new_image(bad.get(), 64, 64, DXRect{{0, 0}, {64, 64}}, 1);  // must not crash
}

TEST(TiledShapeImage, TilesCoverTheirLevelsShare) {
  std::vector<uint8_t> codes = {Path::kCodeMove, Path::kCodeLine, Path::kCodeLine, Path::kCodeLine,
                                Path::kCodeClose};
  // Bounds grow to whole units with one unit of margin: (10, 20, 100, 50).
  std::vector<DXPoint> pts = {{11, 21}, {109, 21}, {109, 69}, {11, 69}};
  Ref<Path> p = path_of(codes, pts);
  TiledShapeImage* tiles = p->image();
  ASSERT_TRUE(tiles);
  EXPECT_EQ(p->image(), tiles);
  const DXRect b = tiles->path_bounds();
  EXPECT_EQ(b.origin.x, 10);
  EXPECT_EQ(b.size.width, 100);
  EXPECT_EQ(b.size.height, 50);
  struct Case {
    int32_t level;
    double side;
  };
  for (Case c : {Case{12, 512}, {13, 1024}, {11, 256}}) {
    const DXRect r = tiles->tile_rect(c.level, 0, 0);
    EXPECT_EQ(r.origin.x, 10);
    EXPECT_EQ(r.origin.y, 20);
    EXPECT_EQ(r.size.width, c.side);
    EXPECT_EQ(r.size.height, c.side);
  }
  EXPECT_EQ(tiles->tile_rect(12, 1, 2).origin.x, 10 + 512);
  EXPECT_EQ(tiles->tile_rect(12, 1, 2).origin.y, 20 + 1024);

  double scale = 0;
  uint32_t value = 7;
  Ref<Texture> made = tiles->copy_subtexture(nullptr, 12, 0, 0, 0, &scale, &value);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->type(), kTypeShapeImage);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(tiles->copy_subtexture(nullptr, 12, 0, 0, 0, &scale, &value).get(), made.get());
  tiles->invalidate_path();
  EXPECT_EQ(tiles->copy_subtexture(nullptr, 12, 0, 0, 0, &scale, &value).get(), made.get());
  EXPECT_FALSE(tiles->copy_subtexture(nullptr, 13, 0, 0, 0, &scale, &value));
  EXPECT_EQ(tiles->tile_count(), 1u);
}

// Tiles asked for by many threads at once are built outside the lock; the
// first one entered is served to every caller.
TEST(TiledShapeImage, ConcurrentRequestsShareOneTile) {
  Ref<Path> p = star(200, 200, 180, 24);
  TiledShapeImage* tiles = p->image();
  ASSERT_TRUE(tiles);
  constexpr int kThreads = 6;
  std::vector<Texture*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      double s;
      uint32_t v;
      seen[t] = tiles->copy_subtexture(nullptr, 12, 0, 0, 0, &s, &v).get();
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(tiles->tile_count(), 1u);
}

void empty_pool() {
  ShapeImage::collect(1e9, true);
  ShapeImage::collect(1e9 + 2, true);
}

TEST(ShapeImagePool, CollectionTrimsToItsBudgetThenByAge) {
  empty_pool();
  ASSERT_EQ(ShapeImage::pooled_bytes(), 0u);
  // Bitmaps of 100 KiB and more each: three exceed the 256 KiB budget.
  std::vector<Ref<Shmem>> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(ShapeImage::allocate_shmem(128, 100 + i));
  for (auto& b : blocks) ShapeImage::release_shmem(b.get());
  blocks.clear();
  const uint64_t full = ShapeImage::pooled_bytes();
  ASSERT_GT(full, 262144u);
  ShapeImage::collect(100.0, false);
  EXPECT_LE(ShapeImage::pooled_bytes(), 262144u);
  EXPECT_GT(ShapeImage::pooled_bytes(), 0u);
  ShapeImage::collect(100.5, false);
  EXPECT_GT(ShapeImage::pooled_bytes(), 0u);
  ShapeImage::collect(101.5, false);
  EXPECT_EQ(ShapeImage::pooled_bytes(), 0u);
}

TEST(ShapeImagePool, IdleBitmapsOfTheSizeAreReused) {
  empty_pool();
  Ref<Shmem> a = ShapeImage::allocate_shmem(16, 16);
  Shmem* first = a.get();
  ShapeImage::release_shmem(a.get());
  a = nullptr;
  Ref<Shmem> again = ShapeImage::allocate_shmem(16, 16);
  EXPECT_EQ(again.get(), first);
  Ref<Shmem> other = ShapeImage::allocate_shmem(16, 8);
  EXPECT_NE(other.get(), first);
}

}  // namespace
