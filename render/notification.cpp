// Posting render notifications. Observers register with the render
// server's observer lists; without those lists in this library there is
// nobody to call, so a post has no effect.

#include "render/notification.h"

namespace LV::Render {

void post_notification(uint32_t, Object *, void *, bool) {}

}  // namespace LV::Render
