// A layer whose contents is drawn in tiles, at several levels of detail,
// on demand: its contents is an image provider that calls back into the
// layer's drawInContext: for each tile the render side asks for.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "layer/sources/image_provider.h"
#include "layer/tree/layer.h"

class HELVIN_EXPORT LVTiledLayer : public LVLayer {
  MR_DECLARE_CLASS(LVTiledLayer, LVLayer)

 public:
  LVTiledLayer() : LVLayer(LVTiledLayer::classRecord()) {}
  ~LVTiledLayer() override;
  static Ref<LVTiledLayer> layer() { return MRMake<LVTiledLayer>(); }

  // Seconds over which new tiles fade in.
  static double fadeDuration() { return 0.25; }

  unsigned long levelsOfDetail();
  void setLevelsOfDetail(unsigned long levels);
  unsigned long levelsOfDetailBias();
  void setLevelsOfDetailBias(unsigned long bias);
  DXSize tileSize();
  void setTileSize(DXSize size);

  // The provider shown, or null.
  LZAreraProviderRef provider();
  // Makes or refreshes the provider (the layer's display).
  void displayTiles();
  // Invalidates the provider's pixels under r (layer coordinates), then
  // the layer's own display request.
  void setNeedsDisplayInRectTiled(DXRect r);
  // Replaces the contents, moving the provider's callback and layer link.
  void setContentsTiled(MRObject *contents);

  void didChangeValueForKey(const MRString *key) override;
};

// The provider's draw callback: draws one tile through the layer.
void LVTiledLayerRenderTile(LZAreraProviderRef provider, int32_t level, int32_t tile_x, int32_t tile_y,
                            uint32_t seed, void *info);
