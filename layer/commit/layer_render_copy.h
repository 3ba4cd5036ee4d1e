// The render copy of a layer: the partial LV::Render::Layer a commit sends
// for a layer that changed, holding only the property groups named by the
// state's change mask (the render side takes every other group from the
// previous version of the layer).
#pragma once

#include <cstdint>

#include "platform/runtime/ref.h"
#include "render/layers/layer.h"

class LVLayer;
class MRClass;
namespace LV {
struct Transaction;
}

// Out-flag bit added to the change groups when the layer is visible.
inline constexpr uint32_t kLVRenderCopyVisible = 0x40000;

// Whether a minification filter name asks for mipmapped contents
// ("trilinear" and "lanczos").
bool LVLayerMinificationFilterNeedsMipmaps(const MRObject* filter);

// _copyRenderLayer:flags: a new render layer (one reference for the
// caller) with the groups of the layer's change mask filled from its
// state, its mask and sublayers held as client layer ids. *flags (when
// given) gets the change groups, plus kLVRenderCopyVisible for a visible
// layer. Null when memory runs out. The caller holds the global layer
// lock; the state's mipmap bit is written in place.
Ref<LV::Render::Layer> LVLayerCopyRenderLayer(LVLayer* layer, LV::Transaction* t, uint32_t* flags);

// Registers "_copyRenderLayer:flags:" (transaction, out flags) on the layer
// class, answering LVLayerCopyRenderLayer with the reference handed to the
// caller; layer kinds override it to add their own record to the copy.
// Called by the layer class's builder.
void LVLayerAddRenderCopyMethods(MRClass* cls);
