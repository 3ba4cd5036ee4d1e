// The demo's picture of a filter-generator file and a plug-in filter: the
// colour wheel through the generator of examples/data/demo.jxfilter (sepia
// tone, then a slight blur), then through the kernel-file filter of the
// plug-in bundle examples/data/Stripes.plugin (diagonal bands of a tint),
// both read from their files as an application reads them.

#include <string>
#include <vector>

#include "demo_support.h"
#include "image/api/filters/jx_filter_generator.h"
#include "image/api/filters/jx_plugin.h"
#include "platform/razador/url.h"

bool pluginsDemo(DemoGallery& gallery) {
  MRAutoreleasePool pool;
  auto S = [](const char* text) { return MRString::stringWithUTF8String(text); };
  const int w = 256, h = 192;
  Ref<MRURL> file = MRURL::fileURLWithPath(HELVIN_SOURCE_DIR "/examples/data/demo.jxfilter");
  Ref<JXFilterGenerator> generator = JXFilterGenerator::filterGeneratorWithContentsOfURL(file.get());
  generator->registerFilterName(S("DemoSepiaBlur").get());
  JXPlugIn::loadPlugIn_allowNonExecutable(
      MRURL::fileURLWithPath(HELVIN_SOURCE_DIR "/examples/data/Stripes.plugin").get(), true);
  Ref<JXFilter> sepia = JXFilter::filterWithName(S("DemoSepiaBlur").get());
  Ref<JXFilter> stripes = JXFilter::filterWithName(S("DemoStripes").get());
  if (!sepia || !stripes) {
    std::printf("generator demo: the generator or the plug-in filter could not be made\n");
    return false;
  }
  Ref<JXImage> wheel = wheelImage(w, h, 80);
  sepia->setValue_forKey(wheel.get(), S("inputImage").get());
  Ref<MRObject> toned = sepia->valueForKey(S("outputImage").get());
  stripes->setValue_forKey(toned.get(), S("inputImage").get());
  Ref<MRObject> out = stripes->valueForKey(S("outputImage").get());
  auto* image = dynamic_cast<JXImage*>(out.get());
  std::vector<uint32_t> words(size_t(w) * h);
  if (image == nullptr || !renderWords(image, DXRect{{0, 0}, {double(w), double(h)}}, words.data(), w)) {
    std::printf("generator demo: nothing to draw\n");
    return false;
  }
  return gallery.add(words.data(), w, h, "helvin-demo-generator.png",
                     "a filter-generator file (sepia tone, blur) and a kernel-file plug-in filter (tinted bands) "
                     "over a colour wheel, CPU back end");
}
