// Patterns: construction, the cache of patterns made from platform
// patterns, and the wire record.

#include "render/objects/pattern.h"

#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/libsystem/log.h"
#include "platform/libsystem/spin_lock.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/images/image.h"
#include "render/images/image_from_dximage.h"

namespace LV::Render {
namespace {

// Platform pattern → its Pattern (one reference held by the cache).
sys::SpinLock pattern_lock;
std::unordered_map<const DXPattern *, Pattern *> *pattern_cache = nullptr;

// The platform pattern is going: its entry goes too.
void pattern_deleted(DXPattern *pattern, void *) {
  Pattern *removed = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(pattern_lock);
    if (!pattern_cache) return;
    auto it = pattern_cache->find(pattern);
    if (it == pattern_cache->end()) return;
    removed = it->second;
    pattern_cache->erase(it);
  }
  removed->unref();
}

bool finite_rect(const DXRect &r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool finite_matrix(const DXAffineTransform &m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The cache entry's Pattern with one more reference when it was made for
// an equal space; null otherwise. Under pattern_lock.
Pattern *cached_pattern(const DXPattern *pattern, DXColorSpace *space) {
  if (!pattern_cache) return nullptr;
  auto it = pattern_cache->find(pattern);
  if (it == pattern_cache->end() || !LV_DXColorSpaceEqualToColorSpace(it->second->color_space(), space))
    return nullptr;
  return static_cast<Pattern *>(it->second->ref());
}

}  // namespace

Ref<Pattern> Pattern::new_pattern(DXAffineTransform const &transform, DXRect const &cell, double step_x,
                                  double step_y, uint32_t tiling, Texture *image) {
  Ref<Pattern> p = Ref<Pattern>::adopt(new (std::nothrow) Pattern);
  if (!p) return nullptr;
  p->transform_ = transform;
  p->cell_ = cell;
  p->step_x_ = step_x;
  p->step_y_ = step_y;
  p->tiling_ = tiling;
  p->image_ = image;
  return p;
}

Ref<Pattern> Pattern::new_pattern(DXPattern *pattern, DXColorSpace *space) {
  if (!pattern || DXPatternGetType(pattern) != kDXPatternTypeTiling) return nullptr;
  const DXRect bounds = DXPatternGetBounds(pattern);
  if (!finite_rect(bounds) || !(bounds.size.width > 0) || !(bounds.size.height > 0)) return nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(pattern_lock);
    if (!pattern_cache) {
      pattern_cache = new std::unordered_map<const DXPattern *, Pattern *>;
      DXPatternAddWillDeallocateCallback(pattern_deleted, nullptr);
    }
    if (Pattern *found = cached_pattern(pattern, space)) return Ref<Pattern>::adopt(found);
  }
  // The cell is rendered without the lock: drawing takes far longer than
  // a spin lock may be held, and the pattern's callback may itself draw
  // with pattern colours.
  const DXSize step = DXPatternGetStep(pattern);
  Ref<Texture> cell;
  if (DXImage *own = DXPatternGetImage(pattern)) {
    cell = create_image(own, space, false);
  } else if (Ref<DXImage> drawn = create_pattern_image(pattern, space, bounds)) {
    cell = create_image(drawn.get(), space, false);
  }
  Ref<Pattern> made = new_pattern(DXPatternGetMatrix(pattern), bounds, step.width, step.height,
                                  uint32_t(DXPatternGetTiling(pattern)), cell.get());
  if (!made) return nullptr;
  made->space_ = Ref<DXColorSpace>(space);
  Pattern *replaced = nullptr;
  Pattern *found = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(pattern_lock);
    // Another thread may have made one meanwhile: the first one entered
    // stays, and this one is released (after unlocking).
    found = cached_pattern(pattern, space);
    if (!found) {
      Pattern *&slot = (*pattern_cache)[pattern];
      replaced = slot;
      slot = static_cast<Pattern *>(made->ref());
    }
  }
  if (found) return Ref<Pattern>::adopt(found);
  if (replaced) replaced->unref();
  return made;
}

size_t pattern_cache_count() {
  std::lock_guard<sys::SpinLock> guard(pattern_lock);
  return pattern_cache ? pattern_cache->size() : 0;
}

void Pattern::encode(Encoder &e) {
  e.encode_affine_transform(transform_);
  e.encode_rect(cell_);
  e.encode_dxsize(DXSize{step_x_, step_y_});
  e.encode_int8(uint8_t(tiling_));
  e.encode_object(image_.get());
}

Ref<Pattern> Pattern::decode(Decoder &d) {
  const DXAffineTransform m = d.decode_affine_transform();
  const DXRect bounds = d.decode_rect();
  const DXSize step = d.decode_dxsize();
  const uint32_t tiling = d.decode_int8();
  Ref<Object> image = d.decode_object(kTypeImage);
  if (d.error()) return nullptr;
  if (!finite_matrix(m) || !finite_rect(bounds) || !std::isfinite(step.width) || !std::isfinite(step.height)) {
    d.drop("pattern geometry is not finite");
    return nullptr;
  }
  Ref<Pattern> p = new_pattern(m, bounds, step.width, step.height, tiling, static_cast<Image *>(image.get()));
  if (!p) d.set_error();
  return p;
}

void Pattern::foreach_shmem(ShmemFunction function, void *info) {
  if (image_) image_->foreach_shmem(function, info);
}

void Pattern::show(int indent, uint32_t flags) const {
  x_log("(pattern [%g %g %g %g] [%g %g]", cell_.origin.x, cell_.origin.y, cell_.size.width, cell_.size.height,
        step_x_, step_y_);
  show_affine_transform("matrix", transform_, indent);
  show_newline(indent + 1);
  if (image_) {
    x_log("(cell ");
    show_object(image_.get(), indent + 1, flags);
    x_log(")");
  }
  x_log(")");
}

}  // namespace LV::Render
