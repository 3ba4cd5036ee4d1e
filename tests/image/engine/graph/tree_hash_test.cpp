/*
 * Rebuilds node digests by hand to pin down what fe_tree_hash feeds to MD5. The expected words go
 * straight through fe_md5_init and fe_md5_transform, with no padding or length word, and the 16
 * result bytes are compared. The affine test instead compares digests of separate nodes with each
 * other.
 */
#include "image/engine/graph/tree_hash.h"

#include <cstring>

#include "image/engine/md5.h"
#include "tests/image/engine/graph/graph_test_util.h"

namespace {

using namespace graph_test;

TEST(TreeHash, BlackIsOneCompressionOfKindAndFormat) {
  Graph g;
  fe_tree_node_struct *node = fe_tree_node_new(g.tree, FE_TREE_BLACK, nullptr);
  node->format = 7;
  uint32_t digest[4];
  fe_tree_hash(g.tree, node, digest);
  // The kind sits in the low byte and the format in the next: BLACK is 1, so 1 + 7 * 256 = 0x701.
  // The other fifteen words are zero.
  uint32_t expected[4], block[16] = {1 + 7 * 256};
  fe_md5_init(expected);
  fe_md5_transform(expected, block);
  EXPECT_EQ(0, std::memcmp(digest, expected, sizeof digest));
  EXPECT_TRUE(node->flags & FE_TREE_DIGEST_VALID);
}

TEST(TreeHash, AffinesOfOneInputAreEqualUntilTheFormatChanges) {
  Graph g;
  fe_tree_node_struct *image = g.image(8, 8);
  fe_tree_node_struct *a = g.affine(image, DXAffineTransformMakeScale(2, 2));
  fe_tree_node_struct *b = g.affine(image, DXAffineTransformMakeScale(2, 2));
  fe_tree_node_struct *c = g.affine(image, DXAffineTransformMakeScale(2, 2));
  // Only the format differs from a; a and b are distinct nodes, so their equal digests show that a
  // node's own address is not hashed.
  c->format = static_cast<uint8_t>(a->format + 1);
  uint32_t da[4], db[4], dc[4];
  fe_tree_hash(g.tree, a, da);
  fe_tree_hash(g.tree, b, db);
  fe_tree_hash(g.tree, c, dc);
  EXPECT_EQ(0, std::memcmp(da, db, sizeof da));
  EXPECT_NE(0, std::memcmp(da, dc, sizeof da));
}

// Word 0, the kernel's hash, eight child digests and eight filter modes: 45
// words, so two compressions while filling and one at the end.
TEST(TreeHash, ApplyWithEightSamplersWritesFortyFiveWords) {
  Graph g;
  Kernel kernel(
      "##kernel eight\n"
      "##params sampler#0:a sampler#1:b sampler#2:c sampler#3:d sampler#4:e sampler#5:f sampler#6:g sampler#7:h\n"
      "!!ARBfp1.0\n"
      "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n"
      "END\n");
  ASSERT_NE(kernel.get(), nullptr);
  ASSERT_EQ(kernel.get()->n_params, 8);
  std::vector<fe_tree_node_struct *> children;
  for (int i = 0; i < 8; i++) children.push_back(fe_tree_node_new(g.tree, FE_TREE_BLACK, nullptr));
  fe_tree_node_struct *node = g.apply(kernel.get(), children);
  uint32_t digest[4];
  fe_tree_hash(g.tree, node, digest);

  std::vector<uint32_t> words{static_cast<uint32_t>(FE_TREE_APPLY | node->format << 8)};
  uint32_t part[4];
  fe_object_hash(kernel.get(), part);
  words.insert(words.end(), part, part + 4);
  for (fe_tree_node_struct *child : children) {
    fe_tree_hash(g.tree, child, part);
    words.insert(words.end(), part, part + 4);
  }
  for (int i = 0; i < 8; i++) words.push_back(1);
  ASSERT_EQ(words.size(), 45u);
  uint32_t expected[4], block[16] = {};
  fe_md5_init(expected);
  size_t at = 0;
  // A full block is compressed only when another word arrives, after words 16 and 32. The block is
  // not cleared in between: the last 13 words fill entries 0 to 12, while entries 13 to 15 still
  // hold words 29 to 31, part of the seventh child's digest. The final compression includes them,
  // so zeroing the block here would change the expected digest.
  for (uint32_t w : words) {
    if (at == 16) {
      fe_md5_transform(expected, block);
      at = 0;
    }
    block[at++] = w;
  }
  fe_md5_transform(expected, block);
  EXPECT_EQ(0, std::memcmp(digest, expected, sizeof digest));
}

}  // namespace
