// The element API's three roads, over one real first-generation widget:
// the push button of the element tests' bundle folder (a rounded
// rectangle with every layer and a PDF figure, drawn by the whole-button
// filter, cut into nine pieces; tests/uibundle/button_bundle.h):
// - queue hit: the record is still in the bundle's queue;
// - fresh-process hit: a new bundle (empty queue, as in another process)
//   finds the pixels in the artwork cache and maps them;
// - miss: the element is not in the queue nor the cache (its file is
//   removed between iterations), so it is rendered, cut, stored and
//   mapped.
// All three ask for the same element: path, flags, scale, so the same key
// and size. The miss reports miss_over_fresh_hit, its time over the
// fresh-process hit's of the same run (run them together). The bundle
// folder and the artwork cache live in a private temporary folder.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "examples/widget_recipe.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/engine/system_queries.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/pdf_test_files.h"
#include "tests/uibundle/button_bundle.h"
#include "uibundle/bundle2.h"
#include "uibundle/element_api_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
  Setup() {
    char pattern[] = "/tmp/helvin-zre-bench-XXXXXX";
    if (mkdtemp(pattern)) folder = pattern;
    zre::setArtworkCache(DXSArtworkCacheCreateAtPath((folder + "/cache").c_str(), 0));
    bundle = std::make_unique<button_bundle::Folder>("helvin-zre-bench-button-" + std::to_string(getpid()));
  }
  ~Setup() {
    bundle.reset();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  std::unique_ptr<button_bundle::Folder> bundle;
};

Setup& setup() {
  static Setup s;
  return s;
}

ZREBundleRef openBundle() {
  Setup& s = setup();
  return zre::openBundleWithKind(MRURL::fileURLWithPath(s.bundle->path().c_str(), true).get(),
                                 MRMake<JXUIBundle1>());
}

const Ref<MRString>& elementPath() {
  static const Ref<MRString> path = MRSTR(button_bundle::kElementPath);
  return path;
}

ZREElementRef create(ZREBundleRef bundle, uint32_t flags = 0) {
  return ZRECreateElement(bundle, elementPath().get(), 0, flags, 1.0f);
}

// Seconds per fresh-process hit of this run, for the miss's ratio.
double g_freshHitSeconds = 0;

void BM_ElementQueueHit(benchmark::State& state) {
  ZREBundleRef bundle = openBundle();
  ZREReleaseElement(create(bundle));
  for (auto _ : state) {
    ZREElementRef e = create(bundle);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
  }
  ZRECloseBundle(bundle);
}
BENCHMARK(BM_ElementQueueHit);

void BM_ElementFreshProcessHit(benchmark::State& state) {
  ZREBundleRef first = openBundle();
  ZREReleaseElement(create(first));
  ZRECloseBundle(first);
  Clock::duration timed{};
  for (auto _ : state) {
    state.PauseTiming();
    ZREBundleRef bundle = openBundle();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    ZREElementRef e = create(bundle);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
    timed += Clock::now() - start;
    state.PauseTiming();
    if (!e) state.SkipWithError("no element");
    ZRECloseBundle(bundle);
    state.ResumeTiming();
  }
  if (state.iterations() > 0)
    g_freshHitSeconds = std::chrono::duration<double>(timed).count() / double(state.iterations());
}
BENCHMARK(BM_ElementFreshProcessHit);

void BM_ElementMiss(benchmark::State& state) {
  ZREBundleRef bundle = openBundle();
  // The element's file in the bundle's part of the cache.
  ZREElementRef e = create(bundle, kZREElementDestroyOnRelease);
  if (!e) {
    state.SkipWithError("no element");
    ZRECloseBundle(bundle);
    return;
  }
  char name[24];
  std::snprintf(name, sizeof name, "/%016" PRIx64, e->key);
  const std::string file = DXSCacheFolder(zre::tableOf(bundle)->cache) + name;
  ZREReleaseElement(e);
  Clock::duration timed{};
  for (auto _ : state) {
    state.PauseTiming();
    if (unlink(file.c_str()) != 0) state.SkipWithError("the element was not stored");
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    e = create(bundle, kZREElementDestroyOnRelease);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
    timed += Clock::now() - start;
  }
  ZRECloseBundle(bundle);
  if (state.iterations() > 0 && g_freshHitSeconds > 0)
    state.counters["miss_over_fresh_hit"] =
        std::chrono::duration<double>(timed).count() / double(state.iterations()) / g_freshHitSeconds;
}
BENCHMARK(BM_ElementMiss);

// A second-generation recalculation of every derived object (0xFFFFFFFE)
// of a new recipe's 400 ppi record, its circle four times the size of the
// first level's: the custom outline and the four figures from a PDF, the
// widget mask, eight shadows, four outline layers and the 21 light pictures.
void BM_Gen2RecalculateEverything400PPI(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path resources = fs::path(setup().folder) / "gen2.bundle" / "Contents" / "Resources";
  fs::create_directories(resources);
  pdf_test::writePDF((resources / "checkmark.pdf").string(),
                     {"-20 -5 m -5 -20 l 20 15 l 15 20 l -5 0 l -15 10 l h f"}, pdf_test::Box{-25, -25, 50, 50});
  fs::copy_file(HELVIN_SOURCE_DIR "/tests/data/uibundle/sample.bundle/Contents/Resources/dot.png",
                resources / "light.png", fs::copy_options::overwrite_existing);
  const float ppis[5] = {100, 125, 150, 200, 400};
  Ref<JXUIBundle2> b = MRMake<JXUIBundle2>();
  b->initialize(ppis);
  b->setBundlePath(MRSTR((fs::path(setup().folder) / "gen2.bundle").string().c_str()).get());
  b->initializeRecipe(DXPoint{50, 40});
  // Level 0's record, drawn at the last level's scale.
  WidgetResolutionData* r = b->record(0);
  r->RoundRadius *= 4;
  for (auto _ : state) {
    b->recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFEu, nullptr);
    benchmark::DoNotOptimize(r->mask);
  }
}
BENCHMARK(BM_Gen2RecalculateEverything400PPI)->Unit(benchmark::kMillisecond);

// A whole second-generation widget, from the density asked for to pixels:
// the showcase rounded rectangle (tests/data/uibundle/widgets.bundle) with
// every section kind on (inlay, outside and inside shadow, button, inside
// colouring, gradient, stripes, highlight, outline, figure), from
// buttonResultForPPI_centerX_Y (interpolation, measurements, recalculation,
// composition) into an RGBA_8 bitmap of its cell (72 x 56 at 100 ppi),
// against the share cairo can draw of it: the same outline filled with a
// linear gradient and stroked, over its shadow blurred by OpenCV's
// GaussianBlur, into the same cell. OpenCV gets the engine's thread count;
// the widget reports ours_over_floor, its time over the floor's of the same
// density in the same run (run them together), and build_ms, the time of
// buttonResultForPPI_centerX_Y alone (the rest is drawing).

int32_t engineThreads() {
  static const int32_t n = fe_system_processor_count();
  cv::setNumThreads(n);
  return n;
}

std::map<int, double>& floorSeconds() {
  static std::map<int, double> seconds;
  return seconds;
}

void BM_Gen2WidgetCairoFloor(benchmark::State& state) {
  engineThreads();
  const double s = double(state.range(0)) / 100;
  const int w = int(72 * s), h = int(56 * s);
  // The rounded rectangle of the showcase widget, y up as in the record.
  const double x0 = (36 - 23) * s, y0 = (28 - 14) * s, bw = 46 * s, bh = 28 * s, radius = 8 * s;
  auto outline = [&](cairo_t* cr, double dy) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x0 + bw - radius, y0 + radius + dy, radius, -M_PI / 2, 0);
    cairo_arc(cr, x0 + bw - radius, y0 + bh - radius + dy, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y0 + bh - radius + dy, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius + dy, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  };
  std::vector<uint8_t> shadow(size_t(w) * h), blurred(size_t(w) * h);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const int shadowStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  std::vector<uint8_t> shadowBytes(size_t(shadowStride) * h);
  Clock::duration timed{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    // The shadow: the shape two units lower, blurred.
    std::fill(shadowBytes.begin(), shadowBytes.end(), 0);
    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(shadowBytes.data(), CAIRO_FORMAT_A8, w, h, shadowStride);
    cairo_t* m = cairo_create(mask);
    outline(m, 2 * s);
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    cv::Mat a(h, w, CV_8UC1, shadowBytes.data(), size_t(shadowStride));
    cv::GaussianBlur(a, a, cv::Size(0, 0), 1.5 * s);
    cairo_surface_mark_dirty(mask);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_mask_surface(cr, mask, 0, 0);
    // The shape: a three-stop gradient, then its outline.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0 + bh, 0, y0);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.1, 0.2, 0.5, 0.6);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 0.5, 0.7, 1.0, 0.1);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0.8);
    outline(cr, 0);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.05, 0.1, 0.25, 0.8);
    cairo_set_line_width(cr, 2 * s);
    cairo_stroke(cr);
    cairo_pattern_destroy(g);
    cairo_destroy(cr);
    cairo_surface_destroy(mask);
    cairo_surface_flush(target);
    timed += Clock::now() - start;
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
  if (state.iterations() > 0)
    floorSeconds()[int(state.range(0))] = std::chrono::duration<double>(timed).count() / double(state.iterations());
}
BENCHMARK(BM_Gen2WidgetCairoFloor)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_Gen2Widget(benchmark::State& state) {
  engineThreads();
  const int ppi = int(state.range(0));
  const float s = float(ppi) / 100;
  const int w = int(72 * s), h = int(56 * s);
  const float ppis[5] = {100, 125, 150, 200, 400};
  Ref<JXUIBundle2> b = MRMake<JXUIBundle2>();
  b->initialize(ppis);
  b->setBundlePath(MRSTR(HELVIN_SOURCE_DIR "/tests/data/uibundle/widgets.bundle").get());
  widget_recipe::make(b.get(), 2);
  for (int level = 0; level < 5; ++level) {
    WidgetResolutionData* r = b->record(level);
    r->inlay.Enabled = 1;
    r->insideShadow[0].Enabled = 1;
    r->insideColoring[0].Enabled = 1;
  }
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{MRSTR("output_color_space").get(), MRNull::null()}, {MRSTR("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(bytes.data(), w * 4, DXRectMake(0, 0, w, h), kJXFormatRGBA8, plain.get());
  Clock::duration timed{}, built{};
  for (auto _ : state) {
    MRAutoreleasePool pool;
    const Clock::time_point start = Clock::now();
    Ref<JXImage> widget = b->buttonResultForPPI_centerX_Y(float(ppi), widget_recipe::kCenterX * s,
                                                          widget_recipe::kCenterY * s);
    built += Clock::now() - start;
    if (!widget) {
      state.SkipWithError("no widget");
      break;
    }
    context->render(widget.get());
    timed += Clock::now() - start;
    benchmark::DoNotOptimize(bytes.data());
  }
  const auto floor = floorSeconds().find(ppi);
  if (state.iterations() > 0 && floor != floorSeconds().end() && floor->second > 0)
    state.counters["ours_over_floor"] =
        std::chrono::duration<double>(timed).count() / double(state.iterations()) / floor->second;
  if (state.iterations() > 0)
    state.counters["build_ms"] = std::chrono::duration<double, std::milli>(built).count() / double(state.iterations());
  state.counters["threads"] = engineThreads();
}
BENCHMARK(BM_Gen2Widget)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
