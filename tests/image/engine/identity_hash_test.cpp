/*
 * Covers the identity digests of images and kernels, which combine a per-type id with a fixed last
 * word, and for images also the format and the object's address. An id is drawn from a counter
 * when an object is first hashed and then stays in its uid field; zero means none has been drawn.
 * Image descriptions and the release of metadata are checked on the same test subclass.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "image/engine/identity_hash.h"
#include "image/engine/image.h"
#include "image/engine/kernel.h"
#include "image/engine/description.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"

namespace {

// An image subclass of fixed size for the tests.
const fe_class_struct kTestImageClass = {"test-image", sizeof(fe_class_struct), sizeof(fe_image_struct),
                                         nullptr, nullptr, nullptr, nullptr, 0, nullptr};
// The subclass leaves its callbacks null, so the tests see the behaviour of the image type it
// derives from.
FE_DEFINE_TYPE_ID(test_image_type_id, kTestImageClass, fe_image_type_id())

// Ids count from the first image hashed in the process; other tests of this
// program hash images too, so the check runs in a fresh copy of the program
// (the thread-safe death-test style starts one that runs only this test).
void first_image_ids() {
  auto *first = static_cast<fe_image_struct *>(fe_new(test_image_type_id()));
  // The flipped flag must not reach the digest: word 0 is expected to be 22 << 24 | 1, that is
  // 0x16000001.
  first->format = 22 | FE_IMAGE_FLIPPED;
  uint32_t digest[4];
  fe_object_hash(first, digest);
  bool ok = digest[0] == ((22u << 24) | 1u) && digest[3] == 0x696D6167u;
  uint64_t address = reinterpret_cast<uintptr_t>(first);
  ok = ok && digest[1] == static_cast<uint32_t>(address) && digest[2] == static_cast<uint32_t>(address >> 32);
  // Hashing again must reuse the stored id instead of drawing a second one.
  fe_object_hash(first, digest);
  ok = ok && (digest[0] & 0xFFFFFF) == 1u;
  // The image API's object fits in front of the node.
  ok = ok && fe_type_reserve(test_image_type_id()) == 24u;
  fe_release(first);
  // The result leaves the child process as its exit code, which is what EXPECT_EXIT examines.
  std::exit(ok ? 0 : 1);
}

TEST(IdentityHash, ImageIdsStartAtOneAndStay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_image_ids(), testing::ExitedWithCode(0), "");
}

TEST(IdentityHash, ImageWordZeroCombinesFormatAndId) {
  auto *image = static_cast<fe_image_struct *>(fe_new(test_image_type_id()));
  image->format = 5;
  // A uid that is already set is kept, so word 0 is 5 << 24 | 7.
  image->uid = 7;
  uint32_t digest[4];
  fe_object_hash(image, digest);
  EXPECT_EQ(digest[0], 0x05000007u);
  fe_release(image);
}

TEST(IdentityHash, ImageFinalisationReleasesTheMetadata) {
  auto *image = static_cast<fe_image_struct *>(fe_new(test_image_type_id()));
  Ref<MRMutableDictionary> metadata = MRMutableDictionary::dictionary();
  // The image takes over this extra reference, and its finalisation must give it back: the count
  // goes from 2 to 1.
  image->metadata = static_cast<MRMutableDictionary *>(metadata->retain());
  EXPECT_EQ(metadata->retainCount(), 2u);
  fe_release(image);
  EXPECT_EQ(metadata->retainCount(), 1u);
}

TEST(IdentityHash, ImageDescriptions) {
  auto *image = static_cast<fe_image_struct *>(fe_new(test_image_type_id()));
  image->extent = DXRectMake(0, 0, 640, 480.5);
  image->format = 22;
  image->flags = FE_IMAGE_OPAQUE;
  image->uid = 3;
  char expected[160];
  // Descriptions print the address of the API object, which starts 24 bytes before the node, the
  // reserve checked in first_image_ids.
  const void *block = reinterpret_cast<char *>(image) - 24;
  std::snprintf(expected, sizeof expected, "{JXImage:%p extent [0 0 640 480.5]; opaque DOD; format BGRA_8; uid 3}",
                block);
  EXPECT_STREQ(fe_object_copy_description(image)->UTF8String(), expected);

  // An infinite extent and cleared flags drop their parts of the text as well, leaving only the
  // address and uid.
  image->extent = DXRectInfinite;
  image->flags = 0;
  image->format = 0;
  // Without a format the text names none.
  std::snprintf(expected, sizeof expected, "{JXImage:%p uid 3}", block);
  EXPECT_STREQ(fe_object_copy_description(image)->UTF8String(), expected);
  fe_release(image);
}

TEST(IdentityHash, KernelsCountApartFromImages) {
  auto *kernel = static_cast<fe_kernel_struct *>(fe_new_with_size(fe_kernel_type_id(), sizeof(fe_kernel_struct)));
  uint32_t digest[4];
  fe_object_hash(kernel, digest);
  // Other tests in this process may have hashed kernels earlier, so only a nonzero id can be
  // expected.
  EXPECT_GE(digest[0], 1u);
  EXPECT_EQ(digest[3], 0x6B65726Eu);
  EXPECT_EQ(kernel->uid, digest[0]);
  EXPECT_EQ(fe_type_reserve(fe_kernel_type_id()), 16u);
  fe_release(kernel);
}

TEST(IdentityHash, CounterSkipsZeroAndThreadsAgree) {
  std::atomic<uint32_t> counter{0xFFFFFFFFu};
  uint32_t stored = 0;
  EXPECT_EQ(fe_identity_uid(stored, counter), 1u);  // the wrap to 0 is drawn again
  EXPECT_EQ(stored, 1u);

  // Eight threads race to fill one slot. A thread that loses may have drawn an id of its own, but
  // must return the stored one. Each writes its own element of seen, which is read only after the
  // joins.
  uint32_t shared = 0;
  std::atomic<uint32_t> ids{0};
  std::vector<uint32_t> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++) threads.emplace_back([&, i] { seen[i] = fe_identity_uid(shared, ids); });
  for (auto &t : threads) t.join();
  for (uint32_t id : seen) EXPECT_EQ(id, shared);
}

}  // namespace
