// Image filters and images of the image API as layer values: categories on
// JXFilter and JXImage give them a render value (a render filter that wraps
// a private copy of the image filter), attribute descriptions of key paths
// into their inputs (filters.blur.inputRadius) and the markup hooks.
#pragma once

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// Installs both categories (once per process; safe from any thread). The
// layer side calls it before it asks a value for its render value or its
// attribute descriptions.
void LVInstallImageFilterAdditions();

// The attribute descriptions of a key path into an image filter, in the
// layer model's vocabulary; null for a key path with a dot, an unknown key
// or an object that is not an image filter.
Ref<MRDictionary> LVImageFilterAttributesForKeyPath(MRObject* imageFilter, const MRString* keyPath);
