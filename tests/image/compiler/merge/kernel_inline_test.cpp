/*
 * Merges a child kernel into a parent in place of the parent's reads of one sampler, and checks
 * the resulting record and program text. Kernels are written as description texts, parsed into an
 * owning wrapper, merged by a small helper and compared line by line. A successful merge gives a
 * new record with samplers, locals, registers and attributes combined; a refused one gives null,
 * which the wrapper can hold too. The texts shared by several tests are a parent that samples and
 * scales, and a child that yields a constant colour.
 */
#include "image/compiler/merge/kernel_inline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/ir/program_limits.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/program_text.h"

namespace {

// A kernel from a description text: header lines, then the program.
struct kernel {
  // Owned by the wrapper. Null stands for a failed parse or a refused merge, so tests check it
  // before they call params() or lines(), which read through it.
  sl_kernel_struct *k = nullptr;
  kernel() = default;
  explicit kernel(const std::string &text) {
    char *e = nullptr;
    k = sl_aa_parse_kernel(text.c_str(), &e);
    // A constructor can't use ASSERT, which returns from the function it is in. A failed parse is
    // therefore only recorded here and k stays null.
    EXPECT_NE(k, nullptr) << (e ? e : "") << "\n" << text;
    // The message is freed after it has been printed; free() accepts the null left by a parse that
    // reported nothing.
    free(e);
  }
  // Takes over a record made elsewhere, usually the result of a merge, and frees it with the
  // wrapper. The pointer may be null.
  explicit kernel(sl_kernel_struct *adopted) : k(adopted) {}
  ~kernel() { sl_kernel_free(k); }
  // Two wrappers around one record would free it twice.
  kernel(const kernel &) = delete;
  kernel &operator=(const kernel &) = delete;
  std::vector<std::string> params() const {
    std::vector<std::string> out;
    for (x_list_struct *l = k->params; l; l = l->next) out.push_back(static_cast<char *>(l->data));
    return out;
  }
  std::string lines() const { return program_lines(k->program); }
};

std::string description(const std::string &name, const std::string &headers, const std::string &body,
                        const std::string &header_line = "!!ARBfp1.0") {
  // Pieces are joined as they are, so the headers and the body must bring their own line ends. The
  // header line picks the program's family and stage, such as `!!ARBvp1.0` for a vertex program.
  // Further `##` lines can also be put in front of the result.
  return "##kernel " + name + "\n" + headers + header_line + "\n" + body + "END\n";
}

// A parent that scales a sampled colour.
const std::string scale_parent = description("scale", "##params sampler#0:src vec4#0:k\n",
                                             "TEMP r0;\n"
                                             "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                                             "MUL result.color, r0, program.local[0];\n");
// A child that makes a constant colour.
const std::string constant_child =
    description("fill", "", "MOV result.color, {0.25, 0.5, 0.75, 1};\n");

// The caller owns the returned record. Tests that expect a refusal compare the pointer with null
// directly, the others hand it to a wrapper. Null limits mean that no table of limits is given.
// Note that saturate comes before the child in the call below, but after it here.
sl_kernel_struct *merge(const kernel &parent, int s, const kernel &child, bool saturate = false,
                        const int32_t *limits = nullptr) {
  return sl_kernel_inline(parent.k, s, saturate, child.k, limits, 0);
}

}  // namespace

// The sampler number is written only when it isn't 0, and a name that is itself a merge keeps its
// brackets. Notices are joined with "; ", unless one contains the other: "2024 A and B" already
// holds "B", so it stands alone in either order.
TEST(CompilerKernelMerge, NamesAndNotices) {
  struct {
    const char *parent, *child;
    int s;
    const char *name;
  } names[] = {
      {"blur", "tint", 0, "(blur tint)"},
      {"blur", "tint", 2, "(blur [2]tint)"},
      {"(a b)", "c", 1, "((a b) [1]c)"},
  };
  for (const auto &n : names) {
    heap_text t(sl_kernel_inline_name(n.parent, n.s, n.child));
    EXPECT_EQ(t.str(), n.name);
  }
  struct {
    const char *parent, *child, *notice;
  } notices[] = {
      {"2024 A", nullptr, "2024 A"},     {nullptr, "2024 B", "2024 B"},
      {"2024 A and B", "B", "2024 A and B"}, {"B", "2024 A and B", "2024 A and B"},
      {"2024 A", "2024 B", "2024 A; 2024 B"}, {nullptr, nullptr, "<none>"},
  };
  for (const auto &n : notices) {
    heap_text t(sl_kernel_inline_notice(n.parent, n.child));
    EXPECT_EQ(t.str(), n.notice) << (n.parent ? n.parent : "-") << " / " << (n.child ? n.child : "-");
  }
}

TEST(CompilerKernelMerge, MergedAtSamplerZero) {
  // The parent's TEX gives way to the child's one instruction, whose result goes to r0, and to a
  // move into r1, which the parent's multiply reads. The merged sampler leaves the parameter list,
  // while k keeps its place as the child brings no locals.
  kernel parent("##copyright 2024 P\n" + scale_parent), child(constant_child);
  kernel merged(merge(parent, 0, child));
  ASSERT_NE(merged.k, nullptr);
  EXPECT_STREQ(merged.k->name, "(scale fill)");
  EXPECT_STREQ(merged.k->notice, "2024 P");
  EXPECT_EQ(merged.params(), (std::vector<std::string>{"vec4#0:k"}));
  EXPECT_EQ(merged.k->program->target, 0x10011u);
  EXPECT_EQ(merged.lines(),
            "MOV r0, {0.25, 0.5, 0.75, 1.0};\n"
            "MOV r1, r0;\n"
            "MUL result.color, r1, program.local[0];\n");
  EXPECT_EQ(merged.k->program->reg_count, 2);
  // Neither input changed.
  EXPECT_EQ(insn_count(parent.k->program), 2);
  // Merging must copy instructions and not take them over, since both inputs are freed on their
  // own and may be merged again.
  EXPECT_EQ(insn_count(child.k->program), 1);
}

TEST(CompilerKernelMerge, SamplersAreRenumbered) {
  // Parent samplers 0, 1 and 2 merged at 1 with a child of two samplers.
  kernel parent(description("mix3", "##params sampler#0:a sampler2D#1:b sampler#2:c\n##direct_texunits 0x7\n",
                            "TEMP r0, r1, r2;\n"
                            "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                            "TEX r1, fragment.texcoord[0], texture[1], 2D;\n"
                            "TEX r2, fragment.texcoord[0], texture[2], RECT;\n"
                            "ADD r0, r0, r1;\n"
                            "ADD result.color, r0, r2;\n"));
  // The merged sampler leaves a gap that the later parent samplers close, so 0 stays 0 and 2
  // becomes 1. The child's samplers follow after the two that are left: 0 becomes 2 and 1 becomes
  // 3.
  kernel child(description("two", "##params sampler#0:x sampler#1:y\n##direct_texunits 0x1\n##table_texunits 0x2\n",
                           "TEMP r0, r1;\n"
                           "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                           "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
                           "MUL result.color, r0, r1;\n"));
  kernel merged(merge(parent, 1, child));
  ASSERT_NE(merged.k, nullptr);
  EXPECT_STREQ(merged.k->name, "(mix3 [1]two)");
  EXPECT_EQ(merged.params(), (std::vector<std::string>{"sampler#0:a", "sampler#1:c", "sampler#2:x", "sampler#3:y"}));
  // Direct units: parent 0 and 2 become 0 and 1; the child's 0 moves to 2.
  EXPECT_EQ(merged.k->direct_texunits, 0x7u);
  // The child's table mask 0x2 names its unit 1, which is now unit 3, hence 0x8.
  EXPECT_EQ(merged.k->table_texunits, 0x8u);
  // The child's code stands where the parent read texture 1, between the parent's other two reads.
  // All registers are numbered afresh, so the r0 and r1 of the child can't collide with those of
  // the parent.
  EXPECT_EQ(merged.lines(),
            "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
            "TEX r1, fragment.texcoord[0], texture[2], RECT;\n"
            "TEX r2, fragment.texcoord[0], texture[3], RECT;\n"
            "MUL r3, r1, r2;\n"
            "MOV r4, r3;\n"
            "TEX r5, fragment.texcoord[0], texture[1], RECT;\n"
            "ADD r6, r0, r4;\n"
            "ADD result.color, r6, r5;\n");
}

// A child's read is direct in the merged kernel only if the parent read the replaced sampler
// directly, because the child now works at the parent's coordinate.
TEST(CompilerKernelMerge, DirectUnitsOfTheChildNeedADirectParentSampler) {
  kernel parent(description("p", "##params sampler#0:a sampler#1:b\n##direct_texunits 0x1\n",
                            "TEMP r0, r1;\nTEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                            "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
                            "ADD result.color, r0, r1;\n"));
  kernel child(description("c", "##params sampler#0:x\n##direct_texunits 0x1\n",
                           "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n"));
  kernel merged(merge(parent, 1, child));
  ASSERT_NE(merged.k, nullptr);
  // Parent unit 1 isn't direct, so the child's direct unit 0 loses its mark when it becomes unit
  // 1. Only the parent's own unit 0 is left.
  EXPECT_EQ(merged.k->direct_texunits, 0x1u);
  kernel merged0(merge(parent, 0, child));
  ASSERT_NE(merged0.k, nullptr);
  // Parent unit 1 moves to 0 (not direct); the child's unit 0 moves to 1.
  EXPECT_EQ(merged0.k->direct_texunits, 0x2u);
}

TEST(CompilerKernelMerge, ChildCoordinateIsTheReadCoordinate) {
  // The parent's read uses r0 both as coordinate and as destination, which is the overlap that
  // matters here.
  kernel parent(description("offset", "##params sampler#0:src\n",
                            "TEMP r0;\n"
                            "ADD r0, fragment.texcoord[0], {1, 2, 0, 0};\n"
                            "TEX_SAT r0, r0, texture[0], RECT;\n"
                            "MOV result.color, r0;\n"));
  // The child builds its colour in two masked steps, and both read the coordinate. If the first
  // wrote into the coordinate register, a coordinate x of 10 would already be 5 when the second
  // step reads it.
  kernel child(description("coords", "",
                           "MUL result.color.xy, fragment.texcoord[0], 0.5;\n"
                           "MOV result.color.zw, fragment.texcoord[0].x;\n"));
  kernel merged(merge(parent, 0, child));
  ASSERT_NE(merged.k, nullptr);
  // The read's destination holds its own coordinate, so the child's result
  // goes to a register of its own: the second child instruction still reads
  // the whole coordinate. The saturating read clamps in its move.
  EXPECT_EQ(merged.lines(),
            "ADD r0, fragment.texcoord[0], {1.0, 2.0, 0.0, 0.0};\n"
            "MUL r1.xy, r0, 0.5;\n"
            "MOV r1.zw, r0.x;\n"
            "MOV_SAT r2, r1;\n"
            "MOV result.color, r2;\n");
}

// The parent's TEX doesn't saturate, so the clamp can only come from the flag passed to the merge.
// It is applied in the move that follows the child's code.
TEST(CompilerKernelMerge, SaturateFlagClampsEveryReplacedRead) {
  kernel parent(scale_parent), child(constant_child);
  kernel merged(merge(parent, 0, child, true));
  ASSERT_NE(merged.k, nullptr);
  EXPECT_NE(merged.lines().find("MOV_SAT r1, r0;\n"), std::string::npos) << merged.lines();
}

// The merged sampler's transform would otherwise be applied to a picture that no longer exists.
// Its rows are replaced by {1, 0, 0, 0} and {0, 1, 0, 0}. DPH adds the fourth element of the row,
// here 0, to a three-part product, so the two results are plain x and y and the child gets the
// untransformed coordinate.
TEST(CompilerKernelMerge, SamplerMatrixOfTheMergedSamplerBecomesIdentity) {
  kernel parent(description("warp", "##params sampler#0:src sampler#1:map vec4#0:k\n"
                                    "##sampler_matrix 0 1\n##sampler_matrix 1 3\n",
                            "TEMP r0, r1;\n"
                            "DPH r0.x, fragment.texcoord[0], program.local[1];\n"
                            "DPH r0.y, fragment.texcoord[0], program.local[2];\n"
                            "TEX r0, r0, texture[0], RECT;\n"
                            "DPH r1.x, fragment.texcoord[0], program.local[3];\n"
                            "DPH r1.y, fragment.texcoord[0], program.local[4];\n"
                            "TEX r1, r1, texture[1], RECT;\n"
                            "MAD result.color, r0, program.local[0], r1;\n"));
  // Parameter numbers count floats, while the matrix and extent headers count vectors. With five
  // parent vectors in front, t moves from 0 to 5 * 4 = 20 and u from 4 to 24, while the matrix
  // moves from 2 to 7 and the extent from 4 to 9.
  kernel child(description("tint", "##params sampler#0:s vec4#0:t vec2#4:u\n##sampler_matrix 0 2\n##sampler_extent 0 4\n",
                           "TEMP r0;\n"
                           "DPH r0.x, fragment.texcoord[0], program.local[2];\n"
                           "TEX r0, r0, texture[0], RECT;\n"
                           "MAD result.color, r0, program.local[0], program.local[1];\n"));
  kernel merged(merge(parent, 0, child));
  ASSERT_NE(merged.k, nullptr);
  // Parent locals: k at 0, the map's matrix at 3 and 4: five in all, so the
  // child's locals start at 5.
  EXPECT_EQ(merged.params(),
            (std::vector<std::string>{"sampler#0:map", "vec4#0:k", "sampler#1:s", "vec4#20:t", "vec2#24:u"}));
  // Both entries follow the new sampler numbers: map is now 0 and keeps its matrix at 3, and the
  // child's s is 1. Parent vectors 1 and 2 are no longer read, but the locals after them aren't
  // moved down.
  EXPECT_EQ(merged.k->sampler_matrix[0], 3);
  EXPECT_EQ(merged.k->sampler_matrix[1], 7);
  EXPECT_EQ(merged.k->sampler_extent[1], 9);
  // Only two samplers are left, so the next slot must hold the marker.
  EXPECT_EQ(merged.k->sampler_matrix[2], SL_KERNEL_NO_LOCAL);
  EXPECT_EQ(merged.lines(),
            "DPH r0.x, fragment.texcoord[0], {1.0, 0.0, 0.0, 0.0};\n"
            "DPH r0.y, fragment.texcoord[0], {0.0, 1.0, 0.0, 0.0};\n"
            "DPH r1.x, r0, program.local[7];\n"
            "TEX r2, r1, texture[1], RECT;\n"
            "MAD r3, r2, program.local[5], program.local[6];\n"
            "MOV r4, r3;\n"
            "DPH r5.x, fragment.texcoord[0], program.local[3];\n"
            "DPH r5.y, fragment.texcoord[0], program.local[4];\n"
            "TEX r6, r5, texture[0], RECT;\n"
            "MAD result.color, r4, program.local[0], r6;\n");
}

// Each parent parses on its own but can't take the child at the given sampler. Refusal is reported
// by a null result alone, so the reason exists only in the text of the row.
TEST(CompilerKernelMerge, Refusals) {
  kernel child(constant_child);
  struct {
    const char *why;
    std::string parent;
    int s;
  } cases[] = {
      {"reads the extent of the merged sampler",
       description("e", "##params sampler#0:src\n##sampler_extent 0 0\n",
                   "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n"),
       0},
      {"no TEX read of the sampler", scale_parent, 1},
      {"only a TXB read of the sampler",
       description("b", "", "TXB result.color, fragment.texcoord[0], texture[0], 2D;\n"), 0},
      {"a vertex program", description("v", "", "MOV result.color, vertex.position;\n", "!!ARBvp1.0"), 0},
      {"another family", description("s", "", "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n",
                                     "!!SSEfp1.0"),
       0},
      {"a sampler out of range", scale_parent, 32},
      {"a negative sampler", scale_parent, -1},
  };
  for (const auto &c : cases) {
    kernel parent(c.parent);
    // Makes sure that the null checked below comes from the merge and not from a text that failed
    // to parse.
    ASSERT_NE(parent.k, nullptr) << c.why;
    kernel merged(merge(parent, c.s, child));
    EXPECT_EQ(merged.k, nullptr) << c.why;
  }
}

// Here the parent is one that merges well, so each refusal comes from the child: it may not
// discard pixels with KIL, and it may write nothing but the plain colour result.
TEST(CompilerKernelMerge, ChildRefusals) {
  kernel parent(scale_parent);
  struct {
    const char *why;
    std::string child;
  } cases[] = {
      {"contains KIL", description("k", "", "TEMP r0;\nMOV r0, fragment.texcoord[0];\nKIL r0;\n"
                                            "MOV result.color, r0;\n")},
      {"writes another output", description("d", "", "MOV result.color, 1;\nMOV result.depth.z, 0.5;\n")},
      {"writes a colour alias the map does not cover", description("p", "", "MOV result.color.primary, 1;\n")},
  };
  for (const auto &c : cases) {
    kernel child(c.child);
    ASSERT_NE(child.k, nullptr) << c.why;
    kernel merged(merge(parent, 0, child));
    EXPECT_EQ(merged.k, nullptr) << c.why;
  }
  // A program without instructions is built by hand and refused in both roles. It gets the target
  // 0x10011 of the other kernels, so that a difference in target can't be the cause.
  sl_kernel_struct *empty = sl_kernel_new();
  empty->program = sl_program_new();
  empty->program->target = 0x10011;
  // From here on the wrapper owns the record, and with it the program hung on it.
  kernel no_insns(empty);
  EXPECT_EQ(merge(parent, 0, no_insns), nullptr);
  EXPECT_EQ(merge(no_insns, 0, parent), nullptr);
  kernel other_version(constant_child);
  // Changed after parsing, so the version is the only difference from a child that merges.
  other_version.k->program->version = 5;
  EXPECT_EQ(merge(parent, 0, other_version), nullptr);
}

// Each read of the sampler is replaced by the child's code, so a parent with two reads would carry
// it twice. A child of five instructions is still accepted and one of six is refused.
TEST(CompilerKernelMerge, SeveralReadsNeedASmallChild) {
  kernel parent(description("twice", "##params sampler#0:src\n",
                            "TEMP r0, r1;\n"
                            "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                            "ADD r1, fragment.texcoord[0], 1;\n"
                            "TEX r1, r1, texture[0], RECT;\n"
                            "ADD result.color, r0, r1;\n"));
  // The TEMP line only declares a register. The five MOV lines are what counts, and the large
  // child adds one more to them.
  std::string five = "TEMP r0;\nMOV r0, 1;\nMOV r0, r0;\nMOV r0, r0;\nMOV r0, r0;\nMOV result.color, r0;\n";
  kernel small(description("five", "", five));
  kernel merged(merge(parent, 0, small));
  EXPECT_NE(merged.k, nullptr);
  kernel large(description("six", "", five + "MOV result.color.x, 0;\n"));
  EXPECT_EQ(merge(parent, 0, large), nullptr);
}

// A TXB alone doesn't make a sampler mergeable, as the refusals show. Once a TEX of the same
// sampler allows the merge, the TXB has to go as well, because the sampler is no longer in the
// merged kernel.
TEST(CompilerKernelMerge, OnceATexReadExistsEveryReadIsReplaced) {
  kernel parent(description("both", "##params sampler#0:src\n",
                            "TEMP r0, r1;\n"
                            "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                            "TXB r1, fragment.texcoord[0], texture[0], RECT;\n"
                            "ADD result.color, r0, r1;\n"));
  kernel child(constant_child);
  kernel merged(merge(parent, 0, child));
  ASSERT_NE(merged.k, nullptr);
  EXPECT_EQ(merged.lines().find("TXB"), std::string::npos) << merged.lines();
  // The child samples nothing, so any texture left in the text would be a read of the removed
  // sampler.
  EXPECT_EQ(merged.lines().find("texture["), std::string::npos) << merged.lines();
}

// Unlike the family among the refusals, `!!JXfp1.0` may be merged into an `!!ARBfp1.0` parent, and
// the result gets target 0x10021 instead of the parent's 0x10011.
TEST(CompilerKernelMerge, FamiliesAndAttributes) {
  kernel parent("##attributes linear canonical identity_ctm\n" + scale_parent);
  kernel child(description("fill", "##attributes linear no_merge_result\n",
                           "MOV result.color, {0.25, 0.5, 0.75, 1};\n", "!!JXfp1.0"));
  kernel merged(merge(parent, 0, child));
  ASSERT_NE(merged.k, nullptr);
  EXPECT_EQ(merged.k->program->target, 0x10021u);
  // The attributes aren't a plain union. Linear is set in both and stays, the identity flag comes
  // from the parent alone and no_merge_result from the child alone, but the parent's canonical is
  // dropped.
  EXPECT_EQ(merged.k->attributes, SL_KERNEL_LINEAR | SL_KERNEL_IDENTITY_CTM | SL_KERNEL_NO_MERGE_RESULT);
  kernel reversed(merge(child, 0, parent));
  EXPECT_EQ(reversed.k, nullptr);  // the child has no sampler to merge into
}

// The merged kernel needs three local vectors, one from the parent and two from the child, and one
// texture unit for the child's sampler.
TEST(CompilerKernelMerge, Limits) {
  kernel parent(scale_parent);
  kernel child(description("lit", "##params sampler#0:s vec4#0:a vec4#4:b\n",
                           "TEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                           "MAD result.color, r0, program.local[0], program.local[1];\n"));
  int32_t limits[SL_LIMIT_COUNT] = {16, 32, 32, 3, 1024, 1024, 1024, 4, 8, 1};
  kernel fits(merge(parent, 0, child, false, limits));
  ASSERT_NE(fits.k, nullptr);
  // The parent's only sampler is gone, so the child's s takes number 0. The child's vectors start
  // after k: a moves from 0 to 4 and b from 4 to 8.
  EXPECT_EQ(fits.params(), (std::vector<std::string>{"vec4#0:k", "sampler#0:s", "vec4#4:a", "vec4#8:b"}));
  // One vector fewer than the three needed must refuse the merge; nothing is cut off to make it
  // fit.
  limits[SL_LIMIT_LOCALS] = 2;
  EXPECT_EQ(merge(parent, 0, child, false, limits), nullptr);
  // Locals are set to the three needed before the units drop to 0, so that the second refusal can
  // only come from the texture units.
  limits[SL_LIMIT_LOCALS] = 3;
  limits[SL_LIMIT_TEXUNITS] = 0;
  EXPECT_EQ(merge(parent, 0, child, false, limits), nullptr);
}
