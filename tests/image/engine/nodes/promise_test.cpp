/*
 * Turns kernel text into kernels, checks the parameter table read from its header lines, then
 * builds promise images from a kernel, an options dictionary and an array of arguments. The array
 * holds one pointer per declared parameter, in the order of declaration, and the parameter's type
 * decides how the pointer is treated. Extent, format and colour space come from the options when
 * given; otherwise the format falls back to what a sampler supplies. Failures are checked through
 * the text written to standard error.
 */
#include <gtest/gtest.h>

#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/region_object.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// Lines starting with ## declare the kernel, and the program proper begins at !!ARBfp1.0. The
// number after # counts single floats for values, and a program local holds four, so vec4#0 is
// program.local[0] and color#4 is program.local[1].
const char *const kTint =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount color#4:tint\n"
    "##direct_texunits 0x1\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD result.color, r0, program.local[0], program.local[1];\n"
    "END\n";

// The text is a literal and flags are 0, so ownership of it is not handed over.
fe_kernel_struct *tint_kernel() { return fe_kernel_new_with_string(kTint, 0); }

}  // namespace

TEST(Kernel, Descriptors) {
  const char *text =
      "##kernel all\n"
      "##params sampler#0:a sampler1D#1:b sampler2D#2:c sampler3D#3:d samplerCUBE#4:e sampler2DRect#5:f\n"
      "##params float#0:g vec2#1:h vec3#4:i vec4#8:j color#12:k local#16:l bogus#3:m\n"
      "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(text, 0));
  ASSERT_NE(kernel.get(), nullptr);
  // The two ##params lines add up: 6 samplers and 7 values make 13, numbered in one sequence.
  ASSERT_EQ(fe_kernel_get_n_params(kernel.get()), 13);
  struct row {
    // Kind 1 is a sampler, 2 a run of floats, 3 a colour and 0 an unknown type. For samplers the
    // size tells the sort instead: sampler2DRect shares size 1 with the plain sampler. A local
    // counts as four floats, like vec4.
    uint8_t kind, size, index;
  } rows[] = {{1, 1, 0}, {1, 2, 1}, {1, 3, 2}, {1, 4, 3}, {1, 5, 4}, {1, 1, 5},  {2, 1, 0},
              {2, 2, 1}, {2, 3, 4}, {2, 4, 8}, {3, 4, 12}, {2, 4, 16}, {0, 0, 0}};
  for (int i = 0; i < 13; i++) {
    // No row expects 99, so the check also shows that the size is written for the unknown type,
    // where it becomes 0.
    uint8_t size = 99;
    EXPECT_EQ(fe_kernel_get_param_type(kernel.get(), i, &size), rows[i].kind) << i;
    EXPECT_EQ(size, rows[i].size) << i;
    // An unknown type keeps its place in the table, but its index is not checked.
    if (rows[i].kind != 0) {
      EXPECT_EQ(kernel->descriptors[i].index, rows[i].index) << i;
    }
  }
  // The kernel's own address serves as a convenient non-null value; slot 1, left unset, must still
  // read as null.
  fe_kernel_set_callback(kernel.get(), 0, kernel.get());
  EXPECT_EQ(fe_kernel_callback(kernel.get(), 0), kernel.get());
  EXPECT_EQ(fe_kernel_callback(kernel.get(), 1), nullptr);
  EXPECT_STREQ(fe_kernel_name(kernel.get()), "all");
}

TEST(Kernel, TextErrorsAndOwnership) {
  // The message goes to standard error during parsing, so capturing has to begin before the call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(fe_kernel_new_with_string("##kernel broken\n!!ARBfp1.0\nMOV result.color, ;\nEND\n", 0), nullptr);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "kernel error: 2: syntax error\n");
  // An owned text is freed by the engine (the sanitizers check it).
  fe_kernel_struct *owned = fe_kernel_new_with_string(strdup(kTint), FE_KERNEL_TEXT_OWNED);
  ASSERT_NE(owned, nullptr);
  fe_release(owned);
}

TEST(Promise, ArgumentsAndDefaults) {
  Held<fe_kernel_struct> kernel(tint_kernel());
  Held<fe_image_struct> image(buffer_image(10, 10));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  float amount[4] = {1, 2, 3, 4};
  Ref<DXColor> color = DXColorCreateGenericRGB(0, 1, 0, 1);
  // The order follows the ##params line: src, amount, tint. Nothing in the array itself records
  // the types.
  void *arguments[3] = {sampler.get(), amount, color.get()};
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), nullptr, arguments));
  ASSERT_NE(promise.get(), nullptr);
  auto *p = static_cast<fe_promise_struct *>(promise.get());
  EXPECT_EQ(fe_image_kind(promise.get()), FE_IMAGE_KIND_PROMISE);
  // No extent or definition was given, so the promise is unbounded, even though the sampled image
  // is only 10 × 10.
  EXPECT_TRUE(DXRectIsInfinite(fe_image_get_extent(promise.get())));
  // No sampler gives a result format: the format stays 0 and is derived later.
  EXPECT_EQ(fe_image_get_format(promise.get()), 0u);
  EXPECT_TRUE(p->promise_flags & FE_PROMISE_FORMAT_DERIVED);
  EXPECT_EQ(p->arguments[0], sampler.get());
  EXPECT_NE(p->arguments[1], static_cast<void *>(amount));  // copied into the node
  EXPECT_FLOAT_EQ(static_cast<float *>(p->arguments[1])[3], 4.0f);
  EXPECT_EQ(p->arguments[2], color.get());
  // One reference belongs to the test and one to the promise, so the sampler stays alive as long
  // as the promise does.
  EXPECT_EQ(fe_retain_count(sampler.get()), 2u);
}

TEST(Promise, Options) {
  Held<fe_kernel_struct> kernel(tint_kernel());
  Held<fe_image_struct> image(buffer_image(10, 10));
  Options sampler_options;
  sampler_options.add("result_format", number(FE_FORMAT_RGBA_16));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), sampler_options.get()));
  float amount[4] = {};
  // The colour argument is null here, and the promises are still expected to be made.
  void *arguments[3] = {sampler.get(), amount, nullptr};

  Options definition;
  // An opaque shape without area is the same as none: no region is stored for it.
  definition.add("definition", numbers({5, 5, 20, 10})).add("opaque_shape", numbers({0, 0, 0, 0}));
  Held<fe_image_struct> defined(fe_promise_new(kernel.get(), definition.get(), arguments));
  expect_rect(fe_image_get_extent(defined.get()), 5, 5, 20, 10);
  EXPECT_EQ(static_cast<fe_promise_struct *>(defined.get())->opaque_region, nullptr);
  // The sampler was given a result format, so the promise has something to take its format from,
  // unlike in the test above.
  EXPECT_EQ(fe_image_get_format(defined.get()), FE_FORMAT_RGBA_16);  // from the sampler

  Options given;
  Ref<MRObject> space = DXColorSpaceCreateDeviceRGB();
  // The format given here, RGBA_F, must beat the sampler's RGBA_16. The colour space is added
  // twice, first as an object and then as the text "none", and the checks below expect "none" to
  // win.
  given.add("extent", numbers({0, 0, 4, 4}))
      .add("format", number(FE_FORMAT_RGBA_F))
      .add("opaque", text("yes"))
      .add("preserve_format", number(1))
      .add("color_space", space)
      .add("color_space", text("none"))
      .add("user_info", text("info"));
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), given.get(), arguments));
  auto *p = static_cast<fe_promise_struct *>(promise.get());
  expect_rect(fe_image_get_extent(promise.get()), 0, 0, 4, 4);
  EXPECT_EQ(fe_image_get_format(promise.get()), FE_FORMAT_RGBA_F);
  EXPECT_FALSE(p->promise_flags & FE_PROMISE_FORMAT_DERIVED);
  EXPECT_TRUE(p->promise_flags & FE_PROMISE_PRESERVE_FORMAT);
  EXPECT_TRUE(p->promise_flags & FE_PROMISE_NO_COLOR_SPACE);
  // The option was the text "yes" rather than a number, and it still counts as true.
  EXPECT_TRUE(promise->flags & FE_IMAGE_OPAQUE);
  EXPECT_NE(p->user_info, nullptr);
  EXPECT_EQ(fe_image_get_color_space(nullptr, promise.get()), nullptr);
}

TEST(Promise, UnknownParameterIsLogged) {
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(
      "##kernel odd\n##params bogus#0:x\n!!ARBfp1.0\nMOV result.color, {0, 0, 0, 0};\nEND\n", 0));
  // The unknown type does not stop the kernel from being made; the complaint comes later, when a
  // promise needs to interpret the argument.
  ASSERT_NE(kernel.get(), nullptr);
  void *arguments[1] = {nullptr};
  testing::internal::CaptureStderr();
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), nullptr, arguments));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fe_promise_new: unknown parameter type (0)\n");
  // The promise is made all the same, with a null argument in the slot that could not be
  // interpreted.
  EXPECT_EQ(static_cast<fe_promise_struct *>(promise.get())->arguments[0], nullptr);
}
