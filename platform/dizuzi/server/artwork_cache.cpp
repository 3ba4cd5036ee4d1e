// The shared artwork cache: files of a private folder, mapped read-only.

#include "platform/dizuzi/server/artwork_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/mach/bootstrap.h"
#include "platform/razador/log.h"

// One cache: its folder and cap, the mappings each token holds, and the namespaces opened through
// it. The lock guards tokens, nextToken and namespaces; folder and cap are set before the cache is
// handed out and not changed later, so they are read without it.
struct DXSArtworkCache {
  std::string folder;
  size_t cap = 0;
  std::mutex lock;
  struct Mapping {
    void *address;
    size_t size;
  };
  std::map<uint32_t, std::vector<Mapping>> tokens;
  uint32_t nextToken = 1;
  std::map<std::string, DXSArtworkCache *> namespaces;
};

namespace {

// The default cap of a cache folder.
constexpr size_t kDefaultCap = size_t{64} << 20;

// Makes the folder if missing and insists that it is a real folder of this
// user that nobody else can enter.
bool privateFolder(const std::string &path) {
  // A folder that already exists goes on to the checks below.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a link, so a symbolic link is refused even when it leads to a folder.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Mode 0755 leaves 055 under the mask and is narrowed to 0700; if that fails, the folder is
  // refused.
  return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// Sixteen padded hex digits, so 255 becomes 00000000000000ff. Such a name never starts with a dot,
// which trimFolder relies on.
std::string keyName(uint64_t key) {
  char name[24];
  std::snprintf(name, sizeof name, "%016" PRIx64, key);
  return name;
}

bool writeAll(int fd, const void *bytes, size_t size) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write continues with the rest, but a write of nothing counts as failure, so the loop
    // cannot spin.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Stores one value: a new file under a name nobody else uses, renamed over
// the key's name once complete.
bool storeValue(const std::string &folder, uint64_t key, const void *bytes, size_t size) {
  static std::atomic<uint32_t> serial{0};
  char temp[64];
  // The process id separates processes and the serial separates calls within one; the leading dot
  // hides the unfinished file from trimFolder.
  std::snprintf(temp, sizeof temp, "/.tmp-%ld-%u-%08x", static_cast<long>(getpid()), serial.fetch_add(1),
                static_cast<unsigned>(std::rand()));
  std::string tempPath = folder + temp;
  int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes, size);
  // close stands first so that it runs even after a failed write; an error it reports keeps the
  // file from being renamed into place.
  ok = close(fd) == 0 && ok;
  // Replaces an older value in one step; a reader that has the old file mapped keeps the old
  // bytes.
  if (ok) ok = rename(tempPath.c_str(), (folder + "/" + keyName(key)).c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  return ok;
}

// Removes the least recently used values while the folder holds more than
// the cap.
void trimFolder(const std::string &folder, size_t cap) {
  if (cap == 0) return;
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  struct Entry {
    std::string name;
    timespec used;
    size_t size;
  };
  std::vector<Entry> entries;
  size_t total = 0;
  while (dirent *e = readdir(dir)) {
    // Skips the folder's own dot entries and the temporary files that are still being written.
    if (e->d_name[0] == '.') continue;
    struct stat st;
    // Namespace subfolders are not regular files, so they are neither counted nor removed here;
    // each namespace trims its own folder against the cap it took from its parent.
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({e->d_name, st.st_mtim, static_cast<size_t>(st.st_size)});
    total += static_cast<size_t>(st.st_size);
  }
  closedir(dir);
  if (total <= cap) return;
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  // Oldest first: with a cap of 100 and values of 50, 40 and 30, the total of 120 drops to 70
  // after the first removal and the loop stops.
  for (const Entry &e : entries) {
    if (total <= cap) break;
    // A file that could not be removed still counts, so the next oldest is tried.
    if (unlink((folder + "/" + e.name).c_str()) == 0) total -= e.size;
  }
}

// Maps one value read-only; a file that is not a regular file of this user
// is not a value.
bool mapValue(const std::string &folder, uint64_t key, DXSArtworkCache::Mapping *mapping) {
  int fd = open((folder + "/" + keyName(key)).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // mmap refuses a length of 0, so an empty file counts as a missing value; DXSCacheInsertValues
  // stores none.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size > 0;
  void *address = MAP_FAILED;
  if (ok) address = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (address != MAP_FAILED) {
    futimens(fd, nullptr);  // its last use, for the size cap
    *mapping = {address, static_cast<size_t>(st.st_size)};
  }
  // The mapping stays valid without the descriptor.
  close(fd);
  return address != MAP_FAILED;
}

}  // namespace

DXSArtworkCacheRef DXSArtworkCacheCreateAtPath(const char *folder, size_t cap) {
  if (!folder || folder[0] != '/' || !privateFolder(folder)) return nullptr;
  auto *cache = new DXSArtworkCache;
  cache->folder = folder;
  cache->cap = cap;
  return cache;
}

DXSArtworkCacheRef DXSSharedArtworkCache() {
  // Worked out once per process, also when threads race for it; a null result is kept as well, so
  // a failure is not tried again.
  static DXSArtworkCacheRef shared = [] {
    std::string base, error;
    if (!mach::bootstrap_directory_for(std::getenv("XDG_RUNTIME_DIR"), &base, &error)) {
      MRLog("the artwork cache has no folder: %s\n", error.c_str());
      return static_cast<DXSArtworkCacheRef>(nullptr);
    }
    return DXSArtworkCacheCreateAtPath((base + "/artwork").c_str(), kDefaultCap);
  }();
  return shared;
}

DXSArtworkCacheRef DXSCacheNamespace(DXSArtworkCacheRef cache, const std::string &name) {
  if (!cache) return nullptr;
  // Held while the folder is made too, so that two threads asking for one name get the same
  // object.
  std::lock_guard<std::mutex> hold(cache->lock);
  auto it = cache->namespaces.find(name);
  if (it != cache->namespaces.end()) return it->second;
  // The folder's name is a hash of the namespace: any text may name one.
  uint64_t hash = 14695981039346656037ull;
  // An FNV-1a hash over the bytes, written as sixteen hex digits, so slashes or dots in the name
  // never reach the path.
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  DXSArtworkCacheRef space = DXSArtworkCacheCreateAtPath((cache->folder + "/ns-" + keyName(hash)).c_str(), cache->cap);
  if (space) cache->namespaces[name] = space;
  return space;
}

std::string DXSCacheFolder(DXSArtworkCacheRef cache) { return cache ? cache->folder : std::string(); }

bool DXSCacheAcquireValues(DXSArtworkCacheRef cache, const uint64_t *keys, const void **values, size_t *sizes,
                           size_t count, uint32_t *token) {
  if (!cache || !keys || !values || !sizes || !token || count == 0) return false;
  std::vector<DXSArtworkCache::Mapping> mappings;
  for (size_t i = 0; i < count; ++i) {
    DXSArtworkCache::Mapping m{};
    if (!mapValue(cache->folder, keys[i], &m)) {
      // One missing key fails the whole call, and the mappings made so far are undone. The entries
      // already written to values and sizes then point at unmapped memory and must not be used.
      for (const auto &held : mappings) munmap(held.address, held.size);
      return false;
    }
    mappings.push_back(m);
    values[i] = m.address;
    sizes[i] = m.size;
  }
  // Taken only now, so that mapping files does not block other callers.
  std::lock_guard<std::mutex> hold(cache->lock);
  uint32_t t = cache->nextToken++;
  // After token 4294967295 the counter wraps to 0 and is moved on to 1.
  if (cache->nextToken == 0) cache->nextToken = 1;
  cache->tokens[t] = std::move(mappings);
  *token = t;
  return true;
}

bool DXSCacheInsertValues(DXSArtworkCacheRef cache, const uint64_t *keys, const void *const *values,
                          const size_t *sizes, size_t count) {
  if (!cache || !keys || !values || !sizes) return false;
  bool ok = true;
  // ok stands last in the condition, so the remaining values are still stored after one has
  // failed.
  for (size_t i = 0; i < count; ++i)
    ok = values[i] && sizes[i] > 0 && storeValue(cache->folder, keys[i], values[i], sizes[i]) && ok;
  // Trims once for the whole batch; a batch larger than the cap can lose some of its own values
  // here.
  trimFolder(cache->folder, cache->cap);
  return ok;
}

void DXSCacheReleaseValues(DXSArtworkCacheRef cache, uint32_t token) {
  if (!cache) return;
  // The mappings are moved out under the lock and unmapped after it is let go. Erasing the token
  // makes a second release of it find nothing.
  std::vector<DXSArtworkCache::Mapping> mappings;
  {
    std::lock_guard<std::mutex> hold(cache->lock);
    auto it = cache->tokens.find(token);
    if (it == cache->tokens.end()) return;
    mappings = std::move(it->second);
    cache->tokens.erase(it);
  }
  for (const auto &m : mappings) munmap(m.address, m.size);
}
