#include "markup/layer_tree_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/api/filters/filter_coding.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_coding.h"
#include "markup/coding_proxies.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

bool writeAll(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void LVEncodeLayerTreeToFile(LVLayer* layer, const char* path) {
  if (!path) return;
  MRAutoreleasePool pool;
  LVInstallCoderAdditions();
  Ref<MRData> data;
  {
    LVEncodeBackingStoresScope backingStores;
    Ref<MRDictionary> root =
        MRDictionary::dictionaryWithPairs({{MRSTR("rootLayer").get(), static_cast<MRObject*>(layer)}});
    data = MRKeyedArchiver::archivedDataWithRootObject(root.get());
  }
  if (!data) {
    MRLog("LVEncodeLayerTreeToFile: unable to archive the layer tree for %s", path);
    return;
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    MRLog("LVEncodeLayerTreeToFile: unable to create a file beside %s: %s", path, std::strerror(errno));
    return;
  }
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data->bytes()), data->length());
  const int writeError = ok ? 0 : errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), path) != 0) {
    MRLog("LVEncodeLayerTreeToFile: unable to replace %s: %s", path, std::strerror(errno));
    ::unlink(temporary.c_str());
    return;
  }
  if (!ok) {
    MRLog("LVEncodeLayerTreeToFile: unable to write %s: %s", path, std::strerror(writeError ? writeError : errno));
    ::unlink(temporary.c_str());
  }
}

const std::vector<std::string>& LVLayerTreeArchiveClassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {
        "LVLayer", "LVAnimation", "LVPropertyAnimation", "LVBasicAnimation", "LVKeyframeAnimation",
        "LVMediaTimingFunction", "LVMediaTimingFunctionBuiltin", "LVValueFunction", "LVFilter",
        "LVCodingProxy", "MVMRValueCodingProxy", "MVDXColorCodingProxy", "MVDXImageCodingProxy",
        "LVDXPathCodingProxy", "LVDXPathCodingSegment", "MVMRArrayCodingProxy", "MVMRDictionaryCodingProxy",
        "MRString", "MRNumber", "MRData", "MRArray", "MRMutableArray", "MRDictionary", "MRMutableDictionary",
        "MRNull",
    };
    MRAutoreleasePool pool;
    Ref<MRArray> image = JXArchiveAllowedClassNames();
    if (image) {
      for (MRObject* o : *image) {
        if (auto* s = dynamic_cast<MRString*>(o)) list.push_back(s->utf8());
      }
    }
    return list;
  }();
  return names;
}

Ref<MRObject> LVLayerTreeUnarchive(const MRData* data) {
  if (!data) return nullptr;
  LVInstallCoderAdditions();
  return MRKeyedUnarchiver::unarchivedObjectOfClasses(LVLayerTreeArchiveClassNames(), data);
}

Ref<LVLayer> LVLayerTreeRootLayer(const MRData* data) {
  Ref<MRObject> root = LVLayerTreeUnarchive(data);
  auto* d = dynamic_cast<MRDictionary*>(root.get());
  if (!d) return nullptr;
  return Ref<LVLayer>(dynamic_cast<LVLayer*>(d->objectForKey(MRSTR("rootLayer").get())));
}
