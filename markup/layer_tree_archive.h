// Layer trees as keyed archives: the file that LVEncodeLayerTreeToFile
// writes ({"rootLayer": layer} under "root"), and reading such archives
// back with the classes a layer tree may hold.
#pragma once

#include <string>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/razador/data.h"
#include "platform/runtime/object.h"

class LVLayer;

// Archives the layer tree, backing stores as their current images (on the
// calling thread only), into the file at the UTF-8 path. The archive is
// written to a temporary file beside it that then replaces the file, so
// that a failure leaves the old file whole; failures are logged.
extern "C" HELVIN_EXPORT void LVEncodeLayerTreeToFile(LVLayer* layer, const char* path);

// The names of the classes a layer-tree archive may make: the layer
// model's classes, the coding proxies, base values, images and the filters
// the registry names.
const std::vector<std::string>& LVLayerTreeArchiveClassNames();

// The object archived under "root" with only those classes, or null.
Ref<MRObject> LVLayerTreeUnarchive(const MRData* data);
// The root layer of data written by LVEncodeLayerTreeToFile, or null.
HELVIN_EXPORT Ref<LVLayer> LVLayerTreeRootLayer(const MRData* data);
