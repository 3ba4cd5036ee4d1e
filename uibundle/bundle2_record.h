// WidgetResolutionData: one complete set of a second-generation widget's
// values for one pixel density. Every parameter has one field, named by its
// key without "attr" and without the layer's prefix inside a layer's
// record; booleans are bytes (0 or 1), integers 32-bit, floats 32-bit,
// strings references the record owns. The other references (images, the
// custom outline) are computed from the parameters when drawing.
//
// The fields follow the record's order, which differs from the id order in
// three places: a light's image follows its ImageName and its lower blur
// radius comes before the upper one, the button's material image sits
// inside its parameters, and the shape mask follows id 74.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"

class MRObject;
class MRString;
class JXImage;

struct WidgetLight {
  MRString* Name;
  uint8_t Enabled;
  int32_t Type;
  float PositionX, PositionY, PositionZ;
  float MaskPositionX, MaskPositionY, MaskPositionZ;
  float ColorRed, ColorGreen, ColorBlue, ColorAlpha;
  int32_t BlendMode;
  float Brightness, Power;
  MRString* ImageName;
  JXImage* image;
  float ImageScale, ImageAngle, ImageXOffset, ImageYOffset;
  int32_t PrimitiveType;
  float PrimitiveRadius, PrimitiveWidth, PrimitiveHeight, PrimitiveSpacing, PrimitiveThickness;
  float LowerBlurRadius, UpperBlurRadius;
};

inline constexpr int kWidgetLightCount = 16;

struct WidgetInlay {
  uint8_t Enabled;
  float Opacity, Blur, Angle, Pull, Choke, Edge, Flat, Brightness, Contrast;
  uint8_t Alpha;
  float Thickness, ThreeDScale;  // key "attrInlay3DScale"
  MRString* MaterialName;
  int32_t LightCount;
  WidgetLight lights[kWidgetLightCount];
  JXImage* eMap;
};

struct WidgetOutsideShadow {
  uint8_t Enabled;
  float Opacity;
  uint8_t GradientColor;
  float Color1Red, Color1Green, Color1Blue, Color1Alpha;
  float Color2Red, Color2Green, Color2Blue, Color2Alpha;
  float Outset, Blur, Offset, Angle, XScale, YScale, RScale;
  uint8_t Knockout;
  JXImage* image;
};

struct WidgetButton {
  uint8_t Enabled;
  float Opacity, Blur, Angle, Pull, Choke, Edge, Flat, Brightness, Contrast;
  uint8_t Alpha;
  float FilletWidth, ThreeDScale, Roundness;  // key "attrButton3DScale"
  uint8_t Concave;
  float ConcaveK1, ConcaveK2;
  MRString* MaterialName;
  JXImage* materialImage;
  int32_t MaterialType;
  float PatternOffsetX, PatternOffsetY, PatternScale, StretchPoint, StretchAmount;
  int32_t LightCount;
  WidgetLight lights[kWidgetLightCount];
  JXImage* eMap;
};

struct WidgetInsideColoring {
  uint8_t Enabled;
  float Opacity, ColorRed, ColorGreen, ColorBlue;
  int32_t BlendMode;
};

struct WidgetGradientPoint {
  float Red, Green, Blue, Alpha, Location, Spread;
};

struct WidgetGradient {
  uint8_t Enabled;
  float Opacity;
  int32_t BlendMode;
  float Size, Angle, Smoothing;
  int32_t NPoints;
  WidgetGradientPoint points[5];
};

struct WidgetStripes {
  uint8_t Enabled;
  float Opacity;
  int32_t BlendMode;
  float Color1Red, Color1Green, Color1Blue, Color1Alpha;
  float Color2Red, Color2Green, Color2Blue, Color2Alpha;
  float Width, Angle, Softness, Phase;
  uint8_t Linear;
};

struct WidgetInsideShadow {
  uint8_t Enabled;
  float Opacity, ColorRed, ColorGreen, ColorBlue;
  int32_t BlendMode;
  float Blur, Offset, Angle, XScale, YScale;
  JXImage* image;
};

struct WidgetHighlight {
  uint8_t Enabled;
  float Opacity;
  int32_t BlendMode;
  float Blur, Angle, Pull, Choke, Edge, Flat, Brightness, Contrast;
  uint8_t Alpha;
  MRString* MaterialName;
  int32_t LightCount;
  WidgetLight lights[kWidgetLightCount];
  JXImage* eMap;
};

struct WidgetOutline {
  uint8_t Enabled;
  float Opacity, ColorRed, ColorGreen, ColorBlue;
  int32_t BlendMode;
  float MaximumRadius, Thickness;
  uint8_t Fade;
  float FadeAngle, FadeWidth, FadeOffset;
  JXImage* image;
};

struct WidgetFigure {
  uint8_t Enabled;
  float Opacity, Angle, Scale, OffsetX, OffsetY;
  int32_t OutlineLocation;
  float LineWidth, LineOpacity;
  int32_t BlendMode, Render;
  float ColorRedB, ColorGreenB, ColorBlueB, ColorRedW, ColorGreenW, ColorBlueW;
  MRString* Name;
  JXImage* image;
};

struct WidgetResolutionData {
  float ratio;
  int32_t WidgetType, SectionCount;
  int32_t Section[24];
  int32_t SectionIndex[24];
  float MasterOpacity, UnderOpacity, BezierApproximationConstant;
  int32_t ChopType;
  float ChopTop, ChopBottom, ChopLeft, ChopRight, ChopHoriz, ChopVert, ChopHorizRight, ChopVertBottom;
  float LabelRectangleTop, LabelRectangleBottom, LabelRectangleLeft, LabelRectangleRight, LabelBaselineY;
  float DurnelRectangleTop, DurnelRectangleBottom, DurnelRectangleLeft, DurnelRectangleRight;
  float FigureRectangleTop, FigureRectangleBottom, FigureRectangleLeft, FigureRectangleRight;
  JXImage* mask;
  float RoundCenterX, RoundCenterY, RoundRadius;
  float LozengePoint1X, LozengePoint1Y, LozengePoint2X, LozengePoint2Y, LozengeRadius;
  float RoundRectangleMinX, RoundRectangleMinY, RoundRectangleMaxX, RoundRectangleMaxY, RoundRectangleRadius;
  uint8_t RoundRectangleHorizontal;
  float RectangleMinX, RectangleMinY, RectangleMaxX, RectangleMaxY, RectangleHorizontalRadius,
      RectangleVerticalRadius;
  uint8_t RectangleHorizontal;
  float ScrollCapMinX, ScrollCapMinY, ScrollCapMaxX, ScrollCapMaxY, ScrollCapRadius;
  int32_t ScrollCapDirection;
  float PointerMinX, PointerMinY, PointerMaxX, PointerMaxY, PointerRadius;
  uint8_t PointerHorizontal;
  int32_t PointerDirection;
  float PointerPointiness;
  float PaneMinX, PaneMinY, PaneMaxX, PaneMaxY, PaneRadius, PaneHorizontalRadius;
  float PoleMinX, PoleMinY, PoleMaxX, PoleMaxY;
  uint8_t PoleHorizontal;
  MRString* CustomOutlineName;
  MRObject* customOutlineMask;
  WidgetInlay inlay;
  WidgetOutsideShadow outsideShadow[4];
  WidgetButton button;
  WidgetInsideColoring insideColoring[4];
  WidgetGradient gradient[4];
  WidgetStripes stripes[4];
  WidgetInsideShadow insideShadow[4];
  WidgetHighlight highlight;
  WidgetOutline outline[4];
  WidgetFigure figure[4];
};

// A material as its three parts lie in the inlay, the button or the
// highlight: the light count, the sixteen lights and the environment map.
struct WidgetMaterial {
  int32_t& LightCount;
  WidgetLight* lights;
  JXImage*& eMap;
};

template <typename Section>
WidgetMaterial materialOf(Section& section) {
  return {section.LightCount, section.lights, section.eMap};
}

// How the button's height field is shaped (kind 0 flat, 1 a bump across
// the widget from fromLevel to toLevel, 2 concave with the transfer
// coefficients fromLevel and toLevel).
struct InitialConditions {
  int32_t kind;
  DXPoint center;
  float size, angle, fromLevel, toLevel;
};
