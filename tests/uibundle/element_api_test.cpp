// The element API over the test kind: elements by path, flags and scale,
// reuse through the queue, eviction, sharing through the artwork cache
// (with a second process), and closing, reloading and destroying.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/uibundle/element_kind.h"
#include "uibundle/element_api_internal.h"
#include "uibundle/element_data.h"

namespace {

// The tests create elements by dotted path from a bundle opened over a temporary folder, which
// holds the artwork cache and the queue's setup file. A create takes one use and a release gives
// it back; a record with no uses normally stays in its bundle's queue, so the next create with the
// same key returns the same pointer. The process-wide counter ElementTestKind::renders tells
// drawing from reuse, while the pixels carry their own coordinates and so show whether a piece was
// cut from the right place. The fixture installs the cache and the setup path before it opens the
// bundle.
const char* kBundle = HELVIN_TEST_DATA "/uibundle/element.bundle";

class ZREElementTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/helvin-zre-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder = pattern;
    cache = DXSArtworkCacheCreateAtPath((folder + "/cache").c_str(), 0);
    ASSERT_TRUE(cache);
    zre::setArtworkCache(cache);
    // The 10 is the queue depth that EvictsTheLeastRecentlyUsedIdleRecord counts on; changing it
    // here breaks the arithmetic there.
    std::ofstream(folder + "/CacheSetup.txt") << "a\nb\nc\n10\n";
    zre::setCacheSetupPath(folder + "/CacheSetup.txt");
    bundle = open();
    ASSERT_TRUE(bundle);
  }
  // Closes whatever handle the member holds at the end, so a test that closes the bundle itself
  // must put an open one back.
  void TearDown() override {
    ZRECloseBundle(bundle);
    std::system(("rm -rf " + folder).c_str());
  }
  ZREBundleRef open() {
    return zre::openBundleWithKind(MRURL::fileURLWithPath(kBundle, true).get(), MRMake<ElementTestKind>());
  }
  // Scale comes before state here, unlike in ZRECreateElement. A null bundle means the fixture's
  // own, so passing a null bundle to the API needs a direct call. A non-null result holds one use
  // that the test must release.
  ZREElementRef make(const char* path, float scale = 1.0f, uint32_t state = 0, uint32_t flags = 0,
                     ZREBundleRef in = nullptr) {
    return ZRECreateElement(in ? in : bundle, MRSTR(path).get(), state, flags, scale);
  }
  // Comparing pointers, not just looking up the key, rejects a different record stored under the
  // same key. It reads e->key, so the record must still exist; for one that may be gone, tests
  // copy the key first.
  bool queued(ZREBundleRef in, ZREElementRef e) {
    ZREBundleTable* table = zre::tableOf(in);
    return table && table->lru->contains(&e->key) == e;
  }

  std::string folder;
  DXSArtworkCacheRef cache = nullptr;
  ZREBundleRef bundle = nullptr;
};

// Each piece's pixels name where they lay in the whole bitmap.
void expectPiecePixels(ZREElementRef e) {
  // Cuts of the 40 x 24 bitmap: columns 7, 26 and 7 wide, rows 6, 12 and 6 high.
  const int32_t xs[] = {0, 7, 33, 40}, ys[] = {0, 6, 18, 24};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      DXImage* image = ZREElementGetImage(e, r, c);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width(), static_cast<size_t>(xs[c + 1] - xs[c]));
      EXPECT_EQ(image->height(), static_cast<size_t>(ys[r + 1] - ys[r]));
      const auto* px = static_cast<const uint8_t*>(image->dataProvider()->bytes());
      // Byte offset of the last pixel, with rows packed without gaps. The first piece is 7 x 6, so
      // this is 41 * 4 = 164, and the pixel there must read column 6, row 5.
      size_t last = (image->width() * image->height() - 1) * 4;
      EXPECT_EQ(px[0], xs[c]);
      EXPECT_EQ(px[1], ys[r]);
      EXPECT_EQ(px[last], xs[c + 1] - 1);
      EXPECT_EQ(px[last + 1], ys[r + 1] - 1);
    }
}

TEST_F(ZREElementTest, MakesAndReusesAnElement) {
  // Earlier tests in the same process may have rendered already, so only the difference counts.
  int renders = ElementTestKind::renders;
  ZREElementRef e = make("button.big", 1.0f, 1);
  ASSERT_TRUE(e);
  ZREDimension d = ZREElementGetDimension(e);
  EXPECT_EQ(d.rows, 3);
  EXPECT_EQ(d.columns, 3);
  EXPECT_EQ(e->width, 40u);
  EXPECT_EQ(e->height, 24u);
  DXRect durnel = ZREElementGetDurnelRectangle(e), figure = ZREElementGetFigureRectangle(e);
  // Pad 2 plus a left inset of 7. The width takes the right pad 2 and right inset 9 off 40 as
  // well, leaving 20.
  EXPECT_EQ(durnel.origin.x, 2 + 7);
  EXPECT_EQ(durnel.size.width, 40 - 2 - 9 - (2 + 7));
  // The vertical origin counts up from the bottom edge: pad 2 plus the figure's bottom inset 12.
  EXPECT_EQ(figure.origin.y, 2 + 12);
  expectPiecePixels(e);
  EXPECT_EQ(ZREElementGetImage(e, 3, 0), nullptr);
  EXPECT_EQ(ZREElementGetImage(e, 0, 3), nullptr);
  EXPECT_EQ(ZREElementGetImage(e, -1, 0), nullptr);

  // Again, in another order of the tokens: the same record, the new state.
  ZREElementRef again = make("big.button", 1.0f, 2);
  EXPECT_EQ(again, e);
  EXPECT_EQ(e->useCount, 2);
  // State is not part of the key: the reused record simply takes the latest caller's value.
  EXPECT_EQ(e->state, 2u);
  EXPECT_EQ(ElementTestKind::renders, renders + 1);
  testing::internal::CaptureStdout();
  ZREElementRef third = ZRERenderElement(bundle, MRSTR("button.big").get(), 0, 0, 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZRERenderElement is deprecated");
  EXPECT_EQ(third, e);
  for (int i = 0; i < 3; ++i) ZREReleaseElement(e);
  // Reading the record after its last release works because it stays queued with no uses; with
  // kZREElementDestroyOnRelease it would be gone.
  EXPECT_EQ(e->useCount, 0);
  EXPECT_EQ(make("button.big", 1.0f, 0, kZREElementReloadTaxonomy), nullptr);
}

TEST_F(ZREElementTest, RefusesWhatItCannotMake) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(make("button.nothing.here"), nullptr);
  EXPECT_EQ(make("button.big", NAN), nullptr);
  EXPECT_EQ(make("button.big", -1), nullptr);
  EXPECT_EQ(ZRECreateElement(nullptr, MRSTR("button.big").get(), 0, 0, 1), nullptr);
  EXPECT_EQ(ZRECreateElement(bundle, nullptr, 0, 0, 1), nullptr);
  // The bundle was opened while a cache was set, yet creation still fails once the setting is
  // cleared.
  zre::setArtworkCache(nullptr);
  EXPECT_EQ(make("button.big"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ZRERender - fatal error: no artwork cache"),
            std::string::npos);
  zre::setArtworkCache(cache);
}

TEST_F(ZREElementTest, EvictsTheLeastRecentlyUsedIdleRecord) {
  ASSERT_EQ(zre::lruDepth(), 10);
  ZREElementRef elements[12] = {};
  for (int i = 0; i < 10; ++i) {
    // Ten scales from 1.0 to 1.9 give ten keys, which fill the queue exactly to its depth.
    elements[i] = make("button.small", 1.0f + 0.1f * i);
    ASSERT_TRUE(elements[i]);
    ZREReleaseElement(elements[i]);
  }
  // Copied now because the records themselves are evicted below.
  uint64_t second = elements[1]->key, third = elements[2]->key;
  ZREBundleTable* table = zre::tableOf(bundle);
  // A caller still holds an image of the oldest: it stays and moves to the
  // front instead of going.
  Ref<DXImage> held = ZREElementGetImage(elements[0], 0, 0);
  elements[10] = make("button.small", 3.0f);
  ASSERT_TRUE(elements[10]);
  EXPECT_TRUE(queued(bundle, elements[0]));
  // Nothing else is evicted in place of the held record, so the queue stays one over its depth.
  EXPECT_EQ(table->lru->count(), 11);
  held = nullptr;
  // Two over the depth: the two least recently used idle records go.
  ZREReleaseElement(elements[10]);
  elements[11] = make("button.small", 4.0f);
  ASSERT_TRUE(elements[11]);
  // Twelve records less two. Records 1 and 2 go, because record 0 was moved to the front by the
  // previous create.
  EXPECT_EQ(table->lru->count(), 10);
  EXPECT_TRUE(queued(bundle, elements[0]));
  EXPECT_EQ(table->lru->contains(&second), nullptr);
  EXPECT_EQ(table->lru->contains(&third), nullptr);
  ZREReleaseElement(elements[11]);
}

// Run by the test below as a process of its own (this program again):
// it opens the bundle over the cache folder it is given and must be served
// without rendering. Skipped in an ordinary run.
TEST(ZREElementChild, ServedWithoutRendering) {
  const char* folder = std::getenv("HELVIN_ZRE_CHILD_CACHE");
  if (!folder) GTEST_SKIP() << "run by ZREElementTest.ASecondProcessIsServedFromTheCache";
  zre::setArtworkCache(DXSArtworkCacheCreateAtPath(folder, 0));
  ZREBundleRef bundle =
      zre::openBundleWithKind(MRURL::fileURLWithPath(kBundle, true).get(), MRMake<ElementTestKind>());
  ASSERT_TRUE(bundle);
  ZREElementRef e = ZRECreateElement(bundle, MRSTR("button.big").get(), 0, 0, 1.0f);
  ASSERT_TRUE(e);
  // An absolute zero is right here, since the process is new and runs no other test.
  EXPECT_EQ(ElementTestKind::renders, 0);
  EXPECT_NE(e->cacheToken, 0u);
  expectPiecePixels(e);
  ZREReleaseElement(e);
  ZRECloseBundle(bundle);
}

TEST_F(ZREElementTest, ASecondProcessIsServedFromTheCache) {
  ZREElementRef e = make("button.big");
  ASSERT_TRUE(e);
  ZREReleaseElement(e);
  // Built before the fork and kept in a local, because envp will point into its buffer until
  // execve.
  std::string env = "HELVIN_ZRE_CHILD_CACHE=" + folder + "/cache";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh process: this program again, running only the test above.
    char filter[] = "--gtest_filter=ZREElementChild.ServedWithoutRendering";
    char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
    std::vector<char*> envp;
    for (char** v = environ; *v; ++v) envp.push_back(*v);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    // Replacing the program resets the render counter and drops the queue inherited through fork,
    // leaving the cache folder as the only source of the pixels. It returns only on failure, and
    // _exit then ends the child without running the parent's fixture or exit handlers.
    execve("/proc/self/exe", argv, envp.data());
    _exit(127);
  }
  int status = 0;
  // Waiting also keeps TearDown from deleting the cache folder while the child reads it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ZREElementTest, BadCachedDataIsAMiss) {
  ZREBundleTable* table = zre::tableOf(bundle);
  uint64_t key = 0;
  bool hashed = false;
  // Computes the key that make will use at scale 2, since the cache file is named after it in 16
  // hex digits.
  ASSERT_TRUE(uibundle::elementKey(table->taxonomy, MRSTR("button.big").get(), 0, 2.0f, &key, &hashed));
  char name[24];
  std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(key));
  struct Case {
    const char* name;
    // The second block is 104 bytes, exactly one header, with the right magic and version and
    // zeros after them, so checking only the first eight bytes would accept it. The explicit
    // lengths keep the embedded zero bytes.
    std::string bytes;
  } cases[] = {{"garbage", std::string(300, 'x')},
               {"header claiming pieces past the end", std::string("POHC\2\0\0\0", 8) + std::string(96, '\0')}};
  for (const Case& c : cases) {
    std::ofstream(DXSCacheFolder(table->cache) + name, std::ios::binary) << c.bytes;
    int renders = ElementTestKind::renders;
    ZREElementRef e = make("button.big", 2.0f);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(ElementTestKind::renders, renders + 1) << c.name;
    // At scale 2 the bitmap is 80 x 48: header, nine piece headers and 15360 bytes of pixels.
    EXPECT_TRUE(uibundle::elementDataIsValid(e->bytes, 104 + 9 * 48 + 80 * 48 * 4)) << c.name;
    ZREReleaseElement(e);
    // Takes the idle record out of the queue; otherwise the next case would be answered from there
    // and never read its bad file.
    ZREReleaseElement(make("button.big", 2.0f, 0, kZREElementDestroyOnRelease));
  }
}

TEST_F(ZREElementTest, BundlesDoNotSharePixels) {
  // A copy of the bundle whose big button is narrower: same paths, same
  // keys, other pixels.
  std::string copy = folder + "/copy.bundle";
  ASSERT_EQ(std::system(("cp -r " + std::string(kBundle) + " " + copy).c_str()), 0);
  ASSERT_EQ(std::system(("sed -i 's|<real>36</real>|<real>30</real>|' " + copy + "/Contents/Recipes/button.xml").c_str()),
            0);
  ZREElementRef mine = make("button.big");
  ZREBundleRef other = zre::openBundleWithKind(MRURL::fileURLWithPath(copy.c_str(), true).get(),
                                               MRMake<ElementTestKind>());
  ASSERT_TRUE(mine && other);
  ZREElementRef theirs = make("button.big", 1.0f, 0, 0, other);
  ASSERT_TRUE(theirs);
  // The key does not depend on the bundle, so something besides it has to keep the two sets of
  // pixels apart. The other width is 30 plus a pad of 2 on both sides.
  EXPECT_EQ(mine->key, theirs->key);
  EXPECT_EQ(mine->width, 40u);
  EXPECT_EQ(theirs->width, 34u);
  ZREReleaseElement(theirs);
  ZRECloseBundle(other);
  ZREReleaseElement(mine);
}

TEST_F(ZREElementTest, UseCountDoesNotWrap) {
  ZREElementRef e = make("button.small");
  ASSERT_TRUE(e);
  // The first create already counts as one, so this loop ends at 65535, the largest 16-bit value.
  for (int i = 1; i < 65535; ++i) ASSERT_EQ(make("button.small"), e);
  EXPECT_EQ(e->useCount, 65535);
  // The refused create takes no use, which is why 65535 releases bring the count back to exactly
  // 0.
  EXPECT_EQ(make("button.small"), nullptr);
  for (int i = 0; i < 65535; ++i) ZREReleaseElement(e);
  EXPECT_EQ(e->useCount, 0);
}

TEST_F(ZREElementTest, ElementsOutliveTheirClosedBundle) {
  ZREElementRef held = make("button.big");
  ZREElementRef idle = make("button.small");
  ASSERT_TRUE(held && idle);
  ZREReleaseElement(idle);
  ZRECloseBundle(bundle);
  EXPECT_EQ(zre::tableOf(bundle), nullptr);
  // Gives TearDown an open bundle to close.
  bundle = open();
  expectPiecePixels(held);  // still readable
  // The last use ends after the bundle it came from has been closed.
  ZREReleaseElement(held);
}

TEST_F(ZREElementTest, ReloadKeepsOtherBundles) {
  ZREBundleRef other = open();
  ASSERT_TRUE(other);
  // With this flag the call returns no element even for a valid path; the second bundle must go on
  // making them.
  EXPECT_EQ(make("button.big", 1.0f, 0, kZREElementReloadTaxonomy), nullptr);
  ZREElementRef e = make("button.big", 1.0f, 0, 0, other);
  EXPECT_TRUE(e);
  ZREReleaseElement(e);
  ZRECloseBundle(other);
}

TEST_F(ZREElementTest, DestroyingReleaseLeavesTheQueue) {
  ZREElementRef e = make("button.small", 1.0f, 0, kZREElementDestroyOnRelease);
  ASSERT_TRUE(e);
  // The release below destroys the record, so its key has to be saved first.
  uint64_t key = e->key;
  ZREReleaseElement(e);
  EXPECT_EQ(zre::tableOf(bundle)->lru->contains(&key), nullptr);
  // The same key again makes a new record rather than finding a freed one.
  ZREElementRef again = make("button.small", 1.0f, 0, kZREElementDestroyOnRelease);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rows, 1);
  ZREReleaseElement(again);
}

}  // namespace
