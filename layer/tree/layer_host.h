// A layer kind that shows the layer tree of another render context: the
// one whose id is its contextId. Its render copy carries a host record
// naming that context; the render side shows the hosted tree in its place.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "layer/tree/layer.h"

class HELVIN_EXPORT LVLayerHost : public LVLayer {
  MR_DECLARE_CLASS(LVLayerHost, LVLayer)

 public:
  LVLayerHost() : LVLayer(LVLayerHost::classRecord()) {}
  static Ref<LVLayerHost> layer() { return MRMake<LVLayerHost>(); }

  // The id of the render context shown (0: none).
  uint32_t contextId();
  void setContextId(uint32_t id);

  void didChangeValueForKey(const MRString* key) override;
  void layerDidBecomeVisible(bool visible) override;
  bool renderLayerDefinesProperty(LVAtom atom) const override;
};
