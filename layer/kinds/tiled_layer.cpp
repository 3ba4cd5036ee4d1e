/*
 * Draws a layer's contents as tiles, at several levels of detail, through a provider object that
 * is itself stored as the layer's contents. Displaying draws no pixels: displayTiles makes,
 * resizes or keeps a provider that fits the layer's current properties. The provider then calls
 * LVTiledLayerRenderTile per tile, possibly on a worker thread, and gets a bitmap image back. The
 * callback holds a bare layer pointer, so setContentsTiled and the destructor must detach it
 * before the provider or the layer goes away. Runtime messages reach the C++ methods through the
 * small thunks registered with the class.
 */
#include "layer/kinds/tiled_layer.h"

#include <cmath>
#include <cstring>

#include "helvin/LVAtom.h"
#include "layer/commit/context_layer_helpers.h"
#include "layer/display/layer_display.h"
#include "layer/kinds/kind_layer.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer_coding.h"
#include "layer/tree/layer_marking.h"
#include "platform/dizuzi/context.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/coding/shmem.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "server/backing_store/bitmap_context_cache.h"

namespace {

LVAtom atom(const char *name) { return LVInternAtomWithCString(name, true); }
// Interned once, on first use, and kept in a function static, so the accessors below don't look
// the name up again.
LVAtom levelsAtom() {
  static const LVAtom a = atom("levelsOfDetail");
  return a;
}
LVAtom biasAtom() {
  static const LVAtom a = atom("levelsOfDetailBias");
  return a;
}
LVAtom tileSizeAtom() {
  static const LVAtom a = atom("tileSize");
  return a;
}

// The boxed defaults are leaked on purpose: they live as long as the process and are returned
// without a reference for the caller to drop. With them a fresh layer has one level, no bias and
// 256 by 256 tiles. The key must be a non-null string, as the cast is unchecked.
MRObject *defaultValueForKey(MRObject *, MRSelector, MRObject *key) {
  const char *k = static_cast<MRString *>(key)->UTF8String();
  static MRObject *one = MRNumber::numberWithUnsignedLong(1).leak();
  static MRObject *zero = MRNumber::numberWithUnsignedLong(0).leak();
  static MRObject *tile = MRValue::valueWithSize(DXSize{256, 256}).leak();
  static MRObject *yes = MRNumber::numberWithBool(true).leak();
  if (std::strcmp(k, "levelsOfDetail") == 0) return one;
  if (std::strcmp(k, "levelsOfDetailBias") == 0) return zero;
  if (std::strcmp(k, "tileSize") == 0) return tile;
  // Tiles are drawn by the provider's workers, off the main thread.
  if (std::strcmp(k, "canDrawConcurrently") == 0) return yes;
  // Other keys go to the base class record by name, so this function isn't entered again for them.
  return MRSend<MRObject *>(LVLayer::classRecord(), MR_SELECTOR("defaultValueForKey:"), key);
}

// A key that is null or not a string is refused too, since the checked cast then gives null.
bool shouldArchive(MRObject *self, MRSelector, MRObject *key) {
  auto *k = dynamic_cast<MRString *>(key);
  // The provider is drawn again, never archived; any other key as for a
  // layer (values set on it).
  if (!k || std::strcmp(k->UTF8String(), "contents") == 0) return false;
  return LVLayerShouldArchiveValueForKey(static_cast<LVLayer *>(self), k);
}

// Answers for displaying the layer as a whole, which here just sets up the provider. Concurrent
// drawing of the tiles is governed separately, by canDrawConcurrently.
signed char no(MRObject *, MRSelector) { return 0; }

void displayThunk(MRObject *self, MRSelector) { static_cast<LVTiledLayer *>(self)->displayTiles(); }

void setNeedsDisplayInRectThunk(MRObject *self, MRSelector, DXRect r) {
  static_cast<LVTiledLayer *>(self)->setNeedsDisplayInRectTiled(r);
}

// Tiles already drawn hold pixels in the old color space, so the full image is invalidated; the
// render callback fetches the layer's space anew for the tiles it draws. The transaction lock is
// held from reading the provider until it has been invalidated.
void colorspaceDidChange(MRObject *self, MRSelector) {
  auto *layer = static_cast<LVTiledLayer *>(self);
  LVTransaction::lock();
  LZAreraProviderRef p = layer->provider();
  if (p) LZAreraProviderInvalidate(p, 0, 0, int32_t(LZAreraProviderGetImageWidth(p)), int32_t(LZAreraProviderGetImageHeight(p)));
  LVTransaction::unlock();
  layer->LVLayer::contentsColorSpaceDidChange();
}

void setContentsThunk(MRObject *self, MRSelector, MRObject *contents) {
  static_cast<LVTiledLayer *>(self)->setContentsTiled(contents);
}

// The attribute descriptions: the layer's, and the levels of detail and
// their bias as whole numbers from 1, on sliders up to 20.
MRDictionary *attributes() {
  static MRDictionary *const table = [] {
    // Drains the temporaries made while the table is built, which happens once, on the first call.
    MRAutoreleasePool pool;
    auto levels = [] {
      return LVKindAttribute_("MRNumber", "int",
                              {{"min", MRNumber::numberWithDouble(1)},
                               {"sliderMax", MRNumber::numberWithDouble(20)},
                               {"increment", MRNumber::numberWithDouble(1)}});
    };
    return LVKindAttributeTable(LVLayer::classRecord(),
                                {{"levelsOfDetail", levels()}, {"levelsOfDetailBias", levels()}});
  }();
  return table;
}

}  // namespace

MR_DEFINE_CLASS(LVTiledLayer, LVLayer, [](MRClass *cls) {
  cls->addProperty("levelsOfDetail", "TQ,D");
  cls->addProperty("levelsOfDetailBias", "TQ,D");
  cls->addProperty("tileSize", "T{DXSize=dd},D");
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  cls->addMethod(MR_SELECTOR("shouldArchiveValueForKey:"), &shouldArchive);
  cls->addMethod(MR_SELECTOR("_canDisplayConcurrently"), &no);
  cls->addMethod(MR_SELECTOR("_display"), &displayThunk);
  cls->addMethod(MR_SELECTOR("setNeedsDisplayInRect:"), &setNeedsDisplayInRectThunk);
  cls->addMethod(MR_SELECTOR("_colorspaceDidChange"), &colorspaceDidChange);
  cls->addMethod(MR_SELECTOR("setContents:"), &setContentsThunk);
  LVKindAddAttributesMethod<&attributes>(cls);
})

LVTiledLayer::~LVTiledLayer() {
  // A copy that isn't the model can see the same provider through its contents. Detaching from
  // there would cut off the model layer that is still using it.
  if (LVLayerIsModel(this)) {
    if (LZAreraProviderRef p = provider()) {
      // Waits for a tile being drawn through this layer.
      LZAreraProviderSetCallback(p, nullptr, nullptr);
      LZAreraProviderRemoveLayer(p, this);
    }
  }
}

// The accessors keep their values in the base layer's keyed storage, not in fields. The local
// starts at zero, so that is the result if the getter writes nothing.
unsigned long LVTiledLayer::levelsOfDetail() {
  unsigned long v = 0;
  LVLayer_getter(this, levelsAtom(), kLVValueUnsignedLong, &v);
  return v;
}
void LVTiledLayer::setLevelsOfDetail(unsigned long v) { LVLayer_setter(this, levelsAtom(), kLVValueUnsignedLong, &v); }
unsigned long LVTiledLayer::levelsOfDetailBias() {
  unsigned long v = 0;
  LVLayer_getter(this, biasAtom(), kLVValueUnsignedLong, &v);
  return v;
}
void LVTiledLayer::setLevelsOfDetailBias(unsigned long v) { LVLayer_setter(this, biasAtom(), kLVValueUnsignedLong, &v); }
DXSize LVTiledLayer::tileSize() {
  DXSize v{0, 0};
  LVLayer_getter(this, tileSizeAtom(), kLVValueSize, &v);
  return v;
}
void LVTiledLayer::setTileSize(DXSize v) { LVLayer_setter(this, tileSizeAtom(), kLVValueSize, &v); }

// The provider has no field of its own: it is whatever the contents hold, and null when they hold
// something else. Callers must check for null.
LZAreraProviderRef LVTiledLayer::provider() { return LZAreraProviderFromObject(contents()); }

void LVTiledLayer::didChangeValueForKey(const MRString *key) {
  if (key) {
    const char *k = key->UTF8String();
    // These keys affect how tiles are cut or drawn, so a change asks for a new display, where
    // displayTiles compares the values with the provider's.
    for (const char *name : {"style", "levelsOfDetail", "levelsOfDetailBias", "tileSize", "contentsAreFlipped"})
      if (std::strcmp(k, name) == 0) {
        setNeedsDisplay();
        break;
      }
  }
  LVLayer::didChangeValueForKey(key);
}

// Setting the same provider again skips both detaching and attaching, so its callback and layer
// registration stay as they are.
void LVTiledLayer::setContentsTiled(MRObject *contents) {
  LZAreraProviderRef old_p = provider();
  LZAreraProviderRef new_p = LZAreraProviderFromObject(contents);
  if (old_p && old_p != new_p) {
    // Comes before the base call, which may drop the last reference to the old provider. Clearing
    // the callback also waits for a tile in progress.
    LZAreraProviderSetCallback(old_p, nullptr, nullptr);
    LZAreraProviderRemoveLayer(old_p, this);
  }
  LVLayer::setContents(contents);
  // Attached only once the contents are stored, so a callback that starts at once finds the layer
  // already holding this provider.
  if (new_p && new_p != old_p) {
    LZAreraProviderAddLayer(new_p, this);
    LZAreraProviderSetCallback(new_p, LVTiledLayerRenderTile, this);
  }
}

void LVTiledLayer::setNeedsDisplayInRectTiled(DXRect r) {
  if (LZAreraProviderRef p = provider()) {
    // The single-precision form of 1e30 stands for the whole layer.
    constexpr double kWhole = 1.0000000150474662e30;
    // Handled apart because such sizes don't fit the 32-bit integers used below.
    if (r.size.width >= kWhole && r.size.height >= kWhole) {
      LZAreraProviderInvalidate(p, 0, 0, int32_t(LZAreraProviderGetImageWidth(p)),
                                int32_t(LZAreraProviderGetImageHeight(p)));
    } else {
      const DXRect b = bounds();
      const double x = r.origin.x - b.origin.x, y = r.origin.y - b.origin.y;
      // Rounds outward to whole units, relative to the bounds origin, so partly touched edges are
      // redrawn. With x 10.5 and width 20, the start is 10 and the width is 31 - 10 = 21.
      const double x0 = std::floor(x), y0 = std::floor(y);
      LZAreraProviderInvalidate(p, int32_t(x0), int32_t(y0), int32_t(std::ceil(x + r.size.width) - x0),
                                int32_t(std::ceil(y + r.size.height) - y0));
    }
    setContentsChanged();
  }
  LVLayer::setNeedsDisplayInRect(r);
}

void LVTiledLayer::displayTiles() {
  uint32_t levels = uint32_t(levelsOfDetail());
  const uint32_t bias = uint32_t(levelsOfDetailBias());
  const DXRect b = bounds();
  const DXSize tile = tileSize();
  // Fractions are cut off, so 300.7 becomes 300. Testing for a positive value first keeps negative
  // sizes and NaN out of the unsigned conversion and gives 0 for them.
  const uint32_t w = b.size.width > 0 ? uint32_t(b.size.width) : 0, h = b.size.height > 0 ? uint32_t(b.size.height) : 0;
  const uint32_t tw = tile.width > 0 ? uint32_t(tile.width) : 0, th = tile.height > 0 ? uint32_t(tile.height) : 0;
  // Bit 0 marks opaque tiles and is read back by the render callback; bit 1 is set when the layer
  // must not be drawn concurrently.
  uint32_t flags = 0;
  if (isOpaque()) flags |= 1;
  if (!canDrawConcurrently()) flags |= 2;
  const uint32_t max = LZAreraProviderMaxLOD(w, h);
  // Caps the levels at what the image size allows, counted apart from the bias. With max 3, levels
  // 10 and bias 2, 3 is less than 8, so levels becomes 5.
  if (max < levels - bias) levels = max + bias;
  LVTransaction::lock();
  LZAreraProviderRef current = provider();
  // Keeps the provider alive after the lock is released, even if the contents are replaced during
  // the comparisons below.
  Ref<MRObject> held(current ? LZAreraProviderGetObject(current) : nullptr);
  LVTransaction::unlock();
  if (current && LZAreraProviderGetLODCount(current) == levels && LZAreraProviderGetLODBias(current) == bias &&
      LZAreraProviderGetSubImageWidth(current) == tw && LZAreraProviderGetSubImageHeight(current) == th &&
      LZAreraProviderGetFlags(current) == flags) {
    // A change of size alone is applied to the existing provider; a difference in levels, bias,
    // tile size or flags needs a new one.
    if (LZAreraProviderGetImageWidth(current) != w || LZAreraProviderGetImageHeight(current) != h)
      LZAreraProviderSetImageSize(current, w, h);
    return;
  }
  LZAreraProviderRef made = LZAreraProviderCreate(w, h, tw, th, levels, bias, flags, fadeDuration());
  if (!made) return;
  setContentsTiled(LZAreraProviderGetObject(made));
  // Balances the create call; from here the provider lives through the layer's contents.
  LZAreraProviderRelease(made);
}

namespace {

void release_bitmap_block(void *, void *info) { static_cast<LV::Render::Shmem *>(info)->unref(); }

}  // namespace

void LVTiledLayerRenderTile(LZAreraProviderRef provider, int32_t level, int32_t tile_x, int32_t tile_y,
                            uint32_t seed, void *info) {
  // Holds the layer for the whole draw, so each later way out must release it.
  LVLayer *layer = LVLayerRetain(static_cast<LVLayer *>(info));
  if (!layer) return;
  const int64_t tw = LZAreraProviderGetSubImageWidth(provider), th = LZAreraProviderGetSubImageHeight(provider);
  const int64_t lw = LZAreraProviderGetLODWidth(provider, level), lh = LZAreraProviderGetLODHeight(provider, level);
  // Tiles at the right and bottom edges are cut to the level. For a level 600 wide with 256-wide
  // tiles, tile 2 gets 600 - 512 = 88, and tile 3 gets -168 and is skipped below.
  const int64_t w = std::min(lw - tile_x * tw, tw), h = std::min(lh - tile_y * th, th);
  // A tile outside the level has nothing to draw.
  if (w < 1 || h < 1) {
    LVLayerRelease(layer);
    return;
  }
  const bool opaque = LZAreraProviderGetFlags(provider) & 1;
  const uint32_t format = opaque ? LV::Render::kFormatBRGX8888 : LV::Render::kFormatBGRA8888;
  Ref<LV::Render::Shmem> bitmap = LV::Render::Shmem::new_bitmap(format, uint32_t(w), uint32_t(h), 1);
  if (!bitmap) {
    LVLayerRelease(layer);
    return;
  }
  Ref<DXColorSpace> space = LVLayerRetainColorSpace(layer);
  LV::Render::ShmemBitmap *header = bitmap->bitmap();
  const size_t rowbytes = header->lod_rowbytes(0);
  DXContextRef context =
      LVGetCachedDXBitmapContext(header->lod_data(0), size_t(w), size_t(h), format, rowbytes, space.get());
  if (context) {
    // Maps y to h - y, using the cut height of this tile. It must come first, so that the offset
    // and scale that follow apply inside the flipped space.
    if (layer->contentsAreFlipped()) DXContextConcatCTM(context, DXAffineTransform{1, 0, 0, -1, 0, double(h)});
    // The offset is in pixels of the level, so it is set before the scale. Tile 2 of 256-wide
    // tiles moves the drawing left by 512, and the layer can then draw in its own coordinates.
    DXContextTranslateCTM(context, -double(tile_x * tw), -double(tile_y * th));
    const DXSize scale = LZAreraProviderGetLODScale(provider, level);
    DXContextScaleCTM(context, scale.width, scale.height);
    LVLayerPrepareContextForDrawing(layer, context, false);
    {
      // The pool ends before the context is released, so objects autoreleased while drawing are
      // gone by then.
      MRAutoreleasePool pool;
      Ref<LVLayer> drawn = LVLayerGetLayerBeingDrawn(layer);
      LVLayer *target = drawn ? drawn.get() : layer;
      MRSend<void>(static_cast<MRObject *>(target), MR_SELECTOR("drawInContext:"), context);
    }
    LVReleaseCachedDXBitmapContext(context);
    const size_t rows[1] = {rowbytes};
    Ref<LV::Render::Image> image =
        LV::Render::Image::new_image(format, uint32_t(w), uint32_t(h), 1, space.get(), bitmap.get(), rows);
    if (image) {
      Ref<LVRenderObject> object = LVRenderObject::objectWithRenderObject(image.get());
      // The seed goes back unchanged, tying the image to the request it was drawn for.
      LZAreraProviderSetSubImageWithSeed(provider, level, tile_x, tile_y, object.get(), 0, seed);
    }
  }
  (void)release_bitmap_block;
  // Reached even when no context or image could be made; the layer is still held here and is
  // released last.
  if (LV::Transaction *t = LV::Transaction::ensure()) LVLayerEnsureTransaction(layer, t);
  LVLayerRelease(layer);
}
