// Sublayer arrays kept current in place: a new version of a sublayer takes
// its old version's place in the installed parent's array, merges keep such
// an array, and every other array is rebuilt from the installed versions
// as before. Parent links never outlive the parent's handle.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

constexpr uint32_t kAll = 0x3FFFF;

Layer *installed(Context *context, uint64_t id) { return static_cast<Layer *>(context->lookup_object(id, kTypeLayer)); }

// Installs a layer with the given sublayer ids under the id.
Ref<Layer> put(Context *context, uint64_t id, std::vector<uint64_t> sublayers = {}, uint32_t groups = kAll) {
  Ref<Layer> layer = client_layer();
  if (!sublayers.empty()) layer->set_sublayers(ids_of(sublayers).get());
  context->set_object(id, layer, groups);
  return layer;
}

// The sublayers of the installed layer as installed layers of these ids.
std::vector<Layer *> layers_of(Context *context, std::vector<uint64_t> ids) {
  std::vector<Layer *> layers;
  for (uint64_t id : ids) layers.push_back(installed(context, id));
  return layers;
}

std::vector<Layer *> sublayers_of(const Layer *layer) {
  std::vector<Layer *> layers;
  const Array *array = layer ? layer->sublayers() : nullptr;
  for (uint32_t i = 0; array && i < array->count(); ++i) layers.push_back(layer->sublayer_at(i));
  return layers;
}

TEST(SublayerLinks, ANewSublayerVersionTakesItsPlaceInTheInstalledArray) {
  Ref<Context> context = make_context();
  for (uint64_t id : {1, 2, 3}) put(context.get(), id);
  Ref<Layer> parent = put(context.get(), 10, {1, 2, 3});
  Array *array = parent->sublayers();
  ASSERT_TRUE(context->lookup_handle(10, false)->sublayers_current());

  Ref<Layer> old_child(installed(context.get(), 2));
  Ref<Layer> child = put(context.get(), 2);
  EXPECT_EQ(parent->sublayers(), array);
  EXPECT_EQ(sublayers_of(parent.get()), layers_of(context.get(), {1, 2, 3}));
  EXPECT_EQ(parent->sublayer_at(1), child.get());
  EXPECT_EQ(old_child->refcount(), 1u) << "only ours is left";

  // The parent's next version keeps the array as it stands.
  Ref<Layer> next = put(context.get(), 10, {}, Layer::kGroupPosition);
  EXPECT_EQ(next->sublayers(), array);
  EXPECT_TRUE(context->lookup_handle(10, false)->sublayers_current());

  // A new mask version leaves the array alone.
  put(context.get(), 4);
  Ref<Layer> masked = client_layer();
  masked->set_mask_id(4);
  context->set_object(10, masked, Layer::kGroupMask);
  Ref<Layer> mask = put(context.get(), 4);
  Ref<Layer> last = put(context.get(), 10, {}, Layer::kGroupPosition);
  EXPECT_EQ(last->sublayers(), array);
  EXPECT_EQ(last->mask(), mask.get());
}

// Arrays that cannot be kept current are rebuilt from the installed
// versions at the parent's next merge, skipping what is not installed.
TEST(SublayerLinks, OtherArraysAreRebuiltFromTheInstalledVersions) {
  struct Case {
    const char *name;
    std::vector<uint64_t> sublayers;
    void (*change)(Context *);
    std::vector<uint64_t> expected;
    // Whether the rebuilt array can be kept current from then on (not when
    // another parent holds a sublayer, or one is listed twice).
    bool current_after;
  };
  const Case cases[] = {
      {"a deleted sublayer is left out", {1, 2, 3}, [](Context *c) { c->delete_object(2); }, {1, 3}, true},
      {"a sublayer another parent took keeps its newest version",
       {1, 2, 3},
       [](Context *c) {
         put(c, 20, {2});
         put(c, 2);
       },
       {1, 2, 3},
       false},
      {"a layer listed twice shows its newest version twice",
       {1, 2, 1},
       [](Context *c) { put(c, 1); },
       {1, 2, 1},
       false},
      {"an id no longer stored is left out",
       {1, 2, 3},
       [](Context *c) { c->set_object(3, vector_of({1}), 0); },
       {1, 2},
       true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    Ref<Context> context = make_context();
    for (uint64_t id : {1, 2, 3}) put(context.get(), id);
    put(context.get(), 10, test.sublayers);
    test.change(context.get());
    Ref<Layer> next = put(context.get(), 10, {}, Layer::kGroupPosition);
    EXPECT_EQ(sublayers_of(next.get()), layers_of(context.get(), test.expected));
    EXPECT_EQ(context->lookup_handle(10, false)->sublayers_current(), test.current_after);
  }
}

TEST(SublayerLinks, AnArrayOfValuesIsDroppedByTheMerge) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = Layer::new_layer();  // not by id: the ids stay values
  layer->set_sublayers(ids_of({1, 2}).get());
  context->set_object(10, layer, kAll);
  EXPECT_FALSE(context->lookup_handle(10, false)->sublayers_current());
  Ref<Layer> next = put(context.get(), 10, {}, Layer::kGroupPosition);
  EXPECT_EQ(next->sublayers(), nullptr);
}

// A parent's handle dies with its deletion; its children must not keep a
// link to it (their next commits mark their ancestors).
TEST(SublayerLinks, DeletingAParentCutsItsChildrensLinks) {
  Ref<Context> context = make_context();
  put(context.get(), 1);
  put(context.get(), 5);
  Ref<Layer> masked = client_layer();
  masked->set_sublayers(ids_of({1}).get());
  masked->set_mask_id(5);
  context->set_object(2, masked, kAll);
  masked = nullptr;
  ASSERT_EQ(context->lookup_handle(1, false)->parent(), context->lookup_handle(2, false));
  context->delete_object(2);
  EXPECT_EQ(context->lookup_handle(1, false)->parent(), nullptr);
  EXPECT_EQ(context->lookup_handle(5, false)->parent(), nullptr);
  put(context.get(), 1);
  put(context.get(), 5);
  EXPECT_NE(installed(context.get(), 1), nullptr);
}

// A peer can send a tree that contains itself. New versions put in place
// must not close a loop of references that would outlive the context.
TEST(SublayerLinks, ATreeThatContainsItselfIsFreedWithItsContext) {
  Ref<Layer> kept;
  {
    Ref<Context> context = make_context();
    put(context.get(), 1);
    put(context.get(), 2, {1});
    put(context.get(), 1, {2});
    for (int round = 0; round < 3; ++round) {
      put(context.get(), 2, {}, Layer::kGroupPosition);
      kept = put(context.get(), 1, {}, Layer::kGroupPosition);
    }
    context->destroy();
  }
  EXPECT_EQ(kept->refcount(), 1u) << "only ours";
}

// Random commits over a few ids: every merge gives what rebuilding the
// older array from the installed versions gives, and every array said to
// be current is.
TEST(SublayerLinks, MergesMatchRebuildingOverRandomCommits) {
  std::mt19937 random(46);
  constexpr uint64_t kIds = 8;
  Ref<Context> context = make_context();
  auto pick = [&](uint64_t n) { return uint64_t(random() % n); };
  for (int step = 0; step < 4000; ++step) {
    const uint64_t id = 1 + pick(kIds);
    const uint64_t what = pick(10);
    if (what == 0) {
      context->delete_object(id);
    } else if (what <= 3) {
      // New sublayers (ids may be missing, repeated or the layer itself).
      std::vector<uint64_t> ids;
      for (uint64_t n = pick(5); n > 0; --n) ids.push_back(1 + pick(kIds + 2));
      Ref<Layer> layer = client_layer();
      layer->set_sublayers(ids_of(ids).get());
      if (what == 3) layer->set_mask_id(1 + pick(kIds));
      context->set_object(id, layer, what == 3 ? kAll : Layer::kGroupSublayers);
    } else {
      // A merge: the expected array from the older version's elements.
      Layer *older = installed(context.get(), id);
      const Array *older_array = older ? older->sublayers() : nullptr;
      std::vector<Layer *> expected;
      bool all_current = true;
      for (uint32_t i = 0; older_array && !older_array->holds_values() && i < older_array->count(); ++i) {
        Layer *element = older->sublayer_at(i);
        Handle *h = element ? element->handle() : nullptr;
        all_current = all_current && h && h->layer() == element;
        if (h && h->layer()) expected.push_back(h->layer());
      }
      Ref<Layer> layer = put(context.get(), id, {}, Layer::kGroupPosition);
      if (!older) continue;
      if (older_array && all_current) {
        EXPECT_EQ(layer->sublayers(), older_array) << "step " << step;
      } else {
        EXPECT_EQ(sublayers_of(layer.get()), expected) << "step " << step;
        if (expected.empty()) {
          EXPECT_EQ(layer->sublayers(), nullptr) << "step " << step;
        }
      }
    }
    for (uint64_t h = 1; h <= kIds; ++h) {
      Handle *handle = context->lookup_handle(h, false);
      if (!handle || !handle->sublayers_current() || !handle->layer()) continue;
      const Layer *layer = handle->layer();
      for (uint32_t i = 0; layer->sublayers() && i < layer->sublayers()->count(); ++i) {
        Layer *element = layer->sublayer_at(i);
        ASSERT_NE(element, nullptr);
        ASSERT_NE(element->handle(), nullptr);
        EXPECT_EQ(element->handle()->layer(), element) << "step " << step;
        EXPECT_EQ(element->handle()->parent(), handle) << "step " << step;
      }
    }
  }
}

}  // namespace
