/*
 * Writes a layer tree to a file as a keyed archive and reads such archives back. Writing archives
 * the whole tree in memory first, then goes through a temporary file that is renamed over the
 * target, so the target's old content is touched only by the last step. Reading admits just the
 * classes in one list, built at first use, and picks the layer out of the root dictionary. Both
 * directions install the coder additions before any coding starts.
 */
#include "markup/layer_tree_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/api/filters/filter_coding.h"
#include "layer/animation/animation_group.h"
#include "layer/animation/keyframe_animation.h"
#include "layer/animation/match_move_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/transition.h"
#include "layer/animation/value_function.h"
#include "layer/filters/lv_filter.h"
#include "layer/kinds/emitter_cell.h"
#include "layer/kinds/emitter_layer.h"
#include "layer/kinds/gradient_layer.h"
#include "layer/kinds/replicator_layer.h"
#include "layer/kinds/scroll_layer.h"
#include "layer/kinds/shape_layer.h"
#include "layer/kinds/tiled_layer.h"
#include "layer/kinds/transform_layer.h"
#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_coding.h"
#include "markup/coding_proxies.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/data.h"
#include "platform/razador/log.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

// write may take fewer bytes than asked, so the loop moves on by what was taken: 10 bytes of which
// 4 go out leave 6 for the next turn. An interrupted call is repeated. On failure errno is left
// for the caller to read.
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
    // The scope covers the archiving alone and ends with this block, before any file work.
    LVEncodeBackingStoresScope backingStores;
    Ref<MRDictionary> root =
        MRDictionary::dictionaryWithPairs({{MRSTR("rootLayer").get(), static_cast<MRObject*>(layer)}});
    data = MRKeyedArchiver::archivedDataWithRootObject(root.get());
  }
  if (!data) {
    MRLog("LVEncodeLayerTreeToFile: unable to archive the layer tree for %s", path);
    return;
  }
  // The temporary file gets the mode a file written in place would have:
  // an existing file's own, else what the process's mask leaves of 0666.
  struct stat existing {};
  // Looked up before the rename, while the path still leads to the old file whose mode is to be
  // kept.
  const bool exists = ::stat(path, &existing) == 0;
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // The counter is shared by all threads of the process, so two simultaneous calls for one path
    // get different names. For path "a" in process 812 the first name is "a.tmp.812.0".
    static std::atomic<unsigned> counter{0};
    temporary = std::string(path) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // O_EXCL makes open fail when the name is taken, so a file left there by something else is
    // never overwritten. Only that failure is worth another name; any other error ends the loop.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    MRLog("LVEncodeLayerTreeToFile: unable to create a file beside %s: %s", path, std::strerror(errno));
    return;
  }
  // fchmod is not subject to the process's mask, unlike the mode given to open, so the old bits
  // come over exactly.
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
  bool ok = writeAll(fd, static_cast<const uint8_t*>(data->bytes()), data->length());
  // Saved now because close may change errno. When the writing went well but close fails, this is
  // 0 and the message below uses close's errno.
  const int writeError = ok ? 0 : errno;
  // close stands first in the expression so that it runs even after a failed write and the
  // descriptor is not leaked.
  ok = (::close(fd) == 0) && ok;
  // The temporary file is in the target's own folder, as rename cannot move a file between file
  // systems.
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

namespace {

// The classes of the layer model and of this folder that a layer tree may
// hold. Each is made known to the runtime here: the unarchiver finds
// classes by name, and a program that only reads archives may not have
// used them yet.
template <class... Classes>
void addClasses(std::vector<std::string>& list) {
  (list.emplace_back(MRStringFromClass(Classes::classRecord())), ...);
}

}  // namespace

// The list is built once, by the first call, and the language makes that safe for concurrent
// callers. A new class that layer trees may hold has to be added here, or the unarchiver is not
// given its name.
const std::vector<std::string>& LVLayerTreeArchiveClassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    addClasses<LVLayer, LVShapeLayer, LVReplicatorLayer, LVGradientLayer, LVTransformLayer, LVScrollLayer,
               LVTiledLayer, LVEmitterLayer, LVEmitterCell>(list);
    addClasses<LVAnimation, LVPropertyAnimation, LVBasicAnimation, LVKeyframeAnimation, LVAnimationGroup,
               LVTransition, LVMatchMoveAnimation, LVMediaTimingFunction, LVMediaTimingFunctionBuiltin,
               LVValueFunction, LVFilter>(list);
    addClasses<LVBoxLayoutManager, LVTableLayoutManager, LVScrollLayoutManager, LVWrappedLayoutManager,
               LVConstraintLayoutManager, LVConstraint>(list);
    addClasses<LVCodingProxy, MVMRValueCodingProxy, MVDXColorCodingProxy, MVDXImageCodingProxy, LVDXPatternCodingProxy,
               LVDXPathCodingProxy,
               LVDXPathCodingSegment, MVMRArrayCodingProxy, MVMRDictionaryCodingProxy>(list);
    addClasses<MRString, MRNumber, MRData, MRArray, MRMutableArray, MRDictionary, MRMutableDictionary, MRNull>(list);
    // Declared before the array so that it drains last, after the array's reference is gone.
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
  // Gives null when the key is missing or holds something other than a layer. The reference is
  // taken while the dictionary still holds the layer, since the dictionary goes at return.
  return Ref<LVLayer>(dynamic_cast<LVLayer*>(d->objectForKey(MRSTR("rootLayer").get())));
}
