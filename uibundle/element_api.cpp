// The element API: bundles, elements by path, flags and scale, their
// pixels shared through the artwork cache, the per-bundle queue of
// recently used elements.

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <set>

#include "platform/boquel/preferences.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "uibundle/bundle2.h"
#include "uibundle/element_api_internal.h"
#include "uibundle/element_data.h"

using uibundle::ElementHeader;
using uibundle::ElementPiece;

namespace {

// The lock of every table, queue and element; recursive because releasing
// an image calls back into the provider callbacks.
std::recursive_mutex& apiLock() {
  static std::recursive_mutex lock;
  return lock;
}

// One instance serves the whole process and is guarded by apiLock. The depth applies to every
// bundle's queue, and the two path sets let a bad path be logged once per kind of message.
struct State {
  std::map<ZREBundle*, std::unique_ptr<ZREBundleTable>> tables;
  int32_t lruDepth = 20;
  std::set<std::string> reportedPaths1, reportedPaths2;
  bool cacheChosen = false;
  DXSArtworkCacheRef cache = nullptr;
  std::string cacheSetupPath = "/CacheSetup.txt";
};

State& state() {
  // Allocated once and not destroyed at exit, so code running during static destruction can still
  // reach it.
  static State* s = new State;
  return *s;
}

bool shouldLogPaths() {
  // Read on the first call only; a later change of the preference shows in the next process.
  static const bool log = BQPreferencesGetAppBooleanValue(MRSTR("ZRELogInvalidPaths").get(),
                                                          kBQPreferencesCurrentApplication, nullptr);
  return log;
}

DXSArtworkCacheRef rootCache() {
  State& s = state();
  // The flag tells "null was chosen" from "nothing was chosen". Testing the pointer alone would
  // bring the shared cache back after setArtworkCache(nullptr).
  return s.cacheChosen ? s.cache : DXSSharedArtworkCache();
}

bool sameKey(const void* entry, const void* probe) {
  // Reads just the first eight bytes of each side, so either may be a full element record or a
  // bare key.
  return *static_cast<const uint64_t*>(entry) == *static_cast<const uint64_t*>(probe);
}

// The newest change time of anything in the folder's tree, in
// nanoseconds; a bundle edited in place gets a new namespace.
int64_t newestChange(const std::string& folder, int depth) {
  struct stat st;
  // lstat takes a symbolic link's own change time and does not follow it, which keeps link loops
  // out of the walk. An unreadable entry gives 0 and leaves the maximum alone.
  if (lstat(folder.c_str(), &st) != 0) return 0;
  int64_t newest = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  // The bundle folder is depth 0, so a directory at depth 9 still counts with its own time but is
  // not opened.
  if (!S_ISDIR(st.st_mode) || depth > 8) return newest;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return newest;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    newest = std::max(newest, newestChange(folder + "/" + e->d_name, depth + 1));
  }
  closedir(dir);
  return newest;
}

// The bundle's own part of the artwork cache: its canonical path and the
// newest change time of its files.
DXSArtworkCacheRef bundleCache(const std::string& path) {
  DXSArtworkCacheRef root = rootCache();
  if (!root) return nullptr;
  char* canonical = realpath(path.c_str(), nullptr);
  std::string name = canonical ? canonical : path;
  std::free(canonical);
  // A newest change at 5 s turns "/B" into "/B@5000000000". The name is worked out when the bundle
  // is opened, so a bundle that stays open keeps its namespace even if its files change.
  name += "@" + std::to_string(newestChange(name, 0));
  return DXSCacheNamespace(root, name);
}

void readCacheSetup() {
  State& s = state();
  Ref<MRData> data = MRData::dataWithContentsOfFile(s.cacheSetupPath.c_str());
  std::string text = data ? std::string(static_cast<const char*>(data->bytes()), data->length()) : std::string();
  // A missing file gives empty text, and the present depth is passed along with it. Since the
  // depth is shared, opening or reloading one bundle can change the limit for all of them.
  s.lruDepth = uibundle::depthFromCacheSetup(text, s.lruDepth);
}

std::unique_ptr<ZREBundleTable> makeTable(ZREBundle* handle) {
  auto table = std::make_unique<ZREBundleTable>();
  std::string path = handle->url->fileSystemPath();
  table->taxonomy = uibundle::readTaxonomy(path);
  table->lru = ZRELRUQueue::queueWithComparisonFunction(&sameKey);
  table->bundle = handle;
  table->cache = bundleCache(path);
  readCacheSetup();
  return table;
}

bool imageHeldElsewhere(const DXImage* image) {
  if (!image) return false;
  // The element's own reference accounts for one count on the image, and the image for one on its
  // provider. Anything above that means someone outside still holds the pixels.
  return image->retainCount() > 1 || (image->dataProvider() && image->dataProvider()->retainCount() > 1);
}

bool anyImageHeldElsewhere(const ZREElement* e) {
  for (const Ref<DXImage>& image : e->images)
    if (imageHeldElsewhere(image.get())) return true;
  return false;
}

void releaseSharedCacheIfAppropriate(ZREElement* e) {
  // Images read straight from the cached memory, so the token must stay held while a caller uses
  // the element or a provider is alive. Zeroing it afterwards prevents a second release and tells
  // createElement that the old bytes can't be reused.
  if (e->useCount == 0 && e->providerCount == 0 && e->cacheToken != 0) {
    DXSCacheReleaseValues(e->cache, e->cacheToken);
    e->cacheToken = 0;
  }
}

void destroyElement(ZREElement* e) {
  // Dropping an image can call releaseProvider at once, on this same thread. The flag stops that
  // callback from deleting the record while this loop is still walking its images.
  e->dropping = true;
  for (Ref<DXImage>& image : e->images) image = nullptr;
  e->dropping = false;
  e->data = nullptr;
  // If providers remain, the record must outlive this call, because they point into its providers
  // array; releaseProvider then deletes it. That needs a null table, which the callers set
  // beforehand.
  if (e->providerCount == 0) {
    releaseSharedCacheIfAppropriate(e);
    delete e;
  }
}

// An element whose bundle was closed goes once nobody uses it: its own
// images first, the record when the last provider has gone.
void dropOrphanIfUnused(ZREElement* e) {
  if (e->table || e->useCount != 0 || e->dropping) return;
  destroyElement(e);
}

const void* getBytePointer(void* info) {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  auto* p = static_cast<ZREProvider*>(info);
  // The address is looked up through the element on each call, so an image kept from earlier
  // follows the element when acquireCached moves it to other bytes.
  return p->element->bytes + p->offset;
}

void releaseBytePointer(void*, const void*) { std::lock_guard<std::recursive_mutex> hold(apiLock()); }

void releaseProvider(void* info) {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  ZREElement* e = static_cast<ZREProvider*>(info)->element;
  --e->providerCount;
  releaseSharedCacheIfAppropriate(e);
  // Only the last provider of a closed or evicted element may free the record. While dropping is
  // set, destroyElement is still at work and does the deletion itself.
  if (!e->table && e->useCount == 0 && !e->dropping && e->providerCount == 0) {
    e->data = nullptr;
    delete e;
  }
}

const DXDataProviderDirectCallbacks kProviderCallbacks = {0, &getBytePointer, &releaseBytePointer, nullptr,
                                                          &releaseProvider};

// Fills an element from its data: header, rectangles, one image per piece.
bool fillElement(ZREElement* e, uint32_t stateArg, uint32_t flags) {
  ElementHeader h;
  // Copied out instead of cast, so the data needs no particular alignment; the pieces below are
  // read the same way.
  std::memcpy(&h, e->bytes, sizeof h);
  e->state = stateArg;
  e->flags = flags;
  e->width = static_cast<uint32_t>(h.width);
  e->height = static_cast<uint32_t>(h.height);
  e->rows = h.rows;
  e->columns = h.columns;
  auto rect = [](int32_t l, int32_t b, int32_t r, int32_t t) {
    // Edges become origin and size: left -2 and right 5 give x -2 and width 7. The subtraction is
    // done in 64 bits so that edges far apart cannot overflow.
    return DXRect{{double(l), double(b)}, {double(int64_t{r} - l), double(int64_t{t} - b)}};
  };
  e->labelRect = rect(h.labelLeft, h.labelBottom, h.labelRight, h.labelTop);
  e->labelBaseline = static_cast<float>(h.labelBaseline);
  e->durnelRect = rect(h.durnelLeft, h.durnelBottom, h.durnelRight, h.durnelTop);
  e->figureRect = rect(h.figureLeft, h.figureBottom, h.figureRight, h.figureTop);
  int slots = h.rows * h.columns;
  for (int i = 0; i < slots; ++i) {
    ElementPiece p;
    std::memcpy(&p, e->bytes + h.pieceOffset + h.pieceSize * i, sizeof p);
    // Written before the reuse test below, because a kept image's provider points at this very
    // entry and must see the new offset. A piece of 10 by 4 pixels has a length of 160 bytes.
    e->providers[i] = ZREProvider{e, p.pixelOffset, 4 * p.width * p.height};
    Ref<DXImage>& slot = e->images[i];
    // An image of the same size is kept, so pointers handed out by ZREElementGetImage stay good
    // when the element is requested again.
    if (slot && e->providerCount != 0 && slot->width() == static_cast<size_t>(p.width) &&
        slot->height() == static_cast<size_t>(p.height))
      continue;
    // One more would wrap the 16-bit count to 0 and make the element look free of providers.
    if (e->providerCount == UINT16_MAX) return false;
    Ref<DXDataProvider> provider =
        DXDataProviderCreateDirectAccess(&e->providers[i], static_cast<size_t>(e->providers[i].length), &kProviderCallbacks);
    if (!provider) return false;
    // Counted before the old image is dropped. Otherwise the drop could bring the count to 0 on an
    // idle element and give back the cache token whose bytes are being used here.
    ++e->providerCount;
    slot = nullptr;
    // An empty piece has no image. Its provider is released as this loop step ends, and
    // releaseProvider takes the count down again.
    if (p.width == 0 || p.height == 0) continue;
    Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
    slot = DXImageCreate(static_cast<size_t>(p.width), static_cast<size_t>(p.height), 8, 32,
                         static_cast<size_t>(p.width) * 4, space.get(), kDXImageAlphaPremultipliedLast,
                         provider.get(), nullptr, false, kDXRenderingIntentDefault);
  }
  // Clears images left over from an earlier fill with a larger grid.
  for (int i = slots; i < 9; ++i) e->images[i] = nullptr;
  return true;
}

// Points the element at cached data when the cache holds valid data for
// its key.
bool acquireCached(ZREElement* e, DXSArtworkCacheRef cache) {
  const void* value = nullptr;
  size_t size = 0;
  uint32_t token = 0;
  if (!DXSCacheAcquireValues(cache, &e->key, &value, &size, 1, &token)) return false;
  // Checked before the element is touched, so on failure it keeps its former bytes and token.
  if (!uibundle::elementDataIsValid(value, size)) {
    DXSCacheReleaseValues(cache, token);
    return false;
  }
  // The element's earlier token (its images may still read through it) is
  // given back once the new one is held.
  if (e->cacheToken != 0) DXSCacheReleaseValues(e->cache, e->cacheToken);
  e->bytes = static_cast<const uint8_t*>(value);
  e->cacheToken = token;
  e->cache = cache;
  // The bytes now lie in the cache, so a private copy is no longer needed.
  e->data = nullptr;
  return true;
}

void evict(ZREBundleTable* table) {
  // The excess is fixed before the loop, so putting busy elements back cannot make it run forever.
  // With depth 20 and 23 elements it pops three times; if one of them is busy, 21 remain until a
  // later call.
  int32_t excess = table->lru->count() - state().lruDepth;
  for (int32_t i = 0; i < excess; ++i) {
    auto* e = static_cast<ZREElement*>(table->lru->popLast());
    if (!e) return;
    if (e->useCount != 0 || anyImageHeldElsewhere(e)) {
      table->lru->insert(e);
      continue;
    }
    // Cleared first, so that a provider released later knows the record is out of the queue and
    // may be deleted.
    e->table = nullptr;
    destroyElement(e);
  }
}

ZREElementRef createElement(ZREBundleRef bundle, BQStringRef path, uint32_t stateArg, uint32_t flags, float scale) {
  if (!bundle || !path) return nullptr;
  if (scale < 1.0f)
    MRLog("ZRECreateElement: scale %f must be handled by Pelorin\n", static_cast<double>(scale));
  MRAutoreleasePool pool;
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  State& s = state();
  auto it = s.tables.find(bundle);
  if (it == s.tables.end()) return nullptr;
  ZREBundleTable* table = it->second.get();
  // The root cache is looked up afresh, while the bundle's namespace dates from its opening.
  // Choosing a null cache therefore stops element creation for bundles already open too.
  if (!rootCache() || !table->cache) {
    MRLog("ZRERender - fatal error: no artwork cache");
    return nullptr;
  }
  if (flags & kZREElementReloadTaxonomy) {
    // Only this bundle's taxonomy is read again; its elements stay.
    table->taxonomy = uibundle::readTaxonomy(bundle->url->fileSystemPath());
    readCacheSetup();
    // Null is the normal result of a reload request; no element is made.
    return nullptr;
  }
  uint64_t key = 0;
  bool hashed = false;
  if (!uibundle::elementKey(table->taxonomy, path, flags, scale, &key, &hashed)) return nullptr;
  std::string pathText = path->utf8();
  if (hashed && shouldLogPaths() && s.reportedPaths1.insert(pathText).second)
    MRLog("***** requested invalid token %@ - fallback to setPath", path);

  // The bare key works as a probe because sameKey reads only the first eight bytes.
  auto* e = static_cast<ZREElement*>(table->lru->contains(&key));
  bool fresh = !e;
  // Refused here because the increment at the end would wrap the count to 0 and make a used
  // element look idle.
  if (e && e->useCount == UINT16_MAX) return nullptr;
  if (fresh) {
    e = new (std::nothrow) ZREElement;
    if (!e) return nullptr;
    e->key = key;
    e->table = table;
  }
  JXUIBundleBase* object = bundle->bundle.get();
  // Path and phase are set on the shared bundle object and then used by dataForPPI, so the whole
  // sequence has to run under one lock.
  object->lock();
  bool ok = false;
  try {
    // A record that still holds its data serves again as it is.
    ok = (e->cacheToken != 0 || e->data) && e->bytes;
    if (!ok) ok = acquireCached(e, table->cache);
    if (!ok) {
      if (!object->verifyPath(path)) {
        if (shouldLogPaths() && s.reportedPaths2.insert(pathText).second)
          MRLog("**** node path %@ can not be resolved by setPath.", path);
      } else {
        object->setPath(path);
        // The low eight bits of the flags are a fraction of 256: 64 gives 0.25, and 255 gives
        // about 0.996, so 1 is not reached.
        object->setPhase(static_cast<float>(flags & 0xFFu) / 256.0f);
        // Scale 1 stands for 100 pixels per inch, so scale 2 asks for 200.
        Ref<MRData> data = object->dataForPPI(scale * 100.0f);
        if (data) {
          const void* bytes = data->bytes();
          size_t size = data->length();
          // Inserted and then acquired again, so that the element reads the cache's copy and the
          // local data can go.
          DXSCacheInsertValues(table->cache, &e->key, &bytes, &size, 1);
          ok = acquireCached(e, table->cache);
          if (!ok) {
            if (e->cacheToken != 0) {
              DXSCacheReleaseValues(e->cache, e->cacheToken);
              e->cacheToken = 0;
            }
            // The cache did not take the data or give it back, so the element keeps its own
            // reference, and bytes points into that.
            e->data = data;
            e->bytes = static_cast<const uint8_t*>(data->bytes());
            ok = true;
          }
        }
      }
    }
    // Runs for a reused record as well, so its state and flags become those of the latest request.
    if (ok) ok = fillElement(e, stateArg, flags);
    if (ok) {
      table->lru->insert(e);
      evict(table);
      ++e->useCount;
    }
  } catch (const std::exception& ex) {
    // Caught here so that unlock and quiesce still run and the exception does not leave through
    // the C functions.
    MRLog("Exception %s", ex.what());
    ok = false;
  }
  object->unlock();
  object->quiesce();
  // A new record that failed has no other owner and is destroyed. One found in the queue stays
  // there for its other users.
  if (!ok && fresh) {
    e->table = nullptr;
    destroyElement(e);
  }
  return ok ? e : nullptr;
}

}  // namespace

namespace zre {

void setArtworkCache(DXSArtworkCacheRef cache) {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  // Set even for null, which makes "no cache" a choice. Bundles already open keep the namespace
  // they got from the former cache.
  state().cacheChosen = true;
  state().cache = cache;
}

void setCacheSetupPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  state().cacheSetupPath = path;
}

int32_t lruDepth() {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  return state().lruDepth;
}

ZREBundleTable* tableOf(ZREBundleRef bundle) {
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  // Searches by address without reading through the handle, so an unknown one just gives null. The
  // table found is freed by ZRECloseBundle.
  auto it = state().tables.find(bundle);
  return it == state().tables.end() ? nullptr : it->second.get();
}

ZREBundleRef openBundleWithKind(BQURLRef url, Ref<JXUIBundleBase> kind) {
  if (!url || !kind) return nullptr;
  std::string path = url->fileSystemPath();
  struct stat st;
  // A folder counts as a bundle only if it holds Contents/id.plist; otherwise nothing has been
  // allocated yet and null is returned.
  if (path.empty() || stat((path + "/Contents/id.plist").c_str(), &st) != 0) {
    MRLog("Use of JXUIBundle1 is deprecated.");
    return nullptr;
  }
  auto* handle = new ZREBundle;
  handle->url = const_cast<MRURL*>(url);
  handle->bundle = kind;
  handle->kind = 2;
  kind->setReadOnly();
  static const float kPPIs[kJXUILevelCount] = {100, 125, 150, 200, 400};
  kind->initialize(kPPIs);
  kind->setBundlePath(MRString::stringWithUTF8String(path.c_str()).get());
  // Needed before makeTable, which may change the shared queue depth, and not only for the
  // insertion into the map.
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  state().tables[handle] = makeTable(handle);
  return handle;
}

}  // namespace zre

extern "C" {

ZREBundleRef ZREOpenBundle(BQURLRef url) { return zre::openBundleWithKind(url, MRMake<JXUIBundle2>()); }

void ZRECloseBundle(ZREBundleRef bundle) {
  if (!bundle) return;
  {
    std::lock_guard<std::recursive_mutex> hold(apiLock());
    auto it = state().tables.find(bundle);
    if (it != state().tables.end()) {
      // Idle elements go now; held ones when their last holder lets go.
      std::unique_ptr<ZREBundleTable> table = std::move(it->second);
      // The table was moved out first, so it lives to the end of this block, after the queued
      // elements have lost their pointer to it.
      state().tables.erase(it);
      while (auto* e = static_cast<ZREElement*>(table->lru->popLast())) {
        e->table = nullptr;
        // Elements still in use are left with a null table; ZREReleaseElement later finds them
        // orphaned and destroys them.
        if (e->useCount == 0) destroyElement(e);
      }
    }
  }
  delete bundle;
}

ZREElementRef ZRECreateElement(ZREBundleRef bundle, BQStringRef path, uint32_t stateArg, uint32_t flags,
                               float scale) {
  return createElement(bundle, path, stateArg, flags, scale);
}

ZREElementRef ZRERenderElement(ZREBundleRef bundle, BQStringRef path, uint32_t stateArg, uint32_t flags,
                               float scale) {
  std::printf("ZRERenderElement is deprecated");
  // The message has no newline, so it could otherwise sit in the buffer.
  std::fflush(stdout);
  return createElement(bundle, path, stateArg, flags, scale);
}

void ZREReleaseElement(ZREElementRef e) {
  if (!e) return;
  std::lock_guard<std::recursive_mutex> hold(apiLock());
  // These are the flags of the most recent request for this element, since fillElement overwrites
  // them each time.
  if (e->flags & kZREElementDestroyOnRelease) {
    // Not while another caller still uses it or holds one of its images.
    if (e->useCount > 1 || anyImageHeldElsewhere(e)) return;
    // Out of the queue first, so that it never finds a freed record.
    if (e->table) e->table->lru->remove(e);
    e->table = nullptr;
    e->useCount = 0;
    destroyElement(e);
    return;
  }
  // An extra release is ignored; the unsigned count would otherwise wrap to 65535 and the element
  // would never become idle.
  if (e->useCount == 0) return;
  --e->useCount;
  // Usually keeps the token, as the element's own images still have providers. An idle element
  // thus stays ready in the queue until it is evicted or its bundle is closed.
  releaseSharedCacheIfAppropriate(e);
  dropOrphanIfUnused(e);
}

ZREDimension ZREElementGetDimension(ZREElementRef e) {
  return e ? ZREDimension{e->rows, e->columns} : ZREDimension{0, 0};
}

ZREImageRef ZREElementGetImage(ZREElementRef e, int64_t row, int64_t column) {
  if (!e || row < 0 || column < 0 || row >= e->rows || column >= e->columns) return nullptr;
  // Images lie row by row: in a 3 by 3 grid, row 1 and column 2 give index 5. The pointer is
  // borrowed, so a caller who needs it beyond the element must retain it. An empty piece gives
  // null.
  return e->images[row * e->columns + column].get();
}

DXRect ZREElementGetDurnelRectangle(ZREElementRef e) { return e ? e->durnelRect : DXRect{}; }
DXRect ZREElementGetFigureRectangle(ZREElementRef e) { return e ? e->figureRect : DXRect{}; }

}  // extern "C"
