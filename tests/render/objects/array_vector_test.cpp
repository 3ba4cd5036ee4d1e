// Render arrays, typed arrays, vectors and proxies.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/color.h"
#include "render/objects/array.h"
#include "render/objects/proxy.h"
#include "render/objects/vector.h"
#include "tests/render/render_test_support.h"
#include "toolkit/color.h"

namespace {

using namespace LV::Render;

// A named kind standing for layers in the typed-array look-up.
class Named : public Object {
 public:
  // The new object starts with one reference, which adopt takes over without adding another, so
  // the Ref returned here is the only owner.
  static Ref<Named> make(const char *name) { return Ref<Named>::adopt(new Named(name)); }
  Type type() const override { return kTypeLayer; }
  BQStringRef name() const { return name_; }

 private:
  // A null name leaves name_ null, which gives the look-up test an element without a name.
  explicit Named(const char *name)
      : Object(kTypeLayer), name_(name ? BQStringCreateWithCString(name, kBQStringEncodingRoman) : nullptr) {}
  // The string made in the constructor is owned here and given back once. The check is needed
  // because an unnamed object holds no string.
  ~Named() override {
    if (name_) BQRelease(name_);
  }
  BQStringRef name_;
};

// The vector's count is followed through the life of the array: 1 from v, 2 while the array holds
// it, and 1 again once the inner block ends and the array lets go.
TEST(RenderArray, ObjectArraysReferenceTheirElements) {
  Ref<Vector> v = Vector::new_vector(1, nullptr);
  // A null element is allowed and keeps its place, so the count stays 2.
  Object *elements[2] = {v.get(), nullptr};
  {
    Ref<Array> array = Array::new_array(2, reinterpret_cast<void *const *>(elements), true, 0);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(array->object_at(0), v.get());
    EXPECT_EQ(array->object_at(1), nullptr);
    // Index 2 equals the count. Reading past the end answers null instead of touching memory
    // beyond the elements.
    EXPECT_EQ(array->object_at(2), nullptr);
    EXPECT_EQ(v->refcount(), 2u);
  }
  EXPECT_EQ(v->refcount(), 1u);
}

TEST(RenderArray, ValueArraysAndZeroFilledArrays) {
  const void *ids[3] = {reinterpret_cast<void *>(0x10), reinterpret_cast<void *>(0x20),
                        reinterpret_cast<void *>(0x30)};
  // With kFlagValues the elements are plain words, not objects. These small integers are no valid
  // addresses, so treating them as objects to reference would crash.
  Ref<Array> values = Array::new_array(3, ids, true, Array::kFlagValues);
  EXPECT_TRUE(values->holds_values());
  EXPECT_EQ(values->value_at(2), 0x30u);
  // A value array hides its words from object_at, though element 0 holds 0x10. Callers must ask
  // value_at instead.
  EXPECT_EQ(values->object_at(0), nullptr);
  EXPECT_EQ(render_test::captured_log([&] { show_object(values.get()); }), "(array\n  0x10\n  0x20\n  0x30)\n");

  // A null element pointer with a count of 4 gives four null slots, so the slots can be read at
  // once.
  Ref<Array> zeros = Array::new_array(4, nullptr, false, 0);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(zeros->object_at(i), nullptr);
  Ref<Array> empty = Array::new_array(0, nullptr, false, 0);
  EXPECT_EQ(empty->count(), 0u);
}

TEST(RenderArray, FindNamedObject) {
  Ref<Named> a = Named::make("a"), b = Named::make("b"), unnamed = Named::make(nullptr);
  // The unnamed element comes first on purpose: a search by name has to step over a null name
  // before it reaches "a" and "b".
  Object *elements[3] = {unnamed.get(), a.get(), b.get()};
  Ref<Array> array = Array::new_array(3, reinterpret_cast<void *const *>(elements), true, 0);
  const Array *typed = array.get();
  const LVAtom b_atom = LVInternAtomWithCString("b", true);
  EXPECT_EQ(TypedArray<Named>::find_named_object(typed, b_atom), 2);
  EXPECT_EQ(TypedArray<Named>::find_named_object(typed, LVInternAtomWithCString("zz-none", true)), -1);
  // An index atom selects by position, whatever the names are: index 1 finds "a". An index must be
  // below the count, so 3 fails here and 0 fails in the empty array.
  EXPECT_EQ(TypedArray<Named>::find_named_object(typed, key_path_index_atom(1)), 1);
  EXPECT_EQ(TypedArray<Named>::find_named_object(typed, key_path_index_atom(3)), -1) << "index equal to the count";
  EXPECT_EQ(TypedArray<Named>::find_named_object(nullptr, b_atom), -1);
  Ref<Array> empty = Array::new_array(0, nullptr, false, 0);
  EXPECT_EQ(TypedArray<Named>::find_named_object(empty.get(), key_path_index_atom(0)), -1);
}

TEST(RenderVector, ConversionsFollowTheConventions) {
  // A rectangle is stored as two corners, not as origin and size: x 1 with width 3 gives 4, and y
  // 2 with height 4 gives 6. Reading it back subtracts again, so the height returns as 4.
  Ref<Vector> r = Vector::new_rect(DXRect{{1, 2}, {3, 4}});
  ASSERT_EQ(r->count(), 4u);
  EXPECT_EQ(r->values()[2], 4);
  EXPECT_EQ(r->values()[3], 6);
  const DXRect back = r->rect();
  EXPECT_EQ(back.origin.x, 1);
  EXPECT_EQ(back.size.height, 4);

  // Three values are too few for a rectangle or a matrix. The rectangle falls back to the null
  // one, whose origin is infinite, and both transforms fall back to identity.
  Ref<Vector> short_vector = Vector::new_vector(3, nullptr);
  const DXRect null_rect = short_vector->rect();
  EXPECT_TRUE(std::isinf(null_rect.origin.x));
  EXPECT_EQ(short_vector->transform().m11, 1);
  EXPECT_EQ(short_vector->affine_transform().a, 1);

  double sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = i;
  Ref<Vector> t = Vector::new_vector(16, sixteen);
  // Sixteen values fill the matrix row by row, so the second row starts at element 4 and m44 is
  // element 15.
  EXPECT_EQ(t->transform().m21, 4);
  EXPECT_EQ(t->transform().m44, 15);
  // The affine form takes the leading values in the order a, b, c, d, tx, ty, so tx is element 4.
  // It is not taken from the matrix's m41, which would be 12.
  EXPECT_EQ(t->affine_transform().tx, 4);
  double out[16];
  t->get_values(out);
  EXPECT_EQ(out[15], 15);
}

TEST(RenderVector, ColoursArePremultiplied) {
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceSRGB);
  const double components[4] = {1, 0.5, 0, 0.5};
  Ref<DXColor> color = DXColorCreate(rgb, components);
  ASSERT_TRUE(color);
  Ref<Vector> v = Vector::new_color(color.get(), rgb);
  ASSERT_EQ(v->count(), 4u);
  // Colour components are multiplied by alpha on the way in: 1 * 0.5 = 0.5 and 0.5 * 0.5 = 0.25.
  // Alpha itself is stored unscaled.
  EXPECT_NEAR(v->values()[0], 0.5, 1e-6);
  EXPECT_NEAR(v->values()[1], 0.25, 1e-6);
  EXPECT_NEAR(v->values()[2], 0, 1e-6);
  EXPECT_EQ(v->values()[3], 0.5);
}

TEST(RenderProxy, CopiesTheObjectItNames) {
  Ref<render_test::RecordingContext> context = render_test::RecordingContext::make();
  Ref<Vector> v = Vector::new_vector(1, nullptr);
  // The object is registered under id 77, and the proxy holds just that number. The look-up
  // happens in copy_object, so a null context or the unused id 78 gives null.
  context->set_object(77, v, 0);
  Ref<Proxy> by_id = Proxy::new_proxy(Proxy::kKindContextObject, 77);
  EXPECT_EQ(by_id->copy_object(context.get()).get(), v.get());
  EXPECT_EQ(by_id->copy_object(nullptr), nullptr);
  EXPECT_EQ(Proxy::new_proxy(Proxy::kKindContextObject, 78)->copy_object(context.get()), nullptr);
  EXPECT_EQ(Proxy::new_proxy(5, 77)->copy_object(context.get()), nullptr) << "another kind";
  EXPECT_EQ(Proxy::new_proxy(Proxy::kKindSlot, 1)->copy_object(context.get()), nullptr) << "no slot";
}

}  // namespace
