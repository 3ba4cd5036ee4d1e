// Process-wide render settings and cache collection.
#pragma once

#include <cstdint>

namespace LV::Render {

// Collects the caches of derived render data (image-provider tiles, shape
// images), aggressively when asked.
void collect(double now, bool aggressive);

}  // namespace LV::Render

extern "C" {
// The render feature flag word that the compositor reads.
void LVRenderSetGlobalFeatureFlags(uint32_t flags);
uint32_t LVRenderGetGlobalFeatureFlags(void);
// Ignored for a negative level; else posts the collect notification with
// the level and collects the render caches (aggressively above 0).
void LVRenderCollect(int level);
}
