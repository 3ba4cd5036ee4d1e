// The description texts of promises, samplers and operator images.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/engine/description.h"
#include "image/engine/format.h"
#include "image/engine/image_description.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "platform/dizuzi/color.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// The number after # is the parameter's position, counted in floats for the values and separately
// for the sampler. No value crosses a multiple of four: weight takes 0, offset 1 and 2, gain 4 to
// 6, bias 8 to 11, and tint starts at 12.
const char *const kMix =
    "##kernel mix\n"
    "##params sampler#0:src float#0:weight vec2#1:offset vec3#4:gain vec4#8:bias color#12:tint\n"
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

std::string description(fe_object_struct *object) {
  return fe_object_copy_description(object)->UTF8String();
}

// The look of a pointer printed with %p is up to the C library and its value changes between runs,
// so expected texts are put together at run time.
std::string address(const void *pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

}  // namespace

TEST(NodeDescription, SamplerClausesAppearOnlyWhenTheyDifferFromTheDefaults) {
  Held<fe_image_struct> image(buffer_image(4, 2));
  // A sampler's text ends with the full text of its image, so that part is taken from the image
  // and not spelled out again.
  const std::string image_text = description(image.get());
  Held<fe_sampler_struct> plain(fe_sampler_new(image.get(), nullptr));
  EXPECT_EQ(description(plain.get()), "{JXSampler:" + address(plain.get()) + " image " + image_text + "}");

  Options options;
  // The matrix scales by 2 and moves by (1, 3). Each option here differs from its default, so each
  // must add a clause; the text "none" for the colour space is printed as nil.
  options.add("affine_matrix", numbers({2, 0, 0, 2, 1, 3}))
      .add("color_space", text("none"))
      .add("result_format", number(FE_FORMAT_RGBA_F))
      .add("wrap_mode", text("clamp"))
      .add("filter_mode", text("linear"));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), options.get()));
  EXPECT_EQ(description(sampler.get()), "{JXSampler:" + address(sampler.get()) +
                                             " matrix [2 0 0 2 1 3]; colorspace nil; result-format RGBA_F;"
                                             " wrap-mode clamp; filter-mode linear; image " +
                                             image_text + "}");
}

TEST(NodeDescription, PromiseListsItsParametersThenItsSamplers) {
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kMix, 0));
  ASSERT_NE(kernel.get(), nullptr);
  Held<fe_image_struct> image(buffer_image(4, 2));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  // The nines fill the places beyond each parameter's size. One of them in the text would mean
  // that too many components were printed.
  float weight[4] = {0.5f, 9, 9, 9}, offset[4] = {1, 2, 9, 9}, gain[4] = {1, 2, 3, 9}, bias[4] = {1, 2, 3, 4};
  Ref<DXColor> tint = DXColorCreateGenericRGB(1, 0, 0, 1);
  // The sampler comes first here, as the kernel declares it, although the description prints it
  // last.
  void *arguments[] = {sampler.get(), weight, offset, gain, bias, tint.get()};
  Options options;
  options.add("extent", numbers({0, 0, 4, 2})).add("format", number(FE_FORMAT_RGBA_8));
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), options.get(), arguments));
  ASSERT_NE(promise.get(), nullptr);
  const std::string text = description(promise.get());
  // An image is identified by the start of its memory block, while a sampler prints its own
  // pointer.
  const std::string expected_start = "{JXImage:" + address(fe_object_block_start(promise.get())) +
                                     " extent [0 0 4 2]; format RGBA_8; kernel \"mix\";"
                                     " weight 0.5 offset [1 2] gain [1 2 3] bias [1 2 3 4] tint ";
  // Only the beginning and the end are compared. The text of the colour, which stands between
  // them, is left open.
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start) << text;
  const std::string expected_end = " src " + description(sampler.get()) + "}";
  // The sizes are unsigned: if the text were shorter than the expected end, the subtraction below
  // would wrap around to a huge position.
  ASSERT_GE(text.size(), expected_end.size());
  EXPECT_EQ(text.substr(text.size() - expected_end.size()), expected_end) << text;
}

TEST(NodeDescription, OperatorImagesByKind) {
  Held<fe_image_struct> image(buffer_image(10, 10));
  const std::string input = description(image.get());
  // The opening that all operator images share, up to the address.
  auto head = [](fe_image_struct *op) { return "{JXImage:" + address(fe_object_block_start(op)); };

  DXAffineTransform m = DXAffineTransformMake(1, 0, 0, 1, 2, 3);
  Held<fe_image_struct> matrix(fe_image_operator_new(image.get(), FE_OPERATOR_MATRIX, &m));
  // The domain region is created along with the operator image, so its address has to be read back
  // from there.
  const void *domain = static_cast<fe_image_operator_struct *>(matrix.get())->domain_region;
  // The translation by (2, 3) moves the input's extent from [0 0 10 10] to [2 3 10 10].
  EXPECT_EQ(description(matrix.get()), head(matrix.get()) + " extent [2 3 10 10]; DOD <DXSRegion " + address(domain) +
                                           ">; format RGBA_8; matrix [1 0 0 1 2 3]; src " + input + "}");

  Held<fe_image_struct> under(buffer_image(5, 5));
  Held<fe_image_struct> over(fe_image_operator_new(image.get(), FE_OPERATOR_SOURCE_OVER, under.get()));
  const std::string over_text = description(over.get());
  // The image passed first is printed as the source, and the operand as the destination beneath
  // it.
  const std::string over_end = " sover; src " + input + "; dest " + description(under.get()) + "}";
  ASSERT_GE(over_text.size(), over_end.size());
  EXPECT_EQ(over_text.substr(over_text.size() - over_end.size()), over_end);

  Held<fe_image_struct> black(fe_image_operator_new(nullptr, FE_OPERATOR_BLACK, nullptr));
  // The null rectangle is not infinite: its extent is printed as it is.
  EXPECT_EQ(description(black.get()), head(black.get()) + " extent [inf inf 0 0]; format BGRA_8; null image}");
}

TEST(NodeDescription, PlainImageOfInfiniteExtentNamesOnlyFormatAndUid) {
  Held<fe_image_struct> image(buffer_image(4, 4));
  // The fields are overwritten to strip the text down: an infinite extent and cleared flags print
  // no clause.
  image->extent = DXRectInfinite;
  image->flags = 0;
  image->format = FE_FORMAT_RGBA_8;
  // A fixed number makes the expected text independent of how many images were made before.
  image->uid = 7;
  const std::string expected = "{JXImage:" + address(fe_object_block_start(image.get())) + " format RGBA_8; uid 7}";
  // The buffer kind has no description of its own: the plain one answers.
  EXPECT_EQ(description(image.get()), expected);
  // With a format of 0 the format clause disappears too, and only the uid remains.
  image->format = 0;
  EXPECT_EQ(description(image.get()), "{JXImage:" + address(fe_object_block_start(image.get())) + " uid 7}");
}
