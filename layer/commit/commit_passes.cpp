// The passes a commit runs over each tree before anything is sent: display
// of the layers that asked for it, and the preparation of image contents
// for the render side. (The layout pass is layout_requests.cpp's.)

#include <exception>
#include <mutex>
#include <vector>

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/commit/layer_render_copy.h"
#include "layer/tree/layout_requests.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_continuation.h"
#include "platform/dizuzi/image.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/images/image_from_dximage.h"
#include "toolkit/dispatch_group.h"

namespace LV {
namespace {

MRObject* asObject(LVLayer* layer) { return static_cast<MRObject*>(layer); }

// "display", for the layers that answer it (every layer: the base layer
// draws into a backing store or a one-off image).
void sendDisplay(LVLayer* layer) {
  MRSelector display = MR_SELECTOR("display");
  if (layer->respondsToSelector(display)) MRSend<void>(asObject(layer), display);
}

bool canDisplayConcurrently(LVLayer* layer) {
  MRSelector sel = MR_SELECTOR("_canDisplayConcurrently");
  return layer->respondsToSelector(sel) && MRSend<signed char>(asObject(layer), sel) != 0;
}

// The concurrent displays of one pass: the committing transaction, and the
// first exception a display raised on a worker thread, which the committing
// thread raises again once every job is done (it must not leave the
// worker).
struct DisplayJobs {
  Transaction* transaction;
  std::mutex mutex;
  std::exception_ptr raised;
};

// One job of the work-queue group: the layer displayed inside the
// committing transaction, then released.
void displayCallback(void* item, void* context) {
  auto* layer = static_cast<LVLayer*>(item);
  auto* jobs = static_cast<DisplayJobs*>(context);
  {
    Transaction::Join join(jobs->transaction);
    try {
      MRAutoreleasePool pool;
      sendDisplay(layer);
    } catch (...) {
      std::lock_guard<std::mutex> guard(jobs->mutex);
      if (!jobs->raised) jobs->raised = std::current_exception();
    }
  }
  LVLayerRelease(layer);
}

void prepareLayer(LVLayer* layer, Transaction* t, DXColorSpace* space) {
  LVLayerClearFlags(layer, kLVLayerFlagPrepare);
  const uint64_t* touched = LVLayerTransactionFlagsIfTouched(layer, t);
  if (!touched || !(*touched & kLVWordPrepare)) return;
  const _LVLayerState* s = LVLayerGetState(layer);
  if ((s->change_mask & kLVChangeContents) && s->contents && s->contents->isKindOfClass(DXImage::classRecord())) {
    const bool mipmaps = LVLayerMinificationFilterNeedsMipmaps(layer->minificationFilter());
    Render::prepare_image(static_cast<DXImage*>(s->contents), space, mipmaps);
  }
  if (LVLayerArray* sublayers = layer->ivars.sublayers)
    for (size_t i = 0; i < sublayers->count(); ++i) prepareLayer(sublayers->layerAtIndex(i), t, space);
  if (LVLayer* mask = layer->ivars.mask) prepareLayer(mask, t, space);
  // The word may have moved while the descendants got theirs.
  *LVLayerTransactionFlagsLocation(layer, t) &= ~uint64_t(kLVWordPrepare);
}

}  // namespace

void LVLayerDisplayIfNeeded(LVLayer* root, Transaction* t) {
  if (!root || !t) return;
  for (;;) {
    // Collected with each layer after its descendants: displayed from the
    // back, so each layer before its descendants.
    std::vector<LVLayer*> layers;
    {
      TransactionLock lock(t);
      if (!(*LVLayerTransactionFlagsLocation(root, t) & (kLVWordDisplay | kLVWordDisplayBelow))) return;
      LVLayerCollectLayers_(root, t, kLVWordDisplay, kLVWordDisplayBelow, 0, &layers);
    }
    std::vector<LVLayer*> concurrent;
    std::vector<LVLayer*> serial;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
      (canDisplayConcurrently(*it) ? concurrent : serial).push_back(*it);
    if (!concurrent.empty()) {
      DisplayJobs jobs{t, {}, nullptr};
      {
        // The group's destructor waits for every job.
        DispatchGroup group(&displayCallback, reinterpret_cast<void* const*>(concurrent.data()), concurrent.size(),
                            &jobs);
      }
      if (jobs.raised) {
        for (LVLayer* layer : serial) LVLayerRelease(layer);
        std::rethrow_exception(jobs.raised);
      }
    }
    LVLayerSendCollected(serial, &sendDisplay);
  }
}

void LVLayerPrepareCommit(LVLayer* root, Transaction* t) {
  if (!root || !t) return;
  TransactionLock lock(t);
  // The colour space the render copies of this context are made in.
  prepareLayer(root, t, Context::current_colorspace(t));
}

}  // namespace LV
