// Layout of 10,000 sublayers by the box, table (100 × 100) and wrapped
// managers, and of 10,000 and 20,000 siblings chained by
// "minX = previous.maxX + 5" under the constraint manager. The root's width
// alternates between iterations (outside the timing), so that layouts move
// their sublayers. The width does not move the chain, whose first sibling
// is at the superlayer's minX (each layout derives every frame and stores
// nothing new); the moving chain's first sibling is at
// "superlayer.maxX - 1000" instead, so that every sibling moves by one
// each time.
//
// Every case's tree is built before the first case runs, in a fixed order,
// and lives until the program ends: no tree is built in memory that a freed
// tree of an earlier case left scattered, so the cases (and the two chain
// sizes) are timed in the same conditions, and repetitions may interleave.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction_class.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

enum Kind { kBox, kTable, kWrapped, kChain, kMovingChain };

struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  LVLayoutManagerBase* manager = nullptr;

  Tree(Kind kind, int n) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {1000, 1000}});
    Ref<MRMutableArray> all = MRMutableArray::array();
    for (int i = 0; i < n; ++i) {
      Ref<LVLayer> l = LVLayer::layer();
      l->setBounds({{0, 0}, {8, 6}});
      if (kind == kTable) {
        LVLayerSetTableRow(l.get(), uint32_t(i / 100));
        LVLayerSetTableColumn(l.get(), uint32_t(i % 100));
      }
      if (kind == kChain || kind == kMovingChain) {
        Ref<MRString> name = MRString::stringWithFormat("l%d", i);
        l->setName(name.get());
        Ref<MRString> previous = i == 0 ? MRString::stringWithUTF8String("superlayer") : MRString::stringWithFormat("l%d", i - 1);
        const bool moving = kind == kMovingChain;
        Ref<LVConstraint> k = LVConstraint::constraintWithAttribute(
            kLVConstraintMinX, previous.get(), i == 0 && !moving ? kLVConstraintMinX : kLVConstraintMaxX, 1,
            i == 0 ? (moving ? -1000 : 0) : 5);
        LVLayerSetConstraints(l.get(), MRArray::arrayWithObjects({k.get()}).get());
      }
      all->addObject(l.get());
    }
    root->setSublayers(all.get());
    switch (kind) {
      case kBox: manager = LVBoxLayoutManager::layoutManager(); LVLayerSetLayoutFlags(root.get(), 1 | 8); break;
      case kTable: manager = LVTableLayoutManager::layoutManager(); LVLayerSetLayoutFlags(root.get(), 1 | 2 | 64); break;
      case kWrapped: manager = LVWrappedLayoutManager::layoutManager(); break;
      case kChain:
      case kMovingChain: manager = LVConstraintLayoutManager::layoutManager(); break;
    }
    LVTransaction::commit();
  }
};

struct Case {
  Kind kind;
  int n;
};
constexpr Case kCases[] = {{kBox, 10000},   {kTable, 10000},       {kWrapped, 10000},     {kChain, 10000},
                           {kChain, 20000}, {kMovingChain, 10000}, {kMovingChain, 20000}};

Tree& treeFor(Kind kind, int n) {
  static std::vector<std::unique_ptr<Tree>>* const trees = [] {
    MRAutoreleasePool pool;
    auto* all = new std::vector<std::unique_ptr<Tree>>;
    for (const Case& c : kCases) all->push_back(std::make_unique<Tree>(c.kind, c.n));
    return all;
  }();
  for (size_t i = 0; i < std::size(kCases); ++i)
    if (kCases[i].kind == kind && kCases[i].n == n) return *(*trees)[i];
  std::abort();
}

void run(benchmark::State& state, Kind kind) {
  Tree& tree = treeFor(kind, int(state.range(0)));
  MRAutoreleasePool pool;
  double width = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    LVTransaction::commit();
    LVTransaction::begin();
    width = width == 1000 ? 1001 : 1000;
    tree.root->setBounds({{0, 0}, {width, 1000}});
    state.ResumeTiming();
    tree.manager->layoutSublayersOfLayer(tree.root.get());
  }
  LVTransaction::commit();
}

void BM_BoxLayout(benchmark::State& state) { run(state, kBox); }
void BM_TableLayout(benchmark::State& state) { run(state, kTable); }
void BM_WrappedLayout(benchmark::State& state) { run(state, kWrapped); }
void BM_ConstraintChain(benchmark::State& state) { run(state, kChain); }
void BM_MovingConstraintChain(benchmark::State& state) { run(state, kMovingChain); }

}  // namespace

BENCHMARK(BM_BoxLayout)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableLayout)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrappedLayout)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstraintChain)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingConstraintChain)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
