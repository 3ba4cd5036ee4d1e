// What the layout managers share: their class methods, the cached
// preferred size, the sublayers that take part, and preferred sizes that
// are always finite.
#pragma once

#include <cstddef>
#include <vector>

#include "helvin/DXGeometry.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"
#include "platform/runtime/ref.h"

class LVLayer;
class LVLayoutManagerBase;

// Adds layoutSublayersOfLayer:, preferredSizeOfLayer:, the keyed coding
// (nothing is written; decoding gives the shared instance) and, when
// asked, invalidateLayoutOfLayer:.
void LVLayoutManagerAddMethods(MRClass* cls, bool invalidates);

// Adds the class methods layoutManager (the shared instance) and
// LVMLParserStartElement: (the shared instance becomes the markup
// element's value).
template <class Manager>
void LVLayoutManagerAddClassMethods(MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("layoutManager"),
                      +[](MRObject*, MRSelector) -> MRObject* { return Manager::layoutManager(); });
  cls->addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), +[](MRObject*, MRSelector, MRObject* parser) {
    if (parser) MRSend<void>(parser, MR_SELECTOR("setElementValue:"), static_cast<MRObject*>(Manager::layoutManager()));
  });
}

// The body of a manager's shared-instance function: made on first use,
// kept for the process.
template <class Manager>
Manager* LVLayoutManagerShared() {
  static Manager* const shared = MRMake<Manager>().leak();
  return shared;
}

// The layer's non-floating sublayers in order (held, so that layout may
// change the tree); *all, when given, gets the number of all sublayers.
std::vector<Ref<LVLayer>> LVLayoutItems(LVLayer* layer, size_t* all = nullptr);

// The layer's cached preferred size when valid (a width above 0).
bool LVLayoutCachedSize(LVLayer* layer, DXSize* out);
void LVLayoutStoreSize(LVLayer* layer, DXSize size);

// The layer's preferredFrameSize, a value that is not finite taken as 0.
DXSize LVLayoutPreferredSize(LVLayer* layer);

// LVLayoutPreferredSize for the layers of one walk. A layer without a
// layout manager whose class answers with the layer class's own method is
// asked directly, which runs no code but the reads of its geometry; any
// other answer may run code that changes layers, and says so.
class LVLayoutPreferredSizeReader {
 public:
  DXSize preferredSize(LVLayer* layer, bool* ranOtherCode);

 private:
  const MRClass* cls_ = nullptr;  // the class of the layer before
  bool direct_ = false;           // its answer
};

// Rounds to the nearest integer, halves away from zero.
inline double LVLayoutRound(double v) { return __builtin_round(v); }
