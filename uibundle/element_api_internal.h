// What the element API keeps, and the seams its tests use: opening a
// bundle with a kind of the caller's, choosing the artwork cache and the
// file that sets the queue depth.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "helvin/ZREElement.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/server/artwork_cache.h"
#include "platform/razador/url.h"
#include "uibundle/bundle_base.h"
#include "uibundle/element_key.h"
#include "uibundle/lru_queue.h"

struct ZREBundleTable;

struct ZREProvider {
  ZREElement* element;
  int32_t offset, length;
};

// An element record. The key comes first: the queue compares records by
// the 64-bit value at their start, so a bare key is a probe.
struct ZREElement {
  uint64_t key = 0;
  uint32_t state = 0, flags = 0;
  uint32_t width = 0, height = 0;
  int32_t rows = 0, columns = 0;
  DXRect labelRect{}, durnelRect{}, figureRect{};
  float labelBaseline = 0;
  Ref<MRData> data;
  Ref<DXImage> images[9];
  uint32_t cacheToken = 0;
  uint16_t providerCount = 0, useCount = 0;
  const uint8_t* bytes = nullptr;
  ZREProvider providers[9]{};
  DXSArtworkCacheRef cache = nullptr;  // the cache cacheToken belongs to
  ZREBundleTable* table = nullptr;      // null once the bundle is closed
  bool dropping = false;
};

struct ZREBundle {
  Ref<MRURL> url;
  Ref<JXUIBundleBase> bundle;
  int32_t kind = 0;
};

struct ZREBundleTable {
  uibundle::Taxonomy taxonomy;
  Ref<ZRELRUQueue> lru;
  ZREBundle* bundle = nullptr;
  DXSArtworkCacheRef cache = nullptr;  // the bundle's namespace of the artwork cache
};

namespace zre {

// Opens a bundle folder with a kind already made (not yet initialised).
ZREBundleRef openBundleWithKind(BQURLRef url, Ref<JXUIBundleBase> kind);
// The artwork cache the API uses from now on (null: none); until called,
// the user's shared cache.
void setArtworkCache(DXSArtworkCacheRef cache);
// The file whose fourth line sets the queue depth ("/CacheSetup.txt").
void setCacheSetupPath(const std::string& path);
// The queue depth now.
int32_t lruDepth();
// The bundle's table, or null (under the API's lock).
ZREBundleTable* tableOf(ZREBundleRef bundle);

}  // namespace zre
