// Constraint layout: tables of constraint sets and the frames they give,
// preferred sizes, descriptions and markup text, bad sources and long
// chains.

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/layout/packed_layout.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer_defaults.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/layout/layout_test_support.h"

namespace {

class ConstraintLayoutTest : public LayerTest {};

struct C {
  int attr;
  const char* source;
  int srcAttr;
  double scale, offset;
};

void Constrain(LVLayer* l, const std::vector<C>& cs) {
  for (const C& c : cs)
    LVLayerAddConstraint(l, LVConstraint::constraintWithAttribute(c.attr, Str(c.source).get(), c.srcAttr, c.scale,
                                                                  c.offset)
                                .get());
}

enum { MinX, MidX, MaxX, Width, MinY, MidY, MaxY, Height };

TEST_F(ConstraintLayoutTest, ConstraintSets) {
  struct Case {
    const char* what;
    std::vector<C> a, b;  // constraints of sublayers named a and b
    DXRect wantA, wantB;
  } cases[] = {
      {"both edges", {{MinX, "superlayer", MinX, 1, 10}, {MaxX, "superlayer", MaxX, 1, -10}}, {},
       {{10, 7}, {180, 8}}, {{1, 2}, {3, 4}}},
      {"centred, preferred width", {{MidX, "superlayer", MidX, 1, 0}}, {}, {{75, 7}, {50, 8}}, {{1, 2}, {3, 4}}},
      // A frame of negative width is standardized.
      {"crossed edges", {{MinX, "superlayer", MinX, 1, 150}, {MaxX, "superlayer", MaxX, 1, -150}}, {},
       {{50, 7}, {100, 8}}, {{1, 2}, {3, 4}}},
      {"chained siblings", {{MinX, "superlayer", MinX, 1, 0}}, {{MinX, "a", MaxX, 1, 5}}, {{0, 7}, {50, 8}},
       {{55, 2}, {50, 4}}},
      {"half width alone", {{Width, "superlayer", Width, 0.5, 0}}, {}, {{5, 7}, {6, 8}}, {{1, 2}, {3, 4}}},
      {"half width placed", {{Width, "superlayer", Width, 0.5, 0}, {MinX, "superlayer", MinX, 1, 0}}, {},
       {{0, 7}, {100, 8}}, {{1, 2}, {3, 4}}},
      // b's minimum x, found from its own edges, gives a's through the
      // relation read backwards.
      {"solved backwards", {{Width, "superlayer", Width, 0.3, 0}},
       {{MinX, "a", MinX, 2, 10}, {MaxX, "superlayer", MaxX, 1, 0}, {Width, "superlayer", Width, 0.25, 0}},
       {{70, 7}, {60, 8}}, {{150, 2}, {50, 4}}},
      {"scale 0 never solves the source",
       {{MaxX, "superlayer", MaxX, 1, 0}, {Width, "superlayer", Width, 0.1, 0}, {MinX, "b", MinX, 0, 10}},
       {{Width, "superlayer", Width, 0.25, 0}}, {{180, 7}, {20, 8}}, {{1, 2}, {3, 4}}},
      {"y axis", {{MaxY, "superlayer", MaxY, 1, -4}, {Height, "b", Height, 1, 0}}, {{MinY, "superlayer", MinY, 1, 0}},
       {{5, 76}, {6, 20}}, {{1, 0}, {3, 20}}},
      {"rounding", {{MinX, "superlayer", MidX, 0.015, 0}, {Width, "superlayer", Width, 0.0125, 0}}, {},
       {{2, 7}, {2, 8}}, {{1, 2}, {3, 4}}},
      // Codes that are no attributes, also those whose low 16 bits are
      // one, are ignored.
      {"no attribute", {{65536, "superlayer", MinX, 1, 10}, {Width, "superlayer", Width, 0.5, 0}}, {},
       {{5, 7}, {6, 8}}, {{1, 2}, {3, 4}}},
      {"no source attribute", {{MinX, "superlayer", 65536 + MaxX, 1, -10}, {Width, "superlayer", Width, 0.5, 0}}, {},
       {{5, 7}, {6, 8}}, {{1, 2}, {3, 4}}},
      {"negative attribute", {{-65536, "superlayer", MinX, 1, 10}, {Width, "superlayer", Width, 0.5, 0}}, {},
       {{5, 7}, {6, 8}}, {{1, 2}, {3, 4}}},
  };
  for (const Case& c : cases) {
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    root->setLayoutManager(LVConstraintLayoutManager::layoutManager());
    Ref<SizedLayer> a = Sized(50, 20), b = Sized(50, 20);
    a->setName(Str("a").get());
    b->setName(Str("b").get());
    a->setFrame({{5, 7}, {6, 8}});
    b->setFrame({{1, 2}, {3, 4}});
    root->addSublayer(a.get());
    root->addSublayer(b.get());
    Constrain(a.get(), c.a);
    Constrain(b.get(), c.b);
    MRSend<void>(root.get(), MR_SELECTOR("layoutSublayers"));
    for (auto [layer, want] : {std::pair{a.get(), c.wantA}, std::pair{b.get(), c.wantB}}) {
      const DXRect f = layer->frame();
      EXPECT_DOUBLE_EQ(f.origin.x, want.origin.x) << c.what;
      EXPECT_DOUBLE_EQ(f.origin.y, want.origin.y) << c.what;
      EXPECT_DOUBLE_EQ(f.size.width, want.size.width) << c.what;
      EXPECT_DOUBLE_EQ(f.size.height, want.size.height) << c.what;
    }
  }
}

// A name carried by more than one layer belongs to the last of them, the
// superlayer's included: neighbours and the superlayer are not the source
// just because they carry the name.
TEST_F(ConstraintLayoutTest, ALaterLayerOfTheSameNameIsTheSource) {
  struct Layer {
    const char* name;
    std::vector<C> constraints;
    DXRect want;
  };
  struct Case {
    const char* what;
    std::vector<Layer> layers;  // in sublayer order, each 50 wide by preference, framed (1, 2, 3, 4) first
  } cases[] = {
      {"a neighbour and a later sibling named alike",
       {{"a", {{MinX, "superlayer", MinX, 1, 10}}, {{10, 2}, {50, 4}}},
        {"b", {{MinX, "a", MaxX, 1, 5}}, {{155, 2}, {50, 4}}},
        {"a", {{MinX, "superlayer", MinX, 1, 100}}, {{100, 2}, {50, 4}}}}},
      {"a sublayer named superlayer",
       {{"b", {{MinX, "superlayer", MinX, 1, 10}}, {{1, 2}, {3, 4}}}, {"superlayer", {}, {{1, 2}, {3, 4}}}}},
  };
  for (const Case& c : cases) {
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    std::vector<Ref<SizedLayer>> layers;
    for (const Layer& l : c.layers) {
      Ref<SizedLayer> sub = Sized(50, 20);
      sub->setName(Str(l.name).get());
      sub->setFrame({{1, 2}, {3, 4}});
      Constrain(sub.get(), l.constraints);
      root->addSublayer(sub.get());
      layers.push_back(sub);
    }
    LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
    for (size_t i = 0; i < layers.size(); ++i) {
      const DXRect f = layers[i]->frame(), want = c.layers[i].want;
      EXPECT_DOUBLE_EQ(f.origin.x, want.origin.x) << c.what << ", layer " << i;
      EXPECT_DOUBLE_EQ(f.size.width, want.size.width) << c.what << ", layer " << i;
    }
  }
}

// A chain read backwards names neither the layer before nor the
// superlayer, so every source is found by name; the chain's last name is
// carried again by a layer appended far behind it, which is then the
// source.
TEST_F(ConstraintLayoutTest, SourcesAreFoundByNameAmongManyLayers) {
  for (int n : {3, 40, 300}) {
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    std::vector<Ref<SizedLayer>> layers;
    auto add = [&](int i, const std::vector<C>& constraints) {
      Ref<SizedLayer> l = Sized(10, 10);
      l->setName(Str(("l" + std::to_string(i)).c_str()).get());
      Constrain(l.get(), constraints);
      root->addSublayer(l.get());
      layers.push_back(l);
    };
    for (int i = 0; i < n; ++i) {
      if (i == n - 1)
        add(i, {{MinX, "superlayer", MinX, 1, 0}});
      else
        add(i, {{MinX, ("l" + std::to_string(i + 1)).c_str(), MaxX, 1, 5}});
    }
    add(n - 1, {{MinX, "superlayer", MinX, 1, 1000}});
    LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
    for (int i = 0; i < n - 1; ++i)
      ASSERT_DOUBLE_EQ(layers[size_t(i)]->frame().origin.x, 1010 + 5 + (n - 2 - i) * 15) << n << " layers, layer " << i;
    EXPECT_DOUBLE_EQ(layers[size_t(n - 1)]->frame().origin.x, 0) << n;
    EXPECT_DOUBLE_EQ(layers[size_t(n)]->frame().origin.x, 1000) << n;
  }
}

TEST_F(ConstraintLayoutTest, UnknownSourceIsLoggedAndIgnored) {
  Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
  root->setName(Str("panel").get());
  Ref<SizedLayer> a = Sized(50, 20);
  a->setFrame({{5, 7}, {6, 8}});
  root->addSublayer(a.get());
  Constrain(a.get(), {{MinX, "nobody", MinX, 1, 0}, {MinY, "superlayer", MinY, 1, 3}});
  testing::internal::CaptureStderr();
  LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("invalid srcId nobody in layer panel"), std::string::npos) << log;
  const DXRect f = a->frame();
  EXPECT_DOUBLE_EQ(f.origin.x, 5);  // its x axis stays
  EXPECT_DOUBLE_EQ(f.origin.y, 3);
  EXPECT_DOUBLE_EQ(f.size.height, 20);
}

TEST_F(ConstraintLayoutTest, FloatingSublayersAreNotPlaced) {
  Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
  Ref<SizedLayer> a = Sized(50, 20);
  a->setFloating(true);
  a->setFrame({{5, 7}, {6, 8}});
  root->addSublayer(a.get());
  Constrain(a.get(), {{MinX, "superlayer", MinX, 1, 10}});
  LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
  EXPECT_DOUBLE_EQ(a->frame().origin.x, 5);
}

}  // namespace

// Floating unless set otherwise.
class FloatingByDefault : public SizedLayer {
  MR_DECLARE_CLASS(FloatingByDefault, SizedLayer)

 public:
  FloatingByDefault() : SizedLayer() {}
};
MR_DEFINE_CLASS(FloatingByDefault, SizedLayer, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), +[](MRObject*, MRSelector, MRObject* key) -> MRObject* {
    auto* k = static_cast<MRString*>(key);
    if (k->isEqualToString(Str("floating").get())) return MRNumber::numberWithBool(true).leak()->autorelease();
    return LVLayerDefaultValueForKey(k);
  });
})

// Runs its function when it hears of a change.
class RunningObserver : public MRObject {
  MR_DECLARE_CLASS(RunningObserver, MRObject)

 public:
  void observeValueForKeyPath(const MRString*, MRObject*, const MRDictionary*, void*) override {
    if (run) run();
  }
  std::function<void()> run;
};
MR_DEFINE_CLASS(RunningObserver, MRObject)

// A layer whose preferred frame size is its bounds size, and whose first
// asking runs a function.
class AskedLayer : public LVLayer {
  MR_DECLARE_CLASS(AskedLayer, LVLayer)

 public:
  AskedLayer() : LVLayer(AskedLayer::classRecord()) {}
  std::function<void()> onAsk;
};
MR_DEFINE_CLASS(AskedLayer, LVLayer, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("preferredFrameSize"), +[](MRObject* self, MRSelector) -> DXSize {
    auto* l = static_cast<AskedLayer*>(self);
    if (auto run = std::move(l->onAsk)) run();
    return l->bounds().size;
  });
})

namespace {

// Floating comes from the layer's own value, its class's default or its
// style, in any order of sublayers of different classes, in the layout and
// in the preferred size.
TEST_F(ConstraintLayoutTest, FloatingFromValueClassOrStyle) {
  enum From { kPlain, kSetTrue, kClass, kClassSetFalse, kStyleTrue };
  const std::vector<std::pair<From, bool>> sequence = {{kPlain, false},        {kSetTrue, true}, {kClass, true},
                                                       {kClass, true},         {kPlain, false},  {kClassSetFalse, false},
                                                       {kStyleTrue, true},     {kPlain, false},  {kClass, true}};
  auto make = [](From from) {
    Ref<SizedLayer> l = from == kClass || from == kClassSetFalse ? Ref<SizedLayer>(MRMake<FloatingByDefault>().get())
                                                                 : Sized(0, 0);
    l->preferred = DXSize{50, 20};
    if (from == kSetTrue) l->setFloating(true);
    if (from == kClassSetFalse) l->setFloating(false);
    if (from == kStyleTrue) {
      Ref<MRMutableDictionary> style = MRMutableDictionary::dictionary();
      style->setObject(MRNumber::numberWithBool(true).get(), Str("floating").get());
      l->setStyle(style.get());
    }
    return l;
  };
  Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
  std::vector<Ref<SizedLayer>> layers;
  for (const auto& [from, floating] : sequence) {
    Ref<SizedLayer> l = make(from);
    ASSERT_EQ(l->isFloating(), floating) << layers.size();
    l->setFrame({{5, 7}, {6, 8}});
    Constrain(l.get(), {{MinX, "superlayer", MinX, 1, 10}});
    root->addSublayer(l.get());
    layers.push_back(l);
  }
  LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
  for (size_t i = 0; i < layers.size(); ++i)
    EXPECT_DOUBLE_EQ(layers[i]->frame().origin.x, sequence[i].second ? 5 : 10) << "sublayer " << i;

  // The preferred size, sublayers in the reverse order, a floating one
  // first: the floating ones, 1000 in from both edges, would make the width
  // 2050 before the others make it 70.
  Ref<LVLayer> sized = MRMake<LVLayer>(DXRect{{0, 0}, {7, 9}});
  for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
    Ref<SizedLayer> l = make(it->first);
    const double inset = it->second ? 1000 : 10;
    Constrain(l.get(), {{MinX, "superlayer", MinX, 1, inset}, {MaxX, "superlayer", MaxX, 1, -inset}});
    sized->addSublayer(l.get());
  }
  EXPECT_DOUBLE_EQ(LVConstraintLayoutManager::layoutManager()->preferredSizeOfLayer(sized.get()).width, 70);
}

// Sublayers already where their constraints put them, of plain geometry
// and otherwise: layout leaves each with the values that setting its
// frame gives, position and bounds marked as set by the caller.
TEST_F(ConstraintLayoutTest, SublayersAlreadyInPlace) {
  struct Case {
    const char* what;
    void (*set)(LVLayer*);
    double offset;  // minX = superlayer.minX + offset
    DXPoint wantPosition;
    double wantWidth;
  } cases[] = {
      {"plain, in place", [](LVLayer* l) { l->setFrame({{10, 4}, {8, 6}}); }, 10, {14, 7}, 8},
      {"plain, one off", [](LVLayer* l) { l->setFrame({{11, 4}, {8, 6}}); }, 10, {14, 7}, 8},
      // The frame's y is position.y - 3: setting it back gives (0.1 - 3) + 3.
      {"a fractional position on the other axis",
       [](LVLayer* l) {
         l->setPosition({14, 0.1});
         l->setBounds({{0, 0}, {8, 6}});
       },
       10, {14, (0.1 - 3.0) + 3.0}, 8},
      {"never set by the caller", [](LVLayer*) {}, 0, {0, 0}, 0},
      {"an anchor point of its own",
       [](LVLayer* l) {
         l->setAnchorPoint({0, 0});
         l->setFrame({{10, 4}, {8, 6}});
       },
       10, {10, 4}, 8},
      {"a bounds origin of its own",
       [](LVLayer* l) {
         l->setBounds({{3, 3}, {8, 6}});
         l->setPosition({14, 7});
       },
       10, {14, 7}, 8},
      {"a transform", [](LVLayer* l) {
         l->setFrame({{10, 4}, {8, 6}});
         l->setAffineTransform(DXAffineTransform{2, 0, 0, 1, 0, 0});
       },
       10, {18, 7}, 8},
  };
  for (const Case& c : cases) {
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    Ref<LVLayer> l = LVLayer::layer();
    c.set(l.get());
    Constrain(l.get(), {{MinX, "superlayer", MinX, 1, c.offset}});
    root->addSublayer(l.get());
    LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(root.get());
    EXPECT_EQ(l->position().x, c.wantPosition.x) << c.what;
    EXPECT_EQ(l->position().y, c.wantPosition.y) << c.what;
    EXPECT_EQ(l->bounds().size.width, c.wantWidth) << c.what;
    for (const char* key : {"position", "bounds"})
      EXPECT_TRUE(MRSend<bool>(l.get(), MR_SELECTOR("shouldArchiveValueForKey:"), static_cast<MRObject*>(Str(key).get())))
          << c.what << ": " << key;
  }
}

// Code that layout runs (observers of a placed layer, a subclass's
// preferred size) may move sublayers that layout read before: they are
// placed where their constraints put them all the same.
TEST_F(ConstraintLayoutTest, SublayersMovedWhileLayoutRunsArePlaced) {
  auto* manager = LVConstraintLayoutManager::layoutManager();
  {
    // a moves; b, already in place behind it, is moved away by a's observer.
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer();
    a->setName(Str("a").get());
    a->setFrame({{0, 0}, {10, 10}});
    b->setFrame({{25, 0}, {10, 10}});
    Constrain(a.get(), {{MinX, "superlayer", MinX, 1, 10}});
    Constrain(b.get(), {{MinX, "a", MaxX, 1, 5}});
    root->addSublayer(a.get());
    root->addSublayer(b.get());
    Ref<RunningObserver> observer = MRMake<RunningObserver>();
    observer->run = [&] { b->setFrame({{500, 0}, {10, 10}}); };
    a->addObserver(observer.get(), Str("position").get(), 0, nullptr);
    manager->layoutSublayersOfLayer(root.get());
    a->removeObserver(observer.get(), Str("position").get());
    EXPECT_EQ(a->frame().origin.x, 10);
    EXPECT_EQ(b->frame().origin.x, 25) << "moved by an observer";
  }
  {
    // b is in place; asking the later c for its preferred size moves b away.
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    Ref<LVLayer> b = LVLayer::layer();
    Ref<AskedLayer> c = MRMake<AskedLayer>();
    b->setFrame({{10, 0}, {10, 10}});
    c->setFrame({{30, 0}, {10, 10}});
    c->onAsk = [&] { b->setFrame({{500, 0}, {10, 10}}); };
    Constrain(b.get(), {{MinX, "superlayer", MinX, 1, 10}});
    Constrain(c.get(), {{MinX, "superlayer", MinX, 1, 30}});
    root->addSublayer(b.get());
    root->addSublayer(c.get());
    manager->layoutSublayersOfLayer(root.get());
    EXPECT_EQ(b->frame().origin.x, 10) << "moved by a preferred size";
    EXPECT_EQ(c->frame().origin.x, 30);
  }
}

TEST_F(ConstraintLayoutTest, PreferredSize) {
  Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {7, 9}});
  Ref<SizedLayer> a = Sized(50, 20);
  a->setName(Str("a").get());
  root->addSublayer(a.get());
  Constrain(a.get(), {{MinX, "superlayer", MinX, 1, 10}, {MaxX, "superlayer", MaxX, 1, -10}});
  const DXSize s = LVConstraintLayoutManager::layoutManager()->preferredSizeOfLayer(root.get());
  EXPECT_DOUBLE_EQ(s.width, 70);  // 10 + 50 + 10
  EXPECT_DOUBLE_EQ(s.height, 9);  // not derived: the bounds height
  EXPECT_DOUBLE_EQ(root->sizeRequisition().width, 70);
}

TEST_F(ConstraintLayoutTest, LongChainIsSolvedWithoutRecursion) {
  const int n = 100000;
  Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
  std::vector<Ref<SizedLayer>> layers;
  Ref<MRMutableArray> all = MRMutableArray::array();
  for (int i = 0; i < n; ++i) {
    Ref<SizedLayer> l = Sized(10, 10);
    l->setName(MRString::stringWithFormat("l%d", i).get());
    Ref<MRString> previous = i == 0 ? Str("superlayer") : MRString::stringWithFormat("l%d", i - 1);
    Ref<LVConstraint> k =
        LVConstraint::constraintWithAttribute(MinX, previous.get(), i == 0 ? MinX : MaxX, 1, i == 0 ? 0 : 5);
    LVLayerSetConstraints(l.get(), MRArray::arrayWithObjects({k.get()}).get());
    all->addObject(l.get());
    layers.push_back(l);
  }
  root->setSublayers(all.get());
  // Laid out on a thread with a small stack, as worker threads have: a
  // walk that recursed once per relation would overflow it.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  auto run = +[](void* layer) -> void* {
    LVTransaction::begin();
    LVConstraintLayoutManager::layoutManager()->layoutSublayersOfLayer(static_cast<LVLayer*>(layer));
    LVTransaction::commit();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, root.get()), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_DOUBLE_EQ(layers[1]->frame().origin.x, 15);
  EXPECT_DOUBLE_EQ(layers[n - 1]->frame().origin.x, 15.0 * (n - 1));
  EXPECT_DOUBLE_EQ(layers[n - 1]->frame().size.width, 10);
}

// Large layouts take their memory from a block the thread keeps between
// layouts. The first sublayer's preferred size comes from a constraint
// layout of its own, large too, solved while the outer solver holds its
// block; the outer layout is then repeated (reusing the block) and followed
// by a smaller one and a larger one.
TEST_F(ConstraintLayoutTest, LargeLayoutsNestedAndRepeated) {
  auto chain = [](LVLayer* root, int n, const char* prefix, C first, bool pinEnd) {
    std::vector<Ref<SizedLayer>> layers;
    for (int i = 0; i < n; ++i) {
      Ref<SizedLayer> l = Sized(10, 10);
      const std::string name = prefix + std::to_string(i);
      l->setName(Str(name.c_str()).get());
      if (i == 0)
        Constrain(l.get(), {first});
      else
        Constrain(l.get(), {{MinX, (prefix + std::to_string(i - 1)).c_str(), MaxX, 1, 5}});
      if (pinEnd && i == n - 1) Constrain(l.get(), {{MaxX, "superlayer", MaxX, 1, 0}});
      root->addSublayer(l.get());
      layers.push_back(l);
    }
    return layers;
  };
  auto* manager = LVConstraintLayoutManager::layoutManager();
  const int inner = 3000;
  Ref<LVLayer> nested = MRMake<LVLayer>(DXRect{{0, 0}, {1, 1}});
  nested->setName(Str("nested").get());
  nested->setLayoutManager(manager);
  chain(nested.get(), inner, "n", {MinX, "superlayer", MinX, 1, 0}, true);
  Constrain(nested.get(), {{MinX, "superlayer", MinX, 1, 0}});
  const double nestedWidth = 10.0 * inner + 5.0 * (inner - 1);
  for (int n : {4000, 4000, 500, 6000}) {
    Ref<LVLayer> root = MRMake<LVLayer>(DXRect{{0, 0}, {200, 100}});
    root->addSublayer(nested.get());
    std::vector<Ref<SizedLayer>> layers = chain(root.get(), n, "l", {MinX, "nested", MaxX, 1, 5}, false);
    // Its own width is asked for afresh each time.
    nested->setSizeRequisition(DXSize{0, 0});
    manager->layoutSublayersOfLayer(root.get());
    ASSERT_DOUBLE_EQ(nested->frame().size.width, nestedWidth) << n;
    for (int i = 0; i < n; ++i)
      ASSERT_DOUBLE_EQ(layers[size_t(i)]->frame().origin.x, nestedWidth + 5 + 15.0 * i) << n << " layers, layer " << i;
    nested->removeFromSuperlayer();
  }
}

TEST_F(ConstraintLayoutTest, Description) {
  struct Case {
    double scale, offset;
    const char* want;
  } cases[] = {{1, 0, "[Width = superlayer.Width]"},
               {0.5, 0, "[Width = superlayer.Width * 0.5]"},
               {1, -4, "[Width = superlayer.Width + -4]"},
               {2, 3, "[Width = superlayer.Width * 2 + 3]"}};
  for (const Case& c : cases) {
    Ref<LVConstraint> k = LVConstraint::constraintWithAttribute(Width, Str("superlayer").get(), Width, c.scale, c.offset);
    EXPECT_EQ(std::string(k->description()->UTF8String()), c.want);
  }
  Ref<LVConstraint> k = LVConstraint::constraintWithAttribute(MaxY, Str("title").get(), MinY, 0.25, -4);
  EXPECT_EQ(std::string(k->markupText()->UTF8String()), "maxy = title.miny * 0.25 + -4");
}

TEST_F(ConstraintLayoutTest, AddConstraintAppends) {
  Ref<LVLayer> l = LVLayer::layer();
  EXPECT_EQ(LVLayerGetConstraints(l.get()), nullptr);
  Constrain(l.get(), {{MinX, "superlayer", MinX, 1, 0}});
  MRSend<void>(l.get(), MR_SELECTOR("addConstraint:"),
               static_cast<MRObject*>(LVConstraint::constraintWithAttribute(MaxX, Str("b").get(), MinX).get()));
  MRArray* cs = LVLayerGetConstraints(l.get());
  ASSERT_TRUE(cs);
  ASSERT_EQ(cs->count(), 2u);
  EXPECT_EQ(static_cast<LVConstraint*>(cs->objectAtIndex(1))->attribute(), MaxX);
}

}  // namespace
