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

// For a stream only: the render copy of a layer whose state has no
// changes, where the layer's kind makes its copies the plain layer's way.
// Every such copy is the same record (no groups; the ids flag, and the
// preserves-depth flag of a transform-only layer), so one shared copy of
// each form, never changed and never freed, is encoded in its place rather
// than a copy being made and thrown away for every unchanged parent of a
// changed layer. *flags gets what LVLayerCopyRenderLayer would give. Null
// (nothing written to *flags) when the layer has changes or its kind
// answers "_copyRenderLayer:flags:" itself. The caller holds the global
// layer lock.
LV::Render::Layer* LVLayerSharedUnchangedRenderCopy(LVLayer* layer, uint32_t* flags);

// Registers "_copyRenderLayer:flags:" (transaction, out flags) on the layer
// class, answering LVLayerCopyRenderLayer with the reference handed to the
// caller; layer kinds override it to add their own record to the copy.
// Called by the layer class's builder.
void LVLayerAddRenderCopyMethods(MRClass* cls);
