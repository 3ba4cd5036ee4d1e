#include "platform/boquel/preferences.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <strings.h>

#include "platform/boquel/bundle_paths.h"
#include "platform/razador/bundle.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"

namespace bq {

namespace {

namespace fs = std::filesystem;

struct Domain {
  Ref<MRMutableDictionary> values;
  bool dirty = false;
};

struct Cache {
  std::mutex mutex;
  std::map<std::string, Domain> domains;
};

Cache &cache() {
  static Cache *const instance = new Cache;  // never destroyed: usable until exit
  return *instance;
}

std::string domainName(const MRString *applicationID) {
  if (applicationID) return applicationID->utf8();
  if (MRBundle *main = MRBundle::mainBundle())
    if (MRString *identifier = main->bundleIdentifier()) return identifier->utf8();
  return program_invocation_short_name;
}

Ref<MRMutableDictionary> readDomainFile(const std::string &path) {
  auto empty = MRMutableDictionary::dictionary();
  if (path.empty()) return empty;
  Ref<MRData> data = MRData::dataWithContentsOfFile(path.c_str());
  if (!data) return empty;
  Ref<BQError> error;
  Ref<MRObject> plist =
      MRPropertyListSerialization::propertyListWithData(data.get(), MRPropertyListMutableContainers, nullptr, &error);
  auto *dictionary = dynamic_cast<MRMutableDictionary *>(plist.get());
  if (!dictionary) {
    // A damaged file is reported and left alone; the domain starts empty
    // and the file is only replaced when something is written.
    MRLog("preferences: ignoring unreadable file %s", path.c_str());
    return empty;
  }
  return Ref<MRMutableDictionary>(dictionary);
}

// Writes through a temporary file and a rename, so that a crash or a full
// disk never leaves a half-written domain file.
bool writeDomainFile(const std::string &path, const MRDictionary *values) {
  Ref<BQError> error;
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(values, MRPropertyListXMLFormat, &error);
  if (!data) return false;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const char *bytes = static_cast<const char *>(data->bytes());
  size_t left = data->length();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t written = write(fd, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ok = false;
    else bytes += written, left -= size_t(written);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// The cached domain, read on first use. The cache mutex is held.
Domain &domainLocked(const std::string &name) {
  auto it = cache().domains.find(name);
  if (it != cache().domains.end()) return it->second;
  Domain domain;
  domain.values = readDomainFile(isSafeFileName(name) ? preferencesFolder() + "/" + name + ".plist" : "");
  return cache().domains.emplace(name, std::move(domain)).first->second;
}

}  // namespace

std::string preferencesFolder() {
  const char *config = getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char *home = getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/helvin";
}

std::string preferencesFile(const MRString *applicationID) {
  std::string name = domainName(applicationID);
  if (!isSafeFileName(name)) return "";
  return preferencesFolder() + "/" + name + ".plist";
}

void preferencesResetCache() {
  std::map<std::string, Domain> dropped;
  std::lock_guard<std::mutex> guard(cache().mutex);
  dropped.swap(cache().domains);
}

}  // namespace bq

BQTypeRef BQPreferencesCopyAppValue(BQStringRef key, BQStringRef applicationID) {
  if (!key) return nullptr;
  std::string name = bq::domainName(applicationID);
  std::lock_guard<std::mutex> guard(bq::cache().mutex);
  MRObject *value = bq::domainLocked(name).values->objectForKey(key);
  if (!value) return nullptr;
  value->retain();
  return value;
}

namespace {

// Reads a boolean or integer preference as a number.
bool numberValue(BQStringRef key, BQStringRef applicationID, long *out) {
  Ref<MRObject> value = Ref<MRObject>::adopt(
      static_cast<MRObject *>(const_cast<void *>(BQPreferencesCopyAppValue(key, applicationID))));
  if (!value) return false;
  if (auto *number = dynamic_cast<MRNumber *>(value.get())) {
    *out = number->longValue();
    return true;
  }
  if (auto *string = dynamic_cast<MRString *>(value.get())) {
    std::string text = string->utf8();
    if (!strcasecmp(text.c_str(), "true") || !strcasecmp(text.c_str(), "yes")) return *out = 1, true;
    if (!strcasecmp(text.c_str(), "false") || !strcasecmp(text.c_str(), "no")) return *out = 0, true;
    char *end = nullptr;
    errno = 0;
    long parsed = strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && errno == 0) return *out = parsed, true;
  }
  return false;
}

}  // namespace

BQBoolean BQPreferencesGetAppBooleanValue(BQStringRef key, BQStringRef applicationID,
                                          BQBoolean *keyExistsAndHasValidFormat) {
  long value = 0;
  bool valid = numberValue(key, applicationID, &value);
  if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = valid;
  return valid && value != 0;
}

BQIndex BQPreferencesGetAppIntegerValue(BQStringRef key, BQStringRef applicationID,
                                        BQBoolean *keyExistsAndHasValidFormat) {
  long value = 0;
  bool valid = numberValue(key, applicationID, &value);
  if (keyExistsAndHasValidFormat) *keyExistsAndHasValidFormat = valid;
  return valid ? value : 0;
}

void BQPreferencesSetAppValue(BQStringRef key, BQTypeRef value, BQStringRef applicationID) {
  if (!key) return;
  std::string name = bq::domainName(applicationID);
  if (!bq::isSafeFileName(name)) return;
  auto *object = static_cast<MRObject *>(const_cast<void *>(value));
  Ref<MRObject> copy;
  if (object) {
    // Only what a property list can hold is stored, and a private copy of
    // it, so that later changes by the caller do not leak in.
    if (!MRPropertyListSerialization::propertyListIsValidForFormat(object, MRPropertyListXMLFormat)) return;
    copy = object->copy();
  }
  Ref<MRString> keyCopy = MRString::stringWithString(key);
  std::lock_guard<std::mutex> guard(bq::cache().mutex);
  bq::Domain &domain = bq::domainLocked(name);
  if (copy)
    domain.values->setObject(copy.get(), keyCopy.get());
  else
    domain.values->removeObjectForKey(keyCopy.get());
  domain.dirty = true;
}

BQBoolean BQPreferencesAppSynchronize(BQStringRef applicationID) {
  std::string name = bq::domainName(applicationID);
  if (!bq::isSafeFileName(name)) return false;
  std::string path = bq::preferencesFolder() + "/" + name + ".plist";
  std::lock_guard<std::mutex> guard(bq::cache().mutex);
  bq::Domain &domain = bq::domainLocked(name);
  if (!domain.dirty) {
    domain.values = bq::readDomainFile(path);
    return true;
  }
  if (!bq::writeDomainFile(path, domain.values.get())) return false;
  domain.dirty = false;
  return true;
}
