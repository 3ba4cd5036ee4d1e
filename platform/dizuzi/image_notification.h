#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_NOTIFICATION_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_NOTIFICATION_H

// The image notification centre: callbacks told when an image is about to
// be deallocated (on the thread that releases it last), so that caches
// keyed by images can drop their entries.

class DXImage;

using DXImageWillDeallocateCallback = void (*)(DXImage *image, void *info);

// Adds the callback; adding the same callback and info twice adds it once.
void DXImageAddWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info);
void DXImageRemoveWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info);
// Calls every callback with the image (the image's destructor does).
void DXImagePostWillDeallocate(DXImage *image);

#endif
