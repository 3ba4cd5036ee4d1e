// The whole-button filter's attribute dictionary: 58 of its inputs have
// an entry; the others (the pole's, the stripe gradient's, the highlight's,
// the show-button flag, the highlight map radius) have none and stay unset
// after setDefaults.

#include <cmath>

#include "helvin/JXFilterKeys.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

namespace {

// A numeric entry: type, default, identity, minimum and slider range.
Entry num(const char* key, const char* type, double def, double identity, double min, double sliderMin,
          double sliderMax) {
  // The slider maximum bounds only the slider: no hard maximum is written, so this entry by itself
  // does not forbid a larger value. Minimum and slider minimum are separate arguments, though the
  // entries below give both the same number.
  return {key, numberEntry(type, {{kJXAttributeDefault, def},
                                  {kJXAttributeIdentity, identity},
                                  {kJXAttributeMin, min},
                                  {kJXAttributeSliderMin, sliderMin},
                                  {kJXAttributeSliderMax, sliderMax}})};
}
// Default and identity differ where a layer is on by default but absent from the neutral state:
// the inlay, outline and inside shadow flags pass 1 and 0.
Entry flag(const char* key, double def, double identity) {
  // A flag is stored as a number, with 0 as its minimum and a slider from 0 to 1.
  return num(key, kJXAttributeTypeBoolean, def, identity, 0, 0, 1);
}
// Only the default colour is given: unlike the numeric entries, these take no identity, minimum or
// slider range here.
Entry black(const char* key) { return {key, colourEntry(0, 0, 0)}; }

}  // namespace

// An input gets a default only through an entry here, so a new input on the class needs one too
// unless it is meant to start unset. The image inputs have none either. With the defaults alone
// the inlay is switched on, yet computeInlay still gives null until its map is set, and
// computeHighlight likewise gives null for want of its map.
Ref<MRDictionary> JXFullButton::customAttributes() const {
  const char* S = kJXAttributeTypeScalar;
  // D serves the radii: map, inlay, button, outline and blur. Other plain numbers use S, even
  // those that measure a width, such as the outline's fade width.
  const char* D = kJXAttributeTypeDistance;
  // Angles are in radians: 10, 90, 180 and 360 degrees. The pointer's pointiness starts at a right
  // angle and may not go below ten degrees, which keeps its minimum away from zero; its slider
  // ends at a half turn. The outline's fade angle has a slider over the whole turn.
  const double tenDegrees = 0.17453292519943295, quarter = 1.5707963267948966, half = 3.141592653589793,
               whole = 6.283185307179586;
  // Entries follow the declaration order of the inputs in the class, with those that have no entry
  // left out. The keys are plain strings, so the compiler does not notice one that no longer
  // matches its member; rename both together. Defaults need not be neutral: the stretch amount
  // starts at 1 with identity 0, and the curvature at 0.7071 with identity 1.
  return filterAttributes(
      "Full Button", {},
      {num("inputButtonMaterialType", S, 0, 0, 0, 0, 2),
       {"inputButtonPatternCenter", vectorEntry(kJXAttributeTypePosition, {0, 0})},
       num("inputButtonPatternScale", S, 1, 1, 0.1, 0.1, 10),
       num("inputButtonStretchPoint", S, 0.5, 0.5, 0, 0, 1),
       num("inputButtonStretchAmount", S, 1, 0, 0, 0, 10),
       num("inputButtonType", S, 0, 0, 0, 0, 7),
       num("inputButtonMapRadius", D, 100, 100, 0, 0, 500),
       num("inputInlayMapRadius", D, 100, 100, 0, 0, 500),
       {"inputRoundButtonCenter", vectorEntry(kJXAttributeTypePosition, {0, 0})},
       {"inputLozengeButtonPoint1", vectorEntry(kJXAttributeTypePosition, {0, 0})},
       {"inputLozengeButtonPoint2", vectorEntry(kJXAttributeTypePosition, {0, 0})},
       {"inputRoundRectangleRect", vectorEntry(kJXAttributeTypeRectangle, {100, 100, 64, 13})},
       flag("inputRoundRectangleHorizontal", 1, 1),
       flag("inputRoundRectanglePointerShape", 0, 0),
       num("inputRoundRectanglePointerDirection", S, 0, 0, 0, 0, 3),
       num("inputRoundRectanglePointiness", kJXAttributeTypeAngle, quarter, quarter, tenDegrees, tenDegrees, half),
       flag("inputRectangleHorizontal", 1, 1),
       num("inputButtonCurvature", S, 0.7071, 1, 0, 0, 1),
       num("inputOddDirection", S, 0, 0, 0, 0, 3),
       flag("inputShowInlay", 1, 0),
       num("inputInlayRadius", D, 12, 12, 0, 0, 200),
       num("inputInlayThickness", S, 0.4, 0.4, 0, 0, 1),
       num("inputInlayOpacity", S, 1, 1, 0, 0, 1),
       num("inputButtonRadius", D, 12, 12, 0, 0, 200),
       num("inputButtonHorizontalRadius", D, 12, 12, 0, 0, 200),
       num("inputButtonVerticalRadius", D, 12, 12, 0, 0, 200),
       num("inputButtonRoundness", S, 0.6, 0.6, -1, -1, 1),
       num("inputUndulationPeriod", S, 16, 16, 1, 1, 200),
       num("inputUndulationAmount", S, 0.6, 0.6, 0, 0, 1),
       black("inputUndulationColor"),
       flag("inputShowOutline", 1, 0),
       num("inputOutlineMaxRadius", D, 12, 12, 0, 0, 200),
       num("inputOutlineThickness", S, 1, 1, 0, 0, 3),
       num("inputOutlineOpacity", S, 0.4, 0.4, 0, 0, 1),
       black("inputOutlineColor"),
       flag("inputOutlineFade", 0, 0),
       num("inputOutlineFadeAngle", S, 0, 0, 0, 0, whole),
       num("inputOutlineFadeWidth", S, 5, 5, 0, 0, 200),
       flag("inputShowOutsideShadow", 0, 0),
       num("inputOutsideShadowBlurRadius", D, 3, 3, 0, 0, 90),
       black("inputOutsideShadowColor"),
       {"inputOutsideShadowOffset", vectorEntry(kJXAttributeTypeOffset, {0, 0})},
       num("inputOutsideShadowOpacity", S, 0.9, 0.9, 0, 0, 1),
       num("inputOutsideShadowScale", S, 1, 1, 0.5, 0.5, 1.5),
       flag("inputShowInsideShadow", 1, 0),
       num("inputInsideShadowBlurRadius", D, 3, 3, 0, 0, 90),
       flag("inputShowInsideColoring", 0, 0),
       black("inputInsideColoringColor"),
       black("inputInsideShadowColor"),
       {"inputLayerOffset", vectorEntry(kJXAttributeTypeOffset, {0, 0})},
       {"inputInsideShadowOffset", vectorEntry(kJXAttributeTypeOffset, {0, 0})},
       num("inputInsideColoringOpacity", S, 0.2, 0.2, 0, 0, 1),
       num("inputInsideShadowOpacity", S, 1, 1, 0, 0, 1),
       num("inputLayerOpacity", S, 1, 1, 0, 0, 1),
       flag("inputShowFigure", 0, 0),
       num("inputFigureOpacity", S, 1, 1, 0, 0, 1),
       num("inputFigureBlendMode", S, 0, 0, 0, 0, 3),
       num("inputMasterOpacity", S, 1, 1, 0, 0, 1)});
}
