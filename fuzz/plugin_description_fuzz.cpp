// Fuzz target of plug-in descriptions: any bytes become the "Description"
// property list of a plug-in bundle without code in a private plug-in
// folder; the bundle is opened for kernel-file filters only and every
// filter it names is made and its output read. No code is ever loaded.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_plugin.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"

namespace fs = std::filesystem;

namespace {

// <temp>/helvin-plugin-fuzz-<pid>/Fuzz.plugin with one kernel file.
fs::path bundle() {
  static const fs::path root = [] {
    const fs::path folder = fs::temp_directory_path() / ("helvin-plugin-fuzz-" + std::to_string(getpid()));
    fs::create_directories(folder / "Fuzz.plugin/Contents/Resources");
    std::ofstream(folder / "Fuzz.plugin/Contents/Resources/tint.jxkernel")
        << "kernel vec4 tint(sampler src, float amount) { return sample(src, samplerCoord(src)) * amount; }\n";
    JXPlugIn::setLibraryPathsForTesting(folder.c_str(), nullptr);
    return folder / "Fuzz.plugin";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MRAutoreleasePool pool;
  const fs::path root = bundle();
  {
    std::ofstream out(root / "Contents/Resources/Description.plist", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  JXPlugIn::resetForTesting();
  Ref<JXPlugIn> plugIn = JXPlugIn::_addPlugIn(MRURL::fileURLWithPath(root.c_str()).get(), true);
  auto* filters = dynamic_cast<JXFilterPlugIn*>(plugIn.get());
  MRDictionary* description = filters ? filters->filterDescriptions() : nullptr;
  auto* list = description ? dynamic_cast<MRDictionary*>(
                                 description->objectForKey(MRString::stringWithUTF8String(kJXPlugInFilterList).get()))
                           : nullptr;
  if (list == nullptr) return 0;
  Ref<MRArray> names = list->allKeys();
  for (MRObject* n : *names) {
    auto* name = dynamic_cast<MRString*>(n);
    if (name == nullptr) continue;
    try {
      Ref<JXFilter> f = filters->filterWithName(name, -1);
      if (f) f->valueForKey(MRString::stringWithUTF8String("outputImage").get());
    } catch (const MRException&) {
    }
  }
  return 0;
}
