// The compositor's drawing of layer kinds through the software back end
// against cairo's image back end on the same input, one thread each:
// - fill_path of a 1000-segment star (non-zero) and of a line of curved
//   glyph-like outlines into 512 x 512, against cairo_fill;
// - an axial gradient layer filling 1920 x 1080, against a cairo linear
//   gradient painted over the same unit axis;
// - 10,000 turned 32 x 32 particles of an additive emitter into
//   1024 x 1024, against cairo painting the same sprite under each
//   particle's transform with CAIRO_OPERATOR_ADD.
// cairo runs first; each of ours then reports how far its picture lies
// from cairo's (max_diff, mean_diff, pct_over_2, in levels of 255 over all
// four channels) and cairo_over_ours, cairo's time over ours (above 1, the
// compositor is faster). The pictures differ where the two round apart: on
// the glyphs' curves cairo's coverage strays further from the exact area
// than the scan converter's (see the scan converter's benchmark), and
// every particle's bilinear samples round a little lower here than in
// pixman, which adds up where many particles overlap.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/output_distance.h"
#include "bench/software_target.h"
#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/layer_drawing.h"
#include "compositor/primitives/particles.h"
#include "compositor/primitives/paths.h"
#include "helvin/LVAtom.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/emitter_layer.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/layer.h"
#include "render/objects/path.h"
#include "tests/toolkit/scan_converter_reference.h"

namespace {

using bench::per_iteration;
using scan_reference::Outline;

// cairo's seconds per iteration and its picture, by case.
std::map<int, double> g_cairo_seconds;
// One picture per case, stored once cairo's timed loop is over and holding the last iteration's
// drawing. The library may call a benchmark several times while it settles the iteration count;
// each call then overwrites the entry.
std::map<int, std::vector<uint32_t>> g_cairo_pictures;

// The values key the two maps above, so a cairo case and its counterpart must be given the same
// one. outline() takes kStar for the star and any other value for the glyphs.
enum Case { kStar = 0, kGlyphs = 1, kGradient = 2, kParticles = 3 };

// Compares our finished picture with the stored one of the same case and sets the counters. It
// must run after the timed loop, with ours holding width x height pixels.
void report(benchmark::State &state, int which, std::vector<uint32_t> const &ours, int width, int height,
            double seconds) {
  // Both entries are stored together at the end of a cairo case. When that case was filtered out
  // or has not run yet, ours still reports its time, just without the comparison counters.
  auto const picture = g_cairo_pictures.find(which);
  auto const time = g_cairo_seconds.find(which);
  if (picture == g_cairo_pictures.end() || time == g_cairo_seconds.end()) return;
  // One stride serves both pictures, so neither may have padding at the end of its rows: a
  // 1920-pixel row is 7680 bytes on both sides.
  OutputDistance const d =
      output_distance(reinterpret_cast<uint8_t const *>(ours.data()),
                      reinterpret_cast<uint8_t const *>(picture->second.data()), size_t(width) * 4, 4, 0, 0,
                      width, height);
  state.counters["max_diff"] = d.max;
  state.counters["mean_diff"] = d.mean;
  state.counters["pct_over_2"] = d.pct_over_2;
  // The guard keeps a zero time from dividing. Cairo at 4 ms against ours at 2 ms gives 2.
  if (seconds > 0) state.counters["cairo_over_ours"] = time->second / seconds;
}

// A cairo image surface over a picture of its own, cleared per draw.
struct CairoTarget {
  CairoTarget(int w, int h) : width(w), height(h) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr = cairo_create(surface);
  }
  // The context holds its own reference to the surface, so the surface's memory goes only with the
  // second of these calls.
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The struct owns two raw cairo references; a copy would release both a second time.
  CairoTarget(CairoTarget const &) = delete;
  CairoTarget &operator=(CairoTarget const &) = delete;
  // Zeroes the pixels directly instead of painting, which leaves the context's operator and source
  // as the caller set them. Cairo needs the flush before its memory is touched from outside and
  // the dirty mark afterwards, or it could work from stale contents.
  void clear() {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0, size_t(cairo_image_surface_get_stride(surface)) * height);
    cairo_surface_mark_dirty(surface);
  }
  // Copies row by row because cairo chooses the stride; the result is packed at width * 4 bytes a
  // row, the layout report() expects.
  std::vector<uint32_t> picture() {
    cairo_surface_flush(surface);
    std::vector<uint32_t> out(size_t(width) * height);
    unsigned char const *data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++) std::memcpy(&out[size_t(y) * width], data + size_t(y) * stride, size_t(width) * 4);
    return out;
  }
  int width, height;
  cairo_surface_t *surface;
  cairo_t *cr;
};

// --- Paths ---

constexpr int kPathSide = 512;

// Both outlines are built on the first call, whichever is asked for, and live until the program
// ends, so callers may keep the reference. The benchmarks make that first call before they start
// their clocks.
Outline const &outline(int which) {
  static Outline const star = scan_reference::star(1000, 333, kPathSide);
  static Outline const glyphs = [] {
    // Rows of the glyph line down the square.
    Outline line = scan_reference::glyph_line(14), o;
    for (int row = 0; row < 12; row++)
      for (Outline::Element e : line.elements) {
        // The odd entries are the y coordinates. Row 0 moves down by 8 and row 11 by 448, within
        // the 512 square. The element is a copy, so the shifts do not add up from row to row.
        // Moves and lines have their unused entries shifted too, which nothing here reads.
        for (int i = 1; i < 6; i += 2) e.p[i] += 40.0 * row + 8;
        o.elements.push_back(e);
      }
    o.width = o.height = kPathSide;
    return o;
  }();
  return which == kStar ? star : glyphs;
}

// Splits the outline into one code per element and a separate list of points: a move or line takes
// one point, a cubic three, a close none. Moves do not count as segments. A move, line, cubic and
// close give codes 1, 2, 4, 0, five points and three segments.
Ref<LV::Render::Path> path_of(Outline const &o) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> points;
  uint32_t segments = 0;
  for (Outline::Element const &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: codes.push_back(1), points.push_back({e.p[0], e.p[1]}); break;
      case Outline::kLine: codes.push_back(2), points.push_back({e.p[0], e.p[1]}), segments++; break;
      case Outline::kCubic:
        codes.push_back(4);
        for (int i = 0; i < 6; i += 2) points.push_back({e.p[i], e.p[i + 1]});
        segments++;
        break;
      case Outline::kClose: codes.push_back(0), segments++; break;
    }
  }
  return LV::Render::Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(points.size()), points.data(),
                                    segments);
}

// Times the clear, the building of the path and the fill together. The path has to be built in
// every iteration because cairo_fill consumes it.
void CairoFill(benchmark::State &state, int which) {
  Outline const &o = outline(which);
  CairoTarget t(kPathSide, kPathSide);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t.clear();
    cairo_new_path(t.cr);
    for (Outline::Element const &e : o.elements) {
      switch (e.kind) {
        case Outline::kMove: cairo_move_to(t.cr, e.p[0], e.p[1]); break;
        case Outline::kLine: cairo_line_to(t.cr, e.p[0], e.p[1]); break;
        case Outline::kCubic: cairo_curve_to(t.cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]); break;
        case Outline::kClose: cairo_close_path(t.cr); break;
      }
    }
    cairo_set_fill_rule(t.cr, CAIRO_FILL_RULE_WINDING);
    // Opaque white over a cleared surface leaves the coverage itself in all four channels, so
    // comparing pictures compares coverage. FillPath uses the same colour.
    cairo_set_source_rgba(t.cr, 1, 1, 1, 1);
    cairo_fill(t.cr);
    cairo_surface_flush(t.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
  }
  // The time is taken before the picture is copied out, which keeps the copy out of cairo's
  // seconds.
  g_cairo_seconds[which] = per_iteration(state, start);
  g_cairo_pictures[which] = t.picture();
}

// The counterpart of CairoFill. The path object is made once, before the clock starts, and reused;
// each iteration clears the target and fills.
void FillPath(benchmark::State &state, int which) {
  Ref<LV::Render::Path> path = path_of(outline(which));
  SoftwareTarget sw(kPathSide);
  sw.root.blend_function = LV::OGL::kBlendSourceOver;
  LV::Bounds const all{0, 0, kPathSide, kPathSide};
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(sw.pixels.begin(), sw.pixels.end(), 0);
    // The frame is opened anew in each iteration and closes at the end of the loop body, so all
    // the drawing has to happen within this scope.
    LV::OGL::Context::FrameScope frame(sw.ctx, &sw.root);
    LV::OGL::ContextState &st = sw.ctx.pending_state();
    st.color = 0xffffffff;
    LV::OGL::set_blending(sw.ctx, true);
    LV::OGL::fill_path(sw.ctx, path.get(), LV::OGL::kFillNonZero, sw.root, all);
    LV::OGL::set_blending(sw.ctx, false);
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  // per_iteration is evaluated as an argument, before report() starts its comparison, so the
  // comparison is not timed.
  report(state, which, sw.pixels, kPathSide, kPathSide, per_iteration(state, start));
  state.counters["segments"] = double(outline(which).elements.size());
}

// --- Axial gradient ---

constexpr int kGradientWidth = 1920, kGradientHeight = 1080;
// Four floats a stop, red, green, blue, alpha. With both alphas 1, premultiplied and plain
// interpolation give the same colours, so the two sides cannot differ over that.
constexpr float kRamp[8] = {1, 0.5f, 0, 1, 0, 0.25f, 1, 1};  // two opaque stops

void CairoLinearGradient(benchmark::State &state) {
  CairoTarget t(kGradientWidth, kGradientHeight);
  // The axis from the top left to the bottom right in unit coordinates of
  // the rectangle, as the gradient layer measures it.
  cairo_pattern_t *p = cairo_pattern_create_linear(0, 0, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 0, kRamp[0], kRamp[1], kRamp[2], kRamp[3]);
  cairo_pattern_add_color_stop_rgba(p, 1, kRamp[4], kRamp[5], kRamp[6], kRamp[7]);
  cairo_matrix_t m;
  // A pattern matrix maps target pixels to pattern space, hence the reciprocals. Pixel (960, 540)
  // lands on (0.5, 0.5), halfway along the axis, where the colour is (0.5, 0.375, 0.5).
  cairo_matrix_init_scale(&m, 1.0 / kGradientWidth, 1.0 / kGradientHeight);
  cairo_pattern_set_matrix(p, &m);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t.clear();
    cairo_set_source(t.cr, p);
    cairo_paint(t.cr);
    cairo_surface_flush(t.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
  }
  g_cairo_seconds[kGradient] = per_iteration(state, start);
  g_cairo_pictures[kGradient] = t.picture();
  // Drops only this function's reference; the context keeps its own to its current source until t
  // is destroyed.
  cairo_pattern_destroy(p);
}

// Draws the same ramp over the same unit axis as CairoLinearGradient, with the layer's bounds
// covering the whole target.
void AxialGradient(benchmark::State &state) {
  Ref<LV::Render::GradientLayer> g = LV::Render::GradientLayer::new_gradient(2, false);
  for (int i = 0; i < 8; i++) g->colors()[i] = kRamp[i];
  g->set_gradient_type(LVInternAtomWithCString("axial", true));
  g->set_start_point({0, 0});
  g->set_end_point({1, 1});
  Ref<LV::Render::Layer> layer = LV::Render::Layer::new_layer();
  layer->set_bounds(DXRect{{0, 0}, {kGradientWidth, kGradientHeight}});
  LV::OGL::Layer record;
  // A plain pointer is stored in the record, so the layer reference has to outlive the loop.
  record.layer = layer.get();
  record.edge_blend = 0x20;  // no anti-aliased edges
  SoftwareTarget sw(kGradientWidth, kGradientHeight);
  sw.root.blend_function = LV::OGL::kBlendSourceOver;
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(sw.pixels.begin(), sw.pixels.end(), 0);
    LV::OGL::Context::FrameScope frame(sw.ctx, &sw.root);
    LV::OGL::render_gradient(sw.ctx, &record, g.get());
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  report(state, kGradient, sw.pixels, kGradientWidth, kGradientHeight, per_iteration(state, start));
}

// --- Additive particles ---

constexpr int kParticleTarget = 1024, kSprite = 32, kParticleCount = 10000;

// A soft dot, premultiplied orange, brightest 40 levels in the middle and
// clear at its rim (so that neither side's edge rule matters).
std::vector<uint32_t> const &sprite_texels() {
  static std::vector<uint32_t> const texels = [] {
    std::vector<uint32_t> t(kSprite * kSprite);
    for (int y = 0; y < kSprite; y++)
      for (int x = 0; x < kSprite; x++) {
        double const r = std::hypot(x + 0.5 - kSprite / 2.0, y + 0.5 - kSprite / 2.0);
        // Falls to zero at 15 pixels from the centre. The nearest texels of the outermost rows and
        // columns lie about 15.5 away, so the whole border is clear.
        double const a = std::max(0.0, 1 - r / (kSprite / 2.0 - 1));
        // Green stays at or below alpha, as premultiplied colour requires. The four middle texels
        // have a = 0.953 and come to alpha 38, red 38, green 23.
        auto const al = uint32_t(std::lround(40 * a)), red = al, green = uint32_t(std::lround(24 * a));
        // Alpha in the top byte is cairo's ARGB32 word; on a little-endian machine its bytes read
        // B, G, R, A, the format AdditiveParticles names for its image.
        t[size_t(y) * kSprite + x] = al << 24 | red << 16 | green << 8;
      }
    return t;
  }();
  return texels;
}

struct Placement {
  float x, y, angle;
};

std::vector<Placement> const &placements() {
  static std::vector<Placement> const p = [] {
    // The fixed seed gives every run the same particles, and both sides read this one list.
    std::mt19937 rng(11);
    // Centres keep 32 pixels from the edges. Half the sprite's diagonal is about 22.6, so no
    // particle is cut off at any angle.
    std::uniform_real_distribution<float> pos(kSprite, kParticleTarget - kSprite), turn(-3.1f, 3.1f);
    std::vector<Placement> out(kParticleCount);
    for (Placement &q : out) q = {pos(rng), pos(rng), turn(rng)};
    return out;
  }();
  return p;
}

void CairoAddSprites(benchmark::State &state) {
  CairoTarget t(kParticleTarget, kParticleTarget);
  // Cairo's interface wants a writable pointer, but the sprite is only a source here and is not
  // drawn into. The texels are static and so outlive the surface.
  auto *data = const_cast<unsigned char *>(reinterpret_cast<unsigned char const *>(sprite_texels().data()));
  cairo_surface_t *sprite =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, kSprite, kSprite, kSprite * 4);
  cairo_pattern_t *pattern = cairo_pattern_create_for_surface(sprite);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_set_operator(t.cr, CAIRO_OPERATOR_ADD);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t.clear();
    for (Placement const &q : placements()) {
      // The sprite's centre on the particle, turned by its angle.
      cairo_matrix_t m;
      // Each later call acts on the sprite first: shift its centre to the origin, turn it, then
      // move it to the particle. The inverse is what a pattern needs, from target to sprite; at
      // angle 0 and position (100, 200), target point (100, 200) maps back to (16, 16).
      cairo_matrix_init_translate(&m, q.x, q.y);
      cairo_matrix_rotate(&m, q.angle);
      cairo_matrix_translate(&m, -kSprite / 2.0, -kSprite / 2.0);
      cairo_matrix_invert(&m);
      cairo_pattern_set_matrix(pattern, &m);
      cairo_set_source(t.cr, pattern);
      // Paints the whole target each time. Outside the sprite the pattern is transparent, cairo's
      // default for surfaces, and adding that changes nothing.
      cairo_paint(t.cr);
    }
    cairo_surface_flush(t.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(t.surface));
  }
  g_cairo_seconds[kParticles] = per_iteration(state, start);
  g_cairo_pictures[kParticles] = t.picture();
  state.SetItemsProcessed(state.iterations() * kParticleCount);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(sprite);
}

// Writes the particles straight into the emitter's state instead of letting cells emit them, so
// both sides draw exactly the list from placements().
void AdditiveParticles(benchmark::State &state) {
  size_t const rowbytes = kSprite * 4;
  Ref<LV::Render::Image> image =
      LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, kSprite, kSprite, 1, nullptr,
                                   const_cast<uint32_t *>(sprite_texels().data()), &rowbytes, nullptr, nullptr);
  Ref<LV::Render::EmitterCell> cell = LV::Render::EmitterCell::new_cell();
  cell->set_flags(LV::Render::EmitterCell::kFlagEnabled | 1 << 1 | 1 << 3);  // linear filters
  cell->set_contents(image.get());
  void const *cells[1] = {cell.get()};
  Ref<LV::Render::Array> list = LV::Render::Array::new_array(1, cells, true, 0);
  Ref<LV::Render::EmitterLayer> emitter = LV::Render::EmitterLayer::new_emitter();
  emitter->set_render_mode(LVInternAtomWithCString("additive", true));
  emitter->set_cells(list.get());
  // The state has to exist before its cells can be filled in below.
  emitter->make_state();
  LV::Render::EmitterCellsState &s = emitter->state()->cells;
  s.cell_count = 1;
  s.count = kParticleCount;
  // Zeroed memory, so every field not set below, such as the particles' third position component,
  // is zero.
  s.cells = static_cast<LV::Render::EmitterCellState *>(std::calloc(1, sizeof(LV::Render::EmitterCellState)));
  s.cells[0].capacity = s.cells[0].count = kParticleCount;
  s.cells[0].particles = static_cast<LV::Render::Particle *>(std::calloc(kParticleCount, sizeof(LV::Render::Particle)));
  for (int i = 0; i < kParticleCount; i++) {
    LV::Render::Particle &p = s.cells[0].particles[i];
    Placement const &q = placements()[size_t(i)];
    p.lifetime = 1;
    p.position[0] = q.x, p.position[1] = q.y, p.position[3] = 1;
    // White and unit scale are meant to leave the sprite's colours and its 32-pixel size as they
    // are, matching cairo's painting.
    for (float &c : p.color) c = 1;
    p.scale = 1;
    p.angle = q.angle;
  }
  Ref<LV::Render::Layer> layer = LV::Render::Layer::new_layer();
  LV::OGL::Layer record;
  record.layer = layer.get();
  SoftwareTarget sw(kParticleTarget);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::fill(sw.pixels.begin(), sw.pixels.end(), 0);
    LV::OGL::Context::FrameScope frame(sw.ctx, &sw.root);
    LV::OGL::render_emitter(sw.ctx, &record, emitter.get());
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  report(state, kParticles, sw.pixels, kParticleTarget, kParticleTarget, per_iteration(state, start));
  state.SetItemsProcessed(state.iterations() * kParticleCount);
}

}  // namespace

// Benchmarks run in the order they are registered by default, so each cairo case must stand before
// its counterpart; otherwise report() finds nothing to compare with.
BENCHMARK_CAPTURE(CairoFill, star, int(kStar))->Name("Kinds/CairoFill/star")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillPath, star, int(kStar))->Name("Kinds/FillPath/star")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CairoFill, glyphs, int(kGlyphs))->Name("Kinds/CairoFill/glyphs")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillPath, glyphs, int(kGlyphs))->Name("Kinds/FillPath/glyphs")->Unit(benchmark::kMicrosecond);
BENCHMARK(CairoLinearGradient)->Name("Kinds/CairoLinearGradient")->Unit(benchmark::kMicrosecond);
BENCHMARK(AxialGradient)->Name("Kinds/AxialGradient")->Unit(benchmark::kMicrosecond);
BENCHMARK(CairoAddSprites)->Name("Kinds/CairoAddSprites")->Unit(benchmark::kMillisecond);
BENCHMARK(AdditiveParticles)->Name("Kinds/AdditiveParticles")->Unit(benchmark::kMillisecond);
