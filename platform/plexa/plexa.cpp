/*
 * Creates, finds, locks and destroys surfaces that keep their pixels and a descriptor page in one
 * memfd. Creation maps the file, registers the record under an id, then fills in the descriptor
 * page, whose property list is rewritten on later changes. A process-wide table finds live
 * surfaces by id or by file without owning them: look-ups take a reference under the table's lock,
 * and the last release removes the entries before it unmaps and frees. Geometry, lock count and
 * seed are read from the process's own record, the use count from the shared page.
 */
#include "platform/plexa/plexa.h"

#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/plexa/plexa_internal.h"

// Surfaces over memfd memory mapped once, shared, for the life of the
// surface: the pixels, then one descriptor page.

const char *const kPlexaWidth = "PlexaWidth";
const char *const kPlexaHeight = "PlexaHeight";
const char *const kPlexaBytesPerElement = "PlexaBytesPerElement";
const char *const kPlexaPixelFormat = "PlexaPixelFormat";
const char *const kPlexaColorSpace = "PlexaColorSpace";
const char *const kPlexaPixelAspect = "PlexaPixelAspectRatio";
const char *const kPlexaCleanRect = "PlexaCleanRect";
const char *const kPlexaHorizontalSpacing = "HorizontalSpacing";
const char *const kPlexaVerticalSpacing = "VerticalSpacing";
const char *const kPlexaCleanWidth = "Width";
const char *const kPlexaCleanHeight = "Height";
const char *const kPlexaCleanHorizontalOffset = "HorizontalOffset";
const char *const kPlexaCleanVerticalOffset = "VerticalOffset";

namespace plexa {

namespace {

// The pointers hold no reference, so an entry may name a surface whose count has already reached
// 0. Its record stays readable while the lock is held, because the last release must take the same
// lock to unlink it before freeing.
struct Table {
  std::mutex lock;
  std::unordered_map<uint32_t, PlexaRec *> by_id;
  std::unordered_map<uint64_t, PlexaRec *> by_file;  // received surfaces by inode
};

Table &table() {
  // Allocated once and never deleted, so a surface released during static destruction still finds
  // a working table.
  static Table *t = new Table;
  return *t;
}

uint64_t file_key(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  return (uint64_t(st.st_dev) << 40) ^ uint64_t(st.st_ino);
}

// A new reference unless the surface is already dying (count 0).
bool try_retain(PlexaRec *s) {
  int32_t n = s->count.load(std::memory_order_acquire);
  // A failed exchange reloads n, so the loop ends once the count is seen at 0. Raising it from 0
  // would hand out a record that its last owner is about to delete.
  while (n > 0)
    if (s->count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  return false;
}

}  // namespace

size_t page_size() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

// Rounds up to a whole page: with 4096-byte pages, 10000 gives 12288 and 8192 stays 8192.
size_t descriptor_offset(size_t pixel_bytes) { return (pixel_bytes + page_size() - 1) & ~(page_size() - 1); }

void register_surface(PlexaRec *s, uint32_t wanted_id) {
  Table &t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  // 0 asks for a random id. A received surface whose id is already taken here gets another one, so
  // its id can differ from the one in its descriptor page.
  uint32_t id = wanted_id;
  // Ids are random so that surfaces made by different processes seldom
  // share one; within a process they are unique.
  while (id == 0 || t.by_id.count(id)) {
    if (getrandom(&id, sizeof id, 0) != sizeof id) id = uint32_t(t.by_id.size() * 2654435761u + 1);
  }
  s->id = id;
  t.by_id[id] = s;
  if (s->received) t.by_file[s->file_key] = s;
}

PlexaRec *find_received(int fd) {
  const uint64_t key = file_key(fd);
  Table &t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.by_file.find(key);
  if (it == t.by_file.end() || !try_retain(it->second)) return nullptr;
  return it->second;
}

uint64_t key_of_file(int fd) { return file_key(fd); }

// On success the record owns fd; on failure the caller still has to close it. The pixel size is
// left at 0, and the caller must set it before using descriptor(), which computes the page's
// address from it.
PlexaRec *map_surface(int fd, size_t file_size, bool writable) {
  void *base = mmap(nullptr, file_size, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return nullptr;
  auto *s = new PlexaRec;
  s->fd = fd;
  s->base = base;
  s->mapped = file_size;
  return s;
}

Descriptor *descriptor(PlexaRec *s) {
  return reinterpret_cast<Descriptor *>(static_cast<uint8_t *>(s->base) + descriptor_offset(s->size));
}

// Callers hold the surface's lock once other threads can reach its properties, since the
// dictionary is read here without taking it.
void write_properties(PlexaRec *s) {
  Descriptor *d = descriptor(s);
  uint32_t length = 0;
  if (s->properties && BQDictionaryGetCount(reinterpret_cast<BQDictionaryRef>(s->properties)) > 0) {
    if (BQDataRef data = BQPropertyListCreateData(s->properties, kBQPropertyListBinaryFormat, nullptr)) {
      const BQIndex n = BQDataGetLength(data);
      // A list larger than the 4056 bytes of room is not stored: the length becomes 0 and the page
      // announces no properties, though the record keeps them.
      if (n > 0 && size_t(n) <= sizeof d->properties) {
        std::memcpy(d->properties, BQDataGetBytePtr(data), size_t(n));
        length = uint32_t(n);
      }
      BQRelease(data);
    }
  }
  d->properties_length = length;
}

}  // namespace plexa

using namespace plexa;

extern "C" {

PlexaRef PlexaCreateWithSize(uint32_t width, uint32_t height, uint32_t bytes_per_element, uint32_t pixel_format) {
  if (width == 0 || height == 0 || bytes_per_element == 0) return nullptr;
  size_t row = 0, size = 0;
  if (__builtin_mul_overflow(size_t(width), size_t(bytes_per_element), &row) || row > SIZE_MAX - 63) return nullptr;
  // Width 100 at 4 bytes gives 400, rounded up to 448. With height 10 that is 4480 pixel bytes, so
  // with 4096-byte pages the descriptor sits at 8192 and the file is 12288 bytes long.
  row = (row + 63) & ~size_t(63);
  if (__builtin_mul_overflow(row, size_t(height), &size) || size > size_t(INT64_MAX) / 2) return nullptr;
  const size_t file_size = descriptor_offset(size) + page_size();
  const int fd = memfd_create("plexa", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(file_size)) != 0) {
    close(fd);
    return nullptr;
  }
  PlexaRec *s = map_surface(fd, file_size, true);
  if (!s) {
    close(fd);
    return nullptr;
  }
  s->size = size;
  s->width = width;
  s->height = height;
  s->bytes_per_element = bytes_per_element;
  s->row_bytes = row;
  s->pixel_format = pixel_format;
  // Comes before the page is filled in because it chooses the id that the page records.
  register_surface(s, 0);
  Descriptor *d = descriptor(s);
  // ftruncate extended an empty file with zeros, so the use count and the properties length start
  // at 0 without being stored here.
  d->magic = Descriptor::kMagic;
  d->version = 1;
  d->id = s->id;
  d->width = width;
  d->height = height;
  d->bytes_per_element = bytes_per_element;
  d->row_bytes = uint32_t(row);
  d->pixel_format = pixel_format;
  return s;
}

PlexaRef PlexaCreate(BQDictionaryRef properties) {
  if (!properties) return nullptr;
  auto number = [&](const char *key, uint32_t *out) {
    BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
    auto value = static_cast<BQNumberRef>(BQDictionaryGetValue(properties, name));
    BQRelease(name);
    int64_t n = 0;
    // The type is checked before the number is read, and a value such as -1 or 4294967296 is
    // refused instead of being cut to 32 bits.
    if (!value || BQGetTypeID(value) != BQNumberGetTypeID() || !BQNumberGetValue(value, kBQNumberSInt64Type, &n) ||
        n < 0 || n > int64_t(UINT32_MAX))
      return false;
    *out = uint32_t(n);
    return true;
  };
  uint32_t width = 0, height = 0, bpe = 0, format = 0;
  if (!number(kPlexaWidth, &width) || !number(kPlexaHeight, &height) || !number(kPlexaBytesPerElement, &bpe))
    return nullptr;
  // Optional: a missing or unusable format leaves 0.
  number(kPlexaPixelFormat, &format);
  PlexaRef s = PlexaCreateWithSize(width, height, bpe, format);
  if (!s) return nullptr;
  for (const char *key : {kPlexaColorSpace, kPlexaPixelAspect, kPlexaCleanRect}) {
    BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
    if (BQTypeRef value = BQDictionaryGetValue(properties, name)) PlexaSetValue(s, key, value);
    BQRelease(name);
  }
  return s;
}

PlexaRef PlexaRetain(PlexaRef surface) {
  // Relaxed order is enough because the caller already holds a reference, so the count cannot
  // reach 0 meanwhile.
  if (surface != nullptr) surface->count.fetch_add(1, std::memory_order_relaxed);
  return surface;
}

void PlexaRelease(PlexaRef surface) {
  // fetch_sub returns the count before the decrement, so 1 marks the last reference. From here
  // until the entries are erased, look-ups can still find the surface, but try_retain refuses it.
  if (surface == nullptr || surface->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.by_id.find(surface->id);
    if (it != t.by_id.end() && it->second == surface) t.by_id.erase(it);
    if (surface->received) {
      auto f = t.by_file.find(surface->file_key);
      // Another surface received over the same file may have replaced this entry while this one
      // was dying; that newer entry must stay.
      if (f != t.by_file.end() && f->second == surface) t.by_file.erase(f);
    }
  }
  if (surface->properties) BQRelease(surface->properties);
  munmap(surface->base, surface->mapped);
  close(surface->fd);
  delete surface;
}

PlexaID PlexaGetID(PlexaRef surface) { return surface ? surface->id : 0; }

PlexaRef PlexaLookup(PlexaID id) {
  if (id == 0) return nullptr;
  Table &t = table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.by_id.find(id);
  if (it == t.by_id.end() || !try_retain(it->second)) return nullptr;
  return it->second;
}

// The use count does not keep the surface alive; only references do.
void PlexaIncrementUseCount(PlexaRef surface) {
  if (surface) descriptor(surface)->use_count.fetch_add(1, std::memory_order_acq_rel);
}

void PlexaDecrementUseCount(PlexaRef surface) {
  if (!surface) return;
  // Never below 0, whatever another process did to the count.
  auto &count = descriptor(surface)->use_count;
  // A failed exchange reloads n, so the test above 0 is made again on the current value before
  // each attempt.
  int32_t n = count.load(std::memory_order_acquire);
  while (n > 0 && !count.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
}

int32_t PlexaGetUseCount(PlexaRef surface) {
  return surface ? descriptor(surface)->use_count.load(std::memory_order_acquire) : 0;
}

bool PlexaIsInUse(PlexaRef surface) { return PlexaGetUseCount(surface) > 0; }

// Counts nested locks but does not keep other threads out of the pixels: the mutex is held only
// for the bookkeeping. The options are ignored here; those given to the unlock decide whether the
// seed moves.
int32_t PlexaLock(PlexaRef surface, uint32_t, uint32_t *seed) {
  if (surface == nullptr) return -1;
  std::lock_guard<std::mutex> hold(surface->lock);
  surface->lock_count++;
  if (seed != nullptr) *seed = surface->seed;
  return 0;
}

int32_t PlexaUnlock(PlexaRef surface, uint32_t options, uint32_t *seed) {
  if (surface == nullptr) return -1;
  std::lock_guard<std::mutex> hold(surface->lock);
  // An unlock without a matching lock fails and leaves the caller's seed variable untouched.
  if (surface->lock_count == 0) return -1;
  surface->lock_count--;
  // From seed 4, an unlock with options 0 gives 5, while one with bit 0 set leaves 4.
  if ((options & 1) == 0) surface->seed++;
  if (seed != nullptr) *seed = surface->seed;
  return 0;
}

uint32_t PlexaGetSeed(PlexaRef surface) {
  if (!surface) return 0;
  std::lock_guard<std::mutex> hold(surface->lock);
  return surface->seed;
}

void *PlexaGetBaseAddress(PlexaRef surface) { return surface != nullptr ? surface->base : nullptr; }
size_t PlexaGetBytesPerRow(PlexaRef surface) { return surface != nullptr ? surface->row_bytes : 0; }
size_t PlexaGetBytesPerElement(PlexaRef surface) { return surface != nullptr ? surface->bytes_per_element : 0; }
size_t PlexaGetWidth(PlexaRef surface) { return surface != nullptr ? surface->width : 0; }
size_t PlexaGetHeight(PlexaRef surface) { return surface != nullptr ? surface->height : 0; }
size_t PlexaGetAllocSize(PlexaRef surface) { return surface != nullptr ? surface->size : 0; }
uint32_t PlexaGetPixelFormat(PlexaRef surface) { return surface != nullptr ? surface->pixel_format : 0; }
int PlexaGetFileDescriptor(PlexaRef surface) { return surface != nullptr ? surface->fd : -1; }

void PlexaSetValue(PlexaRef surface, const char *key, BQTypeRef value) {
  if (!surface || !key) return;
  BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
  std::lock_guard<std::mutex> hold(surface->lock);
  if (!surface->properties)
    surface->properties = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
  if (value)
    BQDictionarySetValue(surface->properties, name, value);
  else
    BQDictionaryRemoveValue(surface->properties, name);
  BQRelease(name);
  // Still under the lock, so the page is written from the dictionary as this call left it.
  write_properties(surface);
}

BQTypeRef PlexaCopyValue(PlexaRef surface, const char *key) {
  if (!surface || !key) return nullptr;
  BQStringRef name = BQStringCreateWithCString(key, kBQStringEncodingUTF8);
  std::lock_guard<std::mutex> hold(surface->lock);
  BQTypeRef value = surface->properties ? BQDictionaryGetValue(reinterpret_cast<BQDictionaryRef>(surface->properties), name) : nullptr;
  BQRelease(name);
  // Retained before the lock is dropped, so a concurrent PlexaSetValue cannot release the value
  // first.
  return value ? BQRetain(value) : nullptr;
}
}
