// Render-layer properties by key path: one-atom values, components,
// additive writes, named sublayers and filters, object-valued key paths
// and key paths as text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/razador/string.h"
#include "render/objects/key_path_text.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

// A key path from text, freed with the fixture.
class LayerProperties : public testing::Test {
 protected:
  // Frees the key paths handed out by path() once the test body is done, so tests can make them
  // inline as arguments.
  ~LayerProperties() override {
    for (KeyPath &p : paths_) key_path_free(&p);
  }
  // The returned value is the same one kept in paths_, which the destructor frees. A caller must
  // neither free it nor keep it beyond the test.
  KeyPath path(const char *text) {
    KeyPath p = 0;
    key_path_set_cstring(&p, text);
    paths_.push_back(p);
    return p;
  }
  // The local buffer has 16 doubles, the size of a full transform, and capacity is only what the
  // layer is told, so it must not exceed 16. An empty vector means that nothing was read. Even
  // then the result pointer is expected to point at the buffer.
  std::vector<double> get(const Layer *layer, const char *text, size_t capacity = 16) {
    double buffer[16];
    double *result = nullptr;
    const size_t n = layer->get_keypath_value(path(text), capacity, buffer, &result);
    EXPECT_EQ(result, buffer);
    return std::vector<double>(buffer, buffer + n);
  }
  // The length of values is passed on as the count, and some properties act on it: position takes
  // two or three numbers and ignores one.
  void set(Layer *layer, const char *text, std::vector<double> values, bool additive = false) {
    layer->set_keypath_value(path(text), additive, values.size(), values.data());
  }

  Ref<Layer> layer = Layer::new_layer();

 private:
  std::vector<KeyPath> paths_;
};

// Makes a blur with a single input, so key and value are passed by address as arrays of one
// element. The name is what a key path such as "filters.blur.inputRadius" matches; the filter type
// plays no part in the lookup.
Ref<Filter> named_filter(const char *name, LVAtom key, Object *value) {
  Ref<MRString> s = MRString::stringWithUTF8String(name);
  return Filter::new_filter(LVInternAtomWithCString("gaussianBlur", true), s.get(), 1, &key, &value, true);
}

// Position reads as x, y and the separately stored z position. Writing two values changes x and y
// and leaves z at 3; writing three also moves z.
TEST_F(LayerProperties, PositionHasThreeValuesAndTwoLeaveZ) {
  layer->set_position({1, 2});
  layer->set_z_position(3);
  EXPECT_EQ(get(layer.get(), "position"), (std::vector<double>{1, 2, 3}));
  set(layer.get(), "position", {4, 5});
  EXPECT_EQ(get(layer.get(), "position"), (std::vector<double>{4, 5, 3}));
  set(layer.get(), "position", {6, 7, 8});
  EXPECT_EQ(layer->z_position(), 8);
  set(layer.get(), "position.x", {9});
  // Writing one component leaves its neighbour alone: y is still 7 from the write before.
  EXPECT_EQ(get(layer.get(), "position.y"), std::vector<double>{7});
  EXPECT_EQ(layer->position().x, 9);
  set(layer.get(), "position", {1});  // a count that does not fit
  // One value fits neither the two-value nor the three-value form, so the write is dropped whole
  // and x keeps its 9.
  EXPECT_EQ(layer->position().x, 9);
}

// As numbers, bounds are two corners and not an origin with a size: origin (10, 20) with size (30,
// 40) reads as 10, 20, 40, 60. The "bounds.size" component still reads as width and height.
TEST_F(LayerProperties, BoundsAreMinAndMaxCorners) {
  layer->set_bounds({{10, 20}, {30, 40}});
  EXPECT_EQ(get(layer.get(), "bounds"), (std::vector<double>{10, 20, 40, 60}));
  EXPECT_EQ(get(layer.get(), "bounds.size"), (std::vector<double>{30, 40}));
  EXPECT_EQ(get(layer.get(), "bounds.origin.y"), std::vector<double>{20});
  set(layer.get(), "bounds", {0, 0, 5, 5});
  EXPECT_EQ(layer->bounds().origin.x, 0);
  EXPECT_EQ(layer->bounds_size().width, 5);
  set(layer.get(), "bounds.size.height", {2}, true);
  // The corner write above made the height 5, and the additive 2 brings it to 7.
  EXPECT_EQ(layer->bounds_size().height, 7);
}

TEST_F(LayerProperties, SmallCapacitiesReadNothing) {
  // Opacity is one number, yet a capacity of 3 reads nothing. A caller has to offer more room than
  // the value itself fills.
  EXPECT_TRUE(get(layer.get(), "opacity", 3).empty());
  // A value that does not fit is not cut short: with room for 8 of its 16 numbers a transform
  // gives none.
  EXPECT_TRUE(get(layer.get(), "transform", 8).empty());
  EXPECT_EQ(get(layer.get(), "transform", 16).size(), 16u);
  EXPECT_TRUE(get(layer.get(), "noSuchProperty").empty());
  EXPECT_TRUE(get(layer.get(), "position.w").empty());
  double buffer[4];
  // Key path 0 is the empty path. It reads nothing although the buffer has room, and the result
  // pointer may be null here.
  EXPECT_EQ(layer->get_keypath_value(0, 4, buffer, nullptr), 0u);
}

// A layer without an extension still answers for the properties stored there, with their default
// values.
TEST_F(LayerProperties, DefaultsReadWithoutExtension) {
  EXPECT_EQ(get(layer.get(), "opacity"), std::vector<double>{1});
  EXPECT_EQ(get(layer.get(), "anchorPoint"), (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(get(layer.get(), "doubleSided"), std::vector<double>{1});
  EXPECT_EQ(get(layer.get(), "contentsRect"), (std::vector<double>{0, 0, 1, 1}));
  // Gravity is read as its numeric code; 9 is resize.
  EXPECT_EQ(get(layer.get(), "contentsGravity"), std::vector<double>{9});
  EXPECT_EQ(get(layer.get(), "shadowOffset"), (std::vector<double>{0, -3}));
  EXPECT_EQ(get(layer.get(), "shadowRadius"), std::vector<double>{3});
  EXPECT_EQ(get(layer.get(), "borderColor"), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(get(layer.get(), "backgroundColor"), (std::vector<double>{0, 0, 0, 0}));
  // With no contents transform set, the read gives the six numbers of the identity matrix.
  EXPECT_EQ(get(layer.get(), "contentsTransform"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  // Writing defaults makes no extension.
  set(layer.get(), "opacity", {1});
  set(layer.get(), "shadowOffset", {0, -3});
  set(layer.get(), "shadowColor", {0, 0, 0, 1});
  set(layer.get(), "contentsGravity", {9.7});
  // The four writes above match the defaults, so nothing had to be stored. Gravity 9.7 counts as
  // well because it is cut to 9 before the comparison.
  EXPECT_EQ(layer->ext(), nullptr);
}

// An additive write sums plain numbers but concatenates matrices, so for transforms the order of
// the writes matters.
TEST_F(LayerProperties, AdditiveWritesAdd) {
  layer->set_opacity(0.5f);
  set(layer.get(), "opacity", {0.25}, true);
  EXPECT_FLOAT_EQ(layer->opacity(), 0.75f);
  const LVTransform3D a = LVTransform3DMakeTranslation(1, 2, 0);
  const LVTransform3D b = LVTransform3DMakeScale(2, 2, 1);
  layer->set_transform(Vector::new_vector(16, &a.m11).get());
  set(layer.get(), "transform", std::vector<double>(&b.m11, &b.m11 + 16), true);
  // The value already in the layer comes first and the written one second: the translation (1, 2)
  // is then scaled to (2, 4).
  const LVTransform3D expected = LVTransform3DConcat(a, b);
  EXPECT_TRUE(LVTransform3DEqualToTransform(layer->transform()->transform(), expected));
  set(layer.get(), "contentsTransform", {1, 0, 0, 1, 3, 4}, true);
  set(layer.get(), "contentsTransform", {2, 0, 0, 2, 0, 0}, true);
  // The translation (3, 4) was there first and the later scale by 2 doubles it to (6, 8).
  // Concatenating the other way round would leave it at (3, 4).
  EXPECT_EQ(get(layer.get(), "contentsTransform"), (std::vector<double>{2, 0, 0, 2, 6, 8}));
  set(layer.get(), "position", {1, 1}, true);
  EXPECT_EQ(layer->position().x, 1);
}

TEST_F(LayerProperties, TransformComponents) {
  const LVTransform3D r = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  layer->set_transform(Vector::new_vector(16, &r.m11).get());
  ASSERT_EQ(get(layer.get(), "transform.rotation.z").size(), 1u);
  EXPECT_NEAR(get(layer.get(), "transform.rotation.z")[0], M_PI / 2, 1e-9);
  // Rotation without an axis means rotation about z.
  EXPECT_NEAR(get(layer.get(), "transform.rotation")[0], M_PI / 2, 1e-9);
  const LVTransform3D s = LVTransform3DMakeScale(2, 3, 4);
  layer->set_sublayer_transform(Vector::new_vector(16, &s.m11).get());
  // Scale without an axis is the mean of the three factors, (2 + 3 + 4) / 3 = 3, and "scale.xy" is
  // the mean of the first two, 2.5.
  EXPECT_NEAR(get(layer.get(), "sublayerTransform.scale")[0], 3, 1e-9);
  EXPECT_NEAR(get(layer.get(), "sublayerTransform.scale.xy")[0], 2.5, 1e-9);
  EXPECT_NEAR(get(layer.get(), "sublayerTransform.scale.z")[0], 4, 1e-9);
  set(layer.get(), "sublayerTransform.translation", {5, 6});
  // Two values set x and y of the translation, and z reads as the 0 it had.
  EXPECT_EQ(get(layer.get(), "sublayerTransform.translation"), (std::vector<double>{5, 6, 0}));
  set(layer.get(), "sublayerTransform.translation.z", {1}, true);
  // An additive write to a component adds to that component alone. It gives m43 = 0 + 1, not
  // multiplied by the z scale of 4 as a concatenation could make it.
  EXPECT_NEAR(layer->sublayer_transform()->transform().m43, 1, 1e-12);
  EXPECT_TRUE(get(layer.get(), "transform.skew").empty());
}

TEST_F(LayerProperties, AffineComponents) {
  set(layer.get(), "contentsTransform.scale", {1});
  // A scale of 1 on a missing transform is still the identity, so no vector is made for it. The
  // scale of 2 below does need one.
  EXPECT_EQ(layer->contents_transform(), nullptr);
  set(layer.get(), "contentsTransform.scale", {2});
  ASSERT_NE(layer->contents_transform(), nullptr);
  // A single value for scale goes to both axes.
  EXPECT_EQ(get(layer.get(), "contentsTransform.scale.y"), std::vector<double>{2});
  set(layer.get(), "contentsTransform.translation", {3, 4});
  EXPECT_EQ(get(layer.get(), "contentsTransform.translation"), (std::vector<double>{3, 4}));
  set(layer.get(), "contentsTransform.rotation", {0.5});
  // The angle comes back as 0.5 although the matrix already holds a scale and a translation.
  EXPECT_NEAR(get(layer.get(), "contentsTransform.rotation")[0], 0.5, 1e-12);
}

// Covers how doubles become narrower stored types: flags, packed colours and small integer codes.
TEST_F(LayerProperties, FlagsColoursAndCodes) {
  layer->set_hidden(true);
  set(layer.get(), "hidden", {0.5});
  // A flag is set only by a value above one half: 0.5 clears it and 0.51 sets it.
  EXPECT_FALSE(layer->hidden());
  set(layer.get(), "hidden", {0.51});
  EXPECT_TRUE(layer->hidden());
  EXPECT_EQ(get(layer.get(), "hidden"), std::vector<double>{1});
  set(layer.get(), "backgroundColor", {1, 0.5, 0, 0.5});
  // Red is the highest byte and alpha the lowest. A component of 0.5 is 127.5 on the scale of 255
  // and rounds up to 0x80.
  EXPECT_EQ(layer->background_color(), 0xFF800080u);
  set(layer.get(), "contentsGravity", {2.9});
  EXPECT_EQ(layer->contents_gravity(), 2);
  set(layer.get(), "contentsGravity", {NAN});
  // NaN has no integer value to be cut to, so it must be caught before the conversion; it gives
  // code 0.
  EXPECT_EQ(layer->contents_gravity(), 0);
  set(layer.get(), "contentsRect.size.width", {0.5});
  EXPECT_EQ(get(layer.get(), "contentsRect"), (std::vector<double>{0, 0, 0.5, 1}));
  set(layer.get(), "shadowOffset.height", {1}, true);
  // The additive write starts from the default height of -3 even though none was stored: -3 + 1 =
  // -2.
  EXPECT_EQ(layer->shadow_offset().height, -2);
}

// A write through the sublayer list must not reach layers that others may hold. The named sublayer
// is copied, and a new array with the copy replaces the old one.
TEST_F(LayerProperties, NamedSublayerIsWrittenThroughACopy) {
  Ref<Layer> a = Layer::new_layer();
  Ref<Layer> b = Layer::new_layer();
  b->set_name(MRString::stringWithUTF8String("b").get());
  b->set_opacity(0.5f);
  layer->set_sublayers(array_of({a.get(), b.get()}).get());
  Array *before = layer->sublayers();
  EXPECT_EQ(get(layer.get(), "sublayers.b.opacity"), std::vector<double>{0.5});
  // Indexes count from zero, so index 1 is b, and index 2 is past the end and reads nothing.
  EXPECT_EQ(get(layer.get(), "sublayers.@index(1).opacity"), std::vector<double>{0.5});
  EXPECT_TRUE(get(layer.get(), "sublayers.@index(2).opacity").empty());
  set(layer.get(), "sublayers.b.opacity", {0.25});
  EXPECT_NE(layer->sublayers(), before);
  // Just the sublayer that was written is replaced; its sibling a is the same object in the new
  // array.
  EXPECT_EQ(layer->sublayer_at(0), a.get());
  ASSERT_NE(layer->sublayer_at(1), b.get());
  EXPECT_EQ(layer->sublayer_at(1)->opacity(), 0.25f);
  EXPECT_EQ(b->opacity(), 0.5f);
  Array *after = layer->sublayers();
  set(layer.get(), "sublayers.nobody.opacity", {0});
  // When no sublayer has the name, nothing is copied and the array stays the same object.
  EXPECT_EQ(layer->sublayers(), after);
}

TEST_F(LayerProperties, NamedFilterInputsAreWrittenThroughACopy) {
  const LVAtom radius = LVInternAtomWithCString("inputRadius", true);
  Ref<Vector> five = vector_of({5});
  Ref<Filter> blur = named_filter("blur", radius, five.get());
  layer->set_filters(array_of({}).get());
  std::vector<Object *> elements = {blur.get()};
  layer->set_filters(Array::new_array(1, reinterpret_cast<const void *const *>(elements.data()), true, 0).get());
  Array *before = layer->filters();
  EXPECT_EQ(get(layer.get(), "filters.blur.inputRadius"), std::vector<double>{5});
  // "enabled" is a property of the filter itself and not one of its inputs; it reads as 0 for this
  // filter.
  EXPECT_EQ(get(layer.get(), "filters.@index(0).enabled"), std::vector<double>{0});
  // A path that ends at the filter has no numbers to give.
  EXPECT_TRUE(get(layer.get(), "filters.blur").empty());
  set(layer.get(), "filters.blur.inputRadius", {7});
  ASSERT_NE(layer->filters(), before);
  auto *copy = static_cast<Filter *>(layer->filters()->object_at(0));
  EXPECT_NE(copy, blur.get());
  // The flag marks the copy as this layer's own, which is what lets the later write skip copying.
  EXPECT_TRUE(copy->flags() & Filter::kFlagPrivateCopy);
  EXPECT_EQ(get(layer.get(), "filters.blur.inputRadius"), std::vector<double>{7});
  // The filter the caller made keeps its radius of 5.
  EXPECT_EQ(static_cast<Vector *>(blur->get_input(radius))->values()[0], 5);
  // The private copy is written in place from then on.
  Array *mine = layer->filters();
  set(layer.get(), "filters.blur.enabled", {1});
  EXPECT_EQ(layer->filters(), mine);
  EXPECT_TRUE(copy->flags() & Filter::kFlagEnabled);
}

TEST_F(LayerProperties, CompositingFilter) {
  const LVAtom amount = LVInternAtomWithCString("inputAmount", true);
  set(layer.get(), "compositingFilter.inputAmount", {1});
  // Without a compositing filter there is nothing to write into, and the attempt must not create
  // an extension.
  EXPECT_EQ(layer->ext(), nullptr);
  Ref<Filter> f = named_filter("c", amount, vector_of({0.5}).get());
  layer->set_compositing_filter(f.get());
  set(layer.get(), "compositingFilter.inputAmount", {0.75});
  // The caller still holds f, so the layer swaps in a copy before changing the input.
  ASSERT_NE(layer->compositing_filter(), f.get());
  EXPECT_EQ(get(layer.get(), "compositingFilter.inputAmount"), std::vector<double>{0.75});
}

TEST_F(LayerProperties, ObjectValuedKeyPaths) {
  Ref<Layer> sub = Layer::new_layer();
  sub->set_name(MRString::stringWithUTF8String("s").get());
  Ref<Vector> contents = vector_of({1});
  sub->set_contents(contents.get());
  layer->set_sublayers(array_of({sub.get()}).get());
  EXPECT_TRUE(layer->keypath_is_object(path("contents")));
  EXPECT_TRUE(layer->keypath_is_object(path("sublayers.s.filters")));
  // No sublayer is called "t", so the path leads nowhere and counts as not an object, though its
  // last part names one.
  EXPECT_FALSE(layer->keypath_is_object(path("sublayers.t.contents")));
  EXPECT_FALSE(layer->keypath_is_object(path("opacity")));
  EXPECT_EQ(layer->get_keypath_object(path("sublayers.s.contents")), contents.get());
  EXPECT_EQ(layer->get_keypath_object(path("transform")), nullptr);

  Ref<Vector> t = vector_of(std::vector<double>(16, 0));
  layer->set_keypath_object(path("transform"), t.get());
  // The vector is taken as it is, so the same pointer comes back.
  EXPECT_EQ(layer->transform(), t.get());
  layer->set_keypath_object(path("transform"), sub.get());  // not a vector
  // An object of the wrong type is ignored and the earlier transform stays. Filters are checked
  // down to the array's elements, so the array of layers below is refused too.
  EXPECT_EQ(layer->transform(), t.get());
  layer->set_keypath_object(path("filters"), array_of({sub.get()}).get());  // not filters
  EXPECT_EQ(layer->filters(), nullptr);
  layer->set_keypath_object(path("contents"), t.get());
  EXPECT_EQ(layer->contents(), t.get());
  layer->set_keypath_object(path("sublayers.s.contents"), t.get());
  // Sub keeps its old contents: as with numbers, a write through a named sublayer leaves the
  // original alone.
  EXPECT_EQ(sub->contents(), contents.get());
}

TEST_F(LayerProperties, KeyPathsAsText) {
  KeyPath p = 0;
  // An index is an atom of its own kind, made from the number; it turns into "@index(2)" when the
  // path is written as text.
  const LVAtom atoms[] = {LVInternAtomWithCString("filters", true), key_path_index_atom(2),
                          LVInternAtomWithCString("enabled", true)};
  ASSERT_TRUE(key_path_set_atoms(&p, 3, atoms));
  Ref<MRString> text = key_path_copy_string(p);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->UTF8String(), "filters.@index(2).enabled");
  key_path_free(&p);
  EXPECT_EQ(key_path_copy_string(0), nullptr);
  struct Case {
    const char *text;
    LVAtom atom;
  };
  // 1073741823 is 0x3FFFFFFF, the largest index an atom takes. One more, a negative number,
  // missing digits, a missing bracket or a missing "@" all give 0, which means no atom.
  const Case cases[] = {
      {"@index(0)", key_path_index_atom(0)},
      {"@index(1073741823)", key_path_index_atom(0x3FFFFFFF)},
      {"@index(1073741824)", 0},
      {"@index(-1)", 0},
      {"@index()", 0},
      {"@index(3", 0},
      {"index(3)", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(key_path_parse_index(c.text, std::strlen(c.text)), c.atom) << c.text;
}

}  // namespace
