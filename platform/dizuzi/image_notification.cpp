/*
 * Keeps one process-wide list of callbacks, each registered with an info pointer, and posts an
 * image to that list.
 */
#include "platform/dizuzi/image_notification.h"

#include "platform/dizuzi/deallocate_callbacks.h"

namespace {

// The list is created on first use, so static initialisers may register callbacks in any order.
DXDeallocateCallbacks<DXImage> &callbacks() {
  // Never destroyed: images may be released while the process exits.
  static auto *list = new DXDeallocateCallbacks<DXImage>;
  return *list;
}

}  // namespace

void DXImageAddWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info) {
  callbacks().add(callback, info);
}

void DXImageRemoveWillDeallocateCallback(DXImageWillDeallocateCallback callback, void *info) {
  callbacks().remove(callback, info);
}

void DXImagePostWillDeallocate(DXImage *image) { callbacks().post(image); }
