// Platform images over render images, cached per image while its content
// seed stays the same, and the process-wide image lock that guards the
// caches between render images and platform images.
#pragma once

#include "platform/libsystem/spin_lock.h"

namespace LV::Render {

class Image;

// Guards the platform-image table of render images and the render-image
// cache of platform images; held only for table look-ups and updates.
sys::SpinLock &image_lock();

// Drops the cached platform image of an image that is going away.
void forget_dximage(Image *image);

}  // namespace LV::Render
