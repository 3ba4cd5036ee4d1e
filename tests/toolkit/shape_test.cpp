/*
 * Pins down the exact word layout of LV::Shape and checks its set operations against sets of
 * pixels. A shape is a count word, a size word and then bands of y, length and x edges, closed by
 * INT_MAX. The fixed cases compare words, identity and counts, since many operations hand back an
 * operand or the shared empty shape instead of building a new one. Operation results arrive as
 * references, which Held drops or the test drops by hand. The parameterized sweep then builds
 * random shapes and checks both their pixels and their band structure.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/dizuzi/server/region.h"
#include "toolkit/shape.h"

namespace {

using LV::Bounds;
using LV::Shape;

// Word 0 is the reference count, so the same rectangle gives 0 first when built on the stack and 1
// first when it comes from new_shape.
std::vector<int32_t> words_of(const Shape *s) {
  return std::vector<int32_t>(s->words(), s->words() + s->size());
}

// Owns one reference and drops it at the end of the test.
struct Held {
  Shape *s;
  // Takes over the caller's reference without adding one, so a pointer that is also unreferenced
  // by hand must not be put in here.
  explicit Held(Shape *shape) : s(shape) {}
  ~Held() {
    if (s) s->unref();
  }
  // A copy would drop the same single reference a second time.
  Held(const Held &) = delete;
  Shape *operator->() const { return s; }
  Shape *get() const { return s; }
};

// The caller receives a reference to drop; a rectangle without area gives the shared empty shape.
Shape *rect(int32_t x, int32_t y, int32_t w, int32_t h) { return Shape::new_shape(Bounds(x, y, w, h)); }

// Pixel sets for cross-checking the band sweep on small grids.
using Pixels = std::set<std::pair<int, int>>;

// Work and memory grow with the area, so this suits only shapes with small coordinates.
Pixels pixels_of(const Shape *s) {
  Pixels p;
  LV::ShapeIterator it{s};
  Bounds b;
  while (it.iterate(b)) {
    for (int y = b.y; y < b.y + b.height; y++)
      for (int x = b.x; x < b.x + b.width; x++) p.insert({x, y});
  }
  return p;
}

// Checks the invariants every produced shape keeps.
void expect_well_formed(const Shape *s) {
  // Words 2 and 3 are the leading band, which starts at INT_MIN and holds no spans. A failing
  // ASSERT leaves only this helper; the calling test goes on.
  const int32_t *w = s->words();
  ASSERT_EQ(w[2], INT_MIN);
  ASSERT_EQ(w[3], 2);
  ASSERT_EQ(w[s->size() - 1], INT_MAX);
  const int32_t *band = w + 2, *previous = nullptr;
  int32_t last_n = 0;
  while (band[0] != INT_MAX) {
    int32_t n = band[1];
    // The length counts the band's own two header words plus a left and a right edge per span, so
    // it is even and at least 2: {0, 6, 0, 10, 20, 30} holds two spans.
    ASSERT_GE(n, 2);
    ASSERT_EQ(n % 2, 0);
    // Strictly rising edges mean that no span is empty and no two touch: 0-10 next to 10-20 has to
    // be stored as 0-20.
    for (int k = 3; k < n; k++) ASSERT_LT(band[k - 1], band[k]);
    if (previous) {
      ASSERT_LT(previous[0], band[0]);
      // Bands with the same edges must have been merged; otherwise one area could have several
      // encodings and comparing words would not decide equality.
      bool same = previous[1] == n;
      for (int k = 2; same && k < n; k++) same = previous[k] == band[k];
      ASSERT_FALSE(same) << "neighbouring bands with equal spans";
    }
    previous = band;
    last_n = n;
    band += n;
  }
  // The lengths must lead exactly to the terminator, and the last band must be without spans, as
  // it marks the bottom edge of the shape.
  ASSERT_EQ(band - w, s->size() - 1);
  ASSERT_EQ(last_n, 2);
}

TEST(Shape, Forms) {
  EXPECT_EQ(words_of(&Shape::_empty_shape), (std::vector<int32_t>{0, 5, INT_MIN, 2, INT_MAX}));
  Shape local(Bounds(1, 2, 3, 4));
  // Reads as count 0, size 11, the leading band, a band at y 2 with the span 1-4, and an empty
  // band at y 6, which is 2 + 4.
  EXPECT_EQ(words_of(&local),
            (std::vector<int32_t>{0, 11, INT_MIN, 2, 2, 4, 1, 4, 6, 2, INT_MAX}));
  Shape none(Bounds(1, 2, 0, 4));
  EXPECT_TRUE(none.is_empty());
  Shape negative(Bounds(1, 2, -3, 4));
  EXPECT_TRUE(negative.is_empty());

  Held heap(rect(1, 2, 3, 4));
  EXPECT_EQ(heap->count(), 1u);
  EXPECT_EQ(heap->size(), 11);
  EXPECT_EQ(Shape::new_shape(Bounds(0, 0, 0, 3)), &Shape::_empty_shape);
}

TEST(Shape, RefAndUnref) {
  Shape::_empty_shape.unref();
  EXPECT_EQ(Shape::_empty_shape.ref(), &Shape::_empty_shape);
  // An empty shape is never counted, so ref() answers with the shared one even when called on a
  // local.
  Shape local_empty(Bounds(0, 0, 0, 0));
  local_empty.unref();
  EXPECT_EQ(local_empty.ref(), &Shape::_empty_shape);

  Shape local(Bounds(0, 0, 5, 5));
  // An uncounted shape can't be shared by counting, so ref() makes a heap copy with a count of 1.
  // Later ref() calls on that copy return the same pointer.
  Held copy(local.ref());
  EXPECT_NE(copy.get(), &local);
  EXPECT_EQ(copy->count(), 1u);
  EXPECT_TRUE(copy->equal(&local));
  local.unref();  // uncounted: nothing happens
  EXPECT_EQ(local.count(), 0u);

  Shape *again = copy->ref();
  EXPECT_EQ(again, copy.get());
  EXPECT_EQ(copy->count(), 2u);
  again->unref();
  EXPECT_EQ(copy->count(), 1u);
}

TEST(Shape, UnionOfTouchingRectangles) {
  Held a(rect(0, 0, 10, 10));
  Held side(rect(10, 0, 10, 10));
  Held u(a->Union(side.get()));
  // The right edge of one and the left edge of the other are both 10 and vanish from the result.
  EXPECT_TRUE(u->equal(Bounds(0, 0, 20, 10)));

  Held below(rect(0, 10, 10, 10));
  Held v(a->Union(below.get()));
  // Both bands have the span 0-10 and merge, leaving the 11 words of a single rectangle.
  EXPECT_EQ(v->size(), 11);
  EXPECT_TRUE(v->equal(Bounds(0, 0, 10, 20)));
}

TEST(Shape, UnionWithGap) {
  Held a(rect(0, 0, 10, 10));
  Held b(rect(20, 0, 10, 10));
  Held u(a->Union(b.get()));
  // The 13 words are 2 of header, 2 leading, 6 for the band with two spans, 2 closing and the
  // terminator.
  EXPECT_EQ(words_of(u.get()),
            (std::vector<int32_t>{1, 13, INT_MIN, 2, 0, 6, 0, 10, 20, 30, 10, 2, INT_MAX}));
}

TEST(Shape, UnionShortcuts) {
  Held a(rect(0, 0, 10, 10));
  Held inner(rect(2, 2, 3, 3));
  // When one operand covers the other, the result is the covering operand with one more reference,
  // hence the comparison of pointers and a Held for each result.
  Held u(a->Union(inner.get()));
  EXPECT_EQ(u.get(), a.get());
  Held w(inner->Union(a.get()));
  EXPECT_EQ(w.get(), a.get());
  Held e(a->Union(&Shape::_empty_shape));
  EXPECT_EQ(e.get(), a.get());
  Held f(Shape::_empty_shape.Union(a.get()));
  EXPECT_EQ(f.get(), a.get());
  Held g(a->Union(Bounds(3, 3, 0, 5)));
  EXPECT_EQ(g.get(), a.get());
  Held h(Shape::_empty_shape.Union(Bounds(3, 3, 1, 5)));
  EXPECT_TRUE(h->equal(Bounds(3, 3, 1, 5)));
  EXPECT_EQ(h->count(), 1u);

  Held ring(a->subtract(Bounds(2, 2, 6, 6)));
  // The left column of the ring crosses its three bands and lies inside in each, so the shortcut
  // also works for shapes that aren't rectangles.
  Held inside(ring->Union(Bounds(0, 0, 2, 10)));
  EXPECT_EQ(inside.get(), ring.get());
}

TEST(Shape, EmptyResultsAreShared) {
  Held a(rect(0, 0, 10, 10));
  Held b(rect(20, 20, 10, 10));
  Held i(a->intersect(b.get()));
  EXPECT_EQ(i.get(), &Shape::_empty_shape);
  EXPECT_EQ(i->count(), 0u);
  Held d(a->subtract(a.get()));
  EXPECT_EQ(d.get(), &Shape::_empty_shape);
  EXPECT_EQ(d->size(), 5);
}

TEST(Shape, IntersectShortcuts) {
  Held a(rect(0, 0, 10, 10));
  Held inner(rect(2, 2, 3, 3));
  Held x(a->intersect(inner.get()));
  EXPECT_EQ(x.get(), inner.get());
  Held y(inner->intersect(a.get()));
  EXPECT_EQ(y.get(), inner.get());
  Held z(a->intersect(Bounds(5, 5, 10, 10)));
  EXPECT_TRUE(z->equal(Bounds(5, 5, 5, 5)));
  Held e(a->intersect(Bounds(5, 5, 0, 10)));
  EXPECT_EQ(e.get(), &Shape::_empty_shape);
}

TEST(Shape, Ring) {
  Held a(rect(0, 0, 10, 10));
  Held ring(a->subtract(Bounds(2, 2, 6, 6)));
  // The hole splits the ring into bands at 0, 2 and 8, the middle one with spans 0-2 and 8-10. The
  // area is 100 - 36 = 64.
  EXPECT_EQ(words_of(ring.get()),
            (std::vector<int32_t>{1, 21, INT_MIN, 2, 0, 4, 0, 10, 2, 6, 0, 2, 8, 10, 8, 4, 0, 10,
                                  10, 2, INT_MAX}));
  EXPECT_EQ(ring->area(), 64);
  LV::ShapeIterator it{ring.get()};
  Bounds b;
  std::vector<Bounds> rects;
  while (it.iterate(b)) rects.push_back(b);
  EXPECT_EQ(rects, (std::vector<Bounds>{{0, 0, 10, 2}, {0, 2, 2, 6}, {8, 2, 2, 6}, {0, 8, 10, 2}}));
  EXPECT_TRUE(ring->contains(Bounds(0, 0, 2, 10)));
  // Covers x and y from 1 to 3 and so reaches into the hole at (2, 2). The next two stick out
  // below and above, and an empty rectangle counts as not contained.
  EXPECT_FALSE(ring->contains(Bounds(1, 1, 2, 2)));
  EXPECT_FALSE(ring->contains(Bounds(0, 0, 2, 11)));
  EXPECT_FALSE(ring->contains(Bounds(0, -1, 2, 3)));
  EXPECT_FALSE(ring->contains(Bounds(0, 0, 0, 1)));
  Bounds bounds;
  ring->get_bounds(bounds);
  EXPECT_EQ(bounds, Bounds(0, 0, 10, 10));
  EXPECT_TRUE(ring->intersects(Bounds(1, 1, 2, 2)));
  EXPECT_FALSE(ring->intersects(Bounds(3, 3, 4, 4)));
  EXPECT_FALSE(ring->intersects(Bounds(1, 1, 0, 2)));
}

TEST(Shape, Equality) {
  EXPECT_FALSE(Shape::_empty_shape.equal(Bounds(0, 0, 0, 0)));
  Held a(rect(1, 2, 3, 4));
  EXPECT_TRUE(a->equal(Bounds(1, 2, 3, 4)));
  EXPECT_FALSE(a->equal(Bounds(1, 2, 3, 5)));
  Shape local(Bounds(1, 2, 3, 4));
  EXPECT_TRUE(a->equal(&local));
}

TEST(Shape, AreaUsesSixtyFourBits) {
  // The right and bottom edges are -2^30 + 2^31 - 1 = 2^30 - 1, which still fits 32 bits, while
  // the area is just under 2^62.
  Held big(rect(-(1 << 30), -(1 << 30), INT_MAX, INT_MAX));
  EXPECT_EQ(big->area(), int64_t{INT_MAX} * INT_MAX);
  Held ring(big->subtract(Bounds(0, 0, 1, 1)));
  EXPECT_EQ(ring->area(), int64_t{INT_MAX} * INT_MAX - 1);
}

TEST(Shape, EmptyBounds) {
  // Filled with nines to show that get_bounds overwrites the result for an empty shape too.
  Bounds b{9, 9, 9, 9};
  Shape::_empty_shape.get_bounds(b);
  EXPECT_EQ(b, Bounds::null_);
  EXPECT_EQ(Shape::_empty_shape.area(), 0);
  LV::ShapeIterator it{&Shape::_empty_shape};
  EXPECT_FALSE(it.iterate(b));
}

TEST(Shape, InPlaceForms) {
  // The in-place forms replace the pointer and take care of the old reference, so s owns one
  // reference throughout.
  Shape *s = Shape::empty();
  LV::shape_union(&s, Bounds(0, 0, 10, 10));
  EXPECT_TRUE(s->equal(Bounds(0, 0, 10, 10)));
  LV::shape_union(&s, Bounds(20, 0, 10, 10));
  EXPECT_EQ(s->size(), 13);
  Held other(rect(0, 0, 25, 5));
  LV::shape_intersect(&s, other.get());
  // Clipping to x below 25 and y below 5 leaves 10 x 5 of the first square and 5 x 5 of the
  // second.
  EXPECT_EQ(s->area(), 50 + 25);
  LV::shape_subtract(&s, other.get());
  EXPECT_EQ(s, &Shape::_empty_shape);
  LV::shape_intersect(&s, Bounds(0, 0, 5, 5));
  EXPECT_EQ(s, &Shape::_empty_shape);
  LV::shape_union(&s, other.get());
  EXPECT_EQ(s, other.get());
  EXPECT_EQ(other->count(), 2u);
  s->unref();
}

TEST(Shape, InPlaceRectangleIntersection) {
  Shape *s = rect(0, 0, 10, 10);
  Shape *keep = s;
  Held other(rect(5, 5, 10, 10));
  LV::shape_intersect(&s, other.get());
  EXPECT_EQ(s, keep);  // sole owner: overwritten in place
  EXPECT_TRUE(s->equal(Bounds(5, 5, 5, 5)));

  // With a second owner, overwriting in place would change the shape seen through the other
  // pointer, so s must get a different one.
  Shape *shared = s->ref();
  Held small(rect(6, 6, 2, 2));
  LV::shape_intersect(&s, small.get());
  EXPECT_NE(s, shared);
  EXPECT_TRUE(s->equal(Bounds(6, 6, 2, 2)));
  EXPECT_TRUE(shared->equal(Bounds(5, 5, 5, 5)));
  shared->unref();

  Held big(rect(0, 0, 100, 100));
  Shape *before = s;
  LV::shape_intersect(&s, big.get());
  EXPECT_EQ(s, before);

  Held far(rect(50, 50, 1, 1));
  LV::shape_intersect(&s, far.get());
  // No unref is needed after this, as s now points to the uncounted shared shape.
  EXPECT_EQ(s, &Shape::_empty_shape);
}

TEST(Shape, RegionRoundTrip) {
  Held a(rect(0, 0, 10, 10));
  Held ring(a->subtract(Bounds(2, 2, 6, 6)));
  // The region is the caller's to release, separately from the shape rebuilt from it.
  DXSRegionRef r = static_cast<DXSRegionRef>(ring->copy_region());
  ASSERT_NE(r, nullptr);
  Held back(Shape::new_shape(r));
  EXPECT_TRUE(back->equal(ring.get()));
  EXPECT_EQ(back->count(), 1u);
  DXSReleaseRegion(r);

  DXSRegionRef e = static_cast<DXSRegionRef>(Shape::_empty_shape.copy_region());
  EXPECT_TRUE(DXSRegionIsEmpty(e));
  EXPECT_EQ(Shape::new_shape(e), &Shape::_empty_shape);
  DXSReleaseRegion(e);
}

TEST(Shape, UnboundedOrMalformedRegionsBecomeEmpty) {
  // The leading band already has a span, 0-10, so this region reaches up without limit to y 5. The
  // region itself is accepted and not empty, but a shape can't hold it.
  const int32_t unbounded[] = {INT_MIN, 4, 0, 10, 5, 2, INT_MAX};
  DXSRegionRef r = DXSNewRegionWithData(unbounded, sizeof unbounded);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(DXSRegionIsEmpty(r));
  EXPECT_EQ(Shape::new_shape(r), &Shape::_empty_shape);
  DXSReleaseRegion(r);
  EXPECT_EQ(Shape::new_shape(nullptr), &Shape::_empty_shape);
}

struct SweepCase {
  // The largest origin coordinate, the largest side, and the number of rectangles joined into each
  // shape.
  int extent, size, rects;
};

class ShapeSweep : public ::testing::TestWithParam<SweepCase> {};

// Dense overlapping sets, and sparse ones whose bands often lie where the
// other shape has none.
INSTANTIATE_TEST_SUITE_P(Sets, ShapeSweep,
                         ::testing::Values(SweepCase{20, 8, 4}, SweepCase{120, 12, 12}));

TEST_P(ShapeSweep, AgreesWithPixelSets) {
  const SweepCase c = GetParam();
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> pos(0, c.extent), ext(1, c.size);
  for (int round = 0; round < 150; round++) {
    Shape *a = Shape::empty();
    Shape *b = Shape::empty();
    for (int k = 0; k < c.rects; k++) {
      LV::shape_union(&a, Bounds(pos(rng), pos(rng), ext(rng), ext(rng)));
      LV::shape_union(&b, Bounds(pos(rng), pos(rng), ext(rng), ext(rng)));
    }
    Pixels pa = pixels_of(a), pb = pixels_of(b);
    Pixels pu = pa, pi, pd;
    pu.insert(pb.begin(), pb.end());
    // Each pixel of a goes to the intersection if b has it too, otherwise to the difference.
    for (auto &p : pa) (pb.count(p) ? pi : pd).insert(p);

    Held u(a->Union(b)), i(a->intersect(b)), d(a->subtract(b));
    expect_well_formed(u.get());
    expect_well_formed(i.get());
    expect_well_formed(d.get());
    EXPECT_EQ(pixels_of(u.get()), pu);
    EXPECT_EQ(pixels_of(i.get()), pi);
    EXPECT_EQ(pixels_of(d.get()), pd);
    EXPECT_EQ(u->area(), static_cast<int64_t>(pu.size()));
    EXPECT_EQ(a->intersects(b), !pi.empty());

    Bounds box{0, 0, 0, 0};
    u->get_bounds(box);
    // Sides are at least 1, so the union has pixels and these limits get replaced. The + 1 turns
    // the last pixel into an exclusive edge.
    int minx = INT_MAX, miny = INT_MAX, maxx = INT_MIN, maxy = INT_MIN;
    for (auto &p : pu) {
      minx = std::min(minx, p.first);
      maxx = std::max(maxx, p.first + 1);
      miny = std::min(miny, p.second);
      maxy = std::max(maxy, p.second + 1);
    }
    EXPECT_EQ(box, Bounds(minx, miny, maxx - minx, maxy - miny));

    // Region data carries the same words.
    DXSRegionRef r = static_cast<DXSRegionRef>(u->copy_region());
    Held back(Shape::new_shape(r));
    EXPECT_TRUE(back->equal(u.get()));
    DXSReleaseRegion(r);

    a->unref();
    b->unref();
  }
}

TEST(Shape, LargeResultsOutgrowTheInlineBuffer) {
  // A checkerboard of 40 x 40 cells needs far more than 1024 words.
  Shape *s = Shape::empty();
  // Cells meet only at corners and rows alternate, so nothing merges: 40 bands of 2 + 20 x 2 words
  // make 1680, besides the header and end words.
  for (int y = 0; y < 40; y++)
    for (int x = (y & 1); x < 40; x += 2) LV::shape_union(&s, Bounds(x * 2, y * 2, 2, 2));
  ASSERT_NE(s, nullptr);
  expect_well_formed(s);
  EXPECT_EQ(s->area(), 800 * 4);
  EXPECT_GT(s->size(), 1024);
  Held full(rect(0, 0, 80, 80));
  Held rest(full->subtract(s));
  EXPECT_EQ(rest->area(), 800 * 4);
  Held whole(rest->Union(s));
  EXPECT_TRUE(whole->equal(Bounds(0, 0, 80, 80)));
  s->unref();
}

}  // namespace
