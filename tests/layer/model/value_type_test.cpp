#include "layer/model/value_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/model/type_info.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"

namespace {

TEST(ValueType, EncodingsMapToCodes) {
  struct Case {
    const char* encoding;
    _LVValueType code;
  } cases[] = {
      {":", kLVValueAssignedPointer},
      {"@", kLVValueRetainedPointer},
      {"@\"MRString\"", kLVValueRetainedPointer},
      {"^i", kLVValueRetainedPointer},
      {"B", kLVValueBool},
      {"c", kLVValueChar},  // the runtime's boolean
      {"C", kLVValueUnsignedChar},
      {"s", kLVValueShort},
      {"S", kLVValueUnsignedShort},
      {"i", kLVValueInt},
      {"I", kLVValueUnsignedInt},
      {"l", kLVValueLong},
      {"q", kLVValueLong},
      {"L", kLVValueUnsignedLong},
      {"Q", kLVValueUnsignedLong},
      {"f", kLVValueFloat},
      {"d", kLVValueDouble},
      {"Vd", kLVValueDouble},  // oneway
      {"rnNoORd", kLVValueDouble},
      {"{DXPoint=dd}", kLVValuePoint},
      {"{DXPoint=\"x\"d\"y\"d}", kLVValuePoint},
      {"{DXSize=dd}", kLVValueSize},
      {"{DXRect={DXPoint=dd}{DXSize=dd}}", kLVValueRect},
      {"{DXRect=\"origin\"{DXPoint=\"x\"d\"y\"d}\"size\"{DXSize=dd}}", kLVValueRect},
      {"{LVTransform3D=dddddddddddddddd}", kLVValueTransform},
      {"{DXAffineTransform=dddddd}", kLVValueAffineTransform},
      {"{?=dddddd}", kLVValueAffineTransform},
      {"{DXPoint=ff}", kLVValueNone},
      {"{DXPoint=dd}x", kLVValueNone},
      {"{DXPoint=\"x\"d\"y", kLVValueNone},
      {"{Foo=ii}", kLVValueNone},
      {"v", kLVValueNone},
      {"*", kLVValueNone},
      {"", kLVValueNone},
  };
  for (const Case& c : cases) EXPECT_EQ(LVValueTypeFromRunoType(c.encoding, nullptr), c.code) << c.encoding;
  EXPECT_EQ(LVValueTypeFromRunoType(nullptr, nullptr), kLVValueNone);
}

TEST(ValueType, ExtraNames) {
  const char* name = "stale";
  EXPECT_EQ(LVValueTypeFromRunoType("r^{DXColor=}", &name), kLVValueRetainedPointer);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "DXColor");
  const char* again = nullptr;
  LVValueTypeFromRunoType("^{DXColor=dd}", &again);
  EXPECT_EQ(again, name);  // interned: one address
  EXPECT_EQ(LVValueTypeFromRunoType("@\"MRString\"", &name), kLVValueRetainedPointer);
  EXPECT_STREQ(name, "MRString");
  LVValueTypeFromRunoType("d", &name);
  EXPECT_EQ(name, nullptr);  // cleared first
  LVValueTypeFromRunoType("@", &name);
  EXPECT_EQ(name, nullptr);
  LVValueTypeFromRunoType("@\"Unterminated", &name);
  EXPECT_EQ(name, nullptr);
}

TEST(ValueType, CompareTypeEncoding) {
  EXPECT_TRUE(LVCompareTypeEncoding("{DXPoint=dd}", kLVValuePoint));
  EXPECT_TRUE(LVCompareTypeEncoding("{LVTransform3D=dddddddddddddddd}", kLVValueTransform));
  EXPECT_FALSE(LVCompareTypeEncoding("{DXPoint=dd}", kLVValueSize));
  EXPECT_FALSE(LVCompareTypeEncoding("{DXAffineTransform=dddddd}", kLVValueAffineTransform));
  EXPECT_FALSE(LVCompareTypeEncoding("d", kLVValueDouble));
}

TEST(ValueType, MethodEncodings) {
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueAssignedPointer), "v@:^v");
  EXPECT_STREQ(LVValueGetterEncoding(kLVValueAssignedPointer), "^v@:");
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueCopiedPointer), "v@:@");
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueBlock), "v@:@?");
  EXPECT_STREQ(LVValueGetterEncoding(kLVValueBlock), "@?@:");
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueChar), "v@:c");
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueLongLong), "v@:q");
  EXPECT_STREQ(LVValueGetterEncoding(kLVValueDouble), "d@:");
  EXPECT_STREQ(LVValueSetterEncoding(kLVValueRect), "v@:{DXRect={DXPoint=dd}{DXSize=dd}}");
  EXPECT_STREQ(LVValueGetterEncoding(kLVValueAffineTransform), "{DXAffineTransform=dddddd}@:");
  EXPECT_EQ(LVValueSetterEncoding(0), nullptr);
  EXPECT_EQ(LVValueGetterEncoding(23), nullptr);
}

TEST(ValueType, Equality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DXPoint a{1, nan}, b{1, 5}, c{2, 5};
  EXPECT_TRUE(LVValueEqual(kLVValuePoint, &a, &b));
  EXPECT_FALSE(LVValueEqual(kLVValuePoint, &b, &c));
  Ref<MRString> s1 = MRString::stringWithUTF8String("abc"), s2 = MRString::stringWithUTF8String("abc");
  MRObject *p1 = s1.get(), *p2 = s2.get(), *none = nullptr;
  EXPECT_TRUE(LVValueEqual(kLVValueRetainedPointer, &p1, &p2));
  EXPECT_FALSE(LVValueEqual(kLVValueRetainedPointer, &p1, &none));
  EXPECT_TRUE(LVValueEqual(kLVValueRetainedPointer, &none, &none));
  EXPECT_FALSE(LVValueEqual(kLVValueAssignedPointer, &p1, &p2));  // identity only
  int x = 7, y = 7;
  EXPECT_TRUE(LVValueEqual(kLVValueInt, &x, &y));
  double d1 = 0.0, d2 = -0.0;
  EXPECT_TRUE(LVValueEqual(kLVValueDouble, &d1, &d2));
  EXPECT_FALSE(LVValueEqual(0, &x, &y));
  EXPECT_FALSE(LVValueEqual(23, &x, &y));
  LVTransform3D t1 = LVTransform3DIdentity, t2 = LVTransform3DIdentity;
  EXPECT_TRUE(LVValueEqual(kLVValueTransform, &t1, &t2));
  t2.m41 = 1;
  EXPECT_FALSE(LVValueEqual(kLVValueTransform, &t1, &t2));
}

TEST(ValueType, UnboxAndBox) {
  Ref<MRNumber> n = MRNumber::numberWithDouble(2.75);
  double d = 0;
  ASSERT_TRUE(LVValueRunoUnbox(n.get(), kLVValueDouble, &d));
  EXPECT_EQ(d, 2.75);
  int i = 0;
  LVValueRunoUnbox(n.get(), kLVValueInt, &i);
  EXPECT_EQ(i, 2);
  uint8_t b = 9;
  LVValueRunoUnbox(MRNumber::numberWithInt(5).get(), kLVValueBool, &b);
  EXPECT_EQ(b, 1);  // stored as 0 or 1
  LVValueRunoUnbox(nullptr, kLVValueDouble, &d);
  EXPECT_EQ(d, 0);  // nil gives zero
  DXRect r{};
  LVValueRunoUnbox(MRValue::valueWithRect(DXRect{{1, 2}, {3, 4}}).get(), kLVValueRect, &r);
  EXPECT_EQ(r.size.height, 4);
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->setTransformStruct({1, 2, 3, 4, 5, 6});
  DXAffineTransform m{};
  LVValueRunoUnbox(t.get(), kLVValueAffineTransform, &m);
  EXPECT_EQ(m.c, 3);
  EXPECT_EQ(m.ty, 6);
  EXPECT_FALSE(LVValueRunoUnbox(n.get(), 0, &d));
  // An object without such a value raises as the message would.
  EXPECT_THROW(LVValueRunoUnbox(MRString::stringWithUTF8String("x").get(), kLVValueDouble, &d), MRException);
  EXPECT_THROW(LVValueRunoUnbox(n.get(), kLVValueAffineTransform, &m), MRException);

  Ref<MRObject> boxed = LVValueBox(kLVValueAffineTransform, &m);
  ASSERT_TRUE(boxed->isKindOfClass(MRAffineTransform::classRecord()));
  EXPECT_EQ(static_cast<MRAffineTransform*>(boxed.get())->transformStruct().tX, 5);
  float f = 0.5f;
  Ref<MRObject> bf = LVValueBox(kLVValueFloat, &f);
  EXPECT_STREQ(static_cast<MRNumber*>(bf.get())->objCType(), "f");
  DXPoint p{3, 4};
  EXPECT_EQ(static_cast<MRValue*>(LVValueBox(kLVValuePoint, &p).get())->pointValue().y, 4);
  EXPECT_EQ(LVValueBox(0, &p), nullptr);
}

TEST(ValueType, CopyPointer) {
  Ref<MRMutableString> s = MRMutableString::string();
  s->appendUTF8String("abc");
  Ref<MRObject> copy = LVValueCopyPointer(s.get());
  EXPECT_NE(copy.get(), s.get());
  EXPECT_TRUE(copy->isEqual(s.get()));
  // An object that cannot copy itself is kept as it is.
  Ref<MRObject> plain = MRMake<MRObject>();
  EXPECT_EQ(LVValueCopyPointer(plain.get()).get(), plain.get());
  EXPECT_EQ(LVValueCopyPointer(nullptr), nullptr);
}

TEST(TypeInfo, CannedAndOtherNames) {
  Ref<MRDictionary> angle = LVTypeInfoDictionary("positiveAngle");
  auto* max = static_cast<MRNumber*>(angle->objectForKey(MRSTR("sliderMax").get()));
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max->floatValue(), 6.2831855f);
  EXPECT_TRUE(static_cast<MRString*>(angle->objectForKey(MRSTR("subtype").get()))->isEqualToString(MRSTR("angle").get()));
  EXPECT_EQ(LVTypeInfoDictionary("positiveAngle").get(), angle.get());  // shared
  Ref<MRDictionary> unit = LVTypeInfoDictionary("unitPoint");
  EXPECT_TRUE(static_cast<MRNumber*>(unit->objectForKey(MRSTR("unitSpace").get()))->boolValue());
  Ref<MRDictionary> other = LVTypeInfoDictionary("MRArray");
  EXPECT_EQ(other->count(), 1u);
  EXPECT_TRUE(static_cast<MRString*>(other->objectForKey(MRSTR("type").get()))->isEqualToString(MRSTR("MRArray").get()));
  EXPECT_EQ(LVTypeInfoDictionary(static_cast<const char*>(nullptr)), nullptr);
}

}  // namespace
