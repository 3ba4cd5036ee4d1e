/*
 * Sets context options by string key and reads them back, comparing the answer with the field or
 * flag bit behind it. The fixture gives each test a fresh context and releases it afterwards,
 * while its helpers build the keys and check the type of the answers. A value of the wrong kind is
 * usually accepted and turned into a default, so many cases first set something else and then look
 * for that default. The colour tests go on to the conversion cache, which is tied to the working
 * colour space.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/engine/context.h"
#include "image/engine/context_defaults.h"
#include "image/engine/counters.h"
#include "image/engine/params.h"
#include "platform/dizuzi/color.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "image/engine/graph/tree.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

Ref<MRString> S(const char *text) { return MRString::stringWithUTF8String(text); }

class ContextOptions : public ::testing::Test {
 protected:
  void SetUp() override { context = fake_context_new(); }
  void TearDown() override { fe_release(context); }
  // The key is a temporary that lives until the end of the full expression, so the raw pointer
  // holds through the call.
  bool set(const char *key, MRObject *value) { return fe_context_set(context, S(key).get(), value); }
  Ref<MRObject> get(const char *key) { return fe_context_get(context, S(key).get()); }
  // The number must be a real boolean; an integer 1 would fail. A missing or wrong answer is
  // recorded under the key's name and read as false, so the loop over the keys can go on.
  bool get_bool(const char *key) {
    Ref<MRObject> value = get(key);
    auto *number = dynamic_cast<MRNumber *>(value.get());
    EXPECT_NE(number, nullptr) << key;
    EXPECT_TRUE(number == nullptr || number->isBoolean()) << key;
    return number != nullptr && number->boolValue();
  }
  int get_int(const char *key) {
    Ref<MRObject> value = get(key);
    auto *number = dynamic_cast<MRNumber *>(value.get());
    EXPECT_NE(number, nullptr) << key;
    // A value that no case expects, so a failed lookup cannot pass for a correct answer.
    return number != nullptr ? number->intValue() : -12345;
  }
  fake_context_struct *context;
};

TEST_F(ContextOptions, BooleanKeysAndTheirDefaultsForUnrecognisedValues) {
  struct Case {
    const char *key;
    uint32_t flag;
    bool default_value;
  } cases[] = {
      {"compile_only", FE_CONTEXT_COMPILE_ONLY, true},
      {"disable_merging", FE_CONTEXT_DISABLE_MERGING, false},
      {"inline_affine_matrices", FE_CONTEXT_INLINE_AFFINE_MATRICES, true},
      {"output_premultiplied", FE_CONTEXT_OUTPUT_PREMULTIPLIED, true},
      {"parametric_color_matching", FE_CONTEXT_PARAMETRIC_COLOR_MATCHING, true},
      {"reorder_affine_matrices", FE_CONTEXT_REORDER_AFFINE_MATRICES, true},
  };
  // A string that reads as neither yes nor no.
  Ref<MRObject> odd = S("perhaps");
  for (const Case &c : cases) {
    EXPECT_TRUE(set(c.key, MRNumber::trueValue()));
    EXPECT_NE(context->flags & c.flag, 0u) << c.key;
    EXPECT_TRUE(get_bool(c.key));
    // Strings are understood as booleans as well, and this one clears the flag just set.
    EXPECT_TRUE(set(c.key, S("no").get()));
    EXPECT_EQ(context->flags & c.flag, 0u) << c.key;
    EXPECT_FALSE(get_bool(c.key));
    // A number other than 0 or 1 counts as true and comes back as a boolean, not as 3.
    EXPECT_TRUE(set(c.key, MRNumber::numberWithInt(3).get()));
    EXPECT_TRUE(get_bool(c.key));
    set(c.key, odd.get());
    // The flag is on from the 3 before. For "disable_merging" the odd value must therefore switch
    // it off, which shows that the default is written and the old state not kept.
    EXPECT_EQ(get_bool(c.key), c.default_value) << c.key;
  }
}

TEST_F(ContextOptions, IntegerKeys) {
  struct Case {
    const char *key;
    int value;
    int default_value;
  } cases[] = {{"color_cube_size", 32, 64}, {"dump_textures", 2, 0}, {"print_tree", 6, 0}, {"working_format", 22, 29}};
  // In each row the value differs from the default, so both writes show. For "color_cube_size" the
  // field goes to 32 and then, on a string that is no number, to 64.
  for (const Case &c : cases) {
    EXPECT_TRUE(set(c.key, MRNumber::numberWithInt(c.value).get()));
    EXPECT_EQ(get_int(c.key), c.value) << c.key;
    EXPECT_TRUE(set(c.key, S("x").get()));
    EXPECT_EQ(get_int(c.key), c.default_value) << c.key;
  }
  // The loop ended on the defaults, and these are the fields behind two of the keys.
  EXPECT_EQ(context->color_cube_size, 64);
  EXPECT_EQ(context->working_format, 29u);
}

TEST_F(ContextOptions, DownsamplingMode) {
  struct Case {
    const char *value;
    const char *read_back;
  } cases[] = {{"good", "good"}, {"fastest", "fastest"}, {"fast", "fast"}, {"slow", "fast"}};
  // Each round starts from "fastest", so a value that was ignored would read back as that. "slow"
  // must read "fast", which shows that an unknown name is replaced and not skipped.
  for (const Case &c : cases) {
    set("downsampling_mode", S("fastest").get());
    set("downsampling_mode", S(c.value).get());
    Ref<MRObject> value = get("downsampling_mode");
    auto *text = dynamic_cast<MRString *>(value.get());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->UTF8String(), c.read_back) << c.value;
  }
  set("downsampling_mode", MRNumber::numberWithInt(2).get());  // not a string: "fast"
  // The mode is a small field inside the flags word, so it is masked first and shifted down after.
  EXPECT_EQ((context->flags & FE_CONTEXT_DOWNSAMPLING_MASK) >> FE_CONTEXT_DOWNSAMPLING_SHIFT, FE_DOWNSAMPLING_FAST);
  // Mode 3 is not a mode of its own: it reads as "fastest".
  context->flags |= FE_CONTEXT_DOWNSAMPLING_MASK;
  EXPECT_STREQ(dynamic_cast<MRString *>(get("downsampling_mode").get())->UTF8String(), "fastest");
}

TEST_F(ContextOptions, UserInfoIsRetained) {
  // The reference is held by hand here, so that the counts below can be followed one by one.
  MRObject *info = S("the caller's value").leak();
  uint32_t before = info->retainCount();
  EXPECT_TRUE(set("user_info", info));
  EXPECT_EQ(info->retainCount(), before + 1);
  info->release();  // the caller's reference goes; the context's keeps it alive
  // Only the context's reference is left by now; without it this would read a freed object.
  EXPECT_STREQ(dynamic_cast<MRString *>(get("user_info").get())->UTF8String(), "the caller's value");
  set("user_info", nullptr);
  // Clearing gives a null pointer, not the null object that the colour space keys answer with.
  EXPECT_EQ(get("user_info").get(), nullptr);

  // Construction retains it too, and finalisation gives it back.
  Ref<MRObject> value = S("constructed");
  Ref<MRString> key = S("user_info");
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, key.get(), value.get());
  // Creation and construction are separate calls here because the options can only be passed to
  // the second.
  auto *other = static_cast<fake_context_struct *>(fe_new(fake_context_type_id()));
  other->log = new FakeLog;
  uint32_t count = value->retainCount();
  fe_context_construct(other, &options);
  fe_params_free(&options);
  // The count was taken with the value already among the parameters and is read after they are
  // freed. It returns to the same number once the context goes too, so the parameters hold no
  // reference and the added one is the context's.
  EXPECT_EQ(value->retainCount(), count + 1);
  fe_release(other);
  EXPECT_EQ(value->retainCount(), count);
}

TEST_F(ContextOptions, ColourSpaces) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  EXPECT_TRUE(set("output_color_space", rgb.get()));
  // A fitting space is kept as the same object, so the pointers match.
  EXPECT_EQ(get("output_color_space").get(), rgb.get());
  set("output_color_space", gray.get());  // another model: the main display's
  // Compared by content, since the display's space may be a different object on each request.
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(context->output_color_space, DXColorSpaceCreateDisplayRGB().get()));
  set("output_color_space", S("not a space").get());
  EXPECT_EQ(context->output_color_space, nullptr);
  // Having no space is a valid state and is answered with the null object, which differs from a
  // null pointer.
  EXPECT_EQ(get("output_color_space").get(), MRNull::null());

  set("working_color_space", rgb.get());
  EXPECT_EQ(context->working_color_space, rgb.get());
  set("working_color_space", nullptr);
  // Null asks for the default space, whereas a value that is not a space leaves the context with
  // none.
  EXPECT_EQ(context->working_color_space, fe_default_working_color_space());

  // A non-space turns colour matching off and empties the colour cache.
  Ref<DXColor> color = DXColorCreateGenericRGB(0.5, 0.2, 0.1, 0.5);
  float result[4];
  fe_context_convert_color(context, result, color.get());
  // The conversion took the first slot. This makes sure the cache holds something before the next
  // step empties it.
  EXPECT_NE(context->color_cache[0].color_space, nullptr);
  set("working_color_space", MRNumber::numberWithInt(1).get());
  EXPECT_EQ(context->working_color_space, nullptr);
  EXPECT_EQ(get("working_color_space").get(), MRNull::null());
  for (const fe_color_cache_entry &entry : context->color_cache) EXPECT_EQ(entry.color_space, nullptr);
}

TEST_F(ContextOptions, ReadOnlyKeysAndTheBackEnd) {
  EXPECT_FLOAT_EQ(dynamic_cast<MRNumber *>(get("progress").get())->floatValue(), 0);
  context->progress_total = 8;
  context->progress_done = 2;
  // 2 of 8 steps done gives 0.25.
  EXPECT_FLOAT_EQ(dynamic_cast<MRNumber *>(get("progress").get())->floatValue(), 0.25f);
  fe_pass_counter += 3;
  // The counter is shared by all contexts and earlier tests may have moved it, so the answer is
  // compared with its present value and not with 3.
  EXPECT_EQ(static_cast<uint32_t>(get_int("passes")), fe_pass_counter.load());

  EXPECT_EQ(get("initial_tree").get(), nullptr);  // no printout
  // Printouts are kept in memory: a number that names none answers null,
  // a stage printed through the context answers its text.
  context->tree_print_numbers[2] = 987654;
  EXPECT_EQ(get("render_tree").get(), nullptr);
  fe_tree_context_struct *graph = fe_tree_context_new(context, 0, nullptr);
  fe_tree_node_struct *black = fe_tree_node_new(graph, FE_TREE_BLACK, nullptr);
  testing::internal::CaptureStderr();
  // The stage number 2 is the slot that was given a false number above. Printing puts a real one
  // there, and "render_tree" then finds the text.
  fe_tree_print_stage(graph, black, 0, 2, "render");
  std::string printed = testing::internal::GetCapturedStderr();
  Ref<MRObject> tree = get("render_tree");
  auto *text = dynamic_cast<MRString *>(tree.get());
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text->UTF8String()).find("BLACK"), std::string::npos);
  // What is kept in memory must also be part of what went to stderr.
  EXPECT_NE(printed.find(text->UTF8String()), std::string::npos);
  fe_tree_context_free(graph);

  // The fake back end has no set or get of its own.
  EXPECT_FALSE(set("no_such_key", MRNumber::trueValue()));
  EXPECT_EQ(get("no_such_key").get(), nullptr);
  EXPECT_FALSE(fe_context_set(context, nullptr, nullptr));
}

TEST_F(ContextOptions, ColourCacheRotation) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  set("working_color_space", rgb.get());
  float result[4];
  std::vector<Ref<DXColor>> colors;
  // The red component, 0.1 times the index, tells the entries apart later on.
  for (int i = 0; i < 6; i++) {
    colors.push_back(DXColorCreateGenericRGB(0.1 * i, 0.2, 0.3, 1.0));
    fe_context_convert_color(context, result, colors.back().get());
  }
  // Replaced in turn 0, 1, 2, 3, 0, 1: the fifth and sixth colours took the
  // places of the first two.
  EXPECT_EQ(context->color_cache_next, 2);
  EXPECT_DOUBLE_EQ(context->color_cache[0].components[0], 0.4);
  EXPECT_DOUBLE_EQ(context->color_cache[1].components[0], 0.5);
  EXPECT_DOUBLE_EQ(context->color_cache[2].components[0], 0.2);
  // This is 0.1 * 3 in double arithmetic; the cache keeps the components in double precision.
  EXPECT_DOUBLE_EQ(context->color_cache[3].components[0], 0.30000000000000004);

  // A cached colour is answered from the cache: a changed entry shows it.
  context->color_cache[2].result[0] = 42;
  fe_context_convert_color(context, result, colors[2].get());
  EXPECT_EQ(result[0], 42);
  // A hit takes no slot, so the turn does not move on.
  EXPECT_EQ(context->color_cache_next, 2);
  fe_context_purge_cached_colors(context);
  // With the altered entry gone, the colour is worked out anew and the 42 cannot come back.
  fe_context_convert_color(context, result, colors[2].get());
  EXPECT_NE(result[0], 42);
}

TEST_F(ContextOptions, ColourConversion) {
  float result[4];
  Ref<DXColor> empty = DXColorCreate(nullptr, nullptr);
  // Creating a colour from nothing may itself give null, and then there is nothing to convert. If
  // it does give a colour, the answer is opaque white.
  if (empty) {
    fe_context_convert_color(context, result, empty.get());
    for (float c : result) EXPECT_EQ(c, 1);
  }
  set("working_color_space", S("off").get());
  Ref<DXColor> color = DXColorCreateGenericRGB(0.5, 0.2, 0.1, 0.5);
  fe_context_convert_color(context, result, color.get());
  // Without a working space the components are used as they are and only multiplied by alpha: 0.5
  // * 0.5 is 0.25, 0.2 * 0.5 is 0.1, 0.1 * 0.5 is 0.05. Alpha itself is left alone.
  EXPECT_FLOAT_EQ(result[0], 0.25f);
  EXPECT_FLOAT_EQ(result[1], 0.1f);
  EXPECT_FLOAT_EQ(result[2], 0.05f);
  EXPECT_FLOAT_EQ(result[3], 0.5f);

  // Into a working space: converted, then premultiplied.
  set("working_color_space", DXColorSpaceCreateDeviceRGB().get());
  Ref<DXColor> white = DXColorCreate(DXColorSpaceCreateDeviceRGB().get(), std::array<double, 4>{1, 1, 1, 0.5}.data());
  fe_context_convert_color(context, result, white.get());
  // Colour matching may round, so this has a tolerance; alpha is not matched and is compared
  // closely.
  EXPECT_NEAR(result[0], 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(result[3], 0.5f);
}

}  // namespace
