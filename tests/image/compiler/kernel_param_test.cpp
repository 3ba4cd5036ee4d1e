/*
 * Checks three text tables of the compiler: target names, kernel attribute names and kernel
 * parameter descriptors such as "vec4#1:c". The name look-ups are tested in both directions where
 * a printer exists, with unknown, wrongly cased and null input. A descriptor is parsed into a
 * struct of kind, index, type and name, printed back to heap text and parsed again, and both
 * structs must agree.
 */
#include "image/compiler/kernel_param.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/compiler/kernel_attributes.h"
#include "image/compiler/ir/target.h"

TEST(CompilerTarget, NamesAndCodes) {
  EXPECT_EQ(sl_target_parse("ARBfp1.0"), 0x10011u);
  EXPECT_EQ(sl_target_parse("ARBvp1.0"), 0x10012u);
  EXPECT_EQ(sl_target_parse("JXpp1.0"), 0x10024u);
  EXPECT_EQ(sl_target_parse("Altivecfp1.0"), 0x10081u);
  EXPECT_EQ(sl_target_parse("SSEfp1.0"), 0x10101u);
  // Two codes, 0x10401 and 0x10801, print as "OpenCL FP 1.0", so the name cannot lead back to one
  // code and parses to 0.
  EXPECT_EQ(sl_target_parse("OpenCL FP 1.0"), 0u);
  EXPECT_EQ(sl_target_parse("arbfp1.0"), 0u);
  EXPECT_EQ(sl_target_parse(nullptr), 0u);
  EXPECT_STREQ(sl_target_name(0), "nil");
  EXPECT_STREQ(sl_target_name(0x10041), "JXsw1.0");
  EXPECT_STREQ(sl_target_name(0x10401), "OpenCL FP 1.0");
  EXPECT_STREQ(sl_target_name(0x10801), "OpenCL FP 1.0");
  EXPECT_STREQ(sl_target_name(0x12345), "unknown");
}

TEST(CompilerKernelAttributes, Names) {
  EXPECT_EQ(sl_kernel_attr_parse("linear"), 1u);
  EXPECT_EQ(sl_kernel_attr_parse("preserves_opacity"), 16u);
  EXPECT_EQ(sl_kernel_attr_parse("no_merge_result"), 128u);
  EXPECT_EQ(sl_kernel_attr_parse("Linear"), 0u);
  EXPECT_EQ(sl_kernel_attr_parse(""), 0u);
}

TEST(CompilerKernelParam, ParseTable) {
  struct {
    const char *text;
    // For a local the type is a number from 0 to 4, for a sampler a character; "sampler" and
    // "sampler2DRect" share 'R', "local" and "vec4" share 3. The index is kept in 8 bits, so 300
    // becomes 44.
    uint8_t kind, index, type;
    const char *name;
  } cases[] = {
      {"float#3:amount", SL_PARAM_LOCAL, 3, 0, "amount"},
      {"vec2#0", SL_PARAM_LOCAL, 0, 1, nullptr},
      {"vec3#7:v", SL_PARAM_LOCAL, 7, 2, "v"},
      {"vec4#1:c", SL_PARAM_LOCAL, 1, 3, "c"},
      {"color#4:tint", SL_PARAM_LOCAL, 4, 4, "tint"},
      {"local#9", SL_PARAM_LOCAL, 9, 3, nullptr},
      {"sampler#0:src", SL_PARAM_SAMPLER, 0, 'R', "src"},
      {"sampler1D#1", SL_PARAM_SAMPLER, 1, '1', nullptr},
      {"sampler2D#2", SL_PARAM_SAMPLER, 2, '2', nullptr},
      {"sampler3D#3", SL_PARAM_SAMPLER, 3, '3', nullptr},
      {"sampler2DRect#2:src", SL_PARAM_SAMPLER, 2, 'R', "src"},
      {"samplerCUBE#5:env", SL_PARAM_SAMPLER, 5, 'C', "env"},
      {"float#300", SL_PARAM_LOCAL, 300 & 0xFF, 0, nullptr},
      {"matrix#1", SL_PARAM_NONE, 0, 0, nullptr},
      {"float", SL_PARAM_NONE, 0, 0, nullptr},
      {"", SL_PARAM_NONE, 0, 0, nullptr},
  };
  for (auto &c : cases) {
    // Left uninitialised on purpose of the check: the parser has to set all four fields, also for
    // text it rejects.
    sl_kernel_param_struct r;
    sl_kernel_param_parse(c.text, &r);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.index, c.index) << c.text;
    EXPECT_EQ(r.type, c.type) << c.text;
    if (c.name)
      EXPECT_STREQ(r.name, c.name) << c.text;
    else
      EXPECT_EQ(r.name, nullptr) << c.text;
  }
}

TEST(CompilerKernelParam, PrintAndRoundTrip) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"sampler2DRect#2:src", "sampler#2:src"}, {"sampler#0", "sampler#0"},
      {"local#1:x", "vec4#1:x"},                {"color#4", "color#4"},
      {"sampler3D#3:vol", "sampler3D#3:vol"},   {"vec2#0:p", "vec2#0:p"},
      {"bogus#1", "null"},
  };
  for (auto &c : cases) {
    sl_kernel_param_struct r, back;
    sl_kernel_param_parse(c.in, &r);
    char *text = sl_kernel_param_strdup(&r);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.out) << c.in;
    sl_kernel_param_parse(text, &back);
    EXPECT_EQ(back.kind, r.kind);
    EXPECT_EQ(back.index, r.index);
    EXPECT_EQ(back.type, r.type);
    // A std::string cannot be built from null, so an absent name is compared as an empty one.
    EXPECT_EQ(std::string(back.name ? back.name : ""), std::string(r.name ? r.name : ""));
    free(text);
  }
  // A sampler type without a descriptor word prints as "sampler".
  sl_kernel_param_struct q{SL_PARAM_SAMPLER, 6, '?', nullptr};
  // "sampler#6" has nine characters, but the buffer holds seven and the terminator. The return
  // value is the full length, as with snprintf.
  char buf[8];
  EXPECT_EQ(sl_kernel_param_print(buf, sizeof buf, &q), 9);
  EXPECT_STREQ(buf, "sampler");
  // Long names take the larger buffer.
  std::string name(400, 'n');
  // The prefix "float#1:" adds 8 characters to the 400 of the name, so the result must come back
  // whole at 408.
  sl_kernel_param_struct l{SL_PARAM_LOCAL, 1, 0, name.c_str()};
  char *text = sl_kernel_param_strdup(&l);
  EXPECT_EQ(std::string(text), "float#1:" + name);
  free(text);
}
