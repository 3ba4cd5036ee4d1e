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
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
