/*
 * Exercises folder watching on real temporary folders: changes to files, cancelling, and folders
 * that vanish or never existed. Each test makes its folder first and then the watch, since only
 * changes after the watch exists are expected to be reported. Waits that should end by an event
 * get a long limit, and a wait of 0 asks whether anything is still pending.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/libsystem/file_watch.h"

namespace {

namespace fs = std::filesystem;
// Reached only when an expected event never comes, so a broken watch fails the test instead of
// blocking it forever.
constexpr double kHangGuard = 60.0;

struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char name[] = "/tmp/helvin-watch-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(path, ignored);
  }
};

TEST(FolderWatch, ReportsAChangeMadeBeforeOrDuringTheWait) {
  TempFolder folder;
  sys::FolderWatch watch(folder.path);
  ASSERT_TRUE(watch.valid()) << watch.error();

  // The temporary stream closes at the end of the statement, so creation, write and close all
  // precede the wait.
  std::ofstream(folder.path / "kernel.jxkernel") << "kernel vec4 k() { return vec4(0.0); }";
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Changed);
  // Everything that had happened was reported by that one wait.
  EXPECT_EQ(watch.wait(0), sys::FolderWatch::Result::TimedOut);

  std::thread writer([&] { std::ofstream(folder.path / "kernel.jxkernel", std::ios::app) << "\n"; });
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Changed);
  writer.join();
}

TEST(FolderWatch, RemovalAndRenameAreChanges) {
  TempFolder folder;
  std::ofstream(folder.path / "a") << "x";
  sys::FolderWatch watch(folder.path);
  ASSERT_TRUE(watch.valid());
  fs::rename(folder.path / "a", folder.path / "b");
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Changed);
  fs::remove(folder.path / "b");
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Changed);
}

// The cancel may land before or during the first wait; both must give Cancelled. It also sticks,
// so the second wait ends the same way.
TEST(FolderWatch, CancelFromAnotherThreadEndsTheWait) {
  TempFolder folder;
  sys::FolderWatch watch(folder.path);
  ASSERT_TRUE(watch.valid());
  std::thread canceller([&] { watch.cancel(); });
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Cancelled);
  canceller.join();
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Cancelled);
}

// The folder is on the heap so that it can be removed while the watch is still alive. The removal
// is first reported as a change, and only the next wait fails.
TEST(FolderWatch, DeletedFolderEndsWatching) {
  auto *folder = new TempFolder;
  sys::FolderWatch watch(folder->path);
  ASSERT_TRUE(watch.valid());
  delete folder;
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Changed);
  EXPECT_EQ(watch.wait(kHangGuard), sys::FolderWatch::Result::Failed);
}

TEST(FolderWatch, MissingFolderOrPlainFileCannotBeWatched) {
  sys::FolderWatch missing("/nonexistent/helvin/folder");
  EXPECT_FALSE(missing.valid());
  EXPECT_NE(missing.error(), 0);
  EXPECT_EQ(missing.wait(0), sys::FolderWatch::Result::Failed);

  TempFolder folder;
  std::ofstream(folder.path / "file") << "x";
  sys::FolderWatch file((folder.path / "file").string());
  EXPECT_FALSE(file.valid());
}

}  // namespace
