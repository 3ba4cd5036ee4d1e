/*
 * Builds a comic-book look by chaining other filters, with the input image going down two
 * branches. One branch recolours it and screens the result; the other draws lines from the
 * untouched input. The last step composites the lines over the screened picture.
 */
#include "filters/effects/colour_light/jx_comic_effect.h"

#include "filters/effects/colour_light/jx_spot_color.h"
#include "filters/effects/edges/jx_line_overlay.h"
#include "filters/effects/effects_support.h"
#include "filters/effects/jx_halftones.h"
#include "filters/filter_support.h"
#include "filters/processing/jx_compositing.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXComicEffect, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXComicEffect::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXComicEffect::outputImage>());
})

namespace {

// The filter of the name with its defaults and the given inputs; its
// output image (null when it has none).
Ref<JXImage> outputOf(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
  // Looks the filter up by name and reads its outputImage by key; an unknown name or a result that
  // is not an image gives null.
  Ref<JXFilter> f = JXFilter::filterWithName(S(name).get());
  if (!f) return Ref<JXImage>();
  // Defaults go in first so that the given inputs override them; the other order would lose the
  // caller's values.
  f->setDefaults();
  for (const auto& [key, value] : inputs) f->setValue_forKey(value, S(key).get());
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

}  // namespace

MRObject* JXComicEffect::outputImage() {
  // Each class looked up by name below is touched here first; keep these calls ahead of the
  // lookups.
  JXSpotColor::classRecord();
  JXCMYKHalftone::classRecord();
  JXLineOverlay::classRecord();
  JXSourceOverCompositing::classRecord();
  Ref<JXImage> recoloured = outputOf("JXSpotColor", {{"inputImage", inputImage.get()}});
  // These two replace the halftone's own defaults; its remaining inputs keep theirs.
  Ref<MRNumber> width = effects::floatNumber(7), sharpness = effects::floatNumber(0.9f);
  Ref<JXImage> screened = outputOf("JXCMYKHalftone", {{"inputWidth", width.get()},
                                                      {"inputSharpness", sharpness.get()},
                                                      {"inputImage", recoloured.get()}});
  Ref<JXImage> lines = outputOf("JXLineOverlay", {{"inputImage", inputImage.get()}});
  // The lines are the foreground and the screened picture the background; swapped, the picture
  // would cover the lines.
  Ref<JXFilter> over = JXFilter::filterWithName_keysAndValues(
      S("JXSourceOverCompositing").get(),
      {S("inputImage").get(), lines.get(), S("inputBackgroundImage").get(), screened.get(), nullptr});
  Ref<MRObject> out = over ? over->valueForKey(S("outputImage").get()) : Ref<MRObject>();
  return filter_support::autoreleased(Ref<JXImage>(dynamic_cast<JXImage*>(out.get())));
}
