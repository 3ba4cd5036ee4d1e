#ifndef HELVIN_PLATFORM_DIZUZI_SERVER_ARTWORK_CACHE_H
#define HELVIN_PLATFORM_DIZUZI_SERVER_ARTWORK_CACHE_H

// The shared artwork cache: values (byte blocks) under 64-bit keys that
// every process of the user shares. Each value is a file of a private
// folder (mode 0700, owned by the user) in the user's runtime folder,
// written under a temporary name and renamed into place, so readers never
// see half a value; an acquire maps the files read-only and a token holds
// those mappings until it is released. A size cap removes the least
// recently used values (by file time, which an acquire refreshes) when an
// insertion passes it. A namespace is a cache of its own in a subfolder,
// so equal keys of different owners never meet.

#include <cstddef>
#include <cstdint>
#include <string>

struct DXSArtworkCache;
using DXSArtworkCacheRef = DXSArtworkCache *;

// The user's cache (a folder "artwork" beside the published port names),
// or null when no safe folder can be had.
DXSArtworkCacheRef DXSSharedArtworkCache();
// A cache over the folder, which is made private or refused (null); the
// cap in bytes (0: no cap). Lives for the rest of the process.
DXSArtworkCacheRef DXSArtworkCacheCreateAtPath(const char *folder, size_t cap);
// The cache of a namespace inside the cache (one object per name, living
// for the rest of the process); null when its folder cannot be made safe.
DXSArtworkCacheRef DXSCacheNamespace(DXSArtworkCacheRef cache, const std::string &name);
// The folder of a cache.
std::string DXSCacheFolder(DXSArtworkCacheRef cache);

// Looks up count keys; true when all are present, with each value's bytes
// (read-only, mapped) and size, and one token (never 0) holding them all.
bool DXSCacheAcquireValues(DXSArtworkCacheRef cache, const uint64_t *keys, const void **values, size_t *sizes,
                           size_t count, uint32_t *token);
// Copies the values into the cache under the keys; false when one could
// not be stored.
bool DXSCacheInsertValues(DXSArtworkCacheRef cache, const uint64_t *keys, const void *const *values,
                          const size_t *sizes, size_t count);
// Lets go of what a token holds; an unknown token does nothing.
void DXSCacheReleaseValues(DXSArtworkCacheRef cache, uint32_t token);

#endif
