#include "layer/model/object_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/layer/test_model.h"

// A keyed coder standing in for the archiving support: it keeps what it is
// given by key and hands it back.
class FakeCoder : public MRObject {
  MR_DECLARE_CLASS(FakeCoder, MRObject)
 public:
  std::map<std::string, Ref<MRObject>> values;
  std::map<std::string, bool> conditional;
  std::vector<std::string> order;
  std::string failingKey;
};

// A markup writer that records its calls.
class FakeWriter : public MRObject {
  MR_DECLARE_CLASS(FakeWriter, MRObject)
 public:
  std::string text;
};

// Does not want its bounds archived.
class PickyModel : public TestModel {
  MR_DECLARE_CLASS(PickyModel, TestModel)
};

namespace {

FakeCoder* coderOf(MRObject* self) { return static_cast<FakeCoder*>(self); }
std::string keyOf(MRObject* key) { return static_cast<MRString*>(key)->UTF8String(); }

void encodeModelObject(MRObject* self, MRSelector, MRObject* object, MRObject* key, bool conditional) {
  coderOf(self)->values[keyOf(key)] = object;
  coderOf(self)->conditional[keyOf(key)] = conditional;
  coderOf(self)->order.push_back(keyOf(key));
}
void encodeObject(MRObject* self, MRSelector, MRObject* object, MRObject* key) {
  coderOf(self)->values[keyOf(key)] = object;
}
MRObject* decodeObject(MRObject* self, MRSelector, MRObject* key) {
  auto it = coderOf(self)->values.find(keyOf(key));
  return it == coderOf(self)->values.end() ? nullptr : it->second.get();
}
MRObject* decodeModelObject(MRObject* self, MRSelector sel, MRObject* key) {
  if (keyOf(key) == coderOf(self)->failingKey) MRException::raise(MRGenericException, "cannot decode %@", key);
  return decodeObject(self, sel, key);
}

void beginProperty(MRObject* self, MRSelector, MRObject* key) {
  static_cast<FakeWriter*>(self)->text += "<" + keyOf(key) + ">";
}
void writeObject(MRObject* self, MRSelector, MRObject*) { static_cast<FakeWriter*>(self)->text += "v"; }
void endElement(MRObject* self, MRSelector) { static_cast<FakeWriter*>(self)->text += "</>"; }

bool shouldArchive(MRObject*, MRSelector, MRObject* key) { return keyOf(key) != "bounds"; }

}  // namespace

MR_DEFINE_CLASS(FakeCoder, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("LV_encodeObject:forKey:conditional:"), &encodeModelObject);
  cls->addMethod(MR_SELECTOR("encodeObject:forKey:"), &encodeObject);
  cls->addMethod(MR_SELECTOR("decodeObjectForKey:"), &decodeObject);
  cls->addMethod(MR_SELECTOR("LV_decodeObjectForKey:"), &decodeModelObject);
})
MR_DEFINE_CLASS(FakeWriter, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("beginPropertyElement:"), &beginProperty);
  cls->addMethod(MR_SELECTOR("encodeObject:"), &writeObject);
  cls->addMethod(MR_SELECTOR("endElement"), &endElement);
})
MR_DEFINE_CLASS(PickyModel, TestModel,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("shouldArchiveValueForKey:"), &shouldArchive); })

namespace {

Ref<TestModel> sample(const MRClass* cls) {
  Ref<MRObject> o = cls->createInstance();
  Ref<TestModel> m(static_cast<TestModel*>(o.get()));
  m->setValue_forKey(MRNumber::numberWithDouble(0.5).get(), S("opacity").get());
  m->setValue_forKey(S("sample").get(), S("name").get());
  m->setValue_forKey(MRValue::valueWithRect(DXRect{{1, 2}, {3, 4}}).get(), S("bounds").get());
  return m;
}

std::vector<std::string> contents(FakeCoder* coder) {
  std::vector<std::string> keys;
  auto* array = static_cast<MRArray*>(coder->values.at("__LVCodingContents").get());
  for (MRObject* k : *array) keys.push_back(static_cast<MRString*>(k)->UTF8String());
  return keys;
}

TEST(ObjectCoding, ArchivesAndRestoresInSortedKeyOrder) {
  Ref<TestModel> m = sample(TestModel::classRecord());
  Ref<MRObject> delegate = MRMake<MRObject>();
  m->setValue_forKey(delegate.get(), S("delegate").get());
  Ref<FakeCoder> coder = MRMake<FakeCoder>();
  LVObject_encodeWithCoder(m.get(), coder.get());

  std::vector<std::string> keys = contents(coder.get());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  auto has = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has("opacity"));
  EXPECT_TRUE(has("name"));
  EXPECT_TRUE(has("bounds"));
  EXPECT_TRUE(has("delegate"));
  EXPECT_FALSE(has("zPosition"));  // read-only
  EXPECT_FALSE(has("sublayers"));  // nil
  EXPECT_TRUE(coder->conditional.at("delegate"));  // assigned pointers are conditional
  EXPECT_FALSE(coder->conditional.at("name"));

  Ref<TestModel> back = MRMake<TestModel>();
  LVObject_initWithCoder(back.get(), coder.get());
  EXPECT_EQ(MRSend<float>(back.get(), MR_SELECTOR("opacity")), 0.5f);
  EXPECT_TRUE(back->valueForKey(S("name").get())->isEqual(S("sample").get()));
  EXPECT_TRUE(DXRectEqualToRect(MRSend<DXRect>(back.get(), MR_SELECTOR("bounds")), DXRect{{1, 2}, {3, 4}}));
}

TEST(ObjectCoding, AKeyThatFailsIsSkipped) {
  Ref<TestModel> m = sample(TestModel::classRecord());
  Ref<FakeCoder> coder = MRMake<FakeCoder>();
  LVObject_encodeWithCoder(m.get(), coder.get());
  coder->failingKey = "bounds";
  Ref<TestModel> back = MRMake<TestModel>();
  LVObject_initWithCoder(back.get(), coder.get());  // logs and goes on
  EXPECT_TRUE(DXRectIsNull(MRSend<DXRect>(back.get(), MR_SELECTOR("bounds"))));
  EXPECT_TRUE(back->valueForKey(S("name").get())->isEqual(S("sample").get()));
  EXPECT_EQ(MRSend<float>(back.get(), MR_SELECTOR("opacity")), 0.5f);

  // Without the key array the object stays as it was.
  Ref<FakeCoder> empty = MRMake<FakeCoder>();
  Ref<TestModel> untouched = MRMake<TestModel>();
  LVObject_initWithCoder(untouched.get(), empty.get());
  EXPECT_EQ(untouched->attributes(), nullptr);
}

TEST(ObjectCoding, ObjectsChooseWhatIsArchived) {
  Ref<TestModel> m = sample(PickyModel::classRecord());
  Ref<FakeCoder> coder = MRMake<FakeCoder>();
  LVObject_encodeWithCoder(m.get(), coder.get());
  EXPECT_EQ(coder->values.count("bounds"), 0u);
  EXPECT_EQ(coder->values.count("opacity"), 1u);
}

TEST(ObjectCoding, MarkupLeavesAssignedPointersOut) {
  Ref<TestModel> m = sample(TestModel::classRecord());
  Ref<MRObject> delegate = MRMake<MRObject>();
  m->setValue_forKey(delegate.get(), S("delegate").get());
  Ref<FakeWriter> writer = MRMake<FakeWriter>();
  MRSend<void>(m.get(), MR_SELECTOR("encodeWithLVMLWriter:"), static_cast<MRObject*>(writer.get()));
  EXPECT_NE(writer->text.find("<name>v</>"), std::string::npos);
  EXPECT_NE(writer->text.find("<opacity>v</>"), std::string::npos);
  EXPECT_EQ(writer->text.find("<delegate>"), std::string::npos);
  EXPECT_EQ(writer->text.find("<zPosition>"), std::string::npos);
}

TEST(ObjectCoding, ACoderWithoutTheArchivingMethodsRaises) {
  Ref<TestModel> m = sample(TestModel::classRecord());
  Ref<MRObject> plain = MRMake<MRObject>();
  try {
    LVObject_encodeWithCoder(m.get(), plain.get());
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), MRInternalInconsistencyException);
    EXPECT_NE(std::string(e.reason()).find("LV_encodeObject:forKey:conditional:"), std::string::npos);
  }
  EXPECT_THROW(LVObject_encodeWithLVMLWriter(m.get(), plain.get()), MRException);
}

}  // namespace
