#include "platform/razador/bundle.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/property_list.h"

MR_DEFINE_CLASS(MRBundle, MRObject)

namespace {

namespace fs = std::filesystem;

constexpr const char *kBundleErrorDomain = "MRBundleErrorDomain";
enum : long {
  kBundleExecutableNotFound = 4,
  kBundleExecutableNotLoadable = 3584,
  kBundleExecutableArchitectureMismatch = 3585,
  kBundleExecutableLoadError = 3587,
};

void setError(Ref<BQError> *error, long code, const std::string &reason) {
  if (error) *error = BQError::errorWithDescription(kBundleErrorDomain, code, "%s", reason.c_str());
}

Ref<MRDictionary> readDictionary(const fs::path &file) {
  Ref<MRData> data = MRData::dataWithContentsOfFile(file.c_str());
  if (!data) return nullptr;
  Ref<BQError> error;
  Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), MRPropertyListImmutable,
                                                                           nullptr, &error);
  auto *dictionary = dynamic_cast<MRDictionary *>(plist.get());
  if (!dictionary) {
    MRLog("bundle: %s is not a readable property-list dictionary", file.c_str());
    return nullptr;
  }
  return Ref<MRDictionary>(dictionary);
}

std::string utf8(const MRString *s) { return s ? s->utf8() : std::string(); }

Ref<MRString> stringOfPath(const fs::path &path) { return MRString::stringWithUTF8String(path.c_str()); }

// Class names are identifiers; anything else is never looked up.
bool isIdentifier(const char *name) {
  if (!name || !*name || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (const char *c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  return true;
}

}  // namespace

MRBundle::~MRBundle() = default;  // loaded code stays loaded

Ref<MRBundle> MRBundle::bundleWithPath(const char *path) {
  if (!path || !*path) return nullptr;
  std::error_code ec;
  fs::path root = fs::absolute(path, ec).lexically_normal();
  if (ec || !fs::is_directory(root, ec)) return nullptr;
  if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
  auto bundle = MRMake<MRBundle>();
  bundle->layout_.root = root;
  bundle->path_ = stringOfPath(root);
  bundle->info_ = readDictionary(bundle->layout_.infoPlist());
  if (!bundle->info_) bundle->info_ = MRDictionary::dictionary();
  bundle->tables_ = MRMutableDictionary::dictionary();
  return bundle;
}

Ref<MRBundle> MRBundle::bundleWithPath(const MRString *path) {
  return path ? bundleWithPath(path->UTF8String()) : nullptr;
}

Ref<MRBundle> MRBundle::bundleWithURL(const MRURL *url) {
  if (!url) return nullptr;
  Ref<MRString> path = url->path();
  return bundleWithPath(path.get());
}

MRBundle *MRBundle::mainBundle() {
  static MRBundle *const main = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path folder = ec ? fs::current_path(ec) : exe.parent_path();
    if (folder.filename() == "Code" && folder.parent_path().filename() == "Contents")
      folder = folder.parent_path().parent_path();
    return bundleWithPath(folder.c_str()).leak();
  }();
  return main;
}

Ref<MRString> MRBundle::resourcePath() const { return stringOfPath(layout_.resources()); }

MRObject *MRBundle::objectForInfoDictionaryKey(const char *key) const {
  if (!key) return nullptr;
  return info_->objectForKey(MRSTR(key).get());
}

MRString *MRBundle::bundleIdentifier() const {
  return dynamic_cast<MRString *>(objectForInfoDictionaryKey(kBQBundleIdentifierKey));
}

Ref<MRString> MRBundle::executablePath() const {
  auto *name = dynamic_cast<MRString *>(objectForInfoDictionaryKey(kBQBundleExecutableKey));
  if (!name) return nullptr;
  std::string file = name->utf8();
  // The name comes from the bundle's own file: it must still name a file
  // inside the code folder.
  if (!bq::isSafeFileName(file)) return nullptr;
  return stringOfPath(layout_.code() / file);
}

Ref<MRString> MRBundle::pathForResource(const MRString *name, const MRString *type, const MRString *directory) const {
  if (!name) return nullptr;
  auto found = bq::findResource(layout_, utf8(name), utf8(type), utf8(directory));
  return found ? stringOfPath(*found) : nullptr;
}

Ref<MRURL> MRBundle::URLForResource(const MRString *name, const MRString *type, const MRString *directory) const {
  Ref<MRString> path = pathForResource(name, type, directory);
  return path ? MRURL::fileURLWithPath(path.get()) : nullptr;
}

Ref<MRArray> MRBundle::pathsForResourcesOfType(const MRString *type, const MRString *directory) const {
  auto paths = MRMutableArray::array();
  for (const fs::path &p : bq::findResourcesOfType(layout_, utf8(type), utf8(directory)))
    paths->addObject(stringOfPath(p).get());
  return paths;
}

Ref<MRString> MRBundle::localizedStringForKey(const MRString *key, const MRString *value,
                                              const MRString *table) const {
  Ref<MRString> tableName = table && table->length() ? MRString::stringWithString(table) : MRSTR("Localizable");
  MRDictionary *strings = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    MRObject *cached = tables_->objectForKey(tableName.get());
    if (!cached) {
      Ref<MRDictionary> loaded;
      if (auto file = bq::findResource(layout_, tableName->utf8(), "strings", "")) loaded = readDictionary(*file);
      if (!loaded) loaded = MRDictionary::dictionary();  // a missing table is remembered as empty
      tables_->setObject(loaded.get(), tableName.get());
      cached = loaded.get();
    }
    strings = static_cast<MRDictionary *>(cached);  // tables are never replaced: stays valid
  }
  if (key) {
    if (auto *text = dynamic_cast<MRString *>(strings->objectForKey(key))) return Ref<MRString>(text);
  }
  if (value && value->length()) return MRString::stringWithString(value);
  return key ? MRString::stringWithString(key) : MRString::string();
}

bool MRBundle::preflight(Ref<BQError> *error) const {
  Ref<MRString> executable = executablePath();
  if (!executable) {
    if (objectForInfoDictionaryKey(kBQBundleExecutableKey)) {
      setError(error, kBundleExecutableNotFound, "the bundle's executable name is not a file name");
      return false;
    }
    return true;
  }
  int fd = open(executable->UTF8String(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setError(error, kBundleExecutableNotFound, "the bundle's executable is missing or unreadable");
    return false;
  }
  Elf64_Ehdr header{};
  ssize_t got = read(fd, &header, sizeof header);
  close(fd);
  if (got != ssize_t(sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_type != ET_DYN) {
    setError(error, kBundleExecutableNotLoadable, "the bundle's executable is not a shared library");
    return false;
  }
#if defined(__x86_64__)
  const bool machine_ok = header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_machine == EM_X86_64;
#elif defined(__i386__)
  const bool machine_ok = header.e_ident[EI_CLASS] == ELFCLASS32 && header.e_machine == EM_386;
#else
  const bool machine_ok = true;
#endif
  if (!machine_ok) {
    setError(error, kBundleExecutableArchitectureMismatch, "the bundle's executable is for another machine");
    return false;
  }
  return true;
}

bool MRBundle::load(Ref<BQError> *error) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (load_attempted_) {
    if (!load_ok_) setError(error, kBundleExecutableLoadError, "the bundle's code failed to load");
    return load_ok_;
  }
  load_attempted_ = true;
  Ref<MRString> executable = executablePath();
  if (!executable) {
    load_ok_ = !objectForInfoDictionaryKey(kBQBundleExecutableKey);
    if (!load_ok_) setError(error, kBundleExecutableNotFound, "the bundle's executable name is not a file name");
    return load_ok_;
  }
  if (!preflight(error)) return false;
  handle_ = dlopen(executable->UTF8String(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char *reason = dlerror();
    MRLog("bundle: cannot load %s: %s", executable->UTF8String(), reason ? reason : "unknown error");
    setError(error, kBundleExecutableLoadError, reason ? reason : "the bundle's code failed to load");
    return false;
  }
  load_ok_ = true;
  return true;
}

bool MRBundle::isLoaded() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return handle_ != nullptr;
}

MRClass *MRBundle::classNamed(const char *name) {
  if (!isIdentifier(name)) return nullptr;
  if (!load()) return nullptr;
  if (MRClass *cls = MRClassFromString(name)) return cls;
  void *handle;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    handle = handle_;
  }
  if (!handle) return nullptr;
  // Class records are made on first use, so a class of freshly loaded code
  // is not registered yet: call its record accessor (Name::classRecord(),
  // found by its mangled name) to make it.
  std::string accessor = "_ZN" + std::to_string(std::strlen(name)) + name + "11classRecordEv";
  auto make = reinterpret_cast<MRClass *(*)()>(dlsym(handle, accessor.c_str()));
  if (!make) return nullptr;
  MRClass *cls = make();
  return cls && std::strcmp(cls->name(), name) == 0 ? cls : nullptr;
}

MRClass *MRBundle::principalClass() {
  auto *name = dynamic_cast<MRString *>(objectForInfoDictionaryKey(kMRPrincipalClassKey));
  return name ? classNamed(name->UTF8String()) : nullptr;
}
