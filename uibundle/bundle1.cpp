// The first-generation bundle: its table, records and parameter access.

#include "uibundle/bundle1.h"

#include <cstring>
#include <string>

#include "image/api/jx_image.h"
#include "platform/razador/log.h"
#include "uibundle/bundle1_table.h"

MR_DEFINE_CLASS(JXUIBundle1, JXUIBundleBase)

using uibundle::ButtonStorage;
using uibundle::buttonParameters;
using uibundle::kButtonParameterCount;

namespace {

constexpr int32_t kFigureName = 115, kPoleHorizontal = 34, kFigureFillWithColor = 86, kOutlineThickness = 70;

const uibundle::ButtonParameter* parameter(int32_t id) {
  return id >= 0 && id < kButtonParameterCount ? &buttonParameters()[static_cast<size_t>(id)] : nullptr;
}

}  // namespace

JXUIBundle1::~JXUIBundle1() { terminateResolutionData(); }

MRString* JXUIBundle1::keyForParameter(int32_t param) {
  static const Ref<MRString> empty = MRString::string();
  const auto* p = parameter(param);
  return p ? p->key.get() : empty.get();
}

int32_t JXUIBundle1::typeForParameter(int32_t param) {
  const auto* p = parameter(param);
  return p ? p->type : kJXUIParamFloat;
}

void JXUIBundle1::initializeParameterDataStructures() {
  registerParameters(kButtonParameterCount, &keyForParameter, &typeForParameter,
                     static_cast<int32_t>(sizeof(ButtonResolutionData)));
}

void JXUIBundle1::initializeFiles() {
  figurePath_ = buttonEMapPath_ = inlayEMapPath_ = highlightEMapPath_ = stripeGradientPath_ = nullptr;
  buttonShadingSource_ = inlayShadingSource_ = highlightShadingSource_ = stripeGradientSource_ = nullptr;
}

// A first-generation record keeps no ratio of its own.
void JXUIBundle1::installRatio_intoResolutionData(float, void*) {}

void JXUIBundle1::initPointersForResolutionData(void* record) {
  if (record) static_cast<ButtonResolutionData*>(record)->figureImage = nullptr;
}

void JXUIBundle1::termPointersForResolutionData(void* record) {
  auto* r = static_cast<ButtonResolutionData*>(record);
  if (r && r->figureImage) {
    r->figureImage->release();
    r->figureImage = nullptr;
  }
}

void* JXUIBundle1::field(int32_t param, int level) const {
  const auto* p = parameter(param);
  ButtonResolutionData* r = record(level);
  if (!p || !r || p->storage == ButtonStorage::Path) return nullptr;
  return reinterpret_cast<unsigned char*>(r) + p->offset;
}

bool JXUIBundle1::boolParameterValue(int32_t param) {
  const auto* p = parameter(param);
  if (!p || p->type != kJXUIParamBool) return false;
  auto* flag = static_cast<uint8_t*>(field(param, 0));
  return flag && *flag;
}

int32_t JXUIBundle1::intParameterValue(int32_t param) {
  const auto* p = parameter(param);
  if (!p || p->type != kJXUIParamInt) return 0;
  auto* value = static_cast<int32_t*>(field(param, 0));
  return value ? *value : 0;
}

float JXUIBundle1::floatParameterValue_forResolution(int32_t param, int level) {
  const auto* p = parameter(param);
  if (!p) return 0.0f;
  void* f = field(param, level);
  if (!f) return 0.0f;
  if (param == kFigureFillWithColor || param == kPoleHorizontal) return *static_cast<uint8_t*>(f) ? 1.0f : 0.0f;
  return p->type == kJXUIParamFloat ? *static_cast<float*>(f) : 0.0f;
}

void JXUIBundle1::setBoolParameterValue_to_inResolutionData(int32_t param, bool value, void* record) {
  const auto* p = parameter(param);
  if (!p || !record || p->storage != ButtonStorage::Flag) return;
  *(static_cast<uint8_t*>(record) + p->offset) = value ? 1 : 0;
}

void JXUIBundle1::setIntParameterValue_to_inResolutionData(int32_t param, int32_t value, void* record) {
  const auto* p = parameter(param);
  if (!p || !record || p->type != kJXUIParamInt) return;
  std::memcpy(static_cast<unsigned char*>(record) + p->offset, &value, sizeof value);
}

void JXUIBundle1::setFloatParameterValue_to_inResolutionData(int32_t param, float value, void* record) {
  const auto* p = parameter(param);
  if (!p || !record) return;
  unsigned char* at = static_cast<unsigned char*>(record) + p->offset;
  if (param == kFigureFillWithColor || param == kPoleHorizontal) {
    *at = value != 0.0f ? 1 : 0;  // a NaN counts as non-zero
    return;
  }
  if (p->type == kJXUIParamFloat) std::memcpy(at, &value, sizeof value);
}

Ref<MRString>* JXUIBundle1::pathSlot(int32_t param) {
  switch (param) {
    case 115:
      return &figurePath_;
    case 117:
      return &buttonEMapPath_;
    case 118:
      return &inlayEMapPath_;
    case 119:
      return &highlightEMapPath_;
    case 120:
      return &stripeGradientPath_;
    default:
      return nullptr;
  }
}

int32_t JXUIBundle1::setStringParameterValue_to_inResolutionData(int32_t param, const MRString* name, void*) {
  return setStringParameterValue_to(param, name);
}

Ref<MRString> JXUIBundle1::stringParameterValue(int32_t param) {
  Ref<MRString>* slot = pathSlot(param);
  if (!slot) return nullptr;
  std::string component = *slot ? lastComponentOfPath((*slot)->utf8()) : std::string();
  auto endsWith = [&](const char* suffix) {
    return component.size() >= 4 && component.compare(component.size() - 4, 4, suffix) == 0;
  };
  Ref<MRString> name = MRString::stringWithUTF8String(component.c_str());
  if (param == kFigureName) {
    if (component.size() >= 5 && (endsWith(".pdf") || endsWith(".PDF")))
      return MRString::stringWithUTF8String(component.substr(0, component.size() - 4).c_str());
    MRLog("file %@ is not a PDF file\n", name.get());
    return nullptr;
  }
  if (component.size() >= 6 && (endsWith(".png") || endsWith(".PNG")))
    return MRString::stringWithUTF8String(component.substr(0, component.size() - 4).c_str());
  MRLog("file %@ is not a PNG file\n", name.get());
  return nullptr;
}

std::string JXUIBundle1::lastComponentOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

float JXUIBundle1::enforceParameter_interpolatedValue(int32_t param, float value) {
  return param == kOutlineThickness && value < 0.01f ? 0.01f : value;
}

void JXUIBundle1::initializeButtonStructureAtX_y_forResolution(float x, float y, int level) {
  ButtonResolutionData* r = record(level);
  if (!r) return;
  ButtonStructure& b = r->structure;
  b.showInlay = 0, b.showButton = 1, b.showOutsideShadow = 0, b.showOutline = 0, b.showInsideShadow = 0;
  b.showInsideColoring = 0, b.showFigure = 0, b.showHighlight = 1;
  ButtonShape& s = b.shape;
  s.buttonType = 0;
  s.buttonCenterX = x, s.buttonCenterY = y;
  s.buttonPoint1X = x - 12, s.buttonPoint1Y = y, s.buttonPoint2X = x + 12, s.buttonPoint2Y = y;
  s.buttonMinX = x - 16, s.buttonMinY = y - 12, s.buttonMaxX = x + 16, s.buttonMaxY = y + 12;
  s.roundRectHorizontal = 1, s.roundRectPointerShape = 0, s.roundHorizontal = 0, s.poleHorizontal = 1;
  s.roundRectPointerDirection = 0, s.oddDirection = 0;
  s.roundRectPointiness = 1.5707964f, s.buttonCurvature = 0.7071f;
  b.inlayMaxRadius = 9.1125f, b.inlayThickness = 0.43f, b.inlayOpacity = 1.0f;
  b.buttonRadius = 7.5f, b.buttonHorizRadius = 0, b.buttonVertRadius = 4.0f, b.buttonRoundness = 0.5f;
  b.buttonMaterialType = 0;
  b.buttonPatternCenterX = 0, b.buttonPatternCenterY = 0, b.buttonPatternScale = 1.0f;
  b.buttonStretchPoint = 0.5f, b.buttonStretchAmount = 0;
  b.undulationPeriod = 16.0f, b.undulationAmount = 0, b.undulationRed = 0, b.undulationGreen = 0;
  b.undulationBlue = 0;
  b.poleAngle = 2.3561945f, b.poleStripeWidth = 32.0f, b.poleSoftness = 0.15f;
  b.poleStripeRed = 0.341f, b.poleStripeGreen = 0.694f, b.poleStripeBlue = 1.0f;
  b.poleBackgroundRed = 1.0f, b.poleBackgroundGreen = 1.0f, b.poleBackgroundBlue = 1.0f;
  b.poleUseStripeGradient = 0;
  b.outlineMaxRadius = 7.5f, b.outlineThickness = 0.26666668f, b.outlineOpacity = 0.4f;
  b.outlineRed = 0, b.outlineGreen = 0, b.outlineBlue = 0;
  b.outlineFade = 0, b.outlineFadeAngle = 0, b.outlineFadeWidth = 1.0f;
  ButtonOutsideShadow& o = b.outsideShadow;
  o.outsideShadowBlurRadius = 1.07175f, o.outsideShadowRed = 0, o.outsideShadowGreen = 0, o.outsideShadowBlue = 0;
  o.outsideShadowOffsetX = 0, o.outsideShadowOffsetY = 0, o.outsideShadowOpacity = 1.0f, o.outsideShadowScale = 1.0f;
  ButtonInside& in = b.inside;
  in.insideShadowBlurRadius = 1.07175f;
  in.insideColoringRed = 0, in.insideColoringGreen = 0, in.insideColoringBlue = 0;
  in.insideShadowRed = 0, in.insideShadowGreen = 0, in.insideShadowBlue = 0;
  in.buttonOffsetX = 0, in.buttonOffsetY = 0;
  in.insideShadowOffsetX = 0, in.insideShadowOffsetY = 0.53571427f;
  in.insideColoringOpacity = 0.1f, in.insideShadowOpacity = 1.0f, in.buttonOpacity = 1.0f;
  b.figureOpacity = 1.0f, b.figureSize = 0.5f, b.figureXPosition = 0, b.figureYPosition = 0;
  b.figureBlendMode = 0, b.figureFillWithColor = 0;
  b.figureRed = 0, b.figureGreen = 0, b.figureBlue = 0;
  b.highlightOpacity = 1.0f, b.masterOpacity = 1.0f;
  for (float* f : {&b.templateMatchTop, &b.templateMatchBottom, &b.templateMatchLeft, &b.templateMatchRight,
                   &b.templateMatchHoriz, &b.templateMatchVert, &b.templateMatchHorizRight,
                   &b.templateMatchVertBottom, &b.templateMatchLabelRectangleTop,
                   &b.templateMatchLabelRectangleBottom, &b.templateMatchLabelRectangleLeft,
                   &b.templateMatchLabelRectangleRight, &b.templateMatchLabelBaselineY,
                   &b.templateMatchDurnelRectangleTop, &b.templateMatchDurnelRectangleBottom,
                   &b.templateMatchDurnelRectangleLeft, &b.templateMatchDurnelRectangleRight,
                   &b.templateMatchFigureRectangleTop, &b.templateMatchFigureRectangleBottom,
                   &b.templateMatchFigureRectangleLeft, &b.templateMatchFigureRectangleRight})
    *f = 7.5f;
  b.templateMatchChop = 0;
}

void JXUIBundle1::saveResolutionData_into(void* record, void* saved) {
  if (!record || !saved || record == saved) return;
  static_cast<ButtonResolutionData*>(saved)->structure = static_cast<ButtonResolutionData*>(record)->structure;
}

void JXUIBundle1::restoreResolutionData_from(void* record, void* saved) {
  if (!record || !saved || record == saved) return;
  static_cast<ButtonResolutionData*>(record)->structure = static_cast<ButtonResolutionData*>(saved)->structure;
}

// The ratio is not used: a first-generation record's values are the same
// at every density until a recipe sets them per level.
void JXUIBundle1::copyResolutionData_into_withRatio(void* from, void* to, float) {
  if (!from || !to || from == to) return;
  auto* source = static_cast<ButtonResolutionData*>(from);
  auto* destination = static_cast<ButtonResolutionData*>(to);
  destination->buttonMaterial = source->buttonMaterial;
  destination->inlayMaterial = source->inlayMaterial;
  destination->highlightMaterial = source->highlightMaterial;
  destination->structure = source->structure;
  recalcPointersForResolutionData_mask_firstRes(destination, 0xFFFFFFFFu, nullptr);
}

void JXUIBundle1::quiesce() {
  initializeFiles();
  JXUIBundleBase::quiesce();
}
