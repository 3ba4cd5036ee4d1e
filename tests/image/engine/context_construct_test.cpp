/*
 * Builds contexts with fe_context_construct and checks the fields, flags and references that
 * remain, with and without options. An option test fills an Options list, construct allocates an
 * object of a test type and passes the list on, the fields are compared, and fe_release drops the
 * context while the list is still alive. Finalized images take another path: they are announced
 * without naming a context and reach the live ones, so a context leaked by a test would keep
 * collecting them. The last test covers application and version lookup, which needs no context.
 */
#include <gtest/gtest.h>

#include <string>

#include "image/engine/context.h"
#include "image/engine/context_defaults.h"
#include "image/engine/params.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// The class size stops at the base part, so this record carries no context operations of its own,
// and the instance size adds no fields to fe_context_struct.
const fe_class_struct kSoftClass = {"fe-context-test", sizeof(fe_class_struct), sizeof(fe_context_struct), nullptr,
                                    nullptr, nullptr, nullptr, 0, nullptr};
FE_DEFINE_TYPE_ID(test_context_type_id, kSoftClass, fe_context_type_id())

// Options built from (key, value) pairs; the strings and values live as long
// as the fixture.
struct Options {
  std::vector<Ref<MRString>> keys;
  std::vector<Ref<MRObject>> values;
  fe_params_struct list;
  Options() { fe_params_init(&list); }
  // The destructor body runs before the vectors are destroyed, so the list is freed while its keys
  // and values still exist.
  ~Options() { fe_params_free(&list); }
  Options &add(const char *key, Ref<MRObject> value) {
    keys.push_back(MRString::stringWithUTF8String(key));
    values.push_back(value);
    // The list gets bare pointers. They stay valid when the vectors grow, because a reallocation
    // moves the Refs and not the objects. The retain counts checked below leave no room for a
    // reference held by the list itself, so the vectors are what keeps the entries alive.
    fe_params_add(&list, keys.back().get(), values.back().get());
    return *this;
  }
};

fe_context_struct *construct(fe_params_struct *options) {
  // Allocation and construction are separate steps: the defaults and options are applied by
  // fe_context_construct. The caller owns the returned reference and must release it.
  auto *context = static_cast<fe_context_struct *>(fe_new(test_context_type_id()));
  fe_context_construct(context, options);
  return context;
}

uint32_t downsampling(const fe_context_struct *context) {
  return (context->flags & FE_CONTEXT_DOWNSAMPLING_MASK) >> FE_CONTEXT_DOWNSAMPLING_SHIFT;
}

TEST(ContextConstruct, Defaults) {
  fe_context_struct *context = construct(nullptr);
  EXPECT_EQ(context->version, 7u);
  EXPECT_EQ(context->working_format, 29u);
  EXPECT_EQ(context->color_cube_size, 64);
  EXPECT_EQ(context->flags & FE_CONTEXT_COMPILE_ONLY, 0u);
  EXPECT_EQ(context->flags & FE_CONTEXT_DISABLE_MERGING, 0u);
  EXPECT_NE(context->flags & FE_CONTEXT_OUTPUT_PREMULTIPLIED, 0u);
  EXPECT_NE(context->flags & FE_CONTEXT_PARAMETRIC_COLOR_MATCHING, 0u);
  EXPECT_NE(context->flags & FE_CONTEXT_REORDER_AFFINE_MATRICES, 0u);
  EXPECT_NE(context->flags & FE_CONTEXT_INLINE_AFFINE_MATRICES, 0u);
  EXPECT_EQ(downsampling(context), FE_DOWNSAMPLING_FAST);
  // The working space must be the shared default object itself, while the output space only has to
  // be equal to the display space and may be another object.
  EXPECT_EQ(context->working_color_space, fe_default_working_color_space());
  ASSERT_NE(context->working_color_space, nullptr);
  EXPECT_STREQ(context->working_color_space->name(), kDXColorSpaceGenericRGBLinear);
  ASSERT_NE(context->output_color_space, nullptr);
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(context->output_color_space, DXColorSpaceCreateDisplayRGB().get()));
  EXPECT_EQ(context->dump_textures, 0);
  EXPECT_EQ(context->print_tree, 0u);
  fe_release(context);
}

TEST(ContextConstruct, VersionIsAtLeastFive) {
  // Values below 5 are raised to 5 and larger ones pass unchanged. The -1 case shows that the
  // comparison is signed: read as unsigned it would be 4294967295 and would win over 5.
  struct Case {
    int version;
    uint32_t expected;
  } cases[] = {{3, 5}, {9, 9}, {5, 5}, {-1, 5}};
  for (const Case &c : cases) {
    Options options;
    options.add("version", MRNumber::numberWithInt(c.version));
    fe_context_struct *context = construct(&options.list);
    EXPECT_EQ(context->version, c.expected) << c.version;
    fe_release(context);
  }
}

TEST(ContextConstruct, OptionsAreRead) {
  Options options;
  Ref<MRObject> info = MRString::stringWithUTF8String("info");
  // Flags are accepted as words and as numbers. The values differ from the defaults where the
  // first test pins them, for example 32 against 64 for the cube size, so an option that was not
  // read shows up.
  options.add("disable_merging", MRString::stringWithUTF8String("yes"))
      .add("output_premultiplied", MRNumber::numberWithBool(false))
      .add("parametric_color_matching", MRNumber::numberWithInt(0))
      .add("color_cube_size", MRNumber::numberWithInt(32))
      .add("reorder_affine_matrices", MRString::stringWithUTF8String("no"))
      .add("inline_affine_matrices", MRString::stringWithUTF8String("maybe"))  // keeps the default
      .add("working_format", MRNumber::numberWithInt(31))
      .add("do_not_modify_inputs", MRNumber::numberWithBool(true))
      .add("user_info", info)
      .add("dump_textures", MRNumber::numberWithInt(3))
      .add("print_tree", MRNumber::numberWithInt(6))
      .add("downsampling_mode", MRString::stringWithUTF8String("good"));
  fe_context_struct *context = construct(&options.list);
  EXPECT_NE(context->flags & FE_CONTEXT_DISABLE_MERGING, 0u);
  EXPECT_EQ(context->flags & FE_CONTEXT_OUTPUT_PREMULTIPLIED, 0u);
  EXPECT_EQ(context->flags & FE_CONTEXT_PARAMETRIC_COLOR_MATCHING, 0u);
  EXPECT_EQ(context->color_cube_size, 32);
  EXPECT_EQ(context->flags & FE_CONTEXT_REORDER_AFFINE_MATRICES, 0u);
  EXPECT_NE(context->flags & FE_CONTEXT_INLINE_AFFINE_MATRICES, 0u);
  EXPECT_EQ(context->working_format, 31u);
  EXPECT_NE(context->flags & FE_CONTEXT_DO_NOT_MODIFY_INPUTS, 0u);
  EXPECT_EQ(context->user_info, info.get());
  EXPECT_EQ(info->retainCount(), 3u);  // the list's value, ours and the context's
  EXPECT_EQ(context->dump_textures, 3);
  EXPECT_EQ(context->print_tree, 6u);
  EXPECT_EQ(downsampling(context), FE_DOWNSAMPLING_GOOD);
  fe_release(context);
}

TEST(ContextConstruct, DownsamplingModes) {
  // An unknown word such as "slow" gives 1, the same as "fast" and as having no option at all.
  struct Case {
    const char *mode;
    uint32_t expected;
  } cases[] = {{"fast", 1}, {"good", 2}, {"fastest", 0}, {"slow", 1}};
  for (const Case &c : cases) {
    Options options;
    options.add("downsampling_mode", MRString::stringWithUTF8String(c.mode));
    fe_context_struct *context = construct(&options.list);
    EXPECT_EQ(downsampling(context), c.expected) << c.mode;
    fe_release(context);
  }
}

TEST(ContextConstruct, ColourSpaceOptions) {
  Ref<MRObject> gray = DXColorSpaceCreateDeviceGray();
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  {
    Options options;
    options.add("working_color_space", gray).add("output_color_space", rgb);
    fe_context_struct *context = construct(&options.list);
    // A grey space is refused as the working space, and the result is null, not the default that
    // an absent option would give.
    EXPECT_EQ(context->working_color_space, nullptr);
    EXPECT_EQ(context->output_color_space, rgb.get());
    EXPECT_EQ(rgb->retainCount(), 3u);  // ours, the list's and the context's
    fe_release(context);
  }
  {
    // A value of the wrong type and a grey output space are both refused in the same way: the
    // field stays null and construction still succeeds.
    Options options;
    options.add("working_color_space", MRString::stringWithUTF8String("sRGB"));
    options.add("output_color_space", gray);
    fe_context_struct *context = construct(&options.list);
    EXPECT_EQ(context->working_color_space, nullptr);
    EXPECT_EQ(context->output_color_space, nullptr);
    fe_release(context);
  }
}

TEST(ContextConstruct, FinalisedImagesReachEveryContext) {
  fe_context_struct *a = construct(nullptr);
  fe_context_struct *b = construct(nullptr);
  // This address can't be read, so the test also proves that contexts keep images as bare pointers
  // and neither retain nor inspect them.
  auto *image = reinterpret_cast<fe_image_struct *>(0x1000);
  fe_context_image_finalized(image);
  EXPECT_EQ(a->n_finalized_images, 1u);
  EXPECT_EQ(b->n_finalized_images, 1u);
  // Taking the list moves it to the caller, who must free the links. The context starts again from
  // zero, and the list of b is untouched.
  x_list *taken = fe_context_finalized_images(a);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->data, image);
  EXPECT_EQ(a->n_finalized_images, 0u);
  EXPECT_EQ(a->finalized_images, nullptr);
  x_list_free_(taken, nullptr);

  // A context that holds 1024 ignores further images until they are taken.
  for (uint32_t i = 1; i < FE_CONTEXT_MAX_FINALIZED + 5; i++) fe_context_image_finalized(image);
  // b still held one entry and was offered 1028 more, 1029 in all, so the count stops at the
  // limit.
  EXPECT_EQ(b->n_finalized_images, FE_CONTEXT_MAX_FINALIZED);
  fe_context_gc_texture_cache(b);  // no texture cache: the list is freed
  EXPECT_EQ(b->n_finalized_images, 0u);
  fe_context_pre_render(b);
  // a was emptied earlier and has filled up again in the loop, so this releases a context that
  // still holds a full list.
  fe_release(a);
  fe_release(b);
  fe_context_image_finalized(image);  // no context left to tell
}

TEST(ContextConstruct, KnownApplications) {
  // 1 is the answer for an application that isn't recognised, which includes the test process and
  // a null bundle name.
  EXPECT_EQ(fe_current_app(), 1);
  EXPECT_EQ(fe_context_default_version(), 7u);
  EXPECT_EQ(fe_app_case_for_bundle(nullptr, "1.0"), 1);
  // A known bundle gets its own case only within a version range: 2.1 is inside, while 2.1.1 is
  // later and falls back to 1. The second bundle has two ranges, and from 3.0 on it is treated as
  // unknown.
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.PhotoBoard", "2.1"), 3);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.PhotoBoard", "2.1.1"), 1);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.Rezuvu", "1.0.3"), 2);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.Rezuvu", "1.1"), 4);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.Rezuvu", "2.9"), 4);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.Rezuvu", "3.0"), 1);
  EXPECT_EQ(fe_app_case_for_bundle("org.tessary.Rezuvu", "10.0"), 1);  // "10." reads as 10
  EXPECT_EQ(fe_app_case_for_bundle("org.example.Other", "1.0"), 1);
  // Components compare as numbers, so 9 comes before 10 although text order would put "1.10"
  // first. Letters compare without regard to case.
  EXPECT_LT(fe_compare_versions("1.9", "1.10"), 0);
  EXPECT_EQ(fe_compare_versions("1.A", "1.a"), 0);
  EXPECT_GT(fe_compare_versions("2", "1.9"), 0);
}

}  // namespace
