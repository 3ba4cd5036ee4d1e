// The default drawing of a layer: into a backing store that keeps its
// pixels between displays (redrawing only what was invalidated), or, for
// small layers, into a one-off image.

#include <cmath>
#include <cstdint>

#include "layer/commit/context_layer_helpers.h"
#include "layer/display/layer_display.h"
#include "layer/tree/layer.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/commit/layer_render_copy.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/log.h"
#include "platform/runtime/message.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "server/backing_store/backing_store.h"
#include "server/backing_store/bitmap_context_cache.h"

namespace {

MRObject* asObject(LVLayer* layer) { return static_cast<MRObject*>(layer); }

// The backing store's draw callback: the layer being drawn draws itself.
void drawLayerInto(DXContextRef context, void* info) {
  auto* layer = static_cast<LVLayer*>(info);
  LVLayerPrepareContextForDrawing(layer, context, true);
  Ref<LVLayer> drawn = LVLayerGetLayerBeingDrawn(layer);
  LVLayerSendDrawInContext(drawn.get(), context);
}

// Clears the animation-step bit, and sets the mipmap bit when the drawing
// made mip levels.
void finishDrawing(LVLayer* layer, LV::Transaction* t, bool mipmapped) {
  LV::TransactionLock lock(t);
  _LVLayerState* s = LVLayerGetWritableState(layer, t);
  if (mipmapped) lv_state::set(s, lv_state::kMipmapped, true);
  lv_state::set(s, lv_state::kAnimationStep, false);
}

void displayIntoBackingStore(LVLayer* layer, LV::Transaction* t, size_t width, size_t height) {
  // 1. The store: the contents when they are one, else a new one to be
  // drawn wholly.
  Ref<LVBackingStore> store;
  bool wasContents = false;
  {
    LV::TransactionLock lock(t);
    MRObject* contents = LVLayerGetState(layer)->contents;
    if (LVBackingStoreIsBackingStore(contents)) {
      store = Ref<LVBackingStore>(static_cast<LVBackingStore*>(contents));
      wasContents = true;
    } else {
      LVLayerInstallBackingStoreHooks();
      store = LVBackingStoreCreate();
      if (!store) return;
      Ref<DXColorSpace> space = LVLayerRetainColorSpace(layer);
      LVBackingStoreSetColorSpace(store.get(), space.get());
      LVBackingStoreInvalidate(store.get(), nullptr);
    }
  }
  // 2. How to draw.
  uint32_t flags = 0;
  if (layer->isOpaque()) {
    flags |= kLVBackingStoreOpaque;
  } else if (layer->clearsContext()) {
    flags |= kLVBackingStoreClear;
  }
  const bool mipmapped = LVLayerMinificationFilterNeedsMipmaps(layer->minificationFilter());
  if (mipmapped) {
    flags |= kLVBackingStoreMipmap;
    if (!MRSend<signed char>(asObject(layer), MR_SELECTOR("drawsMipmapLevels"))) flags |= kLVBackingStoreDeriveLevels;
  }
  // 3. Drawing, outside the layer lock.
  LVBackingStoreUpdate(store.get(), width, height, flags, &drawLayerInto, layer);
  // 4. The contents changed, whether the store is new or not.
  if (wasContents) {
    LV::TransactionLock lock(t);
    Ref<MRObject> action;
    LVLayerBeginChange(layer, t, lv_atom::contents, &action);
    *LVLayerTransactionFlagsLocation(layer, t) &= ~uint64_t(kLVWordDisplay);
    LVLayerEndChange(layer, t, lv_atom::contents, action.get());
  } else {
    layer->setContents(store.get());
  }
  // 5.
  finishDrawing(layer, t, mipmapped);
}

void releaseAligned(void* info, const void* data, size_t) {
  LV::Render::aligned_free(const_cast<void*>(data), reinterpret_cast<size_t>(info));
}

void displayIntoImage(LVLayer* layer, LV::Transaction* t, size_t width, size_t height) {
  const uint32_t format = layer->isOpaque() ? LV::Render::kFormatBRGX8888 : LV::Render::kFormatBGRA8888;
  const size_t rowbytes = LV::Render::format_rowbytes(format, width);
  size_t length = 0;
  void* pixels = LV::Render::aligned_malloc(rowbytes * height, &length);
  if (!pixels) return;
  Ref<DXColorSpace> space = LVLayerRetainColorSpace(layer);
  DXContextRef context = LVGetCachedDXBitmapContext(pixels, width, height, format, rowbytes, space.get());
  if (!context) {
    LV::Render::aligned_free(pixels, length);
    return;
  }
  LVLayerPrepareContextForDrawing(layer, context, true);
  Ref<LVLayer> drawn = LVLayerGetLayerBeingDrawn(layer);
  try {
    LVLayerSendDrawInContext(drawn.get(), context);
  } catch (...) {
    LVReleaseCachedDXBitmapContext(context);
    LV::Render::aligned_free(pixels, length);
    throw;
  }
  LVReleaseCachedDXBitmapContext(context);
  LV::Render::aligned_protect(pixels, length);
  Ref<DXDataProvider> provider =
      DXDataProviderCreateWithData(reinterpret_cast<void*>(length), pixels, rowbytes * height, &releaseAligned);
  if (!provider) {
    LV::Render::aligned_free(pixels, length);
    return;
  }
  Ref<DXImage> image = DXImageCreate(width, height, LV::Render::format_bpc(format), LV::Render::format_bpp(format),
                                     rowbytes, space.get(), LV::Render::format_bitmap_info(format), provider.get(),
                                     nullptr, true, kDXRenderingIntentDefault);
  layer->setContents(image.get());
  finishDrawing(layer, t, false);
}

}  // namespace

void LVLayerDisplayDefault(LVLayer* layer) {
  if (!layer || !LVLayerIsModel(layer)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  const DXRect b = layer->bounds();
  const double w = b.size.width, h = b.size.height;
  // Both sides are bounded, so that the byte count of the pixels cannot
  // overflow; a layer too large gets no contents.
  if (!(w > 0) || !(h > 0) || !(w <= kLVLayerMaxDisplaySize) || !(h <= kLVLayerMaxDisplaySize)) {
    MRLog("-[%@ display]: Ignoring bogus layer size (%f, %f)", layer, w, h);
    layer->setContents(nullptr);
    return;
  }
  const size_t width = size_t(w), height = size_t(h);
  if (width == 0 || height == 0) {
    // Below one pixel there is nothing to draw into.
    layer->setContents(nullptr);
    return;
  }
  if (width * height > 1023) {
    displayIntoBackingStore(layer, t, width, height);
  } else {
    displayIntoImage(layer, t, width, height);
  }
}
