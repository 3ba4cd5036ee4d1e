#include "platform/boquel/bundle_paths.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

namespace bq {

namespace fs = std::filesystem;

bool isSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isSafeSubpath(std::string_view subpath) {
  if (subpath.empty()) return true;
  if (subpath.front() == '/') return false;
  size_t start = 0;
  while (start <= subpath.size()) {
    size_t end = subpath.find('/', start);
    if (end == std::string_view::npos) end = subpath.size();
    std::string_view part = subpath.substr(start, end - start);
    // Repeated or trailing slashes leave empty parts, which are harmless.
    if (!part.empty() && !isSafeFileName(part)) return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  auto add = [&](std::string language) {
    if (!language.empty() && isSafeFileName(language) &&
        std::find(languages.begin(), languages.end(), language) == languages.end())
      languages.push_back(std::move(language));
  };
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));  // "de_DE.UTF-8" -> "de_DE"
    if (locale == "C" || locale == "POSIX") break;
    add(locale);
    add(locale.substr(0, locale.find('_')));
    break;
  }
  add("en");
  add("Base");
  return languages;
}

bool isInside(const fs::path &path, const fs::path &folder) {
  std::error_code error;
  fs::path file = fs::canonical(path, error);
  if (error) return false;
  fs::path base = fs::canonical(folder, error);
  if (error) return false;
  auto [base_end, file_at] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  return base_end == base.end();
}

namespace {

std::vector<fs::path> searchFolders(const BundleLayout &bundle, std::string_view subdirectory) {
  std::vector<fs::path> folders;
  fs::path resources = bundle.resources();
  folders.push_back(resources / fs::path(subdirectory));
  for (const std::string &language : preferredLanguages())
    folders.push_back(resources / (language + ".lproj") / fs::path(subdirectory));
  return folders;
}

bool isRegularFileInside(const fs::path &file, const fs::path &resources) {
  std::error_code error;
  return fs::is_regular_file(file, error) && isInside(file, resources);
}

}  // namespace

std::optional<fs::path> findResource(const BundleLayout &bundle, std::string_view name, std::string_view type,
                                     std::string_view subdirectory) {
  if (!isSafeSubpath(subdirectory)) return std::nullopt;
  std::string file(name);
  if (!type.empty()) {
    std::string_view extension = type.front() == '.' ? type.substr(1) : type;
    file += '.';
    file += extension;
  }
  if (!isSafeFileName(file) || !isSafeFileName(name)) return std::nullopt;
  for (const fs::path &folder : searchFolders(bundle, subdirectory)) {
    fs::path candidate = folder / file;
    if (isRegularFileInside(candidate, bundle.resources())) return candidate;
  }
  return std::nullopt;
}

std::vector<fs::path> findResourcesOfType(const BundleLayout &bundle, std::string_view type,
                                          std::string_view subdirectory) {
  std::vector<fs::path> found;
  if (!isSafeSubpath(subdirectory)) return found;
  std::string extension(type.empty() || type.front() != '.' ? type : type.substr(1));
  std::set<std::string> seen;  // a name found in an earlier folder hides later ones
  for (const fs::path &folder : searchFolders(bundle, subdirectory)) {
    std::error_code error;
    std::vector<fs::path> here;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path &file = it->path();
      if (!extension.empty() && file.extension() != "." + extension) continue;
      if (!isRegularFileInside(file, bundle.resources())) continue;
      if (seen.insert(file.filename().string()).second) here.push_back(file);
    }
    std::sort(here.begin(), here.end());
    found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

}  // namespace bq
