// The bitmap-context cache: a list of records, newest first, that lives as
// long as the process (records are never freed, as contexts are few: one
// per layout, colour space and thread drawing at once).

#include "server/backing_store/bitmap_context_cache.h"

#include <mutex>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/libsystem/spin_lock.h"
#include "render/images/pixel_format.h"
#include "toolkit/allocator.h"

namespace {

struct Record {
  Record *next;
  DXContextRef context;
  DXColorSpace *space;  // one reference
  uint32_t bitmap_info;
  uint32_t in_use;
};

sys::SpinLock context_lock;
Record *context_list = nullptr;

bool same_space(DXColorSpace *a, DXColorSpace *b) { return a == b || (a && b && DXColorSpaceEqualToColorSpace(a, b)); }

}  // namespace

DXContextRef LVGetCachedDXBitmapContext(void *data, size_t width, size_t height, uint32_t format, size_t rowbytes,
                                        DXColorSpace *space) {
  const uint32_t info = LV::Render::format_bitmap_info(format);
  const size_t bpc = LV::Render::format_bpc(format);
  const size_t bpp = LV::Render::format_bpp(format);
  if (!data || bpp == 0) return nullptr;
  // Alpha-only layouts have no colour space.
  DXColorSpace *used = (info & kDXBitmapAlphaInfoMask) == kDXImageAlphaOnly || info == 0 ? nullptr : space;
  {
    std::lock_guard<sys::SpinLock> guard(context_lock);
    for (Record *r = context_list; r; r = r->next) {
      if (r->in_use || r->bitmap_info != info || !same_space(r->space, used)) continue;
      if (!DXBitmapContextSetData(r->context, 0, 0, width, height, data, bpc, bpp, rowbytes)) continue;
      r->in_use = 1;
      return r->context;
    }
  }
  DXContextRef context = DXBitmapContextCreate(data, width, height, bpc, rowbytes, used, info);
  if (!context) return nullptr;
  auto *r = static_cast<Record *>(x_mem_alloc0_bucket(int((sizeof(Record) + 7) / 8 - 1)));
  if (!r) return context;  // works uncached; released when given back
  r->context = context;
  r->space = used;
  if (used) used->retain();
  r->bitmap_info = info;
  r->in_use = 1;
  std::lock_guard<sys::SpinLock> guard(context_lock);
  r->next = context_list;
  context_list = r;
  return context;
}

void LVReleaseCachedDXBitmapContext(DXContextRef context) {
  if (!context) return;
  {
    std::lock_guard<sys::SpinLock> guard(context_lock);
    for (Record *r = context_list; r; r = r->next) {
      if (r->context != context) continue;
      // Flushed now: the memory may be gone by the context's next use.
      DXContextFlush(context);
      DXContextResetState(context);
      r->in_use = 0;
      return;
    }
  }
  DXContextRelease(context);
}

size_t LVCachedDXBitmapContextCount() {
  std::lock_guard<sys::SpinLock> guard(context_lock);
  size_t n = 0;
  for (Record *r = context_list; r; r = r->next) ++n;
  return n;
}
