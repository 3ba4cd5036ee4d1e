// First-generation drawing: material maps, the figure, and the inputs of
// the whole-button generator filter.

#include <cmath>
#include <cstdio>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "uibundle/bundle1.h"

namespace {

void set(JXFilter* f, const char* key, Ref<MRObject> value) { f->setValue_forKey(value.get(), MRSTR(key).get()); }
Ref<MRObject> num(float v) { return MRNumber::numberWithFloat(v); }
Ref<MRObject> integer(int32_t v) { return MRNumber::numberWithInt(v); }
Ref<MRObject> flag(uint8_t v) { return MRNumber::numberWithBool(v != 0); }
Ref<MRObject> vec(double x, double y) { return JXVector::vectorWithX(x, y); }
Ref<MRObject> colour(float r, float g, float b) { return JXColor::colorWithRed(r, g, b, 1.0); }
DXSize extentSize(const JXImage* image) { return image ? image->extent().size : DXSize{}; }
float halfWidth(const JXImage* image) { return image ? static_cast<float>(image->extent().size.width / 2) : 0.0f; }

Ref<JXImage> outputOf(JXFilter* f) {
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(MRSTR("outputImage").get()).get()));
}

}  // namespace

Ref<JXImage> JXUIBundle1::eMapResult_eMap_type(JXImage* picture, const MaterialParameters* m, int32_t type) {
  // A patterned material uses the picture itself.
  if (type != 0) return Ref<JXImage>(picture);
  Ref<JXFilter> f = JXFilter::filterWithName(MRSTR("JXMaterialMap").get());
  if (!f) return nullptr;
  set(f.get(), "inputMaterialMap", Ref<MRObject>(picture));
  set(f.get(), "inputPull", num(m->Pull));
  set(f.get(), "inputAngle", num(m->Angle));
  set(f.get(), "inputChoke", num(m->Choke));
  set(f.get(), "inputBlur", num(m->Blur));
  set(f.get(), "inputEdge", num(m->Edge));
  set(f.get(), "inputFlat", num(m->Flat));
  set(f.get(), "inputBright", num(m->Bright));
  set(f.get(), "inputContr", num(m->Contr));
  return outputOf(f.get());
}

Ref<JXImage> JXUIBundle1::buttonResult(const ButtonStructure* s, JXImage* buttonMap, JXImage* inlayMap,
                                       JXImage* highlightMap, JXImage* figure, JXImage* stripeGradient, float phase) {
  Ref<JXFilter> f = JXFilter::filterWithName(MRSTR("JXFullButton").get());
  if (!f) return nullptr;
  JXFilter* b = f.get();
  const ButtonShape& sh = s->shape;
  const ButtonOutsideShadow& os = s->outsideShadow;
  const ButtonInside& in = s->inside;
  set(b, "inputButtonMaterialType", integer(s->buttonMaterialType));
  set(b, "inputButtonPatternCenter", vec(s->buttonPatternCenterX, s->buttonPatternCenterY));
  set(b, "inputButtonPatternScale", num(s->buttonPatternScale));
  set(b, "inputButtonStretchPoint", num(s->buttonStretchPoint));
  set(b, "inputButtonStretchAmount", num(s->buttonStretchAmount));
  set(b, "inputButtonMaterialMap", Ref<MRObject>(buttonMap));
  set(b, "inputButtonMapRadius", num(halfWidth(buttonMap)));
  set(b, "inputInlayMaterialMap", Ref<MRObject>(inlayMap));
  set(b, "inputInlayMapRadius", num(halfWidth(inlayMap)));
  set(b, "inputFigure", Ref<MRObject>(figure));
  set(b, "inputStripeGradient", Ref<MRObject>(stripeGradient));
  set(b, "inputStripeGradientSize",
      num(stripeGradient ? static_cast<float>(stripeGradient->extent().size.width) : 0.0f));
  set(b, "inputButtonType", integer(sh.buttonType));
  set(b, "inputRoundButtonCenter", vec(sh.buttonCenterX, sh.buttonCenterY));
  set(b, "inputLozengeButtonPoint1", vec(sh.buttonPoint1X, sh.buttonPoint1Y));
  set(b, "inputLozengeButtonPoint2", vec(sh.buttonPoint2X, sh.buttonPoint2Y));
  set(b, "inputRoundRectangleRect", JXVector::vectorWithX(sh.buttonMinX, sh.buttonMinY, sh.buttonMaxX - sh.buttonMinX,
                                                          sh.buttonMaxY - sh.buttonMinY));
  set(b, "inputRoundRectangleHorizontal", flag(sh.roundRectHorizontal));
  set(b, "inputRectangleHorizontal", flag(sh.roundHorizontal));
  set(b, "inputRoundRectanglePointerShape", flag(sh.roundRectPointerShape));
  set(b, "inputRoundRectanglePointerDirection", integer(sh.roundRectPointerDirection));
  set(b, "inputRoundRectanglePointiness", num(sh.roundRectPointiness));
  set(b, "inputOddDirection", integer(sh.oddDirection));
  set(b, "inputButtonCurvature", num(sh.buttonCurvature));
  set(b, "inputPoleHorizontal", flag(sh.poleHorizontal));
  set(b, "inputPoleAngle", num(s->poleAngle));
  set(b, "inputPoleStripeWidth", num(s->poleStripeWidth));
  set(b, "inputPoleSoftness", num(s->poleSoftness));
  set(b, "inputPoleStripeColor", colour(s->poleStripeRed, s->poleStripeGreen, s->poleStripeBlue));
  set(b, "inputPoleBackgroundColor", colour(s->poleBackgroundRed, s->poleBackgroundGreen, s->poleBackgroundBlue));
  set(b, "inputUseStripeGradient", flag(s->poleUseStripeGradient));
  // The phase's whole part, low 8 bits; a phase that is not a number or
  // out of range counts as 0.
  double whole = std::trunc(static_cast<double>(phase));
  bool phaseOn = std::isfinite(whole) && std::fabs(whole) < 2147483648.0 && (static_cast<int64_t>(whole) & 0xFF) != 0;
  set(b, "inputPhase", MRNumber::numberWithBool(phaseOn));
  set(b, "inputShowInlay", flag(s->showInlay));
  set(b, "inputInlayRadius", num(s->inlayMaxRadius));
  set(b, "inputInlayThickness", num(s->inlayThickness));
  set(b, "inputInlayOpacity", num(s->inlayOpacity));
  set(b, "inputButtonRadius", num(s->buttonRadius));
  set(b, "inputButtonHorizontalRadius", num(s->buttonHorizRadius));
  set(b, "inputButtonVerticalRadius", num(s->buttonVertRadius));
  set(b, "inputButtonRoundness", num(s->buttonRoundness));
  set(b, "inputUndulationPeriod", num(s->undulationPeriod));
  set(b, "inputUndulationAmount", num(s->undulationAmount));
  set(b, "inputUndulationColor", colour(s->undulationRed, s->undulationGreen, s->undulationBlue));
  set(b, "inputShowOutline", flag(s->showOutline));
  set(b, "inputOutlineMaxRadius", num(s->outlineMaxRadius));
  set(b, "inputOutlineThickness", num(s->outlineThickness));
  set(b, "inputOutlineOpacity", num(s->outlineOpacity));
  set(b, "inputOutlineColor", colour(s->outlineRed, s->outlineGreen, s->outlineBlue));
  set(b, "inputOutlineFade", flag(s->outlineFade));
  set(b, "inputOutlineFadeAngle", num(s->outlineFadeAngle));
  set(b, "inputOutlineFadeWidth", num(s->outlineFadeWidth));
  set(b, "inputShowOutsideShadow", flag(s->showOutsideShadow));
  set(b, "inputOutsideShadowBlurRadius", num(os.outsideShadowBlurRadius));
  set(b, "inputOutsideShadowColor", colour(os.outsideShadowRed, os.outsideShadowGreen, os.outsideShadowBlue));
  set(b, "inputOutsideShadowOffset", vec(os.outsideShadowOffsetX, os.outsideShadowOffsetY));
  set(b, "inputOutsideShadowOpacity", num(os.outsideShadowOpacity));
  set(b, "inputOutsideShadowScale", num(os.outsideShadowScale));
  set(b, "inputInsideShadowBlurRadius", num(in.insideShadowBlurRadius));
  set(b, "inputShowInsideShadow", flag(s->showInsideShadow));
  set(b, "inputShowInsideColoring", flag(s->showInsideColoring));
  set(b, "inputShowButton", flag(s->showButton));
  set(b, "inputInsideColoringColor", colour(in.insideColoringRed, in.insideColoringGreen, in.insideColoringBlue));
  set(b, "inputInsideShadowColor", colour(in.insideShadowRed, in.insideShadowGreen, in.insideShadowBlue));
  set(b, "inputLayerOffset", vec(in.buttonOffsetX, in.buttonOffsetY));
  set(b, "inputInsideShadowOffset", vec(in.insideShadowOffsetX, in.insideShadowOffsetY));
  set(b, "inputInsideColoringOpacity", num(in.insideColoringOpacity));
  set(b, "inputInsideShadowOpacity", num(in.insideShadowOpacity));
  set(b, "inputLayerOpacity", num(in.buttonOpacity));
  set(b, "inputShowFigure", flag(s->showFigure));
  set(b, "inputFigureOpacity", num(s->figureOpacity));
  set(b, "inputMasterOpacity", num(s->masterOpacity));
  set(b, "inputFigureBlendMode", integer(s->figureBlendMode));
  set(b, "inputHighlightMaterialMap", Ref<MRObject>(highlightMap));
  set(b, "inputHighlightMapRadius", num(halfWidth(highlightMap)));
  set(b, "inputShowHighlight", flag(s->showHighlight));
  set(b, "inputHighlightOpacity", num(s->highlightOpacity));
  return outputOf(b);
}

Ref<JXImage> JXUIBundle1::buttonResultForResolutionData(void* record) {
  auto* r = static_cast<ButtonResolutionData*>(record);
  if (!buttonShadingSource_) std::printf("button shading source nil\n");
  Ref<JXImage> button = eMapResult_eMap_type(buttonShadingSource_.get(), &r->buttonMaterial,
                                             r->structure.buttonMaterialType);
  if (!inlayShadingSource_) std::printf("inlay shading source nil\n");
  Ref<JXImage> inlay = eMapResult_eMap_type(inlayShadingSource_.get(), &r->inlayMaterial, 0);
  if (!highlightShadingSource_) std::printf("highlight shading source nil\n");
  Ref<JXImage> highlight = eMapResult_eMap_type(highlightShadingSource_.get(), &r->highlightMaterial, 0);
  return buttonResult(&r->structure, button.get(), inlay.get(), highlight.get(), r->figureImage,
                      stripeGradientSource_.get(), globalPhase());
}

void JXUIBundle1::recalcFigure_path_button(JXImage** place, const MRString* path, const ButtonStructure* s) {
  if (*place) (*place)->release();
  *place = nullptr;
  DXRect rect = computeFigureRectangle(s);
  DXPoint center = calculateFigureCenter(s);
  float size = calculateFigureSize(s);
  Ref<JXImage> figure = imageWithPDF(path, size, 0, center, rect, s->figureFillWithColor != 0, s->figureRed,
                                     s->figureGreen, s->figureBlue, s->figureRed, s->figureGreen, s->figureBlue);
  if (figure) {
    figure->retain();
    *place = figure.get();
  }
}

void JXUIBundle1::recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t, void*) {
  auto* r = static_cast<ButtonResolutionData*>(record);
  if (r && figurePath_ && r->structure.showFigure) recalcFigure_path_button(&r->figureImage, figurePath_.get(), &r->structure);
}

void JXUIBundle1::recalcFigureForResolution(int level) {
  if (void* r = resolution(level)) recalcPointersForResolutionData_mask_firstRes(r, 0xFFFFFFFFu, nullptr);
}

Ref<JXImage> JXUIBundle1::backgroundResult_forRect_metalTexture(int32_t type, DXRect rect, JXImage* texture) {
  Ref<JXFilter> f = JXFilter::filterWithName(MRSTR("JXBackground").get());
  if (!f) return nullptr;
  set(f.get(), "inputMetalTexture", Ref<MRObject>(texture));
  set(f.get(), "inputPaperWidth", num(static_cast<float>(rect.size.width)));
  set(f.get(), "inputBackgroundType", integer(type));
  return outputOf(f.get());
}

Ref<JXImage> JXUIBundle1::buttonEMapResultForResolution(int level) {
  ButtonResolutionData* r = record(level);
  if (!r) return nullptr;
  return eMapResult_eMap_type(buttonShadingSource_.get(), &r->buttonMaterial, r->structure.buttonMaterialType);
}

Ref<JXImage> JXUIBundle1::inlayEMapResultForResolution(int level) {
  ButtonResolutionData* r = record(level);
  return r ? eMapResult_eMap_type(inlayShadingSource_.get(), &r->inlayMaterial, 0) : nullptr;
}

Ref<JXImage> JXUIBundle1::highlightEMapResultForResolution(int level) {
  ButtonResolutionData* r = record(level);
  return r ? eMapResult_eMap_type(highlightShadingSource_.get(), &r->highlightMaterial, 0) : nullptr;
}

DXSize JXUIBundle1::buttonEMapSize() const { return extentSize(buttonShadingSource_.get()); }
DXSize JXUIBundle1::inlayEMapSize() const { return extentSize(inlayShadingSource_.get()); }
DXSize JXUIBundle1::highlightEMapSize() const { return extentSize(highlightShadingSource_.get()); }
