#include "layer/model/render_value.h"

#include <gtest/gtest.h>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "render/objects/bq_object.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "toolkit/color.h"

namespace {

using LV::Render::Object;
using LV::Render::Vector;

const Vector* asVector(const Ref<Object>& object) {
  return object && object->type() == LV::Render::kTypeVector ? static_cast<const Vector*>(object.get()) : nullptr;
}

TEST(RenderValue, NumberIsOneSinglePrecisionValue) {
  Ref<Object> value = LV_copyRenderValue(MRNumber::numberWithDouble(0.1).get());
  const Vector* v = asVector(value);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count(), 1u);
  EXPECT_EQ(v->values()[0], double(0.1f));
  EXPECT_NE(v->values()[0], 0.1);
}

TEST(RenderValue, ArraysOfNumbersAndEmptyArrays) {
  Ref<MRArray> numbers = MRArray::arrayWithObjects(
      {MRNumber::numberWithDouble(0.1).get(), MRNumber::numberWithDouble(2).get()});
  const Ref<Object> value = LV_copyRenderValue(numbers.get());
  const Vector* v = asVector(value);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count(), 2u);
  EXPECT_EQ(v->values()[0], double(0.1f));
  EXPECT_EQ(v->values()[1], 2.0);

  const Ref<Object> empty = LV_copyRenderValue(MRArray::array().get());
  ASSERT_NE(asVector(empty), nullptr);
  EXPECT_EQ(asVector(empty)->count(), 0u);
}

TEST(RenderValue, ArrayKindIsChosenByTheFirstElement) {
  Ref<MRArray> stringFirst = MRArray::arrayWithObjects(
      {MRString::stringWithUTF8String("a").get(), MRNumber::numberWithDouble(1).get()});
  EXPECT_EQ(LV_copyRenderValue(stringFirst.get()), nullptr);
  // A number array with a later element that is not a number has no render
  // form rather than a made-up value.
  Ref<MRArray> mixed = MRArray::arrayWithObjects(
      {MRNumber::numberWithDouble(1).get(), MRString::stringWithUTF8String("a").get()});
  EXPECT_EQ(LV_copyRenderValue(mixed.get()), nullptr);
}

TEST(RenderValue, ArrayOfColoursIsFourUnpremultipliedValuesEach) {
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  Ref<DXColor> blue = DXColorCreateGenericRGB(0, 0, 1, 1);
  Ref<MRArray> colors = MRArray::arrayWithObjects({red.get(), blue.get()});
  const Ref<Object> value = LV_copyRenderValue(colors.get());
  const Vector* v = asVector(value);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count(), 8u);
  double expected[8];
  LV_DXColorGetRGBComponents(red.get(), LV::render_value_colorspace(), expected);
  LV_DXColorGetRGBComponents(blue.get(), LV::render_value_colorspace(), expected + 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v->values()[i], expected[i]) << i;
  EXPECT_EQ(v->values()[3], 0.5);
}

TEST(RenderValue, ColourIsPremultiplied) {
  Ref<DXColor> color = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  const Ref<Object> value = LV_copyRenderValue(color.get());
  const Vector* v = asVector(value);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count(), 4u);
  double plain[4];
  LV_DXColorGetRGBComponents(color.get(), LV::render_value_colorspace(), plain);
  EXPECT_DOUBLE_EQ(v->values()[0], plain[0] * 0.5);
  EXPECT_EQ(v->values()[3], 0.5);
}

TEST(RenderValue, AffineTransformIsSixValues) {
  const MRAffineTransformStruct m = {1, 2, 3, 4, 5, 6};
  const Ref<Object> value = LV_copyRenderValue(MRAffineTransform::transformWithStruct(m).get());
  const Vector* v = asVector(value);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->count(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v->values()[i], double(i + 1));
}

TEST(RenderValue, ValuesByTheirTypeEncoding) {
  struct Case {
    Ref<MRValue> value;
    std::vector<double> expected;
  } cases[] = {
      {MRValue::valueWithRect(DXRect{{1, 2}, {3, 4}}), {1, 2, 4, 6}},
      {MRValue::valueWithPoint(DXPoint{5, 6}), {5, 6}},
      {MRValue::valueWithSize(DXSize{7, 8}), {7, 8}},
  };
  for (const Case& c : cases) {
    const Ref<Object> value = LV_copyRenderValue(c.value.get());
    const Vector* v = asVector(value);
    ASSERT_NE(v, nullptr) << c.value->objCType();
    ASSERT_EQ(v->count(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(v->values()[i], c.expected[i]);
  }

  LVTransform3D t = LVTransform3DMakeTranslation(1, 2, 3);
  const Ref<Object> transform = LV_copyRenderValue(MRValue::valueWithBytes(&t, "{LVTransform3D=dddddddddddddddd}").get());
  ASSERT_NE(asVector(transform), nullptr);
  ASSERT_EQ(asVector(transform)->count(), 16u);
  EXPECT_EQ(asVector(transform)->values()[12], 1.0);
  EXPECT_EQ(asVector(transform)->values()[14], 3.0);
  EXPECT_EQ(asVector(transform)->values()[15], 1.0);

  DXAffineTransform affine = {1, 0, 0, 1, 5, 5};
  EXPECT_EQ(LV_copyRenderValue(MRValue::valueWithBytes(&affine, "{DXAffineTransform=dddddd}").get()), nullptr);
}

TEST(RenderValue, StringsWrapObjectsAndOthers) {
  Ref<MRString> text = MRString::stringWithUTF8String("hello");
  const Ref<Object> value = LV_copyRenderValue(text.get());
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->type(), LV::Render::kTypeBQObject);
  EXPECT_EQ(static_cast<LV::Render::BQObject*>(value.get())->value(), static_cast<const void*>(text.get()));

  Ref<Vector> inner = Vector::new_vector(0, nullptr);
  Ref<LVRenderObject> wrapper = LVRenderObject::objectWithRenderObject(inner.get());
  EXPECT_EQ(LV_copyRenderValue(wrapper.get()).get(), inner.get());
  EXPECT_EQ(LV_copyRenderValue(MRMake<LVRenderObject>().get()), nullptr);

  EXPECT_EQ(LV_copyRenderValue(nullptr), nullptr);
  EXPECT_EQ(LV_copyRenderValue(MRMake<MRObject>().get()), nullptr);
}

TEST(RenderValue, RenderArrayKeepsOrderAndDropsOtherTypes) {
  Ref<LV::Render::Filter> a = LV::Render::Filter::new_filter(1, nullptr, 0, nullptr, nullptr, false);
  Ref<LV::Render::Filter> b = LV::Render::Filter::new_filter(2, nullptr, 0, nullptr, nullptr, false);
  ASSERT_TRUE(a && b);
  Ref<MRArray> items = MRArray::arrayWithObjects({
      LVRenderObject::objectWithRenderObject(a.get()).get(),
      MRNumber::numberWithDouble(1).get(),
      MRMake<MRObject>().get(),
      LVRenderObject::objectWithRenderObject(b.get()).get(),
  });
  Ref<LV::Render::Array> filters = LVCopyRenderArray(items.get(), LV::Render::kTypeFilter);
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(filters->count(), 2u);
  EXPECT_EQ(filters->object_at(0), a.get());
  EXPECT_EQ(filters->object_at(1), b.get());

  // Type 0 keeps every value, skipping only nulls.
  Ref<LV::Render::Array> all = LVCopyRenderArray(items.get(), 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->count(), 3u);
  EXPECT_EQ(all->object_at(1)->type(), LV::Render::kTypeVector);

  EXPECT_EQ(LVCopyRenderArray(nullptr, 0), nullptr);
  EXPECT_EQ(LVCopyRenderArray(MRArray::array().get(), 0), nullptr);
}

TEST(RenderValue, LongRenderArraysGoThroughTheHeap) {
  std::vector<Ref<MRNumber>> numbers;
  std::vector<MRObject*> objects;
  for (int i = 0; i < 1000; ++i) {
    numbers.push_back(MRNumber::numberWithDouble(i));
    objects.push_back(numbers.back().get());
  }
  Ref<LV::Render::Array> array =
      LVCopyRenderArray(MRArray::arrayWithObjects(objects.data(), objects.size()).get(), LV::Render::kTypeVector);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count(), 1000u);
  EXPECT_EQ(static_cast<Vector*>(array->object_at(999))->values()[0], 999.0);
}

}  // namespace
