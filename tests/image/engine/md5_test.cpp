/*
 * Tests the bare MD5 primitives, the initial state and the block compression, against known
 * digests. The compression does no padding, so a helper pads each message first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/engine/md5.h"

namespace {

// Pads a short message the standard way into one block and compresses it.
void md5_one_block(const char *message, uint32_t state[4]) {
  unsigned char bytes[64] = {};
  size_t n = std::strlen(message);
  // The 0x80 byte and the 8-byte length must fit too: 55 + 1 + 8 = 64.
  ASSERT_LT(n, 56u);
  std::memcpy(bytes, message, n);
  bytes[n] = 0x80;
  uint64_t bits = n * 8;
  // MD5 stores the length in bits, low byte first, so this copy relies on a little-endian host.
  // For "abc", byte 56 becomes 24.
  std::memcpy(bytes + 56, &bits, 8);
  uint32_t block[16];
  std::memcpy(block, bytes, 64);
  fe_md5_init(state);
  fe_md5_transform(state, block);
}

TEST(Md5, InitialState) {
  uint32_t state[4];
  fe_md5_init(state);
  EXPECT_EQ(state[0], 0x67452301u);
  EXPECT_EQ(state[1], 0xefcdab89u);
  EXPECT_EQ(state[2], 0x98badcfeu);
  EXPECT_EQ(state[3], 0x10325476u);
}

TEST(Md5, KnownDigestsOfPaddedMessages) {
  struct Case {
    const char *message;
    uint32_t words[4];  // digest bytes read as little-endian words
  } cases[] = {
      {"", {0xd98c1dd4, 0x04b2008f, 0x980980e9, 0x7e42f8ec}},       // d41d8cd98f00b204e9800998ecf8427e
      {"abc", {0x98500190, 0xb04fd23c, 0x7d3f96d6, 0x727fe128}},    // 900150983cd24fb0d6963f7d28e17f72
      {"message digest", {0x7d696bf9, 0x8d93b77c, 0x312f5a52, 0xd061f1aa}},  // f96b697d7cb7938d525a2f31aaf161d0
  };
  for (const Case &c : cases) {
    uint32_t state[4];
    md5_one_block(c.message, state);
    for (int i = 0; i < 4; i++) EXPECT_EQ(state[i], c.words[i]) << c.message << " word " << i;
  }
}

}  // namespace
