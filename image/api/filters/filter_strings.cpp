/*
 * Looks up display texts in constant tables held in the program itself, and answers null for
 * whatever it cannot find. The registry and JXFilter::attributes() rely on that null to choose
 * their own fallback text.
 */
#include "image/api/filters/filter_strings.h"

#include <cstring>

#include "platform/razador/string.h"

namespace {

struct Entry {
  const char* key;
  const char* text;
};

// Display names of the categories. The other tables are empty for now:
// every look-up in them falls back to the caller's default.
const Entry kCategories[] = {
    {"JXCategoryDistortionEffect", "Distortion"}, {"JXCategoryGeometryAdjustment", "Geometry Adjustment"},
    {"JXCategoryCompositeOperation", "Composite"}, {"JXCategoryHalftoneEffect", "Halftone Effect"},
    {"JXCategoryColorAdjustment", "Color Adjustment"}, {"JXCategoryColorEffect", "Color Effect"},
    {"JXCategoryTransition", "Transition"},       {"JXCategoryTileEffect", "Tile Effect"},
    {"JXCategoryGenerator", "Generator"},         {"JXCategoryReduction", "Reduction"},
    {"JXCategoryGradient", "Gradient"},           {"JXCategoryStylize", "Stylize"},
    {"JXCategorySharpen", "Sharpen"},             {"JXCategoryBlur", "Blur"},
    {"JXCategoryVideo", "Video"},                 {"JXCategoryStillImage", "Still Image"},
    {"JXCategoryInterlaced", "Interlaced"},       {"JXCategoryNonSquarePixels", "Non-Square Pixels"},
    {"JXCategoryHighDynamicRange", "High Dynamic Range"}, {"JXCategoryBuiltIn", "Built-In"},
    {"JXCategoryFilterGenerator", "Filter Generator"},
};

}  // namespace

// Keys are compared exactly, one after another. "JXCategoryBlur" in "Categories" gives "Blur",
// while the same key in "Filters" gives null because that table has no entries. Each hit makes a
// new string, so no state is shared between callers.
Ref<MRString> JXFilterLocalizedString(const char* table, const MRString* key) {
  if (table == nullptr || key == nullptr) return Ref<MRString>();
  if (std::strcmp(table, "Categories") == 0) {
    const char* k = key->UTF8String();
    for (const Entry& e : kCategories)
      if (std::strcmp(e.key, k) == 0) return MRString::stringWithUTF8String(e.text);
  }
  return Ref<MRString>();
}
