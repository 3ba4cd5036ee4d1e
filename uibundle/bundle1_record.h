// ButtonResolutionData: one density level of a first-generation widget:
// three material records, the button structure (every other non-string
// parameter) and the rendered figure. Fields are named by their keys;
// booleans are bytes (0 or 1), integers 32-bit, floats 32-bit. The string
// parameters are resource paths kept once per bundle (bundle1.h).
#pragma once

#include <cstdint>

// Plain structs hold one density level's parameter values, reached by byte offset instead of
// accessors. The table in bundle1_table.cpp turns each field name into a parameter key and takes
// the field's place with offsetof, so renaming a field changes its key, and changing its type
// needs the matching storage kind in its row. Grouping fields into nested structs leaves no trace
// in the keys.
class JXImage;

// Each name here is the tail of a key: Edge within inlayMaterial is the parameter
// "inlayMaterialEdge". Eight 4-byte floats make 32 bytes, so that field lies at offset 32 + 3 x 4
// = 44 of ButtonResolutionData.
struct MaterialParameters {
  float Pull, Angle, Blur, Edge, Choke, Flat, Bright, Contr;
};

struct ButtonShape {
  int32_t buttonType;  // 0 circular, 1 lozenge, 2 rounded rectangle, 3 odd, 4 rectangle, 5 pane, 6 pole
  float buttonCenterX, buttonCenterY;
  float buttonPoint1X, buttonPoint1Y, buttonPoint2X, buttonPoint2Y;
  float buttonMinX, buttonMinY, buttonMaxX, buttonMaxY;
  uint8_t roundRectHorizontal, roundRectPointerShape, roundHorizontal, poleHorizontal;
  int32_t roundRectPointerDirection, oddDirection;
  float roundRectPointiness, buttonCurvature;
};

struct ButtonOutsideShadow {
  float outsideShadowBlurRadius, outsideShadowRed, outsideShadowGreen, outsideShadowBlue;
  float outsideShadowOffsetX, outsideShadowOffsetY, outsideShadowOpacity, outsideShadowScale;
};

struct ButtonInside {
  float insideShadowBlurRadius;
  float insideColoringRed, insideColoringGreen, insideColoringBlue;
  float insideShadowRed, insideShadowGreen, insideShadowBlue;
  float buttonOffsetX, buttonOffsetY;
  float insideShadowOffsetX, insideShadowOffsetY;
  float insideColoringOpacity, insideShadowOpacity, buttonOpacity;
};

// Field order is independent of id order, which the table alone decides: buttonOpacity is the last
// field of ButtonInside yet has id 16. A field added here is out of reach by id until it gets a
// row.
struct ButtonStructure {
  uint8_t showInlay, showButton, showOutsideShadow, showOutline, showInsideShadow, showInsideColoring, showFigure,
      showHighlight;
  ButtonShape shape;
  float inlayMaxRadius, inlayThickness, inlayOpacity;
  float buttonRadius, buttonHorizRadius, buttonVertRadius, buttonRoundness;
  int32_t buttonMaterialType;
  float buttonPatternCenterX, buttonPatternCenterY, buttonPatternScale, buttonStretchPoint, buttonStretchAmount;
  float undulationPeriod, undulationAmount, undulationRed, undulationGreen, undulationBlue;
  float poleAngle, poleStripeWidth, poleSoftness;
  float poleStripeRed, poleStripeGreen, poleStripeBlue, poleBackgroundRed, poleBackgroundGreen, poleBackgroundBlue;
  uint8_t poleUseStripeGradient;
  float outlineMaxRadius, outlineThickness, outlineOpacity, outlineRed, outlineGreen, outlineBlue;
  uint8_t outlineFade;
  float outlineFadeAngle, outlineFadeWidth;
  ButtonOutsideShadow outsideShadow;
  ButtonInside inside;
  float figureOpacity, figureSize, figureXPosition, figureYPosition;
  int32_t figureBlendMode;
  uint8_t figureFillWithColor;  // a float parameter kept as a flag
  float figureRed, figureGreen, figureBlue;
  float highlightOpacity, masterOpacity;
  float templateMatchTop, templateMatchBottom, templateMatchLeft, templateMatchRight;
  float templateMatchHoriz, templateMatchVert, templateMatchHorizRight, templateMatchVertBottom;
  int32_t templateMatchChop;
  float templateMatchLabelRectangleTop, templateMatchLabelRectangleBottom, templateMatchLabelRectangleLeft,
      templateMatchLabelRectangleRight, templateMatchLabelBaselineY;
  float templateMatchDurnelRectangleTop, templateMatchDurnelRectangleBottom, templateMatchDurnelRectangleLeft,
      templateMatchDurnelRectangleRight;
  float templateMatchFigureRectangleTop, templateMatchFigureRectangleBottom, templateMatchFigureRectangleLeft,
      templateMatchFigureRectangleRight;
};

struct ButtonResolutionData {
  MaterialParameters buttonMaterial, inlayMaterial, highlightMaterial;
  ButtonStructure structure;
  // No table row refers to this pointer, so no parameter id reaches it. Being raw, it holds no
  // reference by itself, and a byte copy of the record would share the same image.
  JXImage* figureImage;
};
