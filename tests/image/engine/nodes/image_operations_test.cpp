// The requests every image kind answers, with the answers of kinds that
// have no operation for them; the null image.

#include "image/engine/nodes/image_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/engine/context.h"
#include "image/engine/description.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_accum.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/rendered_image.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/nodes/texture_image.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

using namespace engine_test;

// Just enough of a kernel to build a promise from one sampler and one vector.
const char *const kTint =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount\n"
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

// A row of the table below: how to make an image of the kind, and the two answers in which the
// kinds differ.
struct Kind {
  const char *name;
  // Returns a reference that the caller must release.
  std::function<fe_image_struct *(fe_context_struct *)> make;
  bool keeps_opaque_shape;  // set_shape replaces its opaque shape
  bool has_static_bitmap;
};

bool in_list(x_list *list, const void *image) { return x_list_find(list, image) != nullptr; }

// Every kind: the decode request answers no without the has-decode flag,
// uploads are finished, metadata is found by key, invalidation reaches
// every context, opaque shapes are replaced where a kind keeps one, and
// the description is an image's.
TEST(ImageOperations, EveryKindAnswers) {
  // The fake back end lets the kinds that need a context, such as the flattened one, be made
  // without a real device.
  fake_context_struct *context = fake_context_new();
  Held<fe_image_struct> pixels(buffer_image(8, 8));
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kTint, 0));
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  const DXAffineTransform moved = DXAffineTransformMakeTranslation(1, 2);
  const DXRect crop = DXRectMake(1, 1, 4, 4);
  // Most of the functions capture the locals above by reference, so the table must not outlive
  // this test's scope.
  const std::vector<Kind> kinds = {
      {"buffer", [](fe_context_struct *) { return buffer_image(8, 8); }, true, true},
      {"matrix", [&](fe_context_struct *) { return fe_image_operator_new(pixels.get(), FE_OPERATOR_MATRIX, &moved); },
       true, false},
      {"crop", [&](fe_context_struct *) { return fe_image_operator_new(pixels.get(), FE_OPERATOR_CROP, &crop); },
       true, false},
      {"promote",
       [&](fe_context_struct *) {
         // The operand of a promotion is the format number itself, carried in the pointer
         // argument, and not the address of one. The crop and matrix operators do take addresses.
         return fe_image_operator_new(pixels.get(), FE_OPERATOR_PROMOTE,
                                      reinterpret_cast<const void *>(uintptr_t{FE_FORMAT_RGBA_F}));
       },
       true, false},
      {"source over",
       [&](fe_context_struct *) { return fe_image_operator_new(pixels.get(), FE_OPERATOR_SOURCE_OVER, pixels.get()); },
       true, false},
      {"fill", [&](fe_context_struct *) { return fe_image_operator_new(nullptr, FE_OPERATOR_FILL, red.get()); }, true,
       false},
      {"promise",
       [&](fe_context_struct *) {
         // The holder, the vector and the argument array all end with this function, while the
         // promise is used afterwards. It can therefore not depend on the caller keeping them
         // alive.
         Held<fe_sampler_struct> sampler(fe_sampler_new(pixels.get(), nullptr));
         float amount[4] = {1, 1, 1, 1};
         void *arguments[] = {sampler.get(), amount};
         return fe_promise_new(kernel.get(), nullptr, arguments);
       },
       true, false},
      {"closure", [](fe_context_struct *) { return fe_closure_new(nullptr, nullptr, nullptr, nullptr); }, true, false},
      {"switch",
       [&](fe_context_struct *) {
         fe_switch_struct *image = fe_switch_new();
         fe_switch_add_image(image, pixels.get(), 0);
         return static_cast<fe_image_struct *>(image);
       },
       false, false},
      {"rendered",
       [&](fe_context_struct *c) {
         const DXRect rect = DXRectMake(0, 0, 8, 8);
         return fe_image_flatten(c, pixels.get(), FE_FORMAT_BGRA_8, nullptr, &rect);
       },
       true, true},
      {"accumulated",
       [](fe_context_struct *) {
         const DXRect extent = DXRectMake(0, 0, 8, 8);
         // The accumulator's reference is dropped on return, so the image has to remain usable
         // without it.
         Held<fe_image_accum_struct> accum(fe_image_accum_new(FE_FORMAT_BGRA_8, nullptr, &extent));
         return fe_image_accum_get_image(accum.get());
       },
       true, true},
      {"texture",
       [](fe_context_struct *) {
         return fe_image_new_with_gl_texture(3, FE_FORMAT_BGRA_8, 0x84F5, nullptr, 8, 8);
       },
       false, false},
  };
  Ref<MRString> key = MRString::stringWithUTF8String("source");
  Ref<MRString> value = MRString::stringWithUTF8String("table");
  for (const Kind &kind : kinds) {
    // Names the kind in a failure message, since all the kinds share the same checks.
    SCOPED_TRACE(kind.name);
    Held<fe_image_struct> image(kind.make(context));
    ASSERT_NE(image.get(), nullptr);

    float decode[8];
    EXPECT_FALSE(fe_image_get_decode(image.get(), decode));
    EXPECT_EQ(fe_image_get_static_bitmap(image.get()) != nullptr, kind.has_static_bitmap);
    // Waiting comes first, so the test that follows has a definite answer: the upload is over.
    fe_image_wait_dma(context, image.get());
    EXPECT_TRUE(fe_image_test_dma(context, image.get()));

    // Asked before anything is stored, to show that a missing key gives null and that the value
    // found later comes from the call in between.
    EXPECT_EQ(fe_image_get_metadata_for_key(image.get(), key.get()), nullptr);
    fe_image_set_metadata_for_key(image.get(), value.get(), key.get());
    EXPECT_EQ(fe_image_get_metadata_for_key(image.get(), key.get()), value.get());

    fe_shape before;
    fe_image_get_shape(image.get(), 1, &before);
    // A shape is either a region or, when its region is null, a plain rectangle. Both are reduced
    // to a rectangle so that the answers before and after can be compared.
    const DXRect was = before.region != nullptr ? bounds(before.region) : before.rect;
    // Read before the new shape is set, because an opaque image answers with its extent and
    // ignores the shape it was given.
    const bool opaque = (image->flags & FE_IMAGE_OPAQUE) != 0;
    fe_shape corner{nullptr, DXRectMake(0, 0, 2, 2), 0};
    fe_image_set_opaque_shape(image.get(), &corner);
    fe_shape after;
    fe_image_get_shape(image.get(), 1, &after);
    const DXRect now = after.region != nullptr ? bounds(after.region) : after.rect;
    // Only an image that is not opaque, of a kind that keeps a shape, answers with the new 2 × 2
    // corner. In the other cases the answer must be the one from before.
    if (kind.keeps_opaque_shape && !opaque)
      expect_rect(now, 0, 0, 2, 2);
    else
      EXPECT_TRUE(DXRectEqualToRect(now, was));

    // Images finalized by earlier steps are fetched and freed first, so the entry found below
    // comes from the invalidation. The caller frees the list it gets.
    x_list_free_(fe_context_finalized_images(context), nullptr);
    fe_image_invalidate_shape(image.get(), &corner);
    x_list *finalized = fe_context_finalized_images(context);
    EXPECT_TRUE(in_list(finalized, image.get()));
    x_list_free_(finalized, nullptr);

    // Copied into a string of its own, because the characters belong to the description object.
    const std::string text = fe_object_copy_description(image.get())->UTF8String();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("{JXImage:", 0), 0u) << text;
    EXPECT_NE(text.find(" metadata "), std::string::npos) << text;
  }
  fe_release(context);
}

TEST(ImageOperations, TheDecodeRequestNeedsTheFlag) {
  std::vector<unsigned char> bytes(4 * 4 * 4, 255);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes.data(), bytes.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // One pair for each of the four components. The first runs from 1 to 0 and so inverts its
  // component; the others are the usual 0 to 1. Without that one pair there would be nothing but
  // default ranges.
  const double ranges[8] = {1, 0, 0, 1, 0, 1, 0, 1};
  // Four pixels of 32 bits make the row length of 16 bytes, and four rows use up the 64 bytes
  // provided.
  Ref<DXImage> source = DXImageCreate(4, 4, 8, 32, 16, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(),
                                      ranges, false, kDXRenderingIntentDefault);
  Held<fe_image_struct> image(fe_image_new(source.get(), nullptr));
  ASSERT_TRUE(image->flags & FE_IMAGE_HAS_DECODE);
  float decode[8] = {};
  EXPECT_TRUE(fe_image_get_decode(image.get(), decode));
  // The array starts as zeros, so a 1 here shows that the ranges were really written.
  EXPECT_EQ(decode[0], 1);
  // The kind has the operation, but without the flag the image has no decode.
  image->flags &= static_cast<uint8_t>(~FE_IMAGE_HAS_DECODE);
  EXPECT_FALSE(fe_image_get_decode(image.get(), decode));
}

TEST(ImageOperations, TheNullImageIsOneImage) {
  Held<fe_image_struct> first(fe_image_operator_new_black());
  Held<fe_image_struct> second(fe_image_operator_new_black());
  Held<fe_image_struct> requested(fe_image_operator_new(nullptr, FE_OPERATOR_BLACK, nullptr));
  // The three requests share one object, yet each holder releases it, so every request must hand
  // out a reference of its own.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), requested.get());
  EXPECT_TRUE(DXRectIsNull(fe_image_get_extent(first.get())));
  EXPECT_EQ(fe_image_get_format(first.get()), FE_FORMAT_BGRA_8);
  EXPECT_EQ(fe_image_kind(first.get()), FE_IMAGE_KIND_OPERATOR);
  EXPECT_EQ(static_cast<fe_image_operator_struct *>(first.get())->kind, FE_OPERATOR_BLACK);
}

}  // namespace
