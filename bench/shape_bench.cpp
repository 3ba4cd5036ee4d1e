// LV::Shape set operations against pixman_region32 on the same rectangle sets.
// pixman runs first; each shape run checks that its result covers the
// pixels of pixman's and reports ours_over_pixman, its time over pixman's
// (below 1: the shape is faster).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "toolkit/shape.h"
#include "bench/bench_timing.h"

namespace {

using LV::Bounds;
using LV::Shape;

// Scattered rectangles of many sizes over a 2048 x 2048 area.
std::vector<Bounds> random_rects(unsigned seed, int count) {
  // The fixed seed repeats the same set from run to run. Positions stay within 0 to 2047 and sizes
  // within 4 to 160, so a rectangle may reach past 2048.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pos(0, 2047), ext(4, 160);
  std::vector<Bounds> r;
  for (int i = 0; i < count; i++) r.push_back(Bounds(pos(rng), pos(rng), ext(rng), ext(rng)));
  return r;
}

// A window's worth of interface parts: title bar, toolbar buttons, a sidebar
// of rows, a list of rows with a few columns of text runs, a status bar.
std::vector<Bounds> ui_rects(int dx, int dy) {
  std::vector<Bounds> r;
  r.push_back(Bounds(dx, dy, 1280, 24));
  for (int i = 0; i < 16; i++) r.push_back(Bounds(dx + 8 + i * 36, dy + 28, 32, 28));
  // Rows 20 high at a pitch of 22 leave gaps of 2, so neighbouring rows stay separate rectangles.
  for (int i = 0; i < 30; i++) r.push_back(Bounds(dx, dy + 60 + i * 22, 220, 20));
  for (int i = 0; i < 32; i++) {
    const int y = dy + 60 + i * 22;
    // Widths vary from row to row: 300 for row 0, 337 for row 1, 322 for row 6. They stay below
    // 500, so this column ends before the next begins at 760.
    r.push_back(Bounds(dx + 230, y + 2, 300 + (i * 37) % 200, 16));
    r.push_back(Bounds(dx + 760, y + 2, 120, 16));
    r.push_back(Bounds(dx + 900, y + 2, 90 + (i * 13) % 60, 16));
  }
  r.push_back(Bounds(dx, dy + 776, 1280, 24));
  return r;
}

// Adds the rectangles one by one. The union takes the pointer's address and may replace the shape,
// so s must be read again after each call. The caller owns the result and releases it with unref.
Shape *make_shape(const std::vector<Bounds> &rects) {
  Shape *s = Shape::empty();
  for (const Bounds &b : rects) LV::shape_union(&s, b);
  return s;
}

// The pixman counterpart of make_shape. It initialises r itself, so r must not already hold a
// region, and the caller must call fini on it.
void make_region(pixman_region32_t *r, const std::vector<Bounds> &rects) {
  pixman_region32_init(r);
  for (const Bounds &b : rects) {
    pixman_region32_union_rect(r, r, b.x, b.y, static_cast<unsigned>(b.width),
                               static_cast<unsigned>(b.height));
  }
}

// The two operands of an operation; the build benchmarks use a alone.
struct Sets {
  std::vector<Bounds> a, b;
};

// The interface case pairs the layout with a copy moved by 3 across and 22 down. As 22 is the row
// pitch, row 0 of the copy falls at y = 82, level with row 1 of the original, so the operands
// overlap heavily.
Sets sets_for(int kind) {
  if (kind == 0) return {random_rects(1, 200), random_rects(2, 200)};
  return {ui_rects(0, 0), ui_rects(3, 22)};
}

const char *kind_name(int kind) { return kind == 0 ? "random" : "ui"; }

// The numeric values serve as keys into g_pixman_seconds. They start at 0 and so never meet the -1
// used for builds.
enum class Op { Union, Intersect, Subtract };

// pixman's seconds per iteration by (operation or build: -1, kind), and its
// result as a region.
std::map<std::pair<int, int>, double> g_pixman_seconds;

using bench::seconds_since;

// The region of pixels a shape covers.
void region_of(pixman_region32_t *r, const Shape *shape) {
  // Initialises r, which the caller must finish. Uniting the shape's rectangles through pixman
  // brings them into its own banded form, so the division the shape chose does not matter.
  pixman_region32_init(r);
  LV::ShapeIterator it{shape};
  for (Bounds b; it.iterate(b);)
    pixman_region32_union_rect(r, r, b.x, b.y, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
}

// pixman's result of each case, made once.
bool same_as_pixman(const Shape *shape, int op, const Sets &s) {
  // Repeats the operation with pixman from the source rectangles and compares the regions. An op
  // outside the enumeration, the -1 of a build, expects set a unchanged.
  pixman_region32_t a, b, want, got;
  make_region(&a, s.a);
  make_region(&b, s.b);
  pixman_region32_init(&want);
  if (op == int(Op::Union))
    pixman_region32_union(&want, &a, &b);
  else if (op == int(Op::Intersect))
    pixman_region32_intersect(&want, &a, &b);
  else if (op == int(Op::Subtract))
    pixman_region32_subtract(&want, &a, &b);
  else
    pixman_region32_copy(&want, &a);
  // got is initialised inside region_of, unlike want, which needs its own init above.
  region_of(&got, shape);
  const bool same = pixman_region32_equal(&want, &got);
  for (pixman_region32_t *r : {&a, &b, &want, &got}) pixman_region32_fini(r);
  return same;
}

// Publishes the time ratio just when the pixels agree and pixman's time for the same operation and
// kind is known, so a wrong result never shows a speed.
void report(benchmark::State &state, int op, const Shape *result, const Sets &s, double seconds) {
  const bool same = same_as_pixman(result, op, s);
  state.counters["same_output"] = same ? 1 : 0;
  auto it = g_pixman_seconds.find({op, int(state.range(0))});
  if (same && it != g_pixman_seconds.end() && it->second > 0) state.counters["ours_over_pixman"] = seconds / it->second;
}

// To be called right after the timed loop, before any checking, since it reads the clock. Returns
// 0 when no iteration ran.
double per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  return state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
}

template <Op op>
void BM_Shape(benchmark::State &state) {
  Sets s = sets_for(static_cast<int>(state.range(0)));
  Shape *a = make_shape(s.a), *b = make_shape(s.b);
  // op is a template constant, so the choice is fixed for each instantiation. Each call returns a
  // new reference that the caller must drop.
  auto combine = [&] { return op == Op::Union ? a->Union(b) : op == Op::Intersect ? a->intersect(b) : a->subtract(b); };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Shape *r = combine();
    benchmark::DoNotOptimize(r);
    // Releasing the result is part of the measured time, as pixman's fini is in BM_Pixman.
    r->unref();
  }
  const double seconds = per_iteration(state, start);
  // Made afresh after the clock has been read, so that the check has a result to look at without
  // adding to the time.
  Shape *result = combine();
  report(state, int(op), result, s, seconds);
  result->unref();
  state.SetLabel(kind_name(static_cast<int>(state.range(0))));
  a->unref();
  b->unref();
}

template <Op op>
void BM_Pixman(benchmark::State &state) {
  Sets s = sets_for(static_cast<int>(state.range(0)));
  // The operands are built once outside the loop; the loop pays for the result region's init, the
  // operation and fini.
  pixman_region32_t a, b;
  make_region(&a, s.a);
  make_region(&b, s.b);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_region32_t r;
    pixman_region32_init(&r);
    if (op == Op::Union) {
      pixman_region32_union(&r, &a, &b);
    } else if (op == Op::Intersect) {
      pixman_region32_intersect(&r, &a, &b);
    } else {
      pixman_region32_subtract(&r, &a, &b);
    }
    benchmark::DoNotOptimize(&r);
    pixman_region32_fini(&r);
  }
  // Stored under the key that report looks up. A repeated run of the same case overwrites the
  // value.
  g_pixman_seconds[{int(op), int(state.range(0))}] = per_iteration(state, start);
  state.SetLabel(kind_name(static_cast<int>(state.range(0))));
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
}

// Accumulating a set one rectangle at a time, as dirty regions grow.
void BM_ShapeBuild(benchmark::State &state) {
  Sets s = sets_for(static_cast<int>(state.range(0)));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Shape *r = make_shape(s.a);
    benchmark::DoNotOptimize(r);
    r->unref();
  }
  const double seconds = per_iteration(state, start);
  // The loop's shapes are already released, so one more is built for the comparison with set a.
  Shape *result = make_shape(s.a);
  report(state, -1, result, s, seconds);
  result->unref();
  state.SetLabel(kind_name(static_cast<int>(state.range(0))));
}

void BM_PixmanBuild(benchmark::State &state) {
  Sets s = sets_for(static_cast<int>(state.range(0)));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_region32_t r;
    // make_region initialises r anew in each iteration, and fini below frees it before the next.
    make_region(&r, s.a);
    benchmark::DoNotOptimize(&r);
    pixman_region32_fini(&r);
  }
  // The -1 must match the op that BM_ShapeBuild passes to report.
  g_pixman_seconds[{-1, int(state.range(0))}] = per_iteration(state, start);
  state.SetLabel(kind_name(static_cast<int>(state.range(0))));
}

// Each pixman case is registered ahead of its shape case, because the shape run reads the time
// that the pixman run leaves behind. Running a shape case alone gives no ratio.
BENCHMARK_TEMPLATE(BM_Pixman, Op::Union)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Shape, Op::Union)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Pixman, Op::Intersect)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Shape, Op::Intersect)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Pixman, Op::Subtract)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Shape, Op::Subtract)->Arg(0)->Arg(1);
BENCHMARK(BM_PixmanBuild)->Arg(0)->Arg(1);
BENCHMARK(BM_ShapeBuild)->Arg(0)->Arg(1);

}  // namespace
