// Render objects: reference counting with the count table, type names,
// live counters, printing and blending.

#include <gtest/gtest.h>

#include "render/objects/array.h"
#include "render/objects/bq_object.h"
#include "render/objects/object.h"
#include "render/objects/proxy.h"
#include "render/objects/vector.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;

// A kind whose finalize only records that it ran, so the record can still
// be inspected after its count reached 0.
class Probe : public Object {
 public:
  // The type goes both to the base and to the probe's own copy, which type() answers from, so one
  // class can stand for different kinds: timing by default, image in MixObjects.
  explicit Probe(Type type = kTypeTiming) : Object(type), type_(type) {}
  ~Probe() override = default;
  Type type() const override { return type_; }
  // Nothing is freed here, which lets a Probe live on the stack: unref() can bring the count to 0
  // and the members stay readable until the scope ends.
  void finalize() override { ++finalized; }
  int finalized = 0;

 private:
  Type type_;
};

TEST(RenderObject, NewObjectHasOneReferenceAndNoFlags) {
  Probe probe;
  EXPECT_EQ(probe.refcount(), 1u);
  EXPECT_EQ(probe.flags(), 0);
  EXPECT_EQ(probe.reference_word(), 1u);
}

TEST(RenderObject, RefOnADyingObjectGivesNullAndLeavesTheWordAlone) {
  Probe probe;
  // With flags set, the word is nonzero even when its low 16 bits, the count, are 0. The
  // comparison after ref() therefore covers flags and count together.
  probe.change_flags(0x0005, 0);
  probe.unref();
  EXPECT_EQ(probe.finalized, 1);
  const uint32_t word = probe.reference_word();
  EXPECT_EQ(word & 0xFFFF, 0u);
  EXPECT_EQ(probe.ref(), nullptr);
  EXPECT_EQ(probe.reference_word(), word);
}

TEST(RenderObject, The32768thReferenceMovesTheCountToTheTable) {
  Probe probe;
  // The new probe already has one reference, so 32766 more give 32767 (0x7FFF), the largest count
  // that fits in the 15 bits below the table bit.
  for (int i = 1; i < 32767; ++i) ASSERT_EQ(probe.ref(), &probe);
  EXPECT_EQ(probe.refcount(), 32767u);
  EXPECT_EQ(probe.reference_word() & 0x8000, 0u);
  ASSERT_EQ(probe.ref(), &probe);  // the 32768th
  EXPECT_EQ(probe.reference_word() & 0xFFFF, 0x8000u) << "table bit set, inline count 0";
  EXPECT_EQ(probe.refcount(), 32768u);
  probe.ref();
  EXPECT_EQ(probe.refcount(), 32769u);
  // Going from 32769 down to 1 passes back through the table. While the table is in use the inline
  // count can read 0 with references left, and that must not be taken for the last unref.
  for (int i = 0; i < 32768; ++i) probe.unref();
  EXPECT_EQ(probe.finalized, 0);
  EXPECT_EQ(probe.refcount(), 1u);
  probe.unref();
  EXPECT_EQ(probe.finalized, 1);
}

TEST(RenderObject, FlagsChangeWithoutTouchingTheCount) {
  Probe probe;
  probe.ref();
  // The first argument names bits to set, the second bits to clear. 0x8001 uses the highest and
  // lowest flag; the high one has the same value as the count's table bit, so mixing up the two
  // halves would show in refcount().
  probe.change_flags(0x8001, 0);
  EXPECT_EQ(probe.flags(), 0x8001);
  probe.change_flags(0, 0x0001);
  EXPECT_EQ(probe.flags(), 0x8000);
  EXPECT_EQ(probe.refcount(), 2u);
  probe.unref();
}

TEST(RenderObject, TypeNames) {
  // Code 39 lies just past vector and 255 is the largest value of a byte; both must give a
  // printable name and not a null pointer.
  const std::pair<uint32_t, const char *> cases[] = {
      {0, "nil"},       {1, "array"},  {5, "dynamics-behavior"}, {21, "layer"},
      {32, "shmem"},    {38, "vector"}, {39, "<unknown>"},       {255, "<unknown>"},
  };
  for (const auto &[code, name] : cases) EXPECT_STREQ(type_name(code), name) << code;
}

TEST(RenderObject, LiveCountersFollowMakingAndFreeing) {
  // The counter covers the whole process, so vectors alive elsewhere may already be in it. Only
  // the difference from this baseline is checked.
  const int32_t before = instance_count(kTypeVector);
  {
    Ref<Vector> a = Vector::new_vector(2, nullptr);
    Ref<Vector> b = Vector::new_vector(3, nullptr);
    EXPECT_EQ(instance_count(kTypeVector), before + 2);
  }
  EXPECT_EQ(instance_count(kTypeVector), before);
}

TEST(RenderObject, StatisticsListTypesWithLiveObjects) {
  // The proxy is held until the end of the test, so at least one object of its type is alive when
  // the statistics are written.
  Ref<Proxy> proxy = Proxy::new_proxy(1, 7);
  const std::string text = captured_log([] { show_statistics(); });
  EXPECT_NE(text.find("\n** Render objects at time "), std::string::npos);
  EXPECT_NE(text.find("                TYPE COUNT\n"), std::string::npos);
  // Names are right-aligned in 20 columns: 15 spaces and "proxy", like 16 spaces and "TYPE" in the
  // heading. The number is left unchecked because other proxies may be alive.
  EXPECT_NE(text.find("               proxy "), std::string::npos);
}

TEST(RenderObject, PrintingObjects) {
  const double values[3] = {1, 2.5, -3};
  Ref<Vector> vector = Vector::new_vector(3, values);
  Ref<Proxy> proxy = Proxy::new_proxy(1, 0x1234);
  Object *elements[3] = {vector.get(), nullptr, proxy.get()};
  Ref<Array> array = Array::new_array(3, reinterpret_cast<void *const *>(elements), true, 0);
  EXPECT_EQ(captured_log([&] { show_object(array.get()); }),
            "(array\n  (vector 1 2.5 -3)\n  ()\n  (proxy 1 0x1234))\n");
  EXPECT_EQ(captured_log([] { show_object(nullptr); }), "()\n");
  Probe probe;
  // With explicit zeros the text ends at the bracket, while the calls above with default arguments
  // end in a newline.
  EXPECT_EQ(captured_log([&] { show_object(&probe, 0, 0); }), "(timing)");
}

TEST(RenderObject, PrintHelpers) {
  const DXAffineTransform m = {1, 0, 0, 2, 3, 4};
  EXPECT_EQ(captured_log([&] { show_affine_transform("m", m, 0); }), "\n  (m [1 0 0 2 3 4])");
  LVTransform3D t = {};
  t.m11 = t.m22 = t.m33 = t.m44 = 1;
  // Depth 1 indents by four spaces where depth 0 above gives two, each after a leading newline.
  // Semicolons separate the matrix rows.
  EXPECT_EQ(captured_log([&] { show_transform("t", t, 1); }),
            "\n    (t [1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1])");
  EXPECT_EQ(captured_log([] {
              // A lone 0xE9 at the end is not valid UTF-8. Expecting the same byte back shows that
              // the string is printed one byte per character, without conversion to UTF-8.
              BQStringRef s = BQStringCreateWithCString("caf\xe9", kBQStringEncodingRoman);
              show_bqstring(s);
              BQRelease(s);
            }),
            "caf\xe9");
}

TEST(RenderObject, UncodableKindsMarkTheEncoderFailed) {
  Probe probe;
  Encoder encoder(nullptr, 0, nullptr, 1);
  const std::string text = captured_log([&] { encoder.encode_object(&probe); });
  EXPECT_EQ(text, "Lumavis: trying to encode uncodable type: timing\n");
  EXPECT_TRUE(encoder.error());
}

TEST(RenderObject, MixObjects) {
  const double a_values[2] = {0, 10};
  const double b_values[2] = {10, 20};
  Ref<Vector> a = Vector::new_vector(2, a_values);
  Ref<Vector> b = Vector::new_vector(2, b_values);
  Probe image(kTypeImage);
  EXPECT_EQ(mix_objects(a.get(), &image, 0.5f), nullptr) << "types differ";
  // The ends are decided before the types are compared: the same pair that gives null at 0.5 gives
  // an object at 0 and at 1.
  EXPECT_EQ(mix_objects(a.get(), &image, 0).get(), a.get()) << "t = 0 takes the first whatever its type";
  EXPECT_EQ(mix_objects(a.get(), &image, 1).get(), static_cast<Object *>(&image));
  EXPECT_EQ(mix_objects(nullptr, b.get(), 0), nullptr);
  EXPECT_EQ(mix_objects(a.get(), b.get(), 0.5f), nullptr) << "vectors do not blend themselves";
  // Each returned Ref was a temporary that ended with its statement, so a count of 1 shows that no
  // mix kept or lost a reference to the first vector.
  EXPECT_EQ(a->refcount(), 1u);
  image.unref();
}

TEST(RenderObject, CacheIdsCountUp) {
  // The starting value depends on what ran earlier in the process, so only the lower bound and the
  // step of one are fixed.
  const uint32_t first = next_cache_id();
  EXPECT_GE(first, 1u);
  EXPECT_EQ(next_cache_id(), first + 1);
}

TEST(RenderObject, BQObjectHoldsItsValue) {
  BQStringRef s = BQStringCreateWithCString("name", kBQStringEncodingRoman);
  {
    Ref<BQObject> object = BQObject::new_bqobject(s);
    EXPECT_EQ(BQGetRetainCount(s), 2);
    EXPECT_EQ(object->value(), s);
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // address after 0x differs from run to run.
    EXPECT_EQ(captured_log([&] { object->show(0, 0); }).rfind("(bqobject 0x", 0), 0u);
  }
  EXPECT_EQ(BQGetRetainCount(s), 1);
  BQRelease(s);
}

}  // namespace
