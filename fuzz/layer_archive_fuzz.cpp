// Fuzz target of layer-tree archives: any bytes read as a keyed archive
// with the classes a layer tree may hold, and the root layer, if any,
// written as markup. Never a crash, a leak or a class off the allow-list.

#include <cstddef>
#include <cstdint>

#include "layer/tree/layer.h"
#include "markup/layer_tree_archive.h"
#include "markup/writer.h"
#include "platform/razador/data.h"
#include "platform/runtime/autorelease_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  MRAutoreleasePool pool;
  Ref<MRData> data = MRData::dataWithBytes(bytes, length);
  Ref<LVLayer> layer = LVLayerTreeRootLayer(data.get());
  if (layer) {
    Ref<MRMutableData> out = MRMutableData::data();
    Ref<LVMLWriter> writer = LVMLWriter::writerWithData(out.get());
    writer->encodeObject(layer.get());
  }
  return 0;
}
