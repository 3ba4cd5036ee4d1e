// Render layers: defaults kept out of the extension, copying, grouping, the
// wire record and its checks, gravity and filter names.

#include <gtest/gtest.h>

#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/layers/layer_host.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

// Setting a property to its default must not allocate the extension, since layers without one have
// a much shorter record: 41 bytes against at least 169.
TEST(RenderLayer, DefaultsNeedNoExtension) {
  Ref<Layer> layer = Layer::new_layer();
  layer->set_opacity(1);
  layer->set_contents_gravity(kGravityResize);
  layer->set_anchor_point({0.5, 0.5});
  layer->set_shadow_offset({0, -3});
  layer->set_shadow_radius(3);
  layer->set_border_color(255);
  layer->set_shadow_color(255);
  layer->set_edge_antialiasing_mask(15);
  layer->set_magnification_filter(kImageFilterLinear);
  layer->set_minification_filter(kImageFilterLinear);
  layer->set_double_sided(true);
  layer->set_sorts_sublayers(true);
  // A negative radius is treated like the default and does not need the extension.
  layer->set_corner_radius(-1);
  layer->set_border_width(0);
  // The size is kept in the layer itself. Only an origin other than zero needs the extension, as
  // the next test shows.
  layer->set_bounds({{0, 0}, {10, 20}});
  layer->set_transform(nullptr);
  layer->set_name(nullptr);
  EXPECT_EQ(layer->ext(), nullptr);
  EXPECT_EQ(layer->bounds_size().width, 10);
  EXPECT_EQ(layer->opacity(), 1.0f);
  EXPECT_EQ(layer->anchor_point().x, 0.5);
  EXPECT_EQ(layer->contents_gravity(), kGravityResize);
}

TEST(RenderLayer, EachComponentDiffersFromTheDefault) {
  Ref<Layer> a = Layer::new_layer();
  // The x value equals the default and y does not. A comparison that looked at x alone would lose
  // the 0.6; the shadow offset and bounds below check the same for their second component.
  a->set_anchor_point({0.5, 0.6});
  EXPECT_NE(a->ext(), nullptr);
  Ref<Layer> b = Layer::new_layer();
  b->set_shadow_offset({0, -2});
  EXPECT_NE(b->ext(), nullptr);
  Ref<Layer> c = Layer::new_layer();
  c->set_bounds({{0, 1}, {2, 2}});
  ASSERT_NE(c->ext(), nullptr);
  EXPECT_EQ(c->bounds().origin.y, 1);
}

TEST(RenderLayer, AllDefaultLayerEncodesSevenFieldsThenZero) {
  Ref<Layer> layer = Layer::new_layer();
  const std::vector<uint8_t> bytes = encoded(layer.get());
  // flags 2, position 16, size 16, contents 1, sublayers 1, colour 4, has
  // extension 1.
  ASSERT_EQ(bytes.size(), 41u);
  // Flags, position and size take 2 + 16 + 16 = 34 bytes, so the contents marker is at offset 34
  // and the sublayers marker follows it.
  EXPECT_EQ(bytes[34], 0xFF);  // no contents
  EXPECT_EQ(bytes[35], 0xFF);  // no sublayers
  // The last byte says whether an extension follows; 0 ends the record here.
  EXPECT_EQ(bytes.back(), 0);
}

// The extension is not given up when its values return to the defaults, and once it exists its
// fields are written out in full, defaults included. The decoded copy therefore has an extension
// as well.
TEST(RenderLayer, OpacityBackToOneKeepsTheExtensionAndAllFortyFields) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = Layer::new_layer();
  layer->set_opacity(0.5f);
  layer->set_opacity(1);
  ASSERT_NE(layer->ext(), nullptr);
  EXPECT_EQ(layer->opacity(), 1.0f);
  const std::vector<uint8_t> bytes = encoded(layer.get());
  // Offset 40 is the last of the 41 fixed bytes, the extension marker; 1 means that the other 33
  // fields follow.
  EXPECT_EQ(bytes[40], 1);
  // 41 bytes of the fixed part and, with every object null and no name,
  // 33 fields of 128 bytes.
  EXPECT_EQ(bytes.size(), 41u + 128u);
  bool failed = true;
  Ref<Object> back = round_trip(context.get(), layer.get(), &failed);
  ASSERT_FALSE(failed);
  auto *copy = static_cast<Layer *>(back.get());
  ASSERT_NE(copy->ext(), nullptr);
  EXPECT_EQ(copy->opacity(), 1.0f);
  EXPECT_EQ(copy->shadow_offset().height, -3);
  EXPECT_EQ(copy->contents_gravity(), kGravityResize);
  EXPECT_EQ(copy->edge_antialiasing_mask(), 15);
}

// A layer with every field away from its default, its sublayer and mask
// sent by value (they stay alive with it).
struct FullLayer {
  // These references outlive the constructor, so a test can compare the decoded name with the one
  // kept here.
  Ref<Layer> sub = Layer::new_layer();
  Ref<Layer> mask = Layer::new_layer();
  Ref<Layer> layer = Layer::new_layer();
  Ref<MRString> name = MRString::stringWithUTF8String("top");

  // The record test below pins the size and hash of exactly this layer, so changing a value here,
  // or adding a field, changes what that test must expect.
  FullLayer() {
    sub->set_position({1, 2});
    mask->set_hidden(true);
    layer->set_masks_to_bounds(true);
    layer->set_geometry_flipped(true);
    layer->set_position({3, 4});
    layer->set_bounds({{5, 6}, {7, 8}});
    layer->set_sublayers(array_of({sub.get()}).get());
    layer->set_background_color(0x11223344);
    // The host record carries the context id 77, which shows that the data of the subclass object
    // survives as well as its type.
    layer->set_subclass(LayerHost::new_layer_host(77).get());
    layer->set_anchor_point({0.25, 0.75});
    layer->set_anchor_point_z(9);
    layer->set_opacity(0.5f);
    layer->set_lod_bias(-1.5f);
    layer->set_transform(vector_of(std::vector<double>(16, 2)).get());
    layer->set_contents_transform(vector_of({1, 0, 0, 1, 4, 5}).get());
    layer->set_contents_rect(vector_of({0, 0, 0.5, 0.5}).get());
    layer->set_contents_center(vector_of({0.1, 0.1, 0.9, 0.9}).get());
    layer->set_mask(mask.get());
    layer->set_sublayer_transform(vector_of(std::vector<double>(16, 3)).get());
    layer->set_z_position(10);
    layer->set_double_sided(false);
    layer->set_sorts_sublayers(false);
    layer->set_shadow_color(0x01020304);
    layer->set_shadow_opacity(0.25f);
    layer->set_shadow_offset({1, 1});
    layer->set_shadow_radius(6);
    layer->set_border_color(0xAABBCCDD);
    layer->set_border_width(2);
    layer->set_corner_radius(4);
    layer->set_name(name.get());
    layer->set_magnification_filter(kImageFilterNearest);
    layer->set_minification_filter(kImageFilterTrilinear);
    layer->set_edge_antialiasing_mask(5);
    layer->set_contents_gravity(kGravityTopLeft);
  }
};

// Takes in one byte at a time by xor and then multiplication, wrapping modulo 2 to the 64th. The
// order of the bytes counts, and an empty input gives the start value. The hashes pinned in this
// file depend on both constants.
uint64_t fnv1a(const uint8_t *bytes, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

TEST(RenderLayer, EveryFieldRoundTrips) {
  Ref<Context> context = make_context();
  FullLayer full;
  Layer *layer = full.layer.get();

  // Starts as true so that the assertion below holds only if round_trip clears it.
  bool failed = true;
  Ref<Object> back = round_trip(context.get(), layer, &failed);
  ASSERT_FALSE(failed);
  // The casts that follow are unchecked, so the type has to be settled first.
  ASSERT_EQ(back->type(), kTypeLayer);
  auto *c = static_cast<Layer *>(back.get());
  // Compares the whole flag word, so a stray extra flag fails as well as a missing one.
  EXPECT_EQ(c->flags(), Layer::kFlagMasksToBounds | Layer::kFlagGeometryFlipped);
  EXPECT_EQ(c->position().y, 4);
  EXPECT_EQ(c->bounds().origin.x, 5);
  EXPECT_EQ(c->bounds_size().height, 8);
  ASSERT_NE(c->sublayer_at(0), nullptr);
  EXPECT_EQ(c->sublayer_at(0)->position().y, 2);
  EXPECT_EQ(c->background_color(), 0x11223344u);
  // The subclass is asked for by type, and the null check guards the cast on the next line.
  ASSERT_NE(c->subclass(kTypeLayerHost), nullptr);
  EXPECT_EQ(static_cast<LayerHost *>(c->subclass(kTypeLayerHost))->hosted_context_id(), 77u);
  EXPECT_EQ(c->anchor_point().y, 0.75);
  EXPECT_EQ(c->anchor_point_z(), 9);
  EXPECT_EQ(c->opacity(), 0.5f);
  EXPECT_EQ(c->lod_bias(), -1.5f);
  EXPECT_EQ(c->transform()->values()[15], 2);
  EXPECT_EQ(c->contents_transform()->affine_transform().ty, 5);
  EXPECT_EQ(c->contents_rect()->values()[2], 0.5);
  EXPECT_EQ(c->contents_center()->values()[3], 0.9);
  ASSERT_NE(c->mask(), nullptr);
  EXPECT_TRUE(c->mask()->hidden());
  EXPECT_EQ(c->sublayer_transform()->values()[0], 3);
  EXPECT_EQ(c->z_position(), 10);
  EXPECT_FALSE(c->double_sided());
  EXPECT_FALSE(c->sorts_sublayers());
  EXPECT_EQ(c->shadow_color(), 0x01020304u);
  EXPECT_EQ(c->shadow_opacity(), 0.25f);
  EXPECT_EQ(c->shadow_offset().width, 1);
  EXPECT_EQ(c->shadow_radius(), 6);
  EXPECT_EQ(c->border_color(), 0xAABBCCDDu);
  EXPECT_EQ(c->border_width(), 2);
  EXPECT_EQ(c->corner_radius(), 4);
  ASSERT_NE(c->name(), nullptr);
  EXPECT_TRUE(BQEqual(c->name(), full.name.get()));
  EXPECT_EQ(c->magnification_filter(), kImageFilterNearest);
  EXPECT_EQ(c->minification_filter(), kImageFilterTrilinear);
  EXPECT_EQ(c->edge_antialiasing_mask(), 5);
  EXPECT_EQ(c->contents_gravity(), kGravityTopLeft);
  EXPECT_EQ(c->animations(), nullptr);
}

// The record is what peers and stored streams read: its bytes stay as they
// are, in a stream of its own and repeated in one stream across the
// buffer's growth.
TEST(RenderLayer, TheRecordOfEveryFieldIsFixed) {
  FullLayer full;
  const std::vector<uint8_t> bytes = encoded(full.layer.get());
  // The size is checked apart from the hash, so a failure tells a field added or dropped from one
  // whose bytes changed.
  EXPECT_EQ(bytes.size(), 666u);
  EXPECT_EQ(fnv1a(bytes.data(), bytes.size()), 8641756799623729401ull);

  Encoder e(nullptr, 0, nullptr, 1);
  constexpr int kCopies = 40;
  for (int i = 0; i < kCopies; ++i) e.encode_object(full.layer.get());
  ASSERT_FALSE(e.error());
  // The stream opens with 8 bytes, and each object is a type byte and its record: 8 + 40 * (1 +
  // 666) = 26688. Encoding the same layer again writes it in full and not as a reference to the
  // first.
  ASSERT_EQ(e.length(), 8 + kCopies * (1 + bytes.size()));
  for (int i = 0; i < kCopies; ++i) {
    // Copy i starts at 8 + i * 667, so the second one begins at byte 675.
    const uint8_t *record = e.bytes() + 8 + size_t(i) * (1 + bytes.size());
    ASSERT_EQ(record[0], kTypeLayer);
    ASSERT_EQ(std::vector<uint8_t>(record + 1, record + 1 + bytes.size()), bytes) << i;
  }
}

// Records with few fields set, as commits mostly send: null objects among
// the plain fields, a by-id mask, one object set between nulls. Their bytes
// stay as they are.
TEST(RenderLayer, TheRecordsOfSparseLayersAreFixed) {
  struct Case {
    const char *what;
    // The case holds a reference, so the layer outlives the block that builds it.
    Ref<Layer> layer;
    size_t size;
    uint64_t hash;
  };
  std::vector<Case> cases;
  {
    Ref<Layer> l = Layer::new_layer();
    l->change_flags(Layer::kFlagById, 0);
    // The by-id flag is in the fixed part and needs no extension, which leaves the short record of
    // 41 bytes.
    cases.push_back({"unchanged by id", l, 41, 9320441184889644317ull});
  }
  {
    Ref<Layer> l = Layer::new_layer();
    l->change_flags(Layer::kFlagById | Layer::kFlagHidden, 0);
    l->set_position({3, 4});
    l->set_opacity(0.5f);
    // Seven bytes more than the 169 of a plain layer with an extension: by id, the mask is written
    // as an eight-byte id, where a null object takes one byte.
    cases.push_back({"position and opacity", l, 176, 1045204421592780193ull});
  }
  {
    Ref<Layer> l = Layer::new_layer();
    l->change_flags(Layer::kFlagById, 0);
    // The mask is set as a number here, so no layer object for it has to exist.
    l->set_mask_id(77);
    l->set_sublayers(ids_of({5, 6, 7}).get());
    l->set_transform(vector_of({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).get());
    l->set_corner_radius(4);
    cases.push_back({"transform between nulls, ids", l, 338, 17369779407677207120ull});
  }
  {
    Ref<Layer> l = Layer::new_layer();
    Ref<MRString> name = MRString::stringWithUTF8String("leaf");
    l->set_name(name.get());
    l->set_background_color(0x11223344);
    l->set_shadow_opacity(0.25f);
    // The background colour has its place in the fixed part; the name and the shadow opacity are
    // what bring in the extension.
    cases.push_back({"name", l, 186, 583781596150494851ull});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = encoded(c.layer.get());
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(fnv1a(bytes.data(), bytes.size()), c.hash);
  }
}

// With the by-id flag, sublayers and mask are plain numbers and not objects. The flag has to
// travel with them, because the reader needs it to tell which of the two follows.
TEST(RenderLayer, ClientLayersCarryIds) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = client_layer();
  layer->set_sublayers(ids_of({11, 12}).get());
  // The id is passed in the pointer argument. A by-id layer stores it as a number and must not
  // follow or retain it as an object.
  layer->set_mask(reinterpret_cast<Layer *>(uintptr_t(13)));
  // The object getter answers null for a by-id layer, so that no caller takes the id 13 for a
  // pointer.
  EXPECT_EQ(layer->mask(), nullptr);
  EXPECT_EQ(layer->mask_id(), 13u);
  bool failed = true;
  Ref<Object> back = round_trip(context.get(), layer.get(), &failed);
  ASSERT_FALSE(failed);
  auto *c = static_cast<Layer *>(back.get());
  EXPECT_TRUE(c->by_id());
  EXPECT_EQ(c->mask_id(), 13u);
  ASSERT_NE(c->sublayers(), nullptr);
  EXPECT_EQ(c->sublayers()->value_at(1), 12u);
}

TEST(RenderLayer, APeerCannotSetTheFlagsFrameUpdatesWrite) {
  // The two flags pass two writes for the compositor travel in the
  // record's flag word like the others, and are dropped when read.
  Ref<Context> context = make_context();
  Ref<Layer> layer = Layer::new_layer();
  // One ordinary flag goes along with the two reserved ones, to show that the reader drops just
  // those two and not the whole word.
  layer->change_flags(Layer::kFlagMasksToBounds | Layer::kFlagInsideInterior | Layer::kFlagSublayersNeedGroup, 0);
  bool failed = true;
  Ref<Object> back = round_trip(context.get(), layer.get(), &failed);
  ASSERT_FALSE(failed);
  auto *c = static_cast<Layer *>(back.get());
  EXPECT_TRUE(c->masks_to_bounds());
  EXPECT_FALSE(c->inside_interior());
  EXPECT_FALSE(c->sublayers_need_group());
}

// Records that name wrong kinds are refused whole; the stream fails.
TEST(RenderLayer, DecoderRefusesWrongKinds) {
  Ref<Context> context = make_context();
  struct Case {
    const char *what;
    Ref<Layer> layer;
  };
  std::vector<Case> cases;
  {
    // Sublayers that are not layers.
    Ref<Layer> l = Layer::new_layer();
    Ref<Vector> v = vector_of({1});
    std::vector<Object *> elements = {v.get()};
    // The array itself is well formed; it is the kind of its element that the decoder has to
    // refuse.
    l->set_sublayers(
        Array::new_array(1, reinterpret_cast<const void *const *>(elements.data()), true, 0).get());
    cases.push_back({"vector sublayer", l});
  }
  {
    // Ids without the by-id flag.
    Ref<Layer> l = Layer::new_layer();
    // Without the flag the decoder expects layer objects, so an array of ids contradicts the
    // record's own flag word. The next case is the opposite mismatch.
    l->set_sublayers(ids_of({1}).get());
    cases.push_back({"ids without flag", l});
  }
  {
    // Layers with the by-id flag.
    Ref<Layer> sub = Layer::new_layer();
    Ref<Layer> l = client_layer();
    l->set_sublayers(array_of({sub.get()}).get());
    cases.push_back({"layers with flag", l});
  }
  {
    // A filter list holding a layer.
    Ref<Layer> sub = Layer::new_layer();
    Ref<Layer> l = Layer::new_layer();
    l->set_filters(array_of({sub.get()}).get());
    cases.push_back({"layer as filter", l});
  }
  {
    // A subclass record that is not one.
    Ref<Layer> l = Layer::new_layer();
    // Opacity matters only because it creates the extension: the subclass is an extension field,
    // and the loop below needs its byte to patch.
    l->set_opacity(0.5f);
    cases.push_back({"vector subclass", l});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<uint8_t> bytes = encoded(cases[i].layer.get());
    // The patch goes to the last case by position, so the subclass case must stay at the end of
    // the list.
    if (i == cases.size() - 1) {
      // Put a vector where the subclass goes.
      ASSERT_EQ(bytes[41], 0xFF);
      bytes.erase(bytes.begin() + 41);
      // A vector's type byte and a count of zero. It is complete in itself, so the refusal is
      // about its type and not about missing bytes.
      const std::vector<uint8_t> vector_record = {kTypeVector, 0, 0, 0, 0};
      bytes.insert(bytes.begin() + 41, vector_record.begin(), vector_record.end());
    }
    // Starts as false, so the decoder has to report the failure itself.
    bool failed = false;
    Ref<Object> back = decode_layer_bytes(context.get(), bytes, &failed);
    EXPECT_TRUE(failed) << cases[i].what;
    EXPECT_EQ(back, nullptr) << cases[i].what;
  }
}

TEST(RenderLayer, DecoderRefusesTruncatedRecordsAndBadMarkers) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = Layer::new_layer();
  layer->set_opacity(0.5f);
  const std::vector<uint8_t> bytes = encoded(layer.get());
  // Taken while the source layer is alive. The count must be the same after the loop, which shows
  // that partly decoded layers are released on failure.
  const int32_t before = instance_count(kTypeLayer);
  // The record has 169 bytes and the cuts fall at 0, 7, 14 and so on up to 168, so they range from
  // an empty stream to one that lacks a single byte.
  for (size_t n = 0; n < bytes.size(); n += 7) {
    bool failed = false;
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(n));
    EXPECT_EQ(decode_layer_bytes(context.get(), part, &failed), nullptr) << n;
    EXPECT_TRUE(failed) << n;
  }
  EXPECT_EQ(instance_count(kTypeLayer), before);
  std::vector<uint8_t> bad = encoded(Layer::new_layer().get());
  // In a record without an extension the marker is the last byte, so this changes nothing else.
  bad.back() = 2;  // neither 0 nor 1
  bool failed = false;
  EXPECT_EQ(decode_layer_bytes(context.get(), bad, &failed), nullptr);
  EXPECT_TRUE(failed);
}

TEST(RenderLayer, DecoderRefusesNamesThatAreNotStrings) {
  Ref<Context> context = make_context();
  Ref<Layer> layer = Layer::new_layer();
  layer->set_opacity(0.5f);
  std::vector<uint8_t> bytes = encoded(layer.get());
  // The name is the fifth byte from the end: tag 0 (null). Make it a
  // number (tag 3 with eight bytes).
  const size_t at = bytes.size() - 5;
  ASSERT_EQ(bytes[at], 0);
  bytes[at] = 3;
  // Eight zero bytes complete the number, so the four fields after it still line up and only the
  // type of the name is wrong.
  bytes.insert(bytes.begin() + long(at) + 1, 8, 0);
  bool failed = false;
  EXPECT_EQ(decode_layer_bytes(context.get(), bytes, &failed), nullptr);
  EXPECT_TRUE(failed);
}

// The copy gets an extension of its own but points at the same sublayers and transform, so values
// can be changed on it without touching the original.
TEST(RenderLayer, CopyForAnimationSharesObjectsAndDropsAnimations) {
  Ref<Layer> sub = Layer::new_layer();
  Ref<Layer> layer = Layer::new_layer();
  layer->set_sublayers(array_of({sub.get()}).get());
  layer->set_opacity(0.25f);
  layer->set_transform(vector_of(std::vector<double>(16, 1)).get());
  layer->set_hidden(true);
  // An empty array is still an object. Without it, the null check on the copy would pass even if
  // animations were copied.
  layer->set_animations(array_of({}).get());
  Ref<Layer> copy = Layer::copy_layer(*layer);
  EXPECT_EQ(copy->sublayers(), layer->sublayers());
  EXPECT_EQ(copy->transform(), layer->transform());
  EXPECT_NE(copy->ext(), layer->ext());
  EXPECT_EQ(copy->opacity(), 0.25f);
  EXPECT_TRUE(copy->hidden());
  EXPECT_EQ(copy->animations(), nullptr);
  copy->set_opacity(1);
  // The write to the copy went into its own extension; a shared one would have turned this 0.25
  // into 1.
  EXPECT_EQ(layer->opacity(), 0.25f);
}

TEST(RenderLayer, CompositeGroupsLayers) {
  // composite takes over the references in the array, so they are handed in with leak() and must
  // not be released by the caller.
  Layer *one = Layer::new_layer().leak();
  Layer *entries[3] = {nullptr, one, nullptr};
  // Null entries are skipped, and a single remaining layer is returned as it is when no group is
  // forced.
  Ref<Layer> same = Layer::composite(entries, 3, false);
  EXPECT_EQ(same.get(), one);
  Layer *none[2] = {nullptr, nullptr};
  // With nothing left to group the result is null and not an empty layer.
  EXPECT_EQ(Layer::composite(none, 2, false), nullptr);
  // The reference that came back from the first call is handed over again for the second.
  entries[1] = same.leak();
  Ref<Layer> forced = Layer::composite(entries, 3, true);
  ASSERT_NE(forced.get(), one);
  ASSERT_NE(forced->sublayers(), nullptr);
  // The nulls are left out of the new group's sublayers as well, so they hold one entry and not
  // three.
  EXPECT_EQ(forced->sublayers()->count(), 1u);
  EXPECT_EQ(forced->sublayer_at(0), one);
  // The one reference left is that of the group's array: composite passed it on without adding or
  // losing one.
  EXPECT_EQ(one->refcount(), 1u);
}

TEST(RenderLayer, GravityAndFilterNames) {
  // Each name goes through both lookups. A name that one of them does not know gives its fallback,
  // 0 for gravity and 1 for filters: "top" is gravity 1 but filter 1 by fallback, and "nearest" is
  // filter 0 but gravity 0 by fallback.
  struct Case {
    const char *name;
    uint8_t gravity;
    uint8_t filter;
  };
  const Case cases[] = {
      {"center", 0, 1},        {"top", 1, 1},          {"bottomRight", 8, 1}, {"resize", 9, 1},
      {"resizeAspectFill", 11, 1}, {"nearest", 0, 0},  {"trilinear", 0, 2},   {"lanczos", 0, 3},
      {"linear", 0, 1},        {"no such name", 0, 1},
  };
  for (const Case &c : cases) {
    Ref<MRString> s = MRString::stringWithUTF8String(c.name);
    EXPECT_EQ(Layer::gravity_from_string(s.get()), c.gravity) << c.name;
    EXPECT_EQ(Layer::image_filter_from_string(s.get()), c.filter) << c.name;
  }
  // A null string gives the same fallbacks as an unknown name.
  EXPECT_EQ(Layer::gravity_from_string(nullptr), 0);
  EXPECT_EQ(Layer::image_filter_from_string(nullptr), 1);
  EXPECT_STREQ(Layer::string_from_gravity(10)->UTF8String(), "resizeAspect");
  // 12 is the first code after resizeAspectFill at 11, and 4 the first after lanczos at 3. Codes
  // past the end have no name and give null.
  EXPECT_EQ(Layer::string_from_gravity(12), nullptr);
  EXPECT_STREQ(Layer::string_from_image_filter(3)->UTF8String(), "lanczos");
  EXPECT_EQ(Layer::string_from_image_filter(4), nullptr);
}

// show_object writes to stderr, so the text is captured there. GoogleTest allows one capture of
// stderr at a time, so calls to this must not be nested.
std::string printed(const Object *object, uint32_t flags = 0) {
  testing::internal::CaptureStderr();
  show_object(object, 0, flags);
  return testing::internal::GetCapturedStderr();
}

TEST(RenderLayer, PrintsWhatDiffersFromTheDefaults) {
  Ref<Layer> layer = Layer::new_layer();
  // The head line is printed even for a default layer: position with z, bounds as origin and size,
  // and anchor point with its z.
  EXPECT_EQ(printed(layer.get()), "(layer [0 0 0] [0 0 0 0] [0.5 0.5 0])");
  layer->set_position({1, 2});
  layer->set_bounds({{0, 0}, {3, 4}});
  // This has no line of its own in the output; it changes the head from "layer" to
  // "transform-layer".
  layer->set_preserves_depth(true);
  layer->set_hidden(true);
  layer->set_opacity(0.5f);
  layer->set_background_color(0x11223344);
  layer->set_contents_gravity(kGravityTopLeft);
  layer->set_shadow_offset({1, 2});
  // The temporary reference is gone after this statement, and the array keeps the sublayer alive
  // for the printing below.
  layer->set_sublayers(array_of({Layer::new_layer().get()}).get());
  EXPECT_EQ(printed(layer.get()),
            "(transform-layer [1 2 0] [0 0 3 4] [0.5 0.5 0]\n"
            "  (hidden true)\n"
            "  (contentsGravity topLeft)\n"
            "  (opacity 0.5)\n"
            "  (backgroundColor #11223344)\n"
            "  (shadowOffset [1 2])\n"
            "  (sublayers (array\n"
            "    (layer [0 0 0] [0 0 0 0] [0.5 0.5 0]))))");
  // With flag 1 the head line is printed alone, without properties or sublayers.
  EXPECT_EQ(printed(layer.get(), 1), "(transform-layer [1 2 0] [0 0 3 4] [0.5 0.5 0])");
}

}  // namespace

// A peer can build a tree of any depth, each layer holding the one before
// as its only sublayer; letting go of the top must not need a stack frame
// per level.
TEST(RenderLayer, ADeepChainIsFreedWithoutDeepRecursion) {
  // Deep enough that freeing with a stack frame or more per level would be expected to overflow a
  // thread's usual stack.
  constexpr int kDepth = 300000;
  Ref<Layer> top = Layer::new_layer();
  ASSERT_TRUE(top);
  for (int i = 0; i < kDepth; ++i) {
    Layer *only = top.leak();
    // The group must be forced: with false, composite would return the single layer itself and the
    // chain would not grow. The reference leaked above passes to the new group, so each layer is
    // held by its parent alone.
    top = Layer::composite(&only, 1, true);
    ASSERT_TRUE(top);
  }
  // Drops the last outside reference, which frees the 300001 layers and the arrays between them in
  // this one statement.
  top = nullptr;
}
