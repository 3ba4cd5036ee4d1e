// What a layer adds to the generic archiving and markup of the model
// classes: which values are worth archiving, its animations, the markup
// hooks, the attribute table of its keys and the debug description.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/LVAtom.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

struct LVArchiveScratch;

class LVLayer;

// The process-wide switch: while it is true, backing-store contents are
// archived (as their current images). Off unless a program sets it.
extern "C" HELVIN_EXPORT bool LVEncodeBackingStores;

// Whether backing stores are archived on the calling thread: the
// process-wide switch, or the thread's own flag that the layer-tree
// archiving raises for the length of its call (so that archiving on other
// threads is not changed by it).
bool LVEncodingBackingStores();

// Raises the calling thread's flag for the scope's life.
class LVEncodeBackingStoresScope {
 public:
  LVEncodeBackingStoresScope();
  ~LVEncodeBackingStoresScope();
  LVEncodeBackingStoresScope(const LVEncodeBackingStoresScope&) = delete;
  LVEncodeBackingStoresScope& operator=(const LVEncodeBackingStoresScope&) = delete;

 private:
  bool previous_;
};

// shouldArchiveValueForKey: of a layer.
bool LVLayerShouldArchiveValueForKey(LVLayer* layer, const MRString* key);
// With a scratch, the atoms of the layer's stored attributes are read into
// it once and the later questions answered from it.
bool LVLayerShouldArchiveAtom(LVLayer* layer, LVAtom key, LVArchiveScratch* scratch = nullptr);
// The same for count keys at once: wanted[i] becomes 1 or 0 for keys[i];
// the layer's stored attributes are read once.
void LVLayerSelectArchivedAtoms(LVLayer* layer, const LVAtom* keys, size_t count, uint8_t* wanted);
// debugDescription of a layer.
Ref<MRString> LVLayerDebugDescription(LVLayer* layer);
// The attribute table of the layer's keys (made once, kept).
MRDictionary* LVLayerAttributes();

// Adds the coding, markup and description methods to the layer class.
void LVLayerAddCodingMethods(MRClass* cls);
