#include "toolkit/color.h"

#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "toolkit/allocator.h"
#include "toolkit/list.h"

namespace {

Ref<DXColorSpace> make_shared_space(uint32_t index) {
  switch (index) {
    case kLVColorSpaceDeviceGray:
      return DXColorSpaceCreateDeviceGray();
    case kLVColorSpaceDeviceRGB:
      return DXColorSpaceCreateDeviceRGB();
    case kLVColorSpaceDisplayRGB:
      return DXColorSpaceCreateDisplayRGB();
    case kLVColorSpaceGenericGray:
      return DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
    case kLVColorSpaceGenericRGB:
      return DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
    default:
      return DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  }
}

constexpr uint32_t kSharedSpaces = 6;
std::once_flag shared_once[kSharedSpaces];
DXColorSpace *shared_spaces[kSharedSpaces];

// The transform cache: at most three entries in the order they were made.
struct TransformEntry {
  DXColorSpace *space;          // retained
  DXColorTransform *transform;  // retained
};

sys::SpinLock cache_lock;
x_list *cache = nullptr;

void free_entries(x_list *cells) {
  for (x_list *c = cells; c; c = c->next) {
    TransformEntry *e = static_cast<TransformEntry *>(c->data);
    e->space->release();
    e->transform->release();
    x_mem_dealloc_size(sizeof(TransformEntry), e);
  }
  x_list_free_(cells, nullptr);
}

// The transform of the first entry whose space equals space, retained; null
// when there is none. Called with the cache lock held.
Ref<DXColorTransform> find_locked(DXColorSpace *space) {
  for (x_list *c = cache; c; c = c->next) {
    TransformEntry *e = static_cast<TransformEntry *>(c->data);
    if (DXColorSpaceEqualToColorSpace(e->space, space)) return Ref<DXColorTransform>(e->transform);
  }
  return Ref<DXColorTransform>();
}

}  // namespace

DXColorSpace *LVGetColorSpace(uint32_t index) {
  if (index == 0 || index > kSharedSpaces) return nullptr;
  std::call_once(shared_once[index - 1],
                 [index] { shared_spaces[index - 1] = make_shared_space(index).leak(); });
  return shared_spaces[index - 1];
}

uint32_t LVGetColorSpaceName(const DXColorSpace *space) {
  if (!space) return 0;
  for (uint32_t i = 1; i <= kSharedSpaces; i++) {
    if (LVGetColorSpace(i) == space) return i;
  }
  return 0;
}

Ref<DXColorTransform> LVRetainColorTransform(DXColorSpace *space) {
  if (!space) return Ref<DXColorTransform>();
  {
    std::lock_guard<sys::SpinLock> guard(cache_lock);
    Ref<DXColorTransform> hit = find_locked(space);
    if (hit) return hit;
  }

  // Made outside the spin lock, which guards only the list itself.
  Ref<DXColorTransform> made = DXColorTransformCreate(space);
  if (!made) return made;
  TransformEntry *entry = static_cast<TransformEntry *>(x_mem_alloc_size(sizeof(TransformEntry)));
  if (!entry) return made;
  entry->space = static_cast<DXColorSpace *>(space->retain());
  entry->transform = static_cast<DXColorTransform *>(made->retain());
  x_list *cell = x_list_prepend_(nullptr, entry, nullptr);

  x_list *dropped = nullptr;
  Ref<DXColorTransform> result;
  {
    std::lock_guard<sys::SpinLock> guard(cache_lock);
    result = find_locked(space);  // another thread may have made one meanwhile
    if (!result) {
      while (x_list_length(cache) > 2) {
        x_list *oldest = cache;
        cache = cache->next;
        oldest->next = dropped;
        dropped = oldest;
      }
      cache = x_list_concat(cache, cell);
      cell = nullptr;
      result = made;
    }
  }
  if (cell) free_entries(cell);
  free_entries(dropped);
  return result;
}

void LV_DXColorGetRGBComponents(DXColor *color, DXColorSpace *space, double out[4]) {
  if (!color) return;
  if (color->pattern()) {
    // A pattern colour has no components of a space: black at its alpha.
    out[0] = out[1] = out[2] = 0;
    out[3] = color->alpha();
    return;
  }
  Ref<DXColorTransform> t = LVRetainColorTransform(space);
  if (t) {
    double converted[4];
    if (t->convert(color->colorSpace(), color->components(), converted)) {
      const size_t n = space->componentCount() < 3 ? space->componentCount() : 3;
      for (size_t i = 0; i < n; i++) out[i] = converted[i];
    }
  }
  out[3] = color->alpha();
}

void LV_DXColorGetRGBFloatComponents(DXColor *color, DXColorSpace *space, float out[4]) {
  double wide[4] = {out[0], out[1], out[2], out[3]};
  LV_DXColorGetRGBComponents(color, space, wide);
  for (int i = 0; i < 4; i++) out[i] = static_cast<float>(wide[i]);
}

Ref<DXColor> LV_DXPatternColorCreate(DXPattern *pattern) { return DXColorCreateWithPattern(pattern, 1.0); }
