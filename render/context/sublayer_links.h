// The links between a layer's handle and the handles of its sublayers and
// mask, and the sublayer arrays kept current in place.
//
// A commit installs a new version of every changed layer behind its
// handle, children before their parents. The parent's installed version
// holds its sublayers as an array of layer versions; rather than give the
// parent a new array of all its sublayers whenever one of them changes,
// the new version of a sublayer takes the old one's place in the parent's
// array. The parent's handle says whether its array is known to be
// current (Handle::sublayers_current); merging keeps such an array as it
// stands, and rebuilds any other from the installed versions.
#pragma once

#include "render/context/handle.h"
#include "render/layers/layer.h"

namespace LV::Render {

// The parent links of the children of one layer version (its sublayers,
// or its mask): cleared for an outgoing version (only where they still
// point at the handle), set for the incoming one. A child taken from
// another parent leaves that parent's array not known to be current.
void link_children(const Layer *layer, bool sublayers, Handle *parent, bool set);

// Records the index of each sublayer of the handle's installed version in
// the sublayer's handle, and whether that array is current.
void index_sublayers(Handle *handle);

// Puts the new version of a layer in the place of the one it replaces in
// its parent's sublayers, when the parent's array is current; otherwise
// the parent's array is no longer known to be current. Called before the
// handle takes the new version.
void replace_in_parent(Handle *handle, Layer *previous, Layer *layer);

// Clears the parent links that point at the handle from the children of
// its installed version (the handle is being invalidated).
void unlink_children(Handle *handle);

}  // namespace LV::Render
