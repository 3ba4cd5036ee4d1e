// Render filters on the wire: built-in filters with their inputs, wrapping
// filters as keyed archives of their image filter, and bad records: kind
// bytes other than 0 and 1, input counts past the stream, archives that
// name classes the receiver does not allow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "tests/render/objects/fake_image_filter.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;
using render_test::RecordingContext;

LVAtom atom(const char *text) { return LVInternAtomWithCString(text, true); }

class FilterCoding : public testing::Test {
 protected:
  void SetUp() override { fake_filter::install_hooks(nullptr); }

  Ref<RecordingContext> context = RecordingContext::make();

  // Sends the objects under ids 1, 2, ... and then a layer id command;
  // true when the stream ran clean.
  bool send(std::vector<Object *> objects, std::string *log = nullptr) {
    Encoder e(nullptr, 0, nullptr, context->id());
    uint64_t id = 1;
    for (Object *o : objects) e.encode_set_object(id++, o, 0);
    e.encode_set_layer_id(99);
    e.finish();
    bool ok = false;
    std::string text = captured_log([&] { ok = render_test::run_bytes(context.get(), e.bytes(), e.length()); });
    if (log) *log = text;
    return ok;
  }

  // Stream bytes of one set-object command whose record is written by hand
  // after the filter's type byte.
  bool run_filter_record(const std::vector<uint8_t> &record) {
    std::vector<uint8_t> bytes;
    auto i32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    i32(1);
    i32(context->id());
    bytes.push_back(kOpSetObject);
    for (int i = 0; i < 8; ++i) bytes.push_back(i == 0 ? 5 : 0);  // id 5
    bytes.push_back(kTypeFilter);
    bytes.insert(bytes.end(), record.begin(), record.end());
    i32(0);  // the command's flags
    bytes.push_back(kOpSetLayerId);
    for (int i = 0; i < 8; ++i) bytes.push_back(i == 0 ? 6 : 0);
    bytes.push_back(0);  // the end of the stream
    bool ok = false;
    last_log = captured_log([&] { ok = render_test::run_bytes(context.get(), bytes.data(), bytes.size()); });
    return ok;
  }

  std::string last_log;

  Filter *received(size_t i) {
    return i < context->objects.size() && context->objects[i] && context->objects[i]->type() == kTypeFilter
               ? static_cast<Filter *>(context->objects[i].get())
               : nullptr;
  }
};

TEST_F(FilterCoding, BuiltInFiltersTravelWithTypeNameInputsAndFlags) {
  const double radius = 6;
  Object *values[2] = {Vector::new_vector(1, &radius).leak(), nullptr};
  const LVAtom keys[2] = {atom("inputRadius"), atom("inputMissing")};
  BQStringRef name = BQStringCreateWithCString("blur", kBQStringEncodingUTF8);
  Ref<Filter> f = Filter::new_filter(atom("gaussianBlur"), name, 2, keys, values, false);
  BQRelease(name);
  f->change_flags(Filter::kFlagEnabled, 0);
  ASSERT_TRUE(send({f.get()}));
  Filter *back = received(0);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->is_image_filter());
  EXPECT_EQ(back->filter_type(), atom("gaussianBlur"));
  EXPECT_TRUE(BQEqual(back->name(), f->name()));
  EXPECT_EQ(back->flags(), Filter::kFlagEnabled);
  ASSERT_EQ(back->input_count(), 2u);
  EXPECT_EQ(back->get_float_input(atom("inputRadius"), 0), 6);
  EXPECT_EQ(back->input_value(1), nullptr);
}

TEST_F(FilterCoding, ATypeWithoutATableHasNoCallbacksAndKeepsItsInputs) {
  const double v = 1;
  Object *values[1] = {Vector::new_vector(1, &v).leak()};
  const LVAtom keys[1] = {atom("inputWhatever")};
  Ref<Filter> f = Filter::new_filter(atom("noSuchFilterType"), nullptr, 1, keys, values, false);
  ASSERT_TRUE(send({f.get()}));
  Filter *back = received(0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->callbacks(), nullptr);
  EXPECT_EQ(back->get_float_input(atom("inputWhatever"), 0), 1);
}

TEST_F(FilterCoding, UnknownKindsAndShortRecordsFailTheStream) {
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
  } const cases[] = {
      {"kind 2", {1, 0, 2}},
      {"kind 255", {1, 0, 255}},
      // Built-in, no atom 0 type, null name, 1000 inputs, then nothing.
      {"inputs past the end", {1, 0, 1, 0, 0, 0xE8, 0x03, 0, 0}},
  };
  for (const Case &c : cases) {
    context->log.clear();
    EXPECT_FALSE(run_filter_record(c.record)) << c.what << last_log;
    EXPECT_TRUE(context->log.empty()) << c.what;
  }
  // The same frame with a valid record runs whole.
  {
    context->log.clear();
    EXPECT_TRUE(run_filter_record({1, 0, 1, 0, 0, 0, 0, 0, 0})) << last_log;
    EXPECT_EQ(context->log.size(), 2u);
  }
}

TEST_F(FilterCoding, WrappingFiltersTravelAsArchivesOfTheirImageFilter) {
  Ref<fake_filter::Crop> crop = fake_filter::Crop::make(DXRectMake(10, 10, 50, 50));
  crop->name_ = MRSTR("crop");
  Ref<Filter> f = Filter::new_image_filter(crop.get());
  ASSERT_TRUE(send({f.get()}));
  Filter *back = received(0);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->is_image_filter());
  auto *wrapped = dynamic_cast<fake_filter::Crop *>(back->image_filter());
  ASSERT_TRUE(wrapped);
  EXPECT_TRUE(DXRectEqualToRect(wrapped->rect_, DXRectMake(10, 10, 50, 50)));
  EXPECT_EQ(back->flags(), f->flags());
  EXPECT_TRUE(BQEqual(back->name(), static_cast<BQStringRef>(MRSTR("crop").get())));
  DXRect r = DXRectMake(0, 0, 100, 100);
  back->apply_dod(nullptr, &r);
  EXPECT_TRUE(DXRectEqualToRect(r, DXRectMake(10, 10, 50, 50)));
}

TEST_F(FilterCoding, AnArchiveOfAClassNotAllowedGivesNoFilterAndTheStreamGoesOn) {
  // The receiver's hooks allow "FakeCrop" only; this class has another name.
  Ref<MRObject> unlisted = fake_filter::make_named("JXSilhouetteLumaBlendMode");
  Ref<Filter> refused = Filter::new_image_filter(unlisted.get());
  Ref<Filter> blur = Filter::new_filter(atom("gaussianBlur"), nullptr, 0, nullptr, nullptr, true);
  const void *elements[2] = {refused.get(), blur.get()};
  Ref<Array> array = Array::new_array(2, elements, true, 0);
  std::string log;
  ASSERT_TRUE(send({refused.get(), array.get()}, &log));
  EXPECT_NE(log.find("JXSilhouetteLumaBlendMode"), std::string::npos) << log;
  EXPECT_NE(log.find("Lumavis: dropping filter"), std::string::npos) << log;
  // The lone filter arrived as no object; the array arrived without it;
  // the command after them ran.
  ASSERT_EQ(context->objects.size(), 2u);
  EXPECT_FALSE(context->objects[0]);
  ASSERT_EQ(context->objects[1]->type(), kTypeArray);
  auto *a = static_cast<Array *>(context->objects[1].get());
  ASSERT_EQ(a->count(), 1u);
  EXPECT_EQ(TypedArray<Filter>::at(a, 0)->filter_type(), atom("gaussianBlur"));
  EXPECT_EQ(context->log.back(), "set-layer-id 99");
}

TEST_F(FilterCoding, DataThatIsNoArchiveGivesNoFilter) {
  // Kind 0 with a data object of three bytes.
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_int16(1);
  e.encode_int8(0);
  Ref<MRData> junk = MRData::dataWithBytes("abc", 3);
  e.encode_bqobject(static_cast<BQTypeRef>(static_cast<const MRObject *>(junk.get())));
  std::vector<uint8_t> record(e.bytes() + e.header_length(), e.bytes() + e.length());
  EXPECT_TRUE(run_filter_record(record)) << last_log;
  ASSERT_EQ(context->objects.size(), 1u);
  EXPECT_FALSE(context->objects[0]);
  EXPECT_EQ(context->log.back(), "set-layer-id 6");
}

}  // namespace
