// The element API's three roads, over the element tests' bundle kind (a
// 40 x 24 widget cut into nine pieces, drawn by one bitmap image):
// - queue hit: the record is still in the bundle's queue;
// - fresh-process hit: a new bundle (empty queue, as in another process)
//   finds the pixels in the artwork cache and maps them;
// - miss: the element is rendered, cut, stored and mapped.
// The artwork cache lives in a private temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <filesystem>

#include "tests/pdf_test_files.h"
#include "tests/uibundle/element_kind.h"
#include "uibundle/bundle2.h"
#include "uibundle/element_api_internal.h"

namespace {

const char* kBundle = HELVIN_SOURCE_DIR "/tests/data/uibundle/element.bundle";

struct Setup {
  Setup() {
    char pattern[] = "/tmp/helvin-zre-bench-XXXXXX";
    if (mkdtemp(pattern)) folder = pattern;
    zre::setArtworkCache(DXSArtworkCacheCreateAtPath((folder + "/cache").c_str(), 0));
  }
  ~Setup() { std::system(("rm -rf " + folder).c_str()); }
  std::string folder;
};

Setup& setup() {
  static Setup s;
  return s;
}

ZREBundleRef openBundle() {
  setup();
  return zre::openBundleWithKind(MRURL::fileURLWithPath(kBundle, true).get(), MRMake<ElementTestKind>());
}

void BM_ElementQueueHit(benchmark::State& state) {
  ZREBundleRef bundle = openBundle();
  Ref<MRString> path = MRSTR("button.big");
  ZREReleaseElement(ZRECreateElement(bundle, path.get(), 0, 0, 1.0f));
  for (auto _ : state) {
    ZREElementRef e = ZRECreateElement(bundle, path.get(), 0, 0, 1.0f);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
  }
  ZRECloseBundle(bundle);
}
BENCHMARK(BM_ElementQueueHit);

void BM_ElementFreshProcessHit(benchmark::State& state) {
  Ref<MRString> path = MRSTR("button.big");
  ZREBundleRef first = openBundle();
  ZREReleaseElement(ZRECreateElement(first, path.get(), 0, 0, 1.0f));
  ZRECloseBundle(first);
  for (auto _ : state) {
    state.PauseTiming();
    ZREBundleRef bundle = openBundle();
    state.ResumeTiming();
    ZREElementRef e = ZRECreateElement(bundle, path.get(), 0, 0, 1.0f);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
    state.PauseTiming();
    ZRECloseBundle(bundle);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ElementFreshProcessHit);

void BM_ElementMiss(benchmark::State& state) {
  ZREBundleRef bundle = openBundle();
  Ref<MRString> path = MRSTR("button.big");
  float scale = 1.0f;
  for (auto _ : state) {
    // A scale not asked for before: a key the cache does not hold.
    scale += 0.001f;
    ZREElementRef e = ZRECreateElement(bundle, path.get(), 0, kZREElementDestroyOnRelease, scale);
    benchmark::DoNotOptimize(e);
    ZREReleaseElement(e);
  }
  ZRECloseBundle(bundle);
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
  // Level 0 for its strings (the copies of the levels keep none), drawn at
  // the last level's scale.
  WidgetResolutionData* r = b->record(0);
  r->RoundRadius *= 4;
  for (auto _ : state) {
    b->recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFEu, nullptr);
    benchmark::DoNotOptimize(r->mask);
  }
}
BENCHMARK(BM_Gen2RecalculateEverything400PPI)->Unit(benchmark::kMillisecond);

}  // namespace
