// One commit of a layer tree in which 100 layers changed, into a local
// context and into a remote one whose render server runs on a thread of
// this process. The tree is a root with 100 branches of 99 leaves (10,001
// layers) or of 999 leaves (100,001 layers). The changed layers are every
// 100th layer of the 10,001-layer tree (the 100 branches themselves) or one
// leaf in each branch (scattered leaves, whose siblings do not change).
// They get a new opacity and position before each commit, and only the
// commit is timed: for the remote context once as the client's work up to
// the sent message, once until the server has applied it.

#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include <cstdlib>
#include <vector>

#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/LVRenderServer.h"
#include "layer/filters/lv_filter.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

constexpr int kBranches = 100;

enum Changed { kEveryHundredth, kScatteredLeaves };

struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  std::vector<LVLayer*> changing;  // held by the tree
  std::vector<Ref<LVLayer>> layers;
  size_t count = 1;

  Tree(int kLeaves, Changed which) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {1000, 1000}});
    for (int b = 0; b < kBranches; ++b) {
      Ref<LVLayer> branch = LVLayer::layer();
      branch->setBounds({{0, 0}, {100, 100}});
      root->addSublayer(branch.get());
      layers.push_back(branch);
      for (int l = 0; l < kLeaves; ++l) {
        Ref<LVLayer> leaf = LVLayer::layer();
        leaf->setBounds({{0, 0}, {10, 10}});
        leaf->setPosition({double(l), double(b)});
        branch->addSublayer(leaf.get());
        layers.push_back(leaf);
      }
    }
    count += layers.size();
    if (which == kEveryHundredth) {
      for (size_t i = 0; i < layers.size(); i += 100) changing.push_back(layers[i].get());
    } else {
      // The middle leaf of each branch.
      for (int b = 0; b < kBranches; ++b) changing.push_back(layers[size_t(b) * (kLeaves + 1) + 1 + kLeaves / 2].get());
    }
    LVTransaction::commit();
  }
};

// Closes the explicit transaction and any implicit one left open.
void commitAll() {
  LVTransaction::commit();
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
}

void change(Tree& tree, int round) {
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  const float opacity = (round & 1) ? 0.5f : 0.75f;
  for (LVLayer* layer : tree.changing) {
    layer->setOpacity(opacity);
    layer->setPosition({double(round % 7), double(round % 5)});
  }
}

LV::Context* localContext() {
  auto* c = new LV::Context;
  if (c->connect_local()) return c;
  c->unref();
  return nullptr;
}

LV::Context* remoteContext() {
  if (!LVRenderServerStart()) return nullptr;
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("port_number").get(),
        MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto* c = new LV::Context(options.get());
  if (c->connect_remote()) return c;
  c->unref();
  return nullptr;
}

// until_applied: the server's work is timed too (a synchronize after each
// commit); otherwise the server is given time to finish untimed.
// state.range(0): leaves per branch; state.range(1): which layers change.
void runCommits(benchmark::State& state, LV::Context* context, bool remote, bool until_applied) {
  if (!context) {
    state.SkipWithError("no context");
    return;
  }
  Tree tree(int(state.range(0)), Changed(state.range(1)));
  LVTransaction::begin();
  context->set_layer(tree.root.get());
  commitAll();
  if (remote) LV::Context::synchronize();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change(tree, ++round);
    state.ResumeTiming();
    commitAll();
    if (remote) {
      if (!until_applied) state.PauseTiming();
      LV::Context::synchronize();
      if (!until_applied) state.ResumeTiming();
    }
  }
  const double changed = double(tree.changing.size());
  state.counters["layers"] = double(tree.count);
  state.counters["changed"] = changed;
  state.counters["per_changed_layer"] =
      benchmark::Counter(double(state.iterations()) * changed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  context->invalidate();
  context->unref();
}

// 10,001 layers with every 100th changed; 10,001 and 100,001 layers with
// scattered leaves changed.
void trees(benchmark::internal::Benchmark* b) {
  b->ArgNames({"leaves", "scattered"});
  b->Args({99, kEveryHundredth});
  b->Args({99, kScatteredLeaves});
  b->Args({999, kScatteredLeaves});
}

void BM_CommitLocal(benchmark::State& state) { runCommits(state, localContext(), false, false); }
BENCHMARK(BM_CommitLocal)->Apply(trees)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CommitRemote(benchmark::State& state) { runCommits(state, remoteContext(), true, false); }
BENCHMARK(BM_CommitRemote)->Apply(trees)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CommitRemoteUntilApplied(benchmark::State& state) { runCommits(state, remoteContext(), true, true); }
BENCHMARK(BM_CommitRemoteUntilApplied)->Apply(trees)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1,000 layers whose opacity changes each round, and whose filters are set
// each round to one of two arrays of filters that do not change
// themselves: none, an LVFilter blur (whose render value is made once and
// reused), or a JXGaussianBlur (wrapped, and for a remote context archived,
// each time); or an LVFilter blur set once, before the rounds; or no
// filters but a shadow opacity set once, which gives the render layers the
// same extension record that filters give them.
// state.range(0): the filter kind.
enum FilterKind { kNoFilters, kLayerFilter, kImageFilter, kLayerFilterSetOnce, kShadowSetOnce };

void runFilteredCommits(benchmark::State& state, LV::Context* context, bool remote) {
  if (!context) {
    state.SkipWithError("no context");
    return;
  }
  constexpr int kLayers = 1000;
  const FilterKind kind = FilterKind(state.range(0));
  Ref<LVLayer> root = LVLayer::layer();
  std::vector<Ref<LVLayer>> layers;
  std::vector<Ref<MRArray>> arrays[2];
  // Every case makes the same filters (image filters for their own case,
  // LVFilters for the others), and makes them before the layers: the
  // cases differ only in the filters they set, not in where their layers
  // lie in memory nor in what earlier runs left in the heap.
  for (int i = 0; i < kLayers; ++i) {
    for (auto& a : arrays) {
      Ref<MRObject> filter;
      if (kind == kImageFilter) {
        Ref<JXGaussianBlur> f = MRMake<JXGaussianBlur>();
        f->setDefaults();
        filter = f;
      } else {
        Ref<LVFilter> f = LVFilter::filterWithType(MRString::stringWithUTF8String("gaussianBlur").get());
        f->setValue_forKey(MRNumber::numberWithDouble(4).get(), MRString::stringWithUTF8String("inputRadius").get());
        filter = f;
      }
      a.push_back(MRArray::arrayWithObjects({filter.get()}));
    }
  }
  LVTransaction::begin();
  for (int i = 0; i < kLayers; ++i) {
    Ref<LVLayer> layer = LVLayer::layer();
    layer->setBounds({{0, 0}, {10, 10}});
    root->addSublayer(layer.get());
    layers.push_back(layer);
    if (kind == kLayerFilterSetOnce) layer->setFilters(arrays[0][size_t(i)].get());
    if (kind == kShadowSetOnce) layer->setShadowOpacity(0.5f);
  }
  context->set_layer(root.get());
  commitAll();
  if (remote) LV::Context::synchronize();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    for (int i = 0; i < kLayers; ++i) {
      layers[size_t(i)]->setOpacity((round & 1) ? 0.5f : 0.75f);
      if (kind == kLayerFilter || kind == kImageFilter) layers[size_t(i)]->setFilters(arrays[round & 1][size_t(i)].get());
    }
    state.ResumeTiming();
    commitAll();
    if (remote) LV::Context::synchronize();
  }
  state.counters["per_layer"] =
      benchmark::Counter(double(state.iterations()) * kLayers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  context->invalidate();
  context->unref();
}

void filterKinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"filters"});
  for (int k : {kNoFilters, kLayerFilter, kImageFilter, kLayerFilterSetOnce, kShadowSetOnce}) b->Args({k});
}

void BM_CommitFilteredLocal(benchmark::State& state) { runFilteredCommits(state, localContext(), false); }
BENCHMARK(BM_CommitFilteredLocal)->Apply(filterKinds)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CommitFilteredRemoteUntilApplied(benchmark::State& state) {
  runFilteredCommits(state, remoteContext(), true);
}
BENCHMARK(BM_CommitFilteredRemoteUntilApplied)->Apply(filterKinds)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One wrapped blur's image filter archived and unarchived, as a remote
// commit does with it ...
void BM_ImageFilterArchiveRoundTrip(benchmark::State& state) {
  Ref<JXGaussianBlur> blur = MRMake<JXGaussianBlur>();
  blur->setDefaults();
  const std::vector<std::string> allowed = {"JXGaussianBlur", "MRNumber", "MRString", "JXImage"};
  for (auto _ : state) {
    MRAutoreleasePool pool;
    Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(blur.get());
    Ref<MRObject> back = MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, data.get());
    if (!back) state.SkipWithError("the archive did not come back");
    benchmark::DoNotOptimize(back.get());
  }
}
BENCHMARK(BM_ImageFilterArchiveRoundTrip)->Unit(benchmark::kMicrosecond);

// ... against libplist writing and reading a dictionary of the same values
// (the radius, the enabled flag) in the binary form.
void BM_PlistDictionaryRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "JX_inputRadius", plist_new_real(10));
    plist_dict_set_item(dict, "JXEnabled", plist_new_bool(1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    plist_free(dict);
    plist_t back = nullptr;
    plist_from_bin(bytes, length, &back);
    double radius = 0;
    plist_get_real_val(plist_dict_get_item(back, "JX_inputRadius"), &radius);
    benchmark::DoNotOptimize(radius);
    plist_free(back);
    plist_to_bin_free(bytes);
  }
}
BENCHMARK(BM_PlistDictionaryRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
