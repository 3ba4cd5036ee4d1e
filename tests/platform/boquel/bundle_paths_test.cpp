/*
 * Checks resource lookup and language choice against a real folder tree. Each lookup test builds
 * its own temporary bundle through a fixture, asks for files by name, type and subfolder, and
 * compares full paths. The fixture also puts a file beside the bundle and a link to it inside, so
 * lookups that would lead out have a real target to miss.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/boquel/bundle_paths.h"

namespace {

namespace fs = std::filesystem;

// Owns the temporary tree from construction to destruction, so tests share no files.
struct BundleFolder {
  fs::path root;
  BundleFolder() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/helvin-bundle-XXXXXX";
    fs::path base = mkdtemp(name);
    root = base / "Sample.plugin";
    fs::create_directories(root / "Contents/Resources/en.lproj");
    fs::create_directories(root / "Contents/Resources/Icons");
    std::ofstream(root / "Contents/Resources/picture.png") << "png";
    std::ofstream(root / "Contents/Resources/Icons/small.png") << "png";
    std::ofstream(root / "Contents/Resources/en.lproj/Description.strings") << "strings";
    std::ofstream(base / "secret.txt") << "outside";
    fs::create_symlink(base / "secret.txt", root / "Contents/Resources/link.txt");
  }
  ~BundleFolder() {
    std::error_code ignored;
    // Removes the parent, which also holds secret.txt. The error_code overload keeps a failed
    // cleanup from throwing out of the destructor.
    fs::remove_all(root.parent_path(), ignored);
  }
  bq::BundleLayout layout() const { return bq::BundleLayout{root}; }
};

TEST(BundlePaths, FindsResourcesByNameTypeAndFolder) {
  BundleFolder folder;
  auto layout = folder.layout();
  EXPECT_EQ(bq::findResource(layout, "picture", "png", ""), layout.resources() / "picture.png");
  EXPECT_EQ(bq::findResource(layout, "picture.png", "", ""), layout.resources() / "picture.png");
  EXPECT_EQ(bq::findResource(layout, "picture", ".png", ""), layout.resources() / "picture.png");
  EXPECT_EQ(bq::findResource(layout, "small", "png", "Icons"), layout.resources() / "Icons/small.png");
  // Found without naming en.lproj: the search also looks in language folders.
  EXPECT_EQ(bq::findResource(layout, "Description", "strings", ""),
            layout.resources() / "en.lproj/Description.strings");
  EXPECT_FALSE(bq::findResource(layout, "picture", "pdf", ""));
  EXPECT_FALSE(bq::findResource(layout, "Icons", "", ""));  // a folder is not a resource

  // Only the file directly in the resources folder is listed; Icons/small.png is not.
  auto pngs = bq::findResourcesOfType(layout, "png", "");
  ASSERT_EQ(pngs.size(), 1u);
  EXPECT_EQ(pngs[0], layout.resources() / "picture.png");
}

TEST(BundlePaths, NamesFromOutsideCannotEscapeTheBundle) {
  BundleFolder folder;
  auto layout = folder.layout();
  struct Case {
    const char *name, *type, *subdirectory;
  } cases[] = {
      {"../../secret", "txt", ""},
      {"..", "", ""},
      {"secret", "txt", ".."},
      {"secret", "txt", "../.."},
      {"secret", "txt", "Icons/../../.."},
      {"/etc/passwd", "", ""},
      {"passwd", "", "/etc"},
      {"link", "txt", ""},  // a link that leads out of the bundle
      {"picture", "png/../../x", ""},
      {"", "png", ""},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(bq::findResource(layout, c.name, c.type, c.subdirectory))
        << c.name << " " << c.type << " " << c.subdirectory;
  // The explicit length 9 keeps the null character inside the name. As a plain C string it would
  // shrink to "picture", which does exist.
  EXPECT_FALSE(bq::findResource(layout, std::string_view("picture\0x", 9), "png", ""));
  // The only .txt entry is the link that leads out, so the list is empty.
  EXPECT_TRUE(bq::findResourcesOfType(layout, "txt", "").empty());
  EXPECT_TRUE(bq::findResourcesOfType(layout, "png", "..").empty());
}

TEST(BundlePaths, SafeNames) {
  EXPECT_TRUE(bq::isSafeFileName("a.png"));
  // Leading dots alone are fine; only a component that is exactly ".." is refused.
  EXPECT_TRUE(bq::isSafeFileName("..a"));
  EXPECT_FALSE(bq::isSafeFileName("a/b"));
  EXPECT_TRUE(bq::isSafeSubpath(""));
  EXPECT_TRUE(bq::isSafeSubpath("a/b/"));
  EXPECT_FALSE(bq::isSafeSubpath("a/../b"));
  EXPECT_FALSE(bq::isSafeSubpath("/a"));
}

TEST(BundlePaths, PreferredLanguagesFromTheEnvironment) {
  const char *saved = getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // The encoding is dropped first, then the region: de_DE.UTF-8 gives de_DE, then de, followed by
  // the fallbacks en and Base.
  EXPECT_EQ(bq::preferredLanguages(), (std::vector<std::string>{"de_DE", "de", "en", "Base"}));
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(bq::preferredLanguages(), (std::vector<std::string>{"en", "Base"}));
  setenv("LC_ALL", "../../x", 1);  // not a folder name
  EXPECT_EQ(bq::preferredLanguages(), (std::vector<std::string>{"en", "Base"}));
  // Restores the variable, or its absence, for tests that run later in the same process.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
