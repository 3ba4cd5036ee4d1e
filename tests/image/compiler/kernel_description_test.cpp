/*
 * Exercises sl_aa_parse_kernel, which turns a text of ## header lines followed by an assembly
 * program into a kernel. Tests build that text, pass it through kernel_holder and inspect the
 * kernel's fields or the reported error. They cover well-formed headers, repeated and malformed
 * lines, texts that give no kernel, the scrambled form and indices out of range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/kernel_param.h"
#include "image/compiler/kernel_text_scramble.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

const char *const program_text =
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

struct kernel_holder {
  sl_kernel_struct *k;
  std::string error;
  explicit kernel_holder(const std::string &text) {
    char *e = nullptr;
    k = sl_aa_parse_kernel(text.c_str(), &e);
    // The parser may give no kernel and yet leave the message unset; error is then empty. The
    // message is heap memory that the caller frees, so it is copied first.
    error = e ? e : "";
    free(e);
  }
  ~kernel_holder() { sl_kernel_free(k); }
  std::vector<std::string> params() const {
    std::vector<std::string> out;
    for (x_list_struct *l = k->params; l; l = l->next) out.push_back(static_cast<char *>(l->data));
    return out;
  }
};

std::string scrambled(const std::string &plain) {
  std::string s(plain.size(), 0);
  sl_kernel_text_scramble(plain.data(), plain.size(), s.data());
  return s;
}

}  // namespace

TEST(CompilerKernelDescription, ReadsHeaderLinesAndProgram) {
  kernel_holder h(std::string(" \n\t##kernel  multiply extra\n"
                              "##copyright 2024 The Authors\n"
                              "##params sampler2DRect#0:src\tcolor#0:tint\n"
                              "##params float#1:amount\n"
                              "##attributes linear bogus canonical\n"
                              "##sampler_matrix 3 17\n"
                              "##sampler_matrix 32 1\n"
                              "##sampler_extent 4\n"
                              "##direct_texunits 0x5\n"
                              "##table_texunits 010\n"
                              "  an ignored line\n") +
                  program_text);
  ASSERT_NE(h.k, nullptr) << h.error;
  // The name ends at the first blank, so "extra" is dropped, while the notice keeps the rest of
  // its line.
  EXPECT_STREQ(h.k->name, "multiply");
  EXPECT_STREQ(h.k->notice, "2024 The Authors");
  // Entries are split at blanks and tabs, and a second ##params line appends to the list instead
  // of replacing it.
  EXPECT_EQ(h.params(), (std::vector<std::string>{"sampler2DRect#0:src", "color#0:tint", "float#1:amount"}));
  // "linear" sets bit 1 and "canonical" bit 4; the unknown word between them is skipped without
  // ending the line.
  EXPECT_EQ(h.k->attributes, 1u | 4u);
  for (int i = 0; i < 32; i++) {
    // 65535 means that no local is assigned. Sampler 32 is past the last index, 31, and the extent
    // line lacks its second number, so neither leaves a trace.
    EXPECT_EQ(h.k->sampler_matrix[i], i == 3 ? 17 : 65535) << i;
    EXPECT_EQ(h.k->sampler_extent[i], 65535) << i;
  }
  EXPECT_EQ(h.k->direct_texunits, 5u);
  // The masks accept the C number prefixes: 0x5 is hexadecimal 5, and 010 is octal, which is 8.
  EXPECT_EQ(h.k->table_texunits, 8u);
  ASSERT_NE(h.k->program, nullptr);
  // TEMP is a declaration and adds to reg_count, not to the instructions; TEX and MUL are the two
  // counted.
  EXPECT_EQ(insn_count(h.k->program), 2);
  EXPECT_EQ(h.k->program->reg_count, 1);
}

TEST(CompilerKernelDescription, LaterNameAndNoticeReplaceEarlier) {
  kernel_holder h(std::string("##kernel first\n##kernel second\n##copyright a\n##copyright b\n") + program_text);
  ASSERT_NE(h.k, nullptr);
  EXPECT_STREQ(h.k->name, "second");
  EXPECT_STREQ(h.k->notice, "b");
}

TEST(CompilerKernelDescription, ProgramEndsAtFirstEnd) {
  // Text after END and its trailing blanks is not part of the program.
  kernel_holder h(std::string("##kernel k\n") + program_text + "\n\n##kernel later\ngarbage");
  ASSERT_NE(h.k, nullptr) << h.error;
  // A repeated ##kernel line would replace the name if it were still read, so "k" shows that
  // reading stopped at END.
  EXPECT_STREQ(h.k->name, "k");
}

TEST(CompilerKernelDescription, NoKernelCases) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"##kernel k\n##params float#0:a", ""},      // parameters on the last line, no program
      {"##kernel k\n!!ARBfp1.0\nMOV r0, r1;\n", ""},  // no "\nEND"
      {"##kernel k\n!!ARBfp1.0\nTEMP r0;\nEND\n", ""},  // no instruction
      {"##kernel k\n!!NOPE1.0\nMOV r0, r1;\nEND\n", ""},
      {"##kernel k\n!!ARBfp1.0\n\n\n\n\n\nMOV r0 r1;\nEND\n", "7: syntax error"},
      {"", ""},
      {"   \n\t ", ""},
      {"##", ""},
      {"##direct_texunits", ""},
      {"##sampler_matrix", ""},
      {"##kernel ", ""},
  };
  for (auto &c : cases) {
    kernel_holder h(c.text);
    EXPECT_EQ(h.k, nullptr) << c.text;
    EXPECT_EQ(h.error, c.error) << c.text;
  }
  EXPECT_EQ(sl_aa_parse_kernel(nullptr, nullptr), nullptr);
}

TEST(CompilerKernelDescription, MalformedSamplerLinesAreIgnored) {
  // The number after the line break is not joined to the line before it. Only the extent line,
  // whose numbers are separated by a tab, is complete and takes effect.
  kernel_holder h(std::string("##sampler_matrix 1\n2\n##sampler_matrix -1 4\n##sampler_extent 2\t9\n"
                              "##sampler_matrix x 3\n") +
                  program_text);
  ASSERT_NE(h.k, nullptr);
  for (int i = 0; i < 32; i++) {
    EXPECT_EQ(h.k->sampler_matrix[i], 65535) << i;
    EXPECT_EQ(h.k->sampler_extent[i], i == 2 ? 9 : 65535) << i;
  }
}

TEST(CompilerKernelDescription, LongAttributeNamesAreSkipped) {
  kernel_holder h("##attributes " + std::string(200, 'l') + " preserves_opacity\n" + program_text);
  ASSERT_NE(h.k, nullptr);
  EXPECT_EQ(h.k->attributes, 16u);
}

TEST(CompilerKernelDescription, ScrambledFormReadsLikeThePlainForm) {
  std::string plain = std::string("##kernel hidden\n##params sampler#0:src\n") + program_text;
  std::string s = scrambled(plain);
  // The parser receives a C string, so a zero byte in the scrambled text would cut it short.
  EXPECT_EQ(s.find('\0'), std::string::npos);
  EXPECT_NE(s[0], '#');
  kernel_holder h("\n  " + s);
  ASSERT_NE(h.k, nullptr) << h.error;
  EXPECT_STREQ(h.k->name, "hidden");
  EXPECT_EQ(h.params(), std::vector<std::string>{"sampler#0:src"});
  EXPECT_EQ(insn_count(h.k->program), 2);

  // The transform is its own inverse's inverse over every byte value.
  std::string all;
  // Zero is left out because it cannot occur in the text; the 255 other byte values must survive
  // the round trip, and none may scramble to zero.
  for (int c = 1; c < 256; c++) all.push_back(static_cast<char>(c));
  std::string back(all.size(), 0);
  std::string there = scrambled(all);
  sl_kernel_text_unscramble(there.data(), there.size(), back.data());
  EXPECT_EQ(back, all);
  for (char c : there) EXPECT_NE(c, 0);
}

TEST(CompilerKernelDescription, IndicesOutsideTheirTablesAreNotTaken) {
  // Sampler locals that would wrap in their 16-bit fields keep "none"; a
  // program index past its table refuses the whole description.
  kernel_holder h(std::string("##sampler_matrix 1 4095\n##sampler_matrix 2 4096\n##sampler_matrix 3 -1\n"
                              "##sampler_extent 4 4294967297\n") +
                  program_text);
  ASSERT_NE(h.k, nullptr) << h.error;
  // 4095 is the largest local taken. 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to
  // 32 bits before the range check.
  EXPECT_EQ(h.k->sampler_matrix[1], 4095);
  EXPECT_EQ(h.k->sampler_matrix[2], 65535);
  EXPECT_EQ(h.k->sampler_matrix[3], 65535);
  EXPECT_EQ(h.k->sampler_extent[4], 65535);
  // 4294967295 would become -1 in a signed 32-bit integer. Unlike a bad header line, which is
  // skipped, this index fails the parse with a message.
  kernel_holder bad("##kernel k\n!!ARBfp1.0\nMOV result.color, program.local[4294967295];\nEND\n");
  EXPECT_EQ(bad.k, nullptr);
  EXPECT_EQ(bad.error, "2: local index out of range");
}
