/*
 * Makes the generator filters findable by class name and runs a filter from its name and inputs to
 * its output image. The class records are used once per process, and the three public output
 * functions go through one helper, which sees to that step first, sets the inputs, then the
 * format, and reads the output last. An MRException raised along the way is logged and becomes a
 * null image.
 */
#include "uibundle/filters/generator_filters.h"

#include <mutex>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "uibundle/filters/background.h"
#include "uibundle/filters/blend_filters.h"
#include "uibundle/filters/cubic_ended_gradients.h"
#include "uibundle/filters/cubic_gradients.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/material_lights.h"
#include "uibundle/filters/material_map.h"
#include "uibundle/filters/pattern_filters.h"
#include "uibundle/filters/shading_filters.h"
#include "uibundle/filters/stripe_generators.h"

namespace generator_filters {

// A new generator filter needs a line here, or defineGeneratorFilters() will not use its record.
// The table is built on the first call and lives until the process ends, so the reference stays
// valid.
const std::vector<MRClass* (*)()>& generatorFilterClasses() {
  // One line per generator filter class.
  static const std::vector<MRClass* (*)()> classes = {
      &JXAdvancedHeightFieldFromMask::classRecord,
      &JXAdvancedShadedMaterial::classRecord,
      &JXSphereGradient::classRecord,
      &JXLinearBumpField::classRecord,
      &JXAdvancedMaskToAlpha::classRecord,
      &JXMakeShadowMask::classRecord,
      &JXGelBlendMode::classRecord,
      &JXDarkerBlendMode::classRecord,
      &JXBurnBlendMode::classRecord,
      &JXAdjustBrightnessContrast::classRecord,
      &JXMaterialMap::classRecord,
      &JXMaterialMapLightGenerator::classRecord,
      &JXMaterialMapImageLightGenerator::classRecord,
      &JXMaterialMapReflectionMapLightGenerator::classRecord,
      &JXCubicGradientGenerator2::classRecord,
      &JXCubicGradientGenerator3::classRecord,
      &JXCubicGradientGenerator4::classRecord,
      &JXCubicGradientGenerator5::classRecord,
      &JXCubicGradientGenerator::classRecord,
      &JXLinearGradientWithCubicEndsGenerator::classRecord,
      &JXUIStripesGenerator::classRecord,
      &JXStripGenerator::classRecord,
      &JXRectsGenerator::classRecord,
      &JXTransferImage::classRecord,
      &JXBackground::classRecord,
      &JXPatternRepeat::classRecord,
      &JXPatternFill::classRecord,
      &JXChopLines::classRecord,
      &JXCropAlphaFilter::classRecord,
      &JXFullButton::classRecord,
  };
  return classes;
}

void defineGeneratorFilters() {
  static std::once_flag once;
  // Threads that arrive during the first run wait until it is finished, so no caller goes on with
  // half the classes defined.
  std::call_once(once, [] {
    JXBuiltinFiltersDefine();
    for (MRClass* (*record)() : generatorFilterClasses()) record();
  });
}

namespace {

// When made is given, name serves for the log alone; otherwise the filter is looked up by it. A
// null format leaves the filter's format option untouched.
Ref<JXImage> output(const char* name, const int32_t* format,
                    std::initializer_list<std::pair<const char*, MRObject*>> inputs, JXFilter* made = nullptr) {
  defineGeneratorFilters();
  Ref<JXFilter> filter = made ? Ref<JXFilter>(made) : JXFilter::filterWithName(MRSTR(name).get());
  if (!filter) return Ref<JXImage>();
  try {
    for (const auto& [key, value] : inputs) filter->setValue_forKey(value, MRSTR(key).get());
    if (format) filter->setOption_forKey(MRNumber::numberWithInt(*format).get(), MRSTR("format").get());
    // Reading the output is what makes the filter compute, so inputs and format must be set by
    // now.
    Ref<MRObject> out = filter->valueForKey(MRSTR("outputImage").get());
    // The cast gives null for an output of another class, and for no output at all.
    return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
  } catch (const MRException& e) {
    MRLog("%s: %s", name, e.reason());
    return Ref<JXImage>();
  }
}

}  // namespace

Ref<JXImage> outputOf(JXFilter* filter) {
  // The null test has to come first, as the name is read from the filter's class.
  return filter ? output(filter->isa()->name(), nullptr, {}, filter) : Ref<JXImage>();
}

Ref<JXImage> outputOfFilter(const char* name, std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
  return output(name, nullptr, inputs);
}

Ref<JXImage> outputOfFilterInFormat(const char* name, int32_t format,
                                    std::initializer_list<std::pair<const char*, MRObject*>> inputs) {
  return output(name, &format, inputs);
}

}  // namespace generator_filters
