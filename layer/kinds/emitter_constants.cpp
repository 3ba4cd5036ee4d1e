// The names of the emitter layer's shapes, modes and render modes.

#include "helvin/LVLayerKinds.h"

extern "C" {
// The attribute table of LVEmitterLayer repeats these texts as literals, so a spelling changed
// here must change there too. The chosen text is interned as an atom for the render record, which
// means the spelling itself reaches the render side.
const char kLVEmitterLayerPoint[] = "point";
const char kLVEmitterLayerLine[] = "line";
const char kLVEmitterLayerRectangle[] = "rectangle";
const char kLVEmitterLayerCuboid[] = "cuboid";
const char kLVEmitterLayerCircle[] = "circle";
const char kLVEmitterLayerSphere[] = "sphere";
const char kLVEmitterLayerPoints[] = "points";
const char kLVEmitterLayerOutline[] = "outline";
const char kLVEmitterLayerSurface[] = "surface";
const char kLVEmitterLayerVolume[] = "volume";
const char kLVEmitterLayerUnordered[] = "unordered";
const char kLVEmitterLayerOldestFirst[] = "oldestFirst";
const char kLVEmitterLayerOldestLast[] = "oldestLast";
const char kLVEmitterLayerBackToFront[] = "backToFront";
const char kLVEmitterLayerAdditive[] = "additive";
}
