// Render contexts: objects by id, layers behind handles with their ids
// resolved and partial commits merged, the root layer, slots, the dirty
// area and destruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "platform/dizuzi/server/region.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/command_stream.h"
#include "render/objects/proxy.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

// Used as the mask of changed groups, with its low 18 bits set. Committing with it takes nothing
// over from the previous version of a layer; a mask of 0 takes everything that copy_properties
// handles.
constexpr uint32_t kAll = 0x3FFFF;

TEST(RenderContext, SameObjectTwiceKeepsOneReference) {
  Ref<Context> context = make_context();
  Ref<Vector> v = vector_of({1, 2});
  context->set_object(5, v, 0);
  context->set_object(5, v, 0);
  // Storing an object again under the same id must not add a reference, or the single
  // delete_object below would leave one behind.
  EXPECT_EQ(v->refcount(), 2u);  // ours and the context's
  EXPECT_EQ(context->lookup_object(5, kTypeVector), v.get());
  // A look-up with a type gives null when the stored object is of another type; type 0 accepts
  // whatever is there.
  EXPECT_EQ(context->lookup_object(5, kTypeLayer), nullptr);
  EXPECT_EQ(context->lookup_object(5, 0), v.get());
  context->delete_object(5);
  EXPECT_EQ(v->refcount(), 1u);
  // Id 0 stands for no object, so the call takes no reference.
  context->set_object(0, v, 0);
  EXPECT_EQ(v->refcount(), 1u);
}

TEST(RenderContext, LayersLiveBehindHandles) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = client_layer();
  context->set_object(7, layer, kAll);
  Handle *handle = context->lookup_handle(7, false);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->layer(), layer.get());
  EXPECT_EQ(layer->handle(), handle);
  // The installed layer is tied to its handle and no longer refers to other layers by id.
  EXPECT_FALSE(layer->by_id());
  EXPECT_EQ(context->lookup_object(7, kTypeLayer), layer.get());
  EXPECT_EQ(context->lookup_object(7, 0), layer.get());
  // The handle is an inner matter of the context: both object look-ups above give the layer, and
  // the handle comes from lookup_handle.
  EXPECT_EQ(context->lookup_object(7, kTypeHandle), nullptr);
  EXPECT_EQ(handle->handle_flags() & 0x3Bu, 0x3Bu);
  // The very same layer again changes nothing.
  handle->clear_flags(~0u);
  // With the flags cleared first, any work done for the repeated commit would show up here, even
  // though the mask says that all groups changed.
  context->set_object(7, layer, kAll);
  EXPECT_EQ(handle->handle_flags(), 0u);
  context->delete_object(7);
  EXPECT_EQ(context->lookup_handle(7, false), nullptr);
  EXPECT_EQ(layer->refcount(), 1u);
}

TEST(RenderContext, SublayerIdsResolveInOrderSkippingMissingOnes) {
  Ref<Context> context = make_context();
  Ref<Layer> a = client_layer();
  Ref<Layer> b = client_layer();
  Ref<Layer> mask = client_layer();
  context->set_object(1, a, kAll);
  context->set_object(2, b, kAll);
  context->set_object(3, mask, kAll);
  Ref<Layer> parent = client_layer();
  // The ids 2, 99, 1 become the layers b, a: the order of the list is kept and not that of the
  // ids, and 99, which is not stored, leaves no gap.
  parent->set_sublayers(ids_of({2, 99, 1}).get());
  parent->set_mask_id(3);
  context->set_object(10, parent, kAll);
  ASSERT_NE(parent->sublayers(), nullptr);
  ASSERT_EQ(parent->sublayers()->count(), 2u);
  EXPECT_EQ(parent->sublayer_at(0), b.get());
  EXPECT_EQ(parent->sublayer_at(1), a.get());
  EXPECT_EQ(parent->mask(), mask.get());
  Handle *parent_handle = context->lookup_handle(10, false);
  EXPECT_EQ(context->lookup_handle(1, false)->parent(), parent_handle);
  // The mask hangs below the parent just as a sublayer does, so its handle gets the same parent
  // link.
  EXPECT_EQ(context->lookup_handle(3, false)->parent(), parent_handle);
  // No id stored: no sublayer array.
  Ref<Layer> lonely = client_layer();
  lonely->set_sublayers(ids_of({98}).get());
  context->set_object(11, lonely, kAll);
  // Callers must therefore expect null here and not an array of count 0.
  EXPECT_EQ(lonely->sublayers(), nullptr);
}

TEST(RenderContext, PartialCommitTakesTheOtherGroupsFromThePreviousVersion) {
  Ref<Context> context = make_context();
  Ref<Layer> sub = client_layer();
  context->set_object(1, sub, kAll);
  Ref<Layer> first = client_layer();
  first->set_position({10, 20});
  first->set_opacity(0.5f);
  first->set_background_color(0xFF0000FF);
  first->set_sublayers(ids_of({1}).get());
  context->set_object(2, first, kAll);

  // Only the position group changes.
  Ref<Layer> second = client_layer();
  second->set_position({30, 40});
  // Opacity travels with the position group, so this 0.25 wins over the earlier 0.5 although the
  // mask names just that group.
  second->set_opacity(0.25f);
  context->set_object(2, second, Layer::kGroupPosition);
  EXPECT_EQ(context->lookup_object(2, kTypeLayer), second.get());
  EXPECT_EQ(second->position().x, 30);
  EXPECT_EQ(second->opacity(), 0.25f);
  // The background colour was not set on the new version and its group is not in the mask, so it
  // comes from the first one.
  EXPECT_EQ(second->background_color(), 0xFF0000FFu);
  // The same array object and not a copy, which is possible because the layers in it are still the
  // current ones.
  EXPECT_EQ(second->sublayers(), first->sublayers());  // all current: shared

  // A new version of the sublayer takes the old one's place in the
  // installed parent's array, which the next merge keeps.
  Ref<Layer> sub2 = client_layer();
  context->set_object(1, sub2, kAll);
  EXPECT_EQ(second->sublayer_at(0), sub2.get());
  // The array was changed in place, and the first version shares it, so no reference to the old
  // sublayer is left in either version.
  EXPECT_EQ(sub->refcount(), 1u);  // only ours
  Ref<Layer> third = client_layer();
  context->set_object(2, third, Layer::kGroupPosition);
  ASSERT_NE(third->sublayers(), nullptr);
  EXPECT_EQ(third->sublayers(), second->sublayers());
  EXPECT_EQ(third->sublayer_at(0), sub2.get());
  // The position was never set on this version, but its group is marked as changed. The default 0
  // therefore stands, and the 30 of the previous version is not taken over.
  EXPECT_EQ(third->position().x, 0);
}

// A new version that leaves a filter group unchanged gets the previous
// version's filter objects, whether the previous one goes with the commit
// or something else (a renderer, an animation) still holds it, which then
// keeps its filters too.
TEST(RenderContext, UnchangedFilterGroupsPassToTheNewVersion) {
  struct Case {
    const char *name;
    uint32_t group;
    // The common return type lets one loop compare filter arrays and the single filter by pointer.
    Object *(*get)(const Layer *);
  };
  const Case cases[] = {
      {"filters", Layer::kGroupFilters, [](const Layer *l) -> Object * { return l->filters(); }},
      {"background filters", Layer::kGroupBackgroundFilters,
       [](const Layer *l) -> Object * { return l->background_filters(); }},
      {"compositing filter", Layer::kGroupCompositingFilter,
       [](const Layer *l) -> Object * { return l->compositing_filter(); }},
  };
  for (const Case &c : cases) {
    for (bool held : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (held ? ", older version held" : ", older version let go"));
      Ref<Context> context = make_context();
      Ref<Filter> filter = Filter::new_filter(LVInternAtomWithCString("multiply", true), nullptr, 0, nullptr,
                                              nullptr, false);
      Object *elements[] = {filter.get()};
      Ref<Array> filters = Array::new_array(1, reinterpret_cast<const void *const *>(elements), true, 0);
      Ref<Array> background = Array::new_array(1, reinterpret_cast<const void *const *>(elements), true, 0);
      Ref<Layer> first = client_layer();
      first->set_filters(filters.get());
      first->set_background_filters(background.get());
      first->set_compositing_filter(filter.get());
      context->set_object(4, first, kAll);
      Object *object = c.get(first.get());
      // Counted while the first version still holds the object, as the base for the two outcomes
      // below.
      const uint32_t count = object->refcount();
      if (!held) first = nullptr;  // the handle holds the only reference

      Ref<Layer> second = client_layer();
      second->set_opacity(0.5f);
      context->set_object(4, second, Layer::kGroupPosition);
      EXPECT_EQ(context->lookup_object(4, kTypeLayer), second.get());
      EXPECT_EQ(c.get(second.get()), object);
      if (held) {
        EXPECT_EQ(c.get(first.get()), object);
        // Both versions hold the object now: the new one shares it and must not take it away from
        // the older one.
        EXPECT_EQ(object->refcount(), count + 1);
      } else {
        // The older version's reference went with it and the new version's took its place, so the
        // count stays the same.
        EXPECT_EQ(object->refcount(), count);
      }

      // A version that changes the group leaves the others as they were.
      Ref<Layer> third = client_layer();
      context->set_object(4, third, Layer::kGroupPosition | c.group);
      // The group is named as changed and nothing was set for it, so the filter is gone. This is
      // how a commit removes one.
      EXPECT_EQ(c.get(third.get()), nullptr);
      for (const Case &other : cases) {
        if (other.group != c.group) {
          EXPECT_EQ(other.get(third.get()), other.get(second.get()));
        }
      }
    }
  }
}

// The mask names the groups that changed, so the copy works on the others: with all groups nothing
// is copied, with 0 the older layer's properties are.
TEST(RenderContext, CopyPropertiesWithAllOrNoGroups) {
  Ref<Layer> older = Layer::new_layer();
  older->set_position({1, 2});
  older->set_opacity(0.5f);
  older->set_transform(vector_of(std::vector<double>(16, 1)).get());
  older->set_hidden(true);
  older->set_corner_radius(3);
  Ref<Layer> all = Layer::new_layer();
  all->copy_properties(older.get(), kAll);
  // Nothing copied also means that no extension record was made.
  EXPECT_EQ(all->ext(), nullptr);
  EXPECT_EQ(all->position().x, 0);
  EXPECT_FALSE(all->hidden());
  Ref<Layer> none = Layer::new_layer();
  none->copy_properties(older.get(), 0);
  EXPECT_EQ(none->position().y, 2);
  EXPECT_EQ(none->opacity(), 0.5f);
  // The transform is shared by pointer and not duplicated.
  EXPECT_EQ(none->transform(), older->transform());
  EXPECT_TRUE(none->hidden());
  EXPECT_EQ(none->corner_radius(), 3);
}

TEST(RenderContext, AnimationsOfAnIdOutliveLayerVersions) {
  Ref<Context> context = make_context();
  Ref<TestAnimation> a = TestAnimation::make(0, 1, "opacity");
  // No layer has this id yet. The call makes the handle, which holds the animation until a layer
  // arrives.
  context->add_animation(4, a);
  Handle *handle = context->lookup_handle(4, false);
  ASSERT_NE(handle, nullptr);
  Ref<Layer> first = client_layer();
  context->set_object(4, first, kAll);
  ASSERT_NE(first->animations(), nullptr);
  EXPECT_EQ(first->animations()->object_at(0), a.get());
  // Installing the layer gave it the array of animations, so the handle has nothing left to pass
  // on.
  EXPECT_EQ(handle->handle_flags() & Handle::kFlagAnimationsChanged, 0u);
  Ref<Layer> second = client_layer();
  context->set_object(4, second, kAll);
  // The list did not change between the two commits, so the new version gets the same array.
  EXPECT_EQ(second->animations(), first->animations());
  context->remove_all_animations(4);
  Ref<Layer> third = client_layer();
  context->set_object(4, third, kAll);
  EXPECT_EQ(third->animations(), nullptr);
  // Objects that are not animations are not added.
  context->add_animation(4, vector_of({1}));
  EXPECT_EQ(handle->animation_list(), nullptr);
}

TEST(RenderContext, ContentsProxiesResolveInTheContext) {
  Ref<Context> context = make_context();
  Ref<Vector> image = vector_of({1});
  context->set_object(50, image, 0);
  Ref<Layer> layer = client_layer();
  layer->set_contents(Proxy::new_proxy(Proxy::kKindContextObject, 50).get());
  context->set_object(51, layer, kAll);
  EXPECT_EQ(layer->contents(), image.get());
}

TEST(RenderContext, RootLayer) {
  Ref<Context> context = make_context();
  Ref<Layer> root = client_layer();
  context->set_object(1, root, kAll);
  // Clears what the installation set, so that the exact comparison below sees the flag from
  // set_layer_id alone.
  context->lookup_handle(1, false)->clear_flags(~0u);
  context->set_layer_id(1);
  EXPECT_EQ(context->root_layer(), root.get());
  EXPECT_EQ(context->root_layer_handle()->handle_flags(), uint32_t(Handle::kFlagRedraw));
  context->root_layer_handle()->set_bounds(LV::Bounds(0, 0, 10, 10));
  // The region is a copy that belongs to the caller, hence the release below.
  auto region = static_cast<DXSRegionRef>(context->copy_bounds_region());
  ASSERT_NE(region, nullptr);
  EXPECT_FALSE(DXSRegionIsEmpty(region));
  DXSReleaseRegion(region);
  // From here on the dirty shape can hold nothing but what the change of root adds.
  context->reset_dirty_shape();
  // No layer is stored under 2. The old root still has to vanish from the screen, so its handle is
  // flagged and its bounds become dirty, while root_layer() gives null.
  context->set_layer_id(2);
  EXPECT_EQ(context->lookup_handle(1, false)->handle_flags() & Handle::kFlagGeometry, uint32_t(Handle::kFlagGeometry));
  ASSERT_NE(context->dirty_shape(), nullptr);
  LV::Bounds dirty;
  context->dirty_shape()->get_bounds(dirty);
  EXPECT_EQ(dirty, LV::Bounds(0, 0, 10, 10));
  EXPECT_EQ(context->root_layer(), nullptr);
}

TEST(RenderContext, DirtyShapeBecomesItsBoundingBoxAbove64Words) {
  for (int count : {9, 10}) {
    Ref<Context> context = make_context();
    // The boxes lie on a diagonal with gaps between them, so none can merge with another and the
    // shape grows with each one. Nine take 59 words and stay exact; the tenth goes over the limit.
    for (int i = 0; i < count; ++i) context->invalidate(LV::Bounds(i * 20, i * 20, 10, 10));
    if (count == 9) {
      ASSERT_NE(context->dirty_shape(), nullptr);
      EXPECT_EQ(context->dirty_shape()->size(), 59);
    } else {
      EXPECT_EQ(context->dirty_shape(), nullptr);
      // The last box starts at 9 * 20 = 180 and is 10 wide, so the bounding box ends at 190. From
      // then on the shape is null and readers have to use dirty_bounds().
      EXPECT_EQ(context->dirty_bounds(), LV::Bounds(0, 0, 190, 190));
      context->invalidate(LV::Bounds(500, 500, 1, 1));
      // While the area is kept as a box, a further rectangle merely stretches it: 500 + 1 = 501.
      EXPECT_EQ(context->dirty_bounds(), LV::Bounds(0, 0, 501, 501));
      // A reset also brings the exact shape back, empty at first.
      context->reset_dirty_shape();
      ASSERT_NE(context->dirty_shape(), nullptr);
      EXPECT_TRUE(context->dirty_shape()->is_empty());
    }
  }
}

TEST(RenderContext, InvalidateWithAShapeAddsItsPartInsideTheBounds) {
  Ref<Context> context = make_context();
  // A rectangle without width adds nothing, but the shape is there and empty, not null.
  context->invalidate(LV::Bounds(0, 0, 0, 5), nullptr);
  EXPECT_TRUE(context->dirty_shape()->is_empty());
  LV::Shape *two = LV::Shape::new_shape(LV::Bounds(0, 0, 10, 10));
  LV::shape_union(&two, LV::Bounds(20, 0, 10, 10));
  // The bounds span x from 5 to 25 and y from 0 to 5. They cut the two boxes down to 5 to 10 and
  // 20 to 25, each 5 by 5, so the area is 50 although the bounding box covers 100.
  context->invalidate(LV::Bounds(5, 0, 20, 5), two);
  LV::Bounds b;
  context->dirty_shape()->get_bounds(b);
  EXPECT_EQ(b, LV::Bounds(5, 0, 20, 5));
  EXPECT_EQ(context->dirty_shape()->area(), 50);
  two->unref();
  // A rectangle in fractions is widened to whole units: 0.5 to 1.5 becomes 0 to 2 on both axes.
  // That adds 4, since nothing so far reaches left of x = 5.
  context->invalidate(DXRect{{0.5, 0.5}, {1, 1}});
  EXPECT_EQ(context->dirty_shape()->area(), 54);
}

TEST(RenderContext, SlotsBelongToTheirContext) {
  Ref<Context> a = make_context();
  Ref<Context> b = make_context();
  const uint32_t slot = a->new_slot();
  ASSERT_NE(slot, 0u);
  // A new slot is empty until its owner puts something in it.
  EXPECT_EQ(Context::copy_slot(slot), nullptr);
  Ref<Vector> v = vector_of({3});
  // The slot was made by the other context, so this call and the delete_slot below have no effect.
  // The look-up itself goes by slot number and asks for no context.
  b->set_slot(slot, v);
  EXPECT_EQ(Context::copy_slot(slot), nullptr);
  a->set_slot(slot, v);
  EXPECT_EQ(Context::copy_slot(slot).get(), v.get());
  b->delete_slot(slot);
  EXPECT_EQ(Context::copy_slot(slot).get(), v.get());
  // Destroying the owner empties its slots and drops the reference that the slot held.
  a->destroy();
  EXPECT_EQ(Context::copy_slot(slot), nullptr);
  EXPECT_EQ(v->refcount(), 1u);
}

TEST(RenderContext, DestroyedContextsAreNotFoundButLiveOn) {
  Ref<Context> context = make_context();
  const uint32_t id = context->id();
  EXPECT_EQ(Context::context_by_id(id).get(), context.get());
  EXPECT_EQ(Context::context_by_id(0), nullptr);
  Ref<Layer> layer = client_layer();
  context->set_object(3, layer, kAll);
  context->destroy();
  EXPECT_TRUE(context->destroyed());
  EXPECT_EQ(Context::context_by_id(id), nullptr);
  // The test's own reference keeps the context object usable, but its tables are empty and stay
  // so: later calls store nothing, keep no reference and give slot 0.
  EXPECT_EQ(context->lookup_handle(3, true), nullptr);
  EXPECT_EQ(layer->refcount(), 1u);
  Ref<Vector> v = vector_of({1});
  context->set_object(4, v, 0);
  EXPECT_EQ(v->refcount(), 1u);
  EXPECT_EQ(context->new_slot(), 0u);
}

// Installs count layers with an extension record (an opacity) under ids
// from first on, in id order; the addresses of their handles and records.
struct Placement {
  // Index i in both vectors belongs to the id first + i. The addresses are kept as integers
  // because they are just compared, also after the blocks may have gone.
  std::vector<uintptr_t> handles, exts;
};

Placement install_layers(Context *context, uint64_t first, size_t count, std::vector<Ref<Layer>> *kept,
                         std::vector<std::unique_ptr<char[]>> *spacers) {
  Placement placement;
  for (size_t i = 0; i < count; ++i) {
    Ref<Layer> layer = client_layer();
    // A layer gets its extension record once such a property is set; without this there would be
    // no address to note below.
    layer->set_opacity(0.5f);
    context->set_object(first + i, layer, kAll);
    placement.handles.push_back(uintptr_t(context->lookup_handle(first + i, false)));
    placement.exts.push_back(uintptr_t(layer->ext()));
    // Without kept, the context's reference is the last one to each layer once the loop has gone
    // on.
    if (kept) kept->push_back(layer);
    // Blocks of the rest of the process, made between the layers' and
    // kept: freed neighbours cannot merge.
    if (spacers) spacers->emplace_back(new char[136]);
  }
  return placement;
}

// How many successive addresses follow the one before closely.
size_t in_order(const std::vector<uintptr_t> &addresses) {
  size_t n = 0;
  // A step counts when the address rises by at most 256 bytes. Of 100, 200, 500 just the first
  // step does. 600 addresses have 599 steps, so the bound of kCount - 4 = 596 used below lets
  // three of them fail.
  for (size_t i = 1; i < addresses.size(); ++i) n += addresses[i] > addresses[i - 1] && addresses[i] - addresses[i - 1] <= 256;
  return n;
}

TEST(RenderContext, HandlesAndExtensionsLieInCommitOrderWhateverWasFreedBefore) {
  constexpr size_t kCount = 600;
  // Declared outside the inner block so that the spacers stay allocated while the second tree is
  // installed.
  std::vector<std::unique_ptr<char[]>> spacers;
  {
    // An earlier tree goes, its layers (which hold their handles) in an
    // order of their own, while the rest of the process keeps its blocks.
    std::vector<Ref<Layer>> kept;
    Ref<Context> earlier = make_context();
    install_layers(earlier.get(), 1, kCount, &kept, &spacers);
    // Drops the context's references, which leaves those in kept as the last ones. The layers then
    // die in the shuffled order in which kept is emptied, and the fixed seed makes that order the
    // same in each run.
    earlier->destroy();
    std::shuffle(kept.begin(), kept.end(), std::mt19937(3));
    while (!kept.empty()) kept.pop_back();
  }
  Ref<Context> context = make_context();
  const Placement placement = install_layers(context.get(), 10000, kCount, nullptr, nullptr);
  // Only where a pool's chunk ends may the next record lie elsewhere.
  EXPECT_GE(in_order(placement.handles), kCount - 4);
  EXPECT_GE(in_order(placement.exts), kCount - 4);
}

TEST(RenderContext, OptionsSetTheContextFlags) {
  Ref<MRString> key = MRString::stringWithUTF8String("disableGroupOpacity");
  const void *keys[] = {key.get()};
  const void *values[] = {kBQBooleanTrue};
  BQDictionaryRef options = BQDictionaryCreate(keys, values, 1, &kBQTypeDictionaryKeyCallBacks);
  // The new context starts with one reference, which adopt takes over without adding another.
  Ref<Context> context = Ref<Context>::adopt(new Context(options));
  BQRelease(options);
  // Compared as a whole and not by mask, so the option must set this flag and no other.
  EXPECT_EQ(context->context_flags(), uint32_t(Context::kGroupOpacityDisabled));
}

// A whole commit through the stream interpreter into a context.
TEST(RenderContext, StreamOfLayersInstallsThem) {
  Ref<Context> context = make_context();
  Ref<Layer> child = client_layer();
  child->set_position({1, 1});
  Ref<Layer> root = client_layer();
  root->set_sublayers(ids_of({0x1000}).get());
  Encoder e(nullptr, 0, nullptr, context->id());
  // The child goes first: the root's sublayer ids are resolved when the root is installed, and an
  // id not stored by then would be skipped.
  e.encode_set_object(0x1000, child.get(), kAll);
  e.encode_set_object(0x2000, root.get(), kAll);
  e.encode_set_layer_id(0x2000);
  e.finish();
  {
    // The decoder is not given the context itself, just its port and the id in the stream's
    // header, and has to find it by these.
    Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
    ASSERT_TRUE(run_command_stream(d));
  }
  Layer *installed = context->root_layer();
  ASSERT_NE(installed, nullptr);
  ASSERT_NE(installed->sublayer_at(0), nullptr);
  EXPECT_EQ(installed->sublayer_at(0)->position().x, 1);
  // The whole stream counts as one commit, however many objects it sets.
  EXPECT_EQ(context->commit_seed(), 1u);
}

}  // namespace
