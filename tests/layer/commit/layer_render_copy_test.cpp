// The render copy of a layer: the changed groups of its state in a render
// layer, defaults left out, ids for the mask and sublayers.

#include "layer/commit/layer_render_copy.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_host.h"
#include "layer/tree/layer_state.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/null.h"
#include "platform/runtime/exception.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/color_pack.h"
#include "render/coding/encoder.h"
#include "render/objects/filter.h"
#include "render/images/image_texture.h"
#include "render/objects/vector.h"
#include "tests/layer/layer_test_support.h"

namespace {

using LV::Render::Layer;
using LV::Render::Vector;

using RenderCopyTest = LayerTest;

Ref<Layer> copyOf(LVLayer* layer, uint32_t* flags = nullptr) {
  return LVLayerCopyRenderLayer(layer, LV::Transaction::ensure(), flags);
}

// Asks for every group, as a layer's first commit does.
void markAllChanged(LVLayer* layer) {
  LVLayerGetWritableState(layer, LV::Transaction::ensure())->change_mask |= kLVChangeAll;
}

size_t encodedSize(Layer* layer, uint8_t* last) {
  LV::Render::Encoder e(nullptr, 0, nullptr, 1);
  e.encode_object(layer);
  EXPECT_FALSE(e.error());
  *last = e.bytes()[e.length() - 1];
  return e.length() - 9;  // stream header and type byte
}

TEST_F(RenderCopyTest, AllDefaultLayerGivesAnAllDefaultRenderLayer) {
  Ref<LVLayer> layer = LVLayer::layer();
  markAllChanged(layer.get());
  uint32_t flags = 0;
  Ref<Layer> copy = copyOf(layer.get(), &flags);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(flags & kLVChangeAll, kLVChangeAll);
  EXPECT_EQ(copy->ext(), nullptr);
  EXPECT_EQ(copy->flags(), Layer::kFlagById);
  EXPECT_EQ(copy->sublayers(), nullptr);
  EXPECT_EQ(copy->background_color(), 0u);
  uint8_t last = 0xAA;
  // Seven fixed fields, then 0 for no extension.
  EXPECT_EQ(encodedSize(copy.get(), &last), 41u);
  EXPECT_EQ(last, 0);
}

TEST_F(RenderCopyTest, SetPropertiesArriveInTheirGroups) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<LVLayer> sub1 = LVLayer::layer();
  Ref<LVLayer> sub2 = LVLayer::layer();
  Ref<LVLayer> mask = LVLayer::layer();
  layer->addSublayer(sub1.get());
  layer->addSublayer(sub2.get());
  layer->setMask(mask.get());
  layer->setPosition({3, 4});
  layer->setBounds({{1, 2}, {30, 40}});
  layer->setOpacity(0.5f);
  layer->setZPosition(7);
  layer->setAnchorPoint({0, 1});
  layer->setMasksToBounds(true);
  layer->setHidden(true);
  layer->setTransform(LVTransform3DMakeScale(2, 3, 1));
  layer->setContentsRect({{0, 0}, {0.5, 0.5}});
  layer->setCornerRadius(5);
  layer->setBorderWidth(2);
  layer->setName(Str("box").get());
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  layer->setBackgroundColor(red.get());
  layer->setShadowOpacity(0.25f);
  layer->setShadowRadius(6);
  markAllChanged(layer.get());

  uint32_t flags = 0;
  Ref<Layer> copy = copyOf(layer.get(), &flags);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->position().x, 3);
  EXPECT_EQ(copy->position().y, 4);
  EXPECT_EQ(copy->bounds().origin.x, 1);
  EXPECT_EQ(copy->bounds().origin.y, 2);
  EXPECT_EQ(copy->bounds_size().width, 30);
  EXPECT_EQ(copy->bounds_size().height, 40);
  EXPECT_EQ(copy->opacity(), 0.5f);
  EXPECT_EQ(copy->z_position(), 7);
  EXPECT_EQ(copy->anchor_point().x, 0);
  EXPECT_EQ(copy->anchor_point().y, 1);
  EXPECT_TRUE(copy->masks_to_bounds());
  EXPECT_TRUE(copy->hidden());
  EXPECT_FALSE(copy->geometry_flipped());
  EXPECT_TRUE(copy->by_id());

  ASSERT_NE(copy->sublayers(), nullptr);
  ASSERT_EQ(copy->sublayers()->count(), 2u);
  EXPECT_TRUE(copy->sublayers()->holds_values());
  EXPECT_EQ(copy->sublayers()->value_at(0), reinterpret_cast<uint64_t>(sub1.get()));
  EXPECT_EQ(copy->sublayers()->value_at(1), reinterpret_cast<uint64_t>(sub2.get()));
  EXPECT_EQ(copy->mask_id(), reinterpret_cast<uint64_t>(mask.get()));

  ASSERT_NE(copy->transform(), nullptr);
  ASSERT_EQ(copy->transform()->count(), 16u);
  EXPECT_EQ(copy->transform()->values()[0], 2);
  EXPECT_EQ(copy->transform()->values()[5], 3);
  EXPECT_EQ(copy->transform()->values()[15], 1);
  EXPECT_EQ(copy->sublayer_transform(), nullptr);
  EXPECT_EQ(copy->contents_transform(), nullptr);
  ASSERT_NE(copy->contents_rect(), nullptr);
  ASSERT_EQ(copy->contents_rect()->count(), 4u);
  EXPECT_EQ(copy->contents_rect()->values()[2], 0.5);
  EXPECT_EQ(copy->contents_center(), nullptr);

  EXPECT_EQ(copy->corner_radius(), 5);
  EXPECT_EQ(copy->border_width(), 2);
  ASSERT_NE(copy->name(), nullptr);
  EXPECT_TRUE(copy->name()->isEqualToString(Str("box").get()));
  uint32_t packed = 0;
  LV::Render::convert_dxcolor(red.get(), LV::render_value_colorspace(), &packed, nullptr);
  EXPECT_NE(packed, 0u);
  EXPECT_EQ(copy->background_color(), packed);
  EXPECT_EQ(copy->border_color(), 255u);
  EXPECT_EQ(copy->shadow_opacity(), 0.25f);
  EXPECT_EQ(copy->shadow_radius(), 6);
  EXPECT_EQ(copy->shadow_offset().height, -3);
  EXPECT_EQ(copy->contents_gravity(), LV::Render::kGravityResize);
  EXPECT_TRUE(copy->double_sided());
  EXPECT_TRUE(copy->sorts_sublayers());
}

TEST_F(RenderCopyTest, OnlyTheChangedGroupsAreFilled) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setOpacity(0.5f);
  layer->setCornerRadius(4);
  _LVLayerState* s = LVLayerGetWritableState(layer.get(), LV::Transaction::ensure());
  s->change_mask = kLVChangePosition;
  uint32_t flags = 0;
  Ref<Layer> copy = copyOf(layer.get(), &flags);
  EXPECT_EQ(flags & kLVChangeAll, uint32_t(kLVChangePosition));
  EXPECT_EQ(copy->opacity(), 0.5f);
  EXPECT_EQ(copy->corner_radius(), 0);
}

TEST_F(RenderCopyTest, OpacityBackToOneStillSendsOne) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setOpacity(0.5f);
  layer->setOpacity(1);
  _LVLayerState* s = LVLayerGetWritableState(layer.get(), LV::Transaction::ensure());
  EXPECT_TRUE(lv_state::get(s, lv_state::kNotDefaultOpacity));
  s->change_mask = kLVChangePosition;
  uint32_t flags = 0;
  Ref<Layer> copy = copyOf(layer.get(), &flags);
  // The position group carries opacity 1, which replaces the 0.5 of the
  // older version when the render side merges the copy.
  EXPECT_EQ(flags & kLVChangeAll, uint32_t(kLVChangePosition));
  EXPECT_EQ(copy->opacity(), 1.0f);
}

TEST_F(RenderCopyTest, TransformResetToIdentityIsSentAsIdentity) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setTransform(LVTransform3DMakeScale(2, 2, 2));
  layer->setTransform(LVTransform3DIdentity);
  markAllChanged(layer.get());
  Ref<Layer> copy = copyOf(layer.get());
  ASSERT_NE(copy->transform(), nullptr);
  ASSERT_EQ(copy->transform()->count(), 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(copy->transform()->values()[i], i % 5 == 0 ? 1 : 0) << i;
}

TEST_F(RenderCopyTest, TransparentBackgroundAndNaNValuesStayDefault) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<DXColor> clear = DXColorCreateGenericRGB(1, 1, 1, 0);
  layer->setBackgroundColor(clear.get());
  layer->setCornerRadius(std::numeric_limits<double>::quiet_NaN());
  layer->setShadowRadius(std::numeric_limits<double>::quiet_NaN());
  markAllChanged(layer.get());
  Ref<Layer> copy = copyOf(layer.get());
  EXPECT_EQ(copy->background_color(), 0u);
  EXPECT_EQ(copy->corner_radius(), 0);
  EXPECT_EQ(copy->shadow_radius(), 3);
}

TEST_F(RenderCopyTest, FlagsOfTheCopy) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setGeometryFlipped(true);
  layer->setSortsSublayers(false);
  layer->setDoubleSided(false);
  layer->setEdgeAntialiasingMask(3);
  layer->setMinificationFilter(Str("trilinear").get());
  layer->setMinificationFilterBias(0.5f);
  markAllChanged(layer.get());
  Ref<Layer> copy = copyOf(layer.get());
  EXPECT_TRUE(copy->geometry_flipped());
  EXPECT_FALSE(copy->masks_to_bounds());
  EXPECT_FALSE(copy->sorts_sublayers());
  EXPECT_FALSE(copy->double_sided());
  EXPECT_EQ(copy->edge_antialiasing_mask(), 3);
  EXPECT_EQ(copy->minification_filter(), LV::Render::kImageFilterTrilinear);
  EXPECT_EQ(copy->magnification_filter(), LV::Render::kImageFilterLinear);
  EXPECT_EQ(copy->lod_bias(), 0.5f);
}

Ref<DXImage> smallImage() {
  const uint8_t pixels[16] = {};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels, sizeof pixels);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(2, 2, 8, 32, 8, space.get(), 0, provider.get(), nullptr, true, kDXRenderingIntentDefault);
}

TEST_F(RenderCopyTest, ImageContentsArePreparedWithMipmapsWhenTheFilterNeedsThem) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<DXImage> image = smallImage();
  ASSERT_TRUE(image);
  layer->setContents(image.get());
  markAllChanged(layer.get());
  Ref<Layer> plain = copyOf(layer.get());
  ASSERT_NE(plain->contents(), nullptr);
  ASSERT_EQ(plain->contents()->type(), LV::Render::kTypeImage);
  EXPECT_FALSE(plain->contents()->flags() & LV::Render::Texture::kFlagMipmapRequest);
  EXPECT_FALSE(lv_state::get(LVLayerGetState(layer.get()), lv_state::kMipmapped));

  layer->setMinificationFilter(Str("trilinear").get());
  markAllChanged(layer.get());
  Ref<Layer> mipmapped = copyOf(layer.get());
  ASSERT_NE(mipmapped->contents(), nullptr);
  ASSERT_EQ(mipmapped->contents()->type(), LV::Render::kTypeImage);
  EXPECT_TRUE(mipmapped->contents()->flags() & LV::Render::Texture::kFlagMipmapRequest);
  EXPECT_TRUE(lv_state::get(LVLayerGetState(layer.get()), lv_state::kMipmapped));
}

TEST_F(RenderCopyTest, FiltersKeepOnlyRenderFilters) {
  Ref<LV::Render::Filter> blur = LV::Render::Filter::new_filter(1, nullptr, 0, nullptr, nullptr, false);
  ASSERT_NE(blur, nullptr);
  Ref<LVRenderObject> wrapped = LVRenderObject::objectWithRenderObject(blur.get());
  Ref<MRArray> filters = MRArray::arrayWithObjects({wrapped.get(), Str("not a filter").get()});
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setFilters(filters.get());
  layer->setCompositingFilter(wrapped.get());
  layer->setBackgroundFilters(Str("not an array").get());
  markAllChanged(layer.get());
  Ref<Layer> copy = copyOf(layer.get());
  ASSERT_NE(copy->filters(), nullptr);
  ASSERT_EQ(copy->filters()->count(), 1u);
  EXPECT_EQ(copy->filters()->object_at(0), blur.get());
  EXPECT_EQ(copy->compositing_filter(), blur.get());
  EXPECT_EQ(copy->background_filters(), nullptr);

  Ref<LVLayer> other = LVLayer::layer();
  other->setCompositingFilter(Str("multiply").get());
  markAllChanged(other.get());
  EXPECT_EQ(copyOf(other.get())->compositing_filter(), nullptr);
}

TEST(RenderCopyMipmaps, FiltersThatNeedMipmaps) {
  EXPECT_TRUE(LVLayerMinificationFilterNeedsMipmaps(Str("trilinear").get()));
  EXPECT_TRUE(LVLayerMinificationFilterNeedsMipmaps(Str("lanczos").get()));
  EXPECT_FALSE(LVLayerMinificationFilterNeedsMipmaps(Str("linear").get()));
  EXPECT_FALSE(LVLayerMinificationFilterNeedsMipmaps(nullptr));
}

}  // namespace

namespace {

// Object-valued properties can be set by key to any object; one of the
// wrong kind leaves its field at the default instead of being read as
// what it is not.
TEST_F(RenderCopyTest, ValuesOfTheWrongKindSetByKeyAreLeftOut) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<MRObject> number = MRNumber::numberWithInt(5);
  for (const char* key : {"magnificationFilter", "minificationFilter", "contentsGravity", "backgroundColor",
                          "borderColor", "shadowColor", "compositingFilter", "contents", "name", "filters",
                          "fillMode"})
    layer->setValue_forKey(number.get(), Str(key).get());
  markAllChanged(layer.get());
  Ref<Layer> copy = copyOf(layer.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->magnification_filter(), LV::Render::kImageFilterLinear);
  EXPECT_EQ(copy->minification_filter(), LV::Render::kImageFilterLinear);
  EXPECT_EQ(copy->background_color(), 0u);
  EXPECT_EQ(copy->name(), nullptr);
}

}  // namespace

namespace {

// Every declared property set by key to values of every kind: each one is
// taken, or refused with an exception, and the commit that follows copies
// and encodes the layer without harm.
TEST_F(RenderCopyTest, AnyValueOfAnyPropertySetByKeyCommitsWithoutHarm) {
  Ref<MRObject> values[] = {MRNumber::numberWithInt(5), Str("linear"),
                            MRArray::arrayWithObjects({MRNumber::numberWithInt(1).get()}), MRNull::null()};
  for (const MRPropertyDescription& property : LVLayer::classRecord()->properties()) {
    for (const Ref<MRObject>& value : values) {
      SCOPED_TRACE(property.name);
      Ref<LVLayer> layer = LVLayer::layer();
      try {
        layer->setValue_forKey(value.get(), Str(property.name).get());
      } catch (const MRException&) {
        continue;  // refused: nothing to copy
      }
      (void)layer->valueForKey(Str(property.name).get());
      markAllChanged(layer.get());
      Ref<Layer> copy = copyOf(layer.get());
      ASSERT_NE(copy, nullptr);
      LV::Render::Encoder e(nullptr, 0, nullptr, 1);
      e.encode_object(copy.get());
    }
  }
}

}  // namespace

namespace {

// The set-object command of a layer's render copy, as a stream carries it.
std::vector<uint8_t> setObjectBytes(Layer* copy, uint32_t flags) {
  LV::Render::Encoder e(nullptr, 0, nullptr, 1);
  e.encode_set_object(42, copy, flags);
  EXPECT_FALSE(e.error());
  return std::vector<uint8_t>(e.bytes(), e.bytes() + e.length());
}

// A layer without changes goes into a stream as the shared record, which
// carries the same bytes and flags as a copy made for it would, whatever
// the layer's state holds outside the change mask.
TEST_F(RenderCopyTest, TheSharedCopyOfAnUnchangedLayerEncodesAsItsOwnCopy) {
  struct Case {
    const char* name;
    bool transform_only;
    bool visible;
    bool set_properties;
  } cases[] = {
      {"plain", false, false, false},
      {"visible", false, true, false},
      {"transform-only", true, true, false},
      {"properties set before", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<LVLayer> layer = LVLayer::layer();
    if (c.set_properties) {
      layer->setOpacity(0.5f);
      layer->setHidden(true);
      layer->setPosition({3, 4});
      layer->addSublayer(LVLayer::layer().get());
    }
    if (c.transform_only) LVLayerSetFlags(layer.get(), kLVLayerFlagTransformOnly);
    _LVLayerState* s = LVLayerGetWritableState(layer.get(), LV::Transaction::ensure());
    s->change_mask = 0;
    lv_state::set(s, lv_state::kVisible, c.visible);

    uint32_t shared_flags = 0xdead;
    Layer* shared = LVLayerSharedUnchangedRenderCopy(layer.get(), &shared_flags);
    ASSERT_NE(shared, nullptr);
    uint32_t own_flags = 0;
    Ref<Layer> own = copyOf(layer.get(), &own_flags);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(shared_flags, own_flags);
    EXPECT_EQ(shared_flags, c.visible ? kLVRenderCopyVisible : 0u);
    EXPECT_EQ(setObjectBytes(shared, shared_flags), setObjectBytes(own.get(), own_flags));
    EXPECT_EQ(shared->preserves_depth(), c.transform_only);
    // The same shared record serves every unchanged layer of its form.
    EXPECT_EQ(LVLayerSharedUnchangedRenderCopy(layer.get(), &shared_flags), shared);
  }
}

// A layer with changes, and a layer kind that makes its own copies, get no
// shared record.
TEST_F(RenderCopyTest, ChangedLayersAndKindsWithCopiesOfTheirOwnGetNoSharedCopy) {
  Ref<LVLayer> changed = LVLayer::layer();
  changed->setOpacity(0.5f);
  ASSERT_NE(LVLayerGetState(changed.get())->change_mask, 0u);
  uint32_t flags = 7;
  EXPECT_EQ(LVLayerSharedUnchangedRenderCopy(changed.get(), &flags), nullptr);
  EXPECT_EQ(flags, 7u);

  Ref<LVLayerHost> host = LVLayerHost::layer();
  LVLayerGetWritableState(host.get(), LV::Transaction::ensure())->change_mask = 0;
  EXPECT_EQ(LVLayerSharedUnchangedRenderCopy(host.get(), &flags), nullptr);
}

}  // namespace
