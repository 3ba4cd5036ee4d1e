/*
 * Decides whether a plug-in bundle's code may be loaded, working from resolved paths. The location
 * of the bundle is tested first, then that of its code folder and library, and last the owner and
 * mode of each; the first failure writes the reason and ends the checks.
 */
#include "image/api/filters/plugin_safety.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/boquel/bundle_paths.h"
#include "platform/razador/bundle.h"

namespace fs = std::filesystem;

bool JXPlugInFileIsPrivate(const std::string& path, std::string* reason) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *reason = path + " cannot be read";
    return false;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    *reason = path + " belongs to another user";
    return false;
  }
  // Mode 0755 passes; 0775 is refused for its group write bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *reason = path + " is writable by others";
    return false;
  }
  return true;
}

bool JXPlugInCodeIsSafe(const MRBundle* bundle, const std::vector<std::string>& folders, std::string* reason) {
  if (bundle == nullptr || bundle->bundlePath() == nullptr) {
    *reason = "no bundle";
    return false;
  }
  std::error_code error;
  // Links are resolved first, so the comparisons below concern the real location and not the name
  // the bundle was reached by.
  const fs::path root = fs::canonical(bundle->bundlePath()->UTF8String(), error);
  if (error) {
    *reason = std::string(bundle->bundlePath()->UTF8String()) + " cannot be resolved";
    return false;
  }
  bool inFolder = false;
  for (const std::string& folder : folders) {
    const fs::path f = fs::canonical(folder, error);
    // Only a direct child matches: for the folder /p, /p/a.bundle passes and /p/sub/a.bundle does
    // not. A folder that cannot be resolved is passed over.
    if (!error && root.parent_path() == f) inFolder = true;
  }
  if (!inFolder) {
    *reason = root.string() + " is not in a plug-in folder";
    return false;
  }
  Ref<MRString> executable = bundle->executablePath();
  if (!executable) return true;  // no code: nothing is loaded
  const fs::path code = fs::canonical(root / "Contents" / "Code", error);
  if (error || !bq::isInside(code, root)) {
    *reason = root.string() + ": the code folder is missing or outside the bundle";
    return false;
  }
  const fs::path library = fs::canonical(executable->UTF8String(), error);
  if (error || !bq::isInside(library, root) || !fs::is_regular_file(library, error)) {
    *reason = root.string() + ": the library is missing, not a file, or outside the bundle";
    return false;
  }
  // The helper fills in the reason, so it names the first path of the four that fails.
  for (const fs::path& p : {root, root / "Contents", code, library})
    if (!JXPlugInFileIsPrivate(p.string(), reason)) return false;
  return true;
}
