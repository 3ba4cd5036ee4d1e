// The generator filters as the bundles reach them: by class name after
// defineGeneratorFilters(), with their attribute dictionaries, and nil
// rather than an exception when an input that a kernel takes is unset.

#include <string>

#include <gtest/gtest.h>

#include "helvin/JXFilterKeys.h"
#include "platform/razador/affine_transform.h"
#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/generator_filters.h"

namespace {

using namespace generator_test;

// What one class's attribute dictionary must hold. The rows are matched to classes by name alone,
// so their order doesn't matter.
struct AttributeCase {
  const char* name;
  const char* displayName;
  const char* firstCategory;  // null: no category list
  // Only keys that begin with "input" are counted. A 0, as for JXPatternRepeat, therefore means no
  // such key, not an empty dictionary: the display name is still expected.
  size_t inputEntries;        // entries that are input keys
  bool untypedColours = false;  // colour entries carry only a default
};

TEST(GeneratorFilters, EveryClassIsMadeByNameWithItsAttributes) {
  const AttributeCase cases[] = {
      {"JXAdvancedHeightFieldFromMask", "JXAdvancedHeightFieldFromMask", kJXCategoryStylize, 2},
      {"JXAdvancedShadedMaterial", "JXAdvancedShadedMaterial", kJXCategoryStylize, 4},
      {"JXSphereGradient", "JXSphereGradient", kJXCategoryStylize, 4},
      {"JXLinearBumpField", "JXLinearBumpField", kJXCategoryStylize, 5},
      {"JXAdvancedMaskToAlpha", "JXAdvancedMaskToAlpha", kJXCategoryStylize, 1},
      {"JXMakeShadowMask", "JXMakeShadowMask", kJXCategoryStylize, 2},
      {"JXGelBlendMode", "JXGelBlendMode", kJXCategoryCompositeOperation, 1},
      {"JXDarkerBlendMode", "JXDarkerBlendMode", kJXCategoryCompositeOperation, 1},
      {"JXBurnBlendMode", "JXBurnBlendMode", kJXCategoryCompositeOperation, 1},
      {"JXAdjustBrightnessContrast", "JXAdjustBrightnessContrast", kJXCategoryColorAdjustment, 2},
      {"JXMaterialMap", "Material Map", nullptr, 7},
      {"JXMaterialMapLightGenerator", "JXMaterialMapLightGenerator", kJXCategoryStylize, 6},
      {"JXMaterialMapImageLightGenerator", "JXMaterialMapImageLightGenerator", kJXCategoryStylize, 13},
      {"JXMaterialMapReflectionMapLightGenerator", "JXMaterialMapReflectionMapLightGenerator", kJXCategoryStylize,
       7},
      {"JXCubicGradientGenerator2", "JXCubicGradientGenerator2", nullptr, 9, true},
      {"JXCubicGradientGenerator3", "JXCubicGradientGenerator3", nullptr, 12, true},
      {"JXCubicGradientGenerator4", "JXCubicGradientGenerator4", nullptr, 15, true},
      {"JXCubicGradientGenerator5", "JXCubicGradientGenerator5", nullptr, 18, true},
      {"JXCubicGradientGenerator", "JXCubicGradientGenerator", nullptr, 12, true},
      {"JXLinearGradientWithCubicEndsGenerator", "JXLinearGradientWithCubicEndsGenerator", nullptr, 28, true},
      {"JXUIStripesGenerator", "JXUIStripesGenerator", nullptr, 8, true},
      {"JXStripGenerator", "JXStripGenerator", nullptr, 5, true},
      {"JXRectsGenerator", "JXRectsGenerator", nullptr, 6, true},
      {"JXTransferImage", "JXTransferImage", nullptr, 2},
      {"JXBackground", "<null>", nullptr, 2},
      {"JXPatternRepeat", "Pattern Repeat", nullptr, 0},
      {"JXPatternFill", "Pattern Fill", nullptr, 0},
      {"JXChopLines", "Chop Lines", nullptr, 17},
      {"JXCropAlphaFilter", "JXCropAlphaFilter", kJXCategoryStylize, 2},
      {"JXFullButton", "Full Button", nullptr, 58},
  };
  // The loop below only proves that the listed names can be made. Comparing the sizes makes a
  // newly added class fail here until it gets a row.
  EXPECT_EQ(generator_filters::generatorFilterClasses().size(), std::size(cases));
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXFilter> f = make(c.name);
    // An ASSERT ends the whole test, not just this row, so the rows after a class that can't be
    // made go unchecked. It is needed because f is dereferenced next.
    ASSERT_TRUE(f);
    Ref<MRDictionary> custom = f->customAttributes();
    ASSERT_TRUE(custom);
    EXPECT_EQ(text(dynamic_cast<MRString*>(custom->objectForKey(S(kJXAttributeFilterDisplayName).get()))),
              c.displayName);
    auto* categories = dynamic_cast<MRArray*>(custom->objectForKey(S(kJXAttributeFilterCategories).get()));
    if (c.firstCategory == nullptr) {
      // Rows without a category list expect the key to be absent, not to hold an empty array.
      EXPECT_EQ(categories, nullptr);
    } else {
      ASSERT_NE(categories, nullptr);
      // The count is settled before index 0 is read. Of the three categories only the first is
      // compared.
      ASSERT_EQ(categories->count(), 3u);
      EXPECT_EQ(text(dynamic_cast<MRString*>(categories->objectAtIndex(0))), c.firstCategory);
    }
    size_t inputs = 0;
    Ref<MRArray> keys = custom->allKeys();
    for (MRObject* key : *keys) {
      const std::string k = text(dynamic_cast<MRString*>(key));
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // "inputRadius" gives 0 and is kept, while the display name and category keys are skipped.
      if (k.rfind("input", 0) != 0) continue;
      inputs++;
      // The static cast leans on the prefix test above, since only a key that read as a string
      // starting with "input" gets this far.
      auto* entry = dynamic_cast<MRDictionary*>(custom->objectForKey(static_cast<MRString*>(key)));
      ASSERT_NE(entry, nullptr) << k;
      const bool colour = k.find("Color") != std::string::npos;
      // The stripe and strip entries are the ones with a maximum.
      const bool bounded = std::string(c.name).find("Stripe") != std::string::npos ||
                           std::string(c.name).find("Strip") != std::string::npos ||
                           std::string(c.name).find("Rects") != std::string::npos;
      // For the bounded classes, JXUIStripesGenerator, JXStripGenerator and JXRectsGenerator,
      // nothing is asserted about a maximum either way, as not each of their entries need have
      // one.
      if (!bounded) {
        EXPECT_EQ(entry->objectForKey(S(kJXAttributeMax).get()), nullptr) << k;
      }
      // Both conditions must hold for a type to be forbidden. In a gradient row a key containing
      // "Color" must lack one, but the other keys of the same class must still have it, and so
      // must the colour keys of classes such as JXMakeShadowMask.
      if (c.untypedColours && colour) {
        EXPECT_EQ(entry->objectForKey(S(kJXAttributeType).get()), nullptr) << k;
      } else {
        EXPECT_NE(entry->objectForKey(S(kJXAttributeType).get()), nullptr) << k;
      }
    }
    EXPECT_EQ(inputs, c.inputEntries);
  }
}

TEST(GeneratorFilters, AttributeDefaultsThatTheBundlesRelyOn) {
  // setDefaults fills what the Part gives; the shaded material's
  // transparency default 0 and identity 1 differ.
  Ref<JXFilter> shaded = make("JXAdvancedShadedMaterial");
  // make() sets no defaults, so without this call the values read below would not be the ones
  // under test.
  shaded->setDefaults();
  // The comparison is made in single precision, because -1.6 has no exact binary form and a double
  // would differ from the float literal.
  EXPECT_FLOAT_EQ(dynamic_cast<MRNumber*>(shaded->valueForKey(S("inputShadingHeightFactor").get()).get())->floatValue(),
                  -1.6f);
  EXPECT_EQ(dynamic_cast<MRNumber*>(shaded->valueForKey(S("inputGenerateTransparency").get()).get())->doubleValue(), 0);
  Ref<JXFilter> light = make("JXMaterialMapImageLightGenerator");
  light->setDefaults();
  auto* up = dynamic_cast<JXVector*>(light->valueForKey(S("inputUpVector").get()).get());
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->Y(), 1);
}

TEST(GeneratorFilters, UnsetInputsThatKernelsTakeGiveNilNotAnException) {
  // Each row leaves out what one kernel argument needs; before, the kernel
  // service raised JXKernelNilArgument out of outputImage.
  Picture p = picture(4, 4, [](double, double) { return Pixel{1, 1, 1, 1}; });
  JXImage* img = p.image.get();
  Ref<MRNumber> one = num(1);
  Ref<JXColor> black = colour(0, 0, 0);
  Ref<JXVector> centre = vec(2, 2), position = vec(0, 0, 1);
  // The inputs are raw pointers that own nothing. The references and the picture declared above
  // keep the objects alive, so they must outlive the table.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, MRObject*>> inputs;
  };
  // A class can appear twice to reach different arguments. The first JXAdvancedShadedMaterial row
  // lacks inputShadingOpacity and the second lacks inputImage. The second image light row turns
  // inputMasked on and gives the colour, but leaves out the light's position and power, which the
  // masked form needs.
  const Case cases[] = {
      {"JXAdvancedHeightFieldFromMask", {{"inputRadius", one.get()}}},
      {"JXAdvancedShadedMaterial", {{"inputImage", img}, {"inputHeightField", img}, {"inputShadingMap", img}}},
      {"JXAdvancedShadedMaterial", {{"inputHeightField", img}, {"inputShadingMap", img}, {"inputShadingOpacity", one.get()}}},
      {"JXSphereGradient", {{"inputCenter", centre.get()}, {"inputRadius", one.get()}, {"inputLevel1", one.get()}}},
      {"JXLinearBumpField", {{"inputCenter", centre.get()}, {"inputLevel1", one.get()}, {"inputLevel2", one.get()}}},
      {"JXAdvancedMaskToAlpha", {{"inputImage", img}}},
      {"JXMakeShadowMask", {{"inputImage", img}, {"inputColor", black.get()}}},
      {"JXGelBlendMode", {{"inputImage", img}, {"inputBackgroundImage", img}}},
      {"JXDarkerBlendMode", {{"inputImage", img}, {"inputOpacity", one.get()}}},
      {"JXBurnBlendMode", {{"inputBackgroundImage", img}, {"inputOpacity", one.get()}}},
      {"JXAdjustBrightnessContrast", {{"inputBrightness", one.get()}}},
      {"JXMaterialMap", {{"inputPull", one.get()}}},
      {"JXMaterialMapLightGenerator", {{"inputLightPosition", position.get()}, {"inputLightPower", one.get()}}},
      {"JXMaterialMapImageLightGenerator", {{"inputReflectedImage", img}, {"inputBrightness", one.get()}, {"inputScale", one.get()}}},
      {"JXMaterialMapImageLightGenerator",
       {{"inputReflectedImage", img}, {"inputBrightness", one.get()}, {"inputScale", one.get()},
        {"inputColor", black.get()}, {"inputMasked", one.get()}}},
      {"JXMaterialMapReflectionMapLightGenerator", {{"inputReflectedImage", img}, {"inputColor", black.get()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh filter for each row keeps inputs of an earlier row from filling the gap that this
    // one tests.
    Ref<JXFilter> f = make(c.name);
    ASSERT_TRUE(f);
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value, S(key).get());
    Output out;
    // Both checks are needed. If read() threw, out would keep its initial null object and the null
    // check below would pass by itself.
    EXPECT_NO_THROW(out = read(f.get()));
    EXPECT_EQ(out.object.get(), nullptr);
  }
}

TEST(GeneratorFilters, OutputOfFilterAnswersNilForEveryFailure) {
  // The name is looked up first, so an unknown one must answer nil even with no inputs to set.
  EXPECT_FALSE(generator_filters::outputOfFilter("JXNoSuchFilter", {}));
  // A value of the wrong class raises in setValue:forKey:; the helper logs
  // it and answers nil.
  Ref<MRNumber> one = num(1);
  EXPECT_FALSE(generator_filters::outputOfFilter("JXGaussianBlur", {{"inputImage", one.get()}}));
  Picture p = picture(4, 4, [](double, double) { return Pixel{1, 1, 1, 1}; });
  // The counterpart to the nil answers: the same filter name with an image of the right class does
  // give an output, so the helper isn't simply answering nil to everything.
  EXPECT_TRUE(generator_filters::outputOfFilter("JXGaussianBlur", {{"inputImage", p.image.get()}, {"inputRadius", one.get()}}));
}

}  // namespace
