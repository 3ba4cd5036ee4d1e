// Where the parts of a bundle live, and safe resolution of resource names.
//
// A bundle is a folder:
//   <bundle>/Contents/Info.plist           its information dictionary
//   <bundle>/Contents/Resources/           resources, and per-language
//                                          folders <language>.lproj/
//   <bundle>/Contents/Code/<executable>    its shared library, if any
//
// Resource names, types and sub-folders may come from outside the program
// (recipes, descriptions, documents). They are checked so that a look-up
// can never reach a file outside the bundle's resource folder: no absolute
// paths, no "." or ".." components, no NUL bytes, and the resolved file
// (after following links) must still lie inside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

struct BundleLayout {
  std::filesystem::path root;  // the bundle folder, made absolute
  std::filesystem::path contents() const { return root / "Contents"; }
  std::filesystem::path infoPlist() const { return contents() / "Info.plist"; }
  std::filesystem::path resources() const { return contents() / "Resources"; }
  std::filesystem::path code() const { return contents() / "Code"; }
};

// True for a single path component that may name a file inside a folder.
bool isSafeFileName(std::string_view name);
// True for a relative path of safe components ("" is safe).
bool isSafeSubpath(std::string_view subpath);

// The languages whose .lproj folders are searched, most wanted first: the
// user's language from the environment (LC_ALL, LC_MESSAGES, LANG; "de_DE"
// then "de"), then "en" and "Base".
std::vector<std::string> preferredLanguages();

// The file for resource name.type (type may be empty, or name may carry
// its extension) in subdirectory of the resources: the plain resource
// folder first, then each preferred language's folder. Nothing for unsafe
// names or when no such regular file exists.
std::optional<std::filesystem::path> findResource(const BundleLayout &bundle, std::string_view name,
                                                  std::string_view type, std::string_view subdirectory);

// Every resource of the given type (extension) in subdirectory, sorted by
// path; the plain folder and the preferred languages' folders.
std::vector<std::filesystem::path> findResourcesOfType(const BundleLayout &bundle, std::string_view type,
                                                       std::string_view subdirectory);

// Whether path (made canonical) lies inside folder (made canonical).
bool isInside(const std::filesystem::path &path, const std::filesystem::path &folder);

}  // namespace bq
