// First-generation recipes: parameters older recipes lack, and the five
// resource files with the pictures loaded from them.

#include <string>

#include "platform/boquel/bundle_paths.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "uibundle/bundle1.h"
#include "uibundle/recipe_node.h"

namespace {

constexpr int32_t kFigureName = 115;

enum Kind { kFloat, kInt, kBool, kString };
struct Added {
  const char* key;
  Kind kind;
  float value;
  const char* text;
};

// In the order they are added; floats 0 unless listed otherwise.
const Added kAdded[] = {
    {"buttonMaterialBright", kFloat, 0, nullptr}, {"buttonMaterialContr", kFloat, 0, nullptr},
    {"inlayMaterialBright", kFloat, 0, nullptr}, {"inlayMaterialContr", kFloat, 0, nullptr},
    {"highlightMaterialPull", kFloat, 0, nullptr}, {"highlightMaterialAngle", kFloat, 0, nullptr},
    {"highlightMaterialBlur", kFloat, 0, nullptr}, {"highlightMaterialEdge", kFloat, 0, nullptr},
    {"highlightMaterialChoke", kFloat, 1, nullptr}, {"highlightMaterialFlat", kFloat, 0, nullptr},
    {"highlightMaterialBright", kFloat, 0, nullptr}, {"highlightMaterialContr", kFloat, 0, nullptr},
    {"figureXPosition", kFloat, 0, nullptr}, {"figureYPosition", kFloat, 0, nullptr},
    {"figureBlendMode", kInt, 0, nullptr}, {"figureFillWithColor", kBool, 0, nullptr},
    {"figureRed", kFloat, 0, nullptr}, {"figureGreen", kFloat, 0, nullptr}, {"figureBlue", kFloat, 0, nullptr},
    {"masterOpacity", kFloat, 1, nullptr}, {"highlightOpacity", kFloat, 1, nullptr},
    {"showHighlight", kBool, 1, nullptr}, {"highlightMaterialName", kString, 0, "highlightmaterial"},
    {"templateMatchTop", kFloat, 14, nullptr}, {"templateMatchBottom", kFloat, 14, nullptr},
    {"templateMatchLeft", kFloat, 14, nullptr}, {"templateMatchRight", kFloat, 14, nullptr},
    {"templateMatchChop", kInt, 0, nullptr}, {"templateMatchHoriz", kFloat, 14, nullptr},
    {"templateMatchVert", kFloat, 14, nullptr}, {"templateMatchLabelRectangleTop", kFloat, 0, nullptr},
    {"templateMatchLabelRectangleBottom", kFloat, 0, nullptr}, {"templateMatchLabelRectangleLeft", kFloat, 0, nullptr},
    {"templateMatchLabelRectangleRight", kFloat, 0, nullptr}, {"templateMatchLabelBaselineY", kFloat, 0, nullptr},
    {"templateMatchDurnelRectangleTop", kFloat, 0, nullptr}, {"templateMatchDurnelRectangleBottom", kFloat, 0, nullptr},
    {"templateMatchDurnelRectangleLeft", kFloat, 0, nullptr}, {"templateMatchDurnelRectangleRight", kFloat, 0, nullptr},
    {"templateMatchFigureRectangleTop", kFloat, 0, nullptr}, {"templateMatchFigureRectangleBottom", kFloat, 0, nullptr},
    {"templateMatchFigureRectangleLeft", kFloat, 0, nullptr}, {"templateMatchFigureRectangleRight", kFloat, 0, nullptr},
    {"outsideShadowScale", kFloat, 1, nullptr}, {"roundRectHorizontal", kBool, 1, nullptr},
    {"roundRectPointerShape", kBool, 0, nullptr}, {"roundRectPointerDirection", kInt, 0, nullptr},
    {"roundRectPointiness", kFloat, 1.5707964f, nullptr}, {"oddDirection", kInt, 0, nullptr},
    {"buttonCurvature", kFloat, 0.7071f, nullptr}, {"rectHorizontal", kBool, 0, nullptr},
    {"buttonHorizRadius", kFloat, 0, nullptr}, {"buttonVertRadius", kFloat, 4, nullptr},
    {"poleAngle", kFloat, 2.3561945f, nullptr}, {"poleStripeWidth", kFloat, 32, nullptr},
    {"poleSoftness", kFloat, 0.15f, nullptr}, {"poleHorizontal", kBool, 1, nullptr},
    {"poleStripeRed", kFloat, 0.341f, nullptr}, {"poleStripeGreen", kFloat, 0.694f, nullptr},
    {"poleStripeBlue", kFloat, 1, nullptr}, {"poleBackgroundRed", kFloat, 1, nullptr},
    {"poleBackgroundGreen", kFloat, 1, nullptr}, {"poleBackgroundBlue", kFloat, 1, nullptr},
    {"poleUseStripeGradient", kBool, 0, nullptr}, {"stripeGradientName", kString, 0, "progressramp3graf"},
    {"templateMatchHorizRight", kFloat, 1, nullptr}, {"templateMatchVertBottom", kFloat, 1, nullptr},
    {"buttonMaterialType", kInt, 0, nullptr}, {"buttonPatternCenterX", kFloat, 0, nullptr},
    {"buttonPatternCenterY", kFloat, 0, nullptr}, {"buttonPatternScale", kFloat, 1, nullptr},
    {"buttonStretchPoint", kFloat, 0.5f, nullptr}, {"buttonStretchAmount", kFloat, 0, nullptr},
};

Ref<MRObject> valueOf(const Added& a) {
  switch (a.kind) {
    case kInt: return MRNumber::numberWithInt(static_cast<int>(a.value));
    case kBool: return MRNumber::numberWithBool(a.value != 0);
    case kString: return MRString::stringWithUTF8String(a.text);
    default: return MRNumber::numberWithFloat(a.value);
  }
}

}  // namespace

void JXUIBundle1::addNewPropertiesToRecipe(MRMutableDictionary* node) {
  auto* properties = node ? dynamic_cast<MRMutableDictionary*>(node->objectForKey(MRSTR("properties").get())) : nullptr;
  if (!properties) return;
  for (const Added& a : kAdded) {
    Ref<MRString> key = MRSTR(a.key);
    if (properties->objectForKey(key.get())) continue;
    properties->setObject(valueOf(a).get(), key.get());
    setChanges(true);
  }
}

Ref<JXImage>* JXUIBundle1::sourceSlot(int32_t param) {
  switch (param) {
    case 117: return &buttonShadingSource_;
    case 118: return &inlayShadingSource_;
    case 119: return &highlightShadingSource_;
    case 120: return &stripeGradientSource_;
    default: return nullptr;
  }
}

void JXUIBundle1::recalcFigures() {
  for (int level = 0; level < kJXUILevelCount; ++level)
    if (void* r = resolution(level)) recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFEu, nullptr);
}

int32_t JXUIBundle1::setStringParameterValue_to(int32_t param, const MRString* name) {
  Ref<MRString>* slot = pathSlot(param);
  if (!slot) return 0;
  const char* type = param == kFigureName ? "pdf" : "png";
  Ref<MRString> found = pathForResource_ofType(name, MRSTR(type).get());
  if (!found) {
    MRLog(param == kFigureName ? "file %@.pdf can not be opened\n" : "file %@.png can not be opened\n", name);
    return 1;
  }
  if (*slot && (*slot)->isEqual(found.get())) return 0;
  *slot = found;
  if (param == kFigureName) {
    recalcFigures();
  } else if (Ref<JXImage>* source = sourceSlot(param)) {
    *source = Ref<JXImage>(imageWithPath(found.get()));
  }
  return 0;
}

bool JXUIBundle1::setResource(int32_t param, const MRString* name) {
  if (!name || !bundlePath() || !bq::isSafeFileName(name->utf8())) return false;
  Ref<MRString> path = MRString::stringWithFormat("%@/Contents/Resources/%@", bundlePath(), name);
  *pathSlot(param) = path;
  if (Ref<JXImage>* source = sourceSlot(param)) *source = Ref<JXImage>(imageWithPath(path.get()));
  return true;
}

bool JXUIBundle1::setFigure(const MRString* name) { return setResource(kFigureName, name); }
bool JXUIBundle1::setButtonEMap(const MRString* name) { return setResource(117, name); }
bool JXUIBundle1::setInlayEMap(const MRString* name) { return setResource(118, name); }
bool JXUIBundle1::setHighlightEMap(const MRString* name) { return setResource(119, name); }
bool JXUIBundle1::setStripeGradient(const MRString* name) { return setResource(120, name); }

// A new widget: the default button at the centre, every material value 0
// but the three chokes (1), the default resources, and the first level's
// figure copied to the other levels.
void JXUIBundle1::initializeRecipe(DXPoint center) {
  initializeButtonStructureAtX_y_forResolution(static_cast<float>(center.x), static_cast<float>(center.y), 0);
  constexpr int32_t kFirstMaterial = 91, kLastMaterial = 114;
  for (int32_t id = kFirstMaterial; id <= kLastMaterial; ++id)
    setFloatParameterValue_forResolution_to(id, 0, id == 95 || id == 103 || id == 111 ? 1.0f : 0.0f);
  struct Default {
    int32_t param;
    const char* name;
    const char* type;
  };
  static const Default kDefaults[] = {{117, "bluemap", "png"},
                                      {118, "inlaymaterial", "png"},
                                      {119, "glasshighlightmaterial", "png"},
                                      {120, "progressramp3graf", "png"},
                                      {kFigureName, "checkmark", "pdf"}};
  for (const Default& d : kDefaults) {
    Ref<MRString> found = pathForResource_ofType(MRSTR(d.name).get(), MRSTR(d.type).get());
    Ref<MRString>* slot = pathSlot(d.param);
    bool same = found ? *slot && (*slot)->isEqual(found.get()) : !*slot;
    if (same) continue;
    *slot = found;
    if (Ref<JXImage>* source = sourceSlot(d.param))
      *source = found ? Ref<JXImage>(imageWithPath(found.get())) : nullptr;
  }
  recalcPointersForResolutionData_mask_firstRes(resolution(0), 0xFFFFFFFFu, nullptr);
  for (int level = 1; level < kJXUILevelCount; ++level) {
    float ratio = resolutionPPI(0) != 0 ? resolutionPPI(level) / resolutionPPI(0) : 1.0f;
    copyResolutionData_into_withRatio(resolution(0), resolution(level), ratio);
  }
}
