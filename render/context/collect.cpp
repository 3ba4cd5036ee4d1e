#include "render/context/collect.h"

#include <atomic>

#include "platform/libsystem/host_clock.h"
#include "render/images/shape_image.h"
#include "render/objects/notification.h"

namespace LV::Render {
namespace {

std::atomic<uint32_t> g_feature_flags{0};

}  // namespace

void collect(double now, bool aggressive) {
  // The pool of idle shape-image bitmaps.
  ShapeImage::collect(now, aggressive);
}

}  // namespace LV::Render

extern "C" {

void LVRenderSetGlobalFeatureFlags(uint32_t flags) { LV::Render::g_feature_flags.store(flags); }

uint32_t LVRenderGetGlobalFeatureFlags(void) { return LV::Render::g_feature_flags.load(); }

void LVRenderCollect(int level) {
  if (level < 0) return;
  LV::Render::post_notification(LV::Render::kNotificationCollect, nullptr,
                                reinterpret_cast<void *>(intptr_t(level)), false);
  LV::Render::collect(sys::host_ticks_to_seconds(sys::host_time()), level > 0);
}

}
