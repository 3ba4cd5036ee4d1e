// Render filters: the registry of the compositor's tables, the compositing
// classification, inputs, filter arrays, the lighting array, printing, and
// filters that wrap an image filter object (a stand-in class here, reached
// the way the image API's filters are: by selector and key-value access).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/key_path.h"
#include "render/objects/vector.h"
#include "tests/render/objects/fake_image_filter.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;

LVAtom atom(const char *text) { return LVInternAtomWithCString(text, true); }

Ref<Vector> vec(std::initializer_list<double> values) {
  std::vector<double> v(values);
  return Vector::new_vector(uint32_t(v.size()), v.data());
}

// The keys and values run in parallel, so keys[i] names values[i]. The values are borrowed
// pointers: the inputs parameter holds the references until the filter has been made. The local
// name string is released afterwards, since the filter keeps what it needs.
Ref<Filter> builtin(const char *type, const char *name = nullptr, std::vector<std::pair<const char *, Ref<Object>>> inputs = {}) {
  std::vector<LVAtom> keys;
  std::vector<Object *> values;
  for (auto &[k, v] : inputs) {
    keys.push_back(atom(k));
    values.push_back(v.get());
  }
  BQStringRef n = name ? BQStringCreateWithCString(name, kBQStringEncodingUTF8) : nullptr;
  Ref<Filter> f = Filter::new_filter(atom(type), n, uint32_t(keys.size()), keys.data(), values.data(), true);
  if (n) BQRelease(n);
  return f;
}

// Counts the calls of the initializer hook and registers one table, as the
// compositor does.
std::atomic<int> g_initializer_calls{0};
bool blur_identity(const Filter *, const Layer *) { return false; }
// A negative inset grows the rectangle by 3 on each side: 0 0 10 10 becomes -3 -3 16 16.
void blur_dod(const Filter *, const Layer *, DXRect *r) { *r = DXRectInset(*r, -3, -3); }
// Only two callbacks are set; the others keep the defaults of FilterCallbacks. The table is global
// because the registry hands out its address.
FilterCallbacks g_blur = [] {
  FilterCallbacks c;
  c.identity = &blur_identity;
  c.dod = &blur_dod;
  return c;
}();
void register_blur() {
  ++g_initializer_calls;
  add_filter(atom("gaussianBlur"), &g_blur);
}

// The first test of the program to look a type up: no table exists before.
TEST(RenderFilterRegistry, TheFirstLookUpRunsTheInitializerHookOnce) {
  // The hook must be in place before the first look-up, because that look-up is what runs it.
  fake_filter::install_hooks(&register_blur);
  EXPECT_EQ(lookup_filter(atom("gaussianBlur")), &g_blur);
  // A type without a table gives null and does not run the initializer again, as the count of 1
  // below shows.
  EXPECT_EQ(lookup_filter(atom("multiplyColor")), nullptr);
  EXPECT_EQ(g_initializer_calls.load(), 1);

  Ref<Filter> blur = builtin("gaussianBlur");
  Ref<Filter> multiply = builtin("multiplyColor");
  EXPECT_EQ(blur->callbacks(), &g_blur);
  EXPECT_FALSE(blur->identity_dod());
  EXPECT_EQ(multiply->callbacks(), nullptr);
  // A filter without callbacks counts as leaving the drawn area unchanged, and apply_dod then
  // leaves its rectangle as it was.
  EXPECT_TRUE(multiply->identity_dod());
  EXPECT_EQ(g_initializer_calls.load(), 1);

  DXRect r = DXRectMake(0, 0, 10, 10);
  blur->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(-3, -3, 16, 16)));
  r = DXRectMake(0, 0, 10, 10);
  multiply->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(0, 0, 10, 10)));

  // A later registration replaces the table.
  FilterCallbacks other;
  // The registry keeps the pointer it is given, and this table is a local variable. The global
  // table has to be put back before the test ends, or later look-ups would reach a dead object.
  add_filter(atom("gaussianBlur"), &other);
  EXPECT_EQ(lookup_filter(atom("gaussianBlur")), &other);
  add_filter(atom("gaussianBlur"), &g_blur);
}

// Each row gives the expected area class and whether opaque content stays opaque. The last three
// types are not compositing operators and answer 0, and an unknown type such as "madeUp" behaves
// the same way.
TEST(RenderFilter, CompositingQuestionsOfBuiltInTypes) {
  struct Case {
    const char *type;
    int dod;
    bool preserves_opacity;
  } const cases[] = {
      {"clear", 1, false},      {"copy", 2, true},        {"destAtop", 2, false},  {"sourceOut", 2, false},
      {"destOut", 3, false},    {"sourceAtop", 3, false}, {"destOver", 4, false},  {"plusL", 4, true},
      {"sourceOver", 4, true},  {"xor", 4, false},        {"destIn", 5, false},    {"multiply", 5, false},
      {"sourceIn", 5, false},   {"lighting", 0, false},   {"gaussianBlur", 0, false}, {"madeUp", 0, false},
  };
  for (const Case &c : cases) {
    Ref<Filter> f = builtin(c.type);
    EXPECT_EQ(f->compositing_dod(), c.dod) << c.type;
    EXPECT_EQ(f->compositing_preserves_opacity(), c.preserves_opacity) << c.type;
    // Built-in types are direct without exception here, even those with area class 0.
    EXPECT_TRUE(f->compositing_is_direct()) << c.type;
    EXPECT_EQ(f->is_source_over(), std::string(c.type) == "sourceOver") << c.type;
  }
}

TEST(RenderFilter, TypedInputsFallBackOnShortOrMissingVectors) {
  // The inputs cover the cases a typed getter must tell apart: no values, too few, enough, and an
  // object that is not a vector.
  Ref<Filter> f = builtin("reflection", nullptr,
                          {{"empty", vec({})},
                           {"one", vec({7})},
                           {"point", vec({3, 4})},
                           {"color", vec({1, 0, 0, 1})},
                           {"notVector", Array::new_array(0, nullptr, false, 0)}});
  // An empty vector, an object of another kind and an absent key all give the caller's default.
  EXPECT_EQ(f->get_float_input(atom("empty"), 2.5), 2.5);
  EXPECT_EQ(f->get_float_input(atom("one"), 2.5), 7);
  EXPECT_EQ(f->get_float_input(atom("notVector"), 2.5), 2.5);
  EXPECT_EQ(f->get_float_input(atom("absent"), 2.5), 2.5);
  DXPoint p{9, 9};
  // The point starts at 9, 9 to show that a one-value vector sets it to zero instead of leaving it
  // alone.
  f->get_point_input(atom("one"), &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  f->get_point_input(atom("point"), &p);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  // Components 1, 0, 0, 1 pack to FF, 00, 00, FF with red on top. The two-value vector is too
  // short for a colour, so the fallback 7 comes back.
  EXPECT_EQ(f->get_color_input(atom("color"), 7u), 0xFF0000FFu);
  EXPECT_EQ(f->get_color_input(atom("point"), 7u), 7u);
}

TEST(RenderFilter, ArraysFindFiltersByNameOrIndexAndAreEmptyWhenAllAreDisabled) {
  Ref<Filter> a = builtin("gaussianBlur", "blur");
  Ref<Filter> b = builtin("fog", "mist");
  const void *elements[2] = {a.get(), b.get()};
  Ref<Array> array = Array::new_array(2, elements, true, 0);
  // Index 2 equals the count and finds nothing, while index 1 and the name "mist" lead to the same
  // filter.
  EXPECT_EQ(TypedArray<Filter>::find_named_object(array.get(), key_path_index_atom(2)), -1);
  EXPECT_EQ(TypedArray<Filter>::find_named_object(array.get(), key_path_index_atom(1)), 1);
  EXPECT_EQ(TypedArray<Filter>::find_named_object(array.get(), atom("mist")), 1);
  EXPECT_EQ(TypedArray<Filter>::find_named_object(array.get(), atom("haze")), -1);
  EXPECT_EQ(TypedArray<Filter>::find_named_object(nullptr, atom("mist")), -1);

  EXPECT_TRUE(TypedArray<Filter>::is_empty(nullptr));
  // New filters start without the enabled flag, so an array of two still counts as empty. One
  // enabled filter is enough to change that.
  EXPECT_TRUE(TypedArray<Filter>::is_empty(array.get()));
  // The first argument holds the bits to set. The array refers to this same filter, so the change
  // shows through it without rebuilding.
  b->change_flags(Filter::kFlagEnabled, 0);
  EXPECT_FALSE(TypedArray<Filter>::is_empty(array.get()));
}

// The flags and the cache id are set after creation, so the copy must carry over later state and
// not just the constructor's arguments.
TEST(RenderFilter, CopiesKeepTypeNameInputsFlagsAndCacheId) {
  Ref<Filter> f = builtin("gaussianBlur", "blur", {{"inputRadius", vec({4})}});
  f->change_flags(Filter::kFlagEnabled | Filter::kFlagPrivateCopy, 0);
  f->set_cache_id(12);
  Ref<Filter> c = f->copy();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->filter_type(), f->filter_type());
  EXPECT_TRUE(BQEqual(c->name(), f->name()));
  EXPECT_EQ(c->flags(), f->flags());
  EXPECT_EQ(c->cache_id(), 12u);
  // The pointers are compared, not the contents: the copy shares the input objects with the
  // original.
  EXPECT_EQ(c->get_input(atom("inputRadius")), f->get_input(atom("inputRadius")));
}

TEST(RenderFilter, TheLightingArrayIsMadeOnceWithItsTwoInputs) {
  // The caller gets a plain pointer to a shared array and must not release it. A second call
  // returns the same one.
  Array *lighting = lighting_filters();
  ASSERT_TRUE(lighting);
  EXPECT_EQ(lighting_filters(), lighting);
  ASSERT_EQ(lighting->count(), 1u);
  const Filter *f = TypedArray<Filter>::at(lighting, 0);
  EXPECT_EQ(f->filter_type(), atom("lighting"));
  EXPECT_EQ(f->name(), nullptr);
  EXPECT_TRUE(f->flags() & Filter::kFlagEnabled);
  // The default of 0 differs from both expected values, so a missing input could not pass
  // unnoticed.
  EXPECT_EQ(f->get_float_input(atom("inputScale"), 0), 0.75);
  EXPECT_EQ(f->get_float_input(atom("inputBias"), 0), 0.25);
}

TEST(RenderFilter, ThreadsAskingTogetherGetOneLightingArrayAndOneCompositingTable) {
  std::vector<Array *> arrays(8);
  std::vector<const CompositingTable *> tables(8);
  // The counter works as a starting gate. Every thread adds one and spins until all eight have
  // arrived, so their calls fall as close together as possible.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < arrays.size(); ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < int(arrays.size())) {
      }
      // Each thread writes only its own slot, and the slots are read after the joins, so the
      // vectors need no lock.
      arrays[i] = lighting_filters();
      tables[i] = &compositing_filters();
    });
  }
  for (auto &t : threads) t.join();
  // Comparing with the first slot is enough: if every other slot equals it, all threads saw one
  // array and one table.
  for (size_t i = 1; i < arrays.size(); ++i) {
    EXPECT_EQ(arrays[i], arrays[0]);
    EXPECT_EQ(tables[i], tables[0]);
  }
}

TEST(RenderFilter, PrintsTypeAndInputs) {
  // The type follows the word "filter", and each input is printed on an indented line as key and
  // value. This filter has no name, and none is printed.
  Ref<Filter> f = builtin("gaussianBlur", nullptr, {{"inputRadius", vec({5})}});
  EXPECT_EQ(captured_log([&] { show_object(f.get()); }), "(filter gaussianBlur\n  (inputRadius (vector 5)))\n");
}

// ---- Wrapping an image filter -------------------------------------------

class RenderImageFilter : public testing::Test {
 protected:
  // Installing the hooks before each test lets it run alone, without the registry test having done
  // so first.
  void SetUp() override { fake_filter::install_hooks(&register_blur); }
};

TEST_F(RenderImageFilter, WrappingCopiesTheObjectAndReadsNameEnabledAndInputKeys) {
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(10, 10, 50, 50));
  crop->name_ = MRSTR("cropper");
  Ref<Filter> f = Filter::new_image_filter(crop.get());
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->is_image_filter());
  // The filter keeps its own copy, so later changes to the caller's object do not reach it.
  EXPECT_NE(f->image_filter(), crop.get());
  // The enabled bit comes from isEnabled and the two input bits from the list of input keys.
  // "inputRectangle" is in that list too but adds no bit.
  EXPECT_EQ(f->flags(), Filter::kFlagEnabled | Filter::kFlagInputImage | Filter::kFlagInputTime);
  EXPECT_TRUE(BQEqual(f->name(), static_cast<BQStringRef>(MRSTR("cropper").get())));
  EXPECT_FALSE(f->identity_dod());
  EXPECT_FALSE(f->compositing_preserves_opacity());
  EXPECT_FALSE(f->is_source_over());
  // The stand-in's class is no compositing class.
  EXPECT_FALSE(f->compositing_is_direct());
  EXPECT_EQ(f->compositing_dod(), 0);

  crop->enabled_ = false;
  // The flag is read when wrapping, so a new filter must be made to pick up the change.
  EXPECT_EQ(Filter::new_image_filter(crop.get())->flags() & Filter::kFlagEnabled, 0);
}

TEST_F(RenderImageFilter, CompositingClassesAnswerFromTheTable) {
  Ref<MRObject> silhouette = fake_filter::make_named("JXSilhouetteLumaBlendMode");
  Ref<MRObject> multiply = fake_filter::make_named("JXMultiplyCompositing");
  Ref<Filter> s = Filter::new_image_filter(silhouette.get());
  Ref<Filter> m = Filter::new_image_filter(multiply.get());
  // The class name selects the entry in the table. Multiply gives 5, the same as the built-in
  // "multiply", while 6 does not occur among the built-in types tested above.
  EXPECT_EQ(s->compositing_dod(), 6);
  EXPECT_TRUE(s->compositing_is_direct());
  EXPECT_EQ(m->compositing_dod(), 5);
  EXPECT_EQ(compositing_filters().size(), 38u);
}

TEST_F(RenderImageFilter, ApplyDodSetsAPlaceholderReadsTheOutputAndResetsTheInput) {
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(10, 10, 50, 50));
  Ref<Filter> f = Filter::new_image_filter(crop.get());
  // The counters and the input have to be read on the wrapped copy, because that is the object
  // apply_dod works with.
  auto *wrapped = static_cast<fake_filter::Crop *>(f->image_filter());
  DXRect r = DXRectMake(0, 0, 100, 100);
  // The rectangle goes in as the extent of a placeholder image: 0 0 100 100 cut to the crop gives
  // 10 10 50 50.
  f->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(10, 10, 50, 50)));
  // The input is cleared afterwards, so the filter does not keep the placeholder alive.
  EXPECT_FALSE(wrapped->input_);
  EXPECT_EQ(wrapped->outputs_, 1);

  // An infinite rectangle must come out finite as well, bounded by the crop.
  r = DXRectInfinite;
  f->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(10, 10, 50, 50)));
  // The caller's object never sees the placeholder.
  EXPECT_EQ(crop->outputs_, 0);
}

TEST_F(RenderImageFilter, ExceptionsOfTheImageFilterAreLoggedAndIgnored) {
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(10, 10, 50, 50));
  crop->raise_in_ = "inputKeys";
  Ref<Filter> f;
  std::string log = captured_log([&] { f = Filter::new_image_filter(crop.get()); });
  EXPECT_NE(log.find("Lumavis: ignoring exception: "), std::string::npos) << log;
  ASSERT_TRUE(f);
  // The enabled flag came before the raise; no input key did.
  EXPECT_EQ(f->flags(), Filter::kFlagEnabled);

  // The setting must be made before wrapping, because the copy takes raise_in_ along. It also
  // replaces "inputKeys", so this time wrapping succeeds.
  crop->raise_in_ = "outputImage";
  Ref<Filter> g = Filter::new_image_filter(crop.get());
  DXRect r = DXRectMake(0, 0, 100, 100);
  log = captured_log([&] { g->apply_dod(nullptr, &r); });
  EXPECT_NE(log.find("Lumavis: ignoring exception: outputImage raised"), std::string::npos) << log;
  // When the output raises, the rectangle keeps its old value.
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(0, 0, 100, 100)));
  // The input is cleared on the failing path too, or the placeholder would stay behind in the
  // filter.
  EXPECT_FALSE(static_cast<fake_filter::Crop *>(g->image_filter())->input_);
}

TEST_F(RenderImageFilter, RenderersOnSeveralThreadsEachGetTheirOwnExtent) {
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(0, 0, 1000, 1000));
  // Set before wrapping so that the copy yields inside outputImage as well.
  crop->slow_ = true;
  Ref<Filter> f = Filter::new_image_filter(crop.get());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread asks for its own x: thread 3 uses 30 0 5 5, which lies inside the crop and
        // so must come back unchanged. An extent meant for another thread would show a different
        // x.
        DXRect r = DXRectMake(t * 10, 0, 5, 5);
        f->apply_dod(nullptr, &r);
        if (!DXRectEqualToRect(r, DXRectMake(t * 10, 0, 5, 5))) ++wrong;
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Zero overlaps means that setting the input, reading the output and clearing the input run as
  // one step for each caller. Matching extents alone could also be luck.
  EXPECT_EQ(static_cast<fake_filter::Crop *>(f->image_filter())->overlaps_.load(), 0);
}

TEST_F(RenderImageFilter, PrintsClassAndInputsThatHaveValues) {
  // The image and the time have no value on this object, so only the rectangle is printed, in the
  // form that valueForKey gives.
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(1, 2, 3, 4));
  Ref<Filter> f = Filter::new_image_filter(crop.get());
  EXPECT_EQ(captured_log([&] { show_object(f.get()); }), "(filter FakeCrop\n  (inputRectangle [1 2 3 4]))\n");
}

}  // namespace
