// The whole-button generator filter of the first-generation bundles: one
// image of a widget button made of layers, each drawn by a pass of its
// own (inlay, outside shadow, body, inside shadow, highlight, outline,
// alpha mask) and composed by outputImage with a figure and a master
// opacity over all of it.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// Each input is a nullable reference that the passes read afresh when they run. A pass turns the
// inputs into a Geometry, picks a kernel by button type, and gives an image or null for its layer.
// Null therefore means "no such layer", not an error, and outputImage has to accept it from a
// pass. The passes shown keep no results in the filter, so they depend on the inputs alone and not
// on one another.
class JXFullButton : public JXFilter {
  MR_DECLARE_CLASS(JXFullButton, JXFilter)

 public:
  JXFullButton() = default;

  // Inputs, in declaration order.
  Ref<MRNumber> inputButtonMaterialType;
  Ref<JXImage> inputButtonMaterialMap;
  Ref<JXVector> inputButtonPatternCenter;
  Ref<MRNumber> inputButtonPatternScale;
  Ref<MRNumber> inputButtonStretchPoint;
  Ref<MRNumber> inputButtonStretchAmount;
  Ref<JXImage> inputInlayMaterialMap;
  Ref<JXImage> inputHighlightMaterialMap;
  Ref<JXImage> inputFigure;
  Ref<JXImage> inputStripeGradient;
  // Selects the shape: 0 round, 1 lozenge, 2 rounded rectangle, 3 odd, 4 rectangle, 5 pane, 6
  // pole. The highlight, inlay and inside shadow passes give null for a type outside 0 to 6.
  Ref<MRNumber> inputButtonType;
  Ref<MRNumber> inputButtonMapRadius;
  // Half the side of the square map, in the map's own units. At 100 the kernel gets msize (200,
  // 200); a level normal reads the centre (100, 100) and a normal of (1, 0) reads (199, 100), one
  // unit inside the ball's edge.
  Ref<MRNumber> inputInlayMapRadius;
  Ref<MRNumber> inputHighlightMapRadius;
  Ref<JXVector> inputRoundButtonCenter;
  Ref<JXVector> inputLozengeButtonPoint1;
  Ref<JXVector> inputLozengeButtonPoint2;
  Ref<JXVector> inputRoundRectangleRect;
  Ref<MRNumber> inputRoundRectangleHorizontal;
  // When set on a rounded rectangle, this also removes the inlay, since computeInlay has no band
  // for a shape with a pointer.
  Ref<MRNumber> inputRoundRectanglePointerShape;
  Ref<MRNumber> inputRoundRectanglePointerDirection;
  Ref<MRNumber> inputRoundRectanglePointiness;
  Ref<MRNumber> inputRectangleHorizontal;
  // Scales how far the normal tilts along the odd button's bent side: at a distance of halfLength
  // from the bend's centre, 0.7071 gives a slope of 0.7071.
  Ref<MRNumber> inputButtonCurvature;
  Ref<MRNumber> inputOddDirection;
  Ref<MRNumber> inputPoleHorizontal;
  Ref<MRNumber> inputPoleAngle;
  Ref<MRNumber> inputPoleStripeWidth;
  Ref<MRNumber> inputPoleSoftness;
  Ref<JXColor> inputPoleStripeColor;
  Ref<JXColor> inputPoleBackgroundColor;
  Ref<MRNumber> inputUseStripeGradient;
  Ref<MRNumber> inputStripeGradientSize;
  Ref<MRNumber> inputPhase;
  Ref<MRNumber> inputShowInlay;
  Ref<MRNumber> inputInlayRadius;
  // A fraction of the inlay radius, not a length. Radius 12 and thickness 0.4 give a band from 7.2
  // to 12 units from the shape's core. The rectangle and the pole ignore it.
  Ref<MRNumber> inputInlayThickness;
  Ref<MRNumber> inputInlayOpacity;
  Ref<MRNumber> inputButtonRadius;
  Ref<MRNumber> inputButtonHorizontalRadius;
  Ref<MRNumber> inputButtonVerticalRadius;
  Ref<MRNumber> inputButtonRoundness;
  Ref<MRNumber> inputUndulationPeriod;
  Ref<MRNumber> inputUndulationAmount;
  Ref<JXColor> inputUndulationColor;
  Ref<MRNumber> inputShowOutline;
  Ref<MRNumber> inputOutlineMaxRadius;
  Ref<MRNumber> inputOutlineThickness;
  Ref<MRNumber> inputOutlineOpacity;
  Ref<JXColor> inputOutlineColor;
  Ref<MRNumber> inputOutlineFade;
  Ref<MRNumber> inputOutlineFadeAngle;
  Ref<MRNumber> inputOutlineFadeWidth;
  Ref<MRNumber> inputShowHighlight;
  Ref<MRNumber> inputHighlightOpacity;
  Ref<MRNumber> inputShowOutsideShadow;
  Ref<MRNumber> inputOutsideShadowBlurRadius;
  Ref<JXColor> inputOutsideShadowColor;
  Ref<JXVector> inputOutsideShadowOffset;
  Ref<MRNumber> inputOutsideShadowOpacity;
  Ref<MRNumber> inputOutsideShadowScale;
  Ref<MRNumber> inputShowInsideShadow;
  Ref<MRNumber> inputInsideShadowBlurRadius;
  Ref<MRNumber> inputShowInsideColoring;
  Ref<JXColor> inputInsideColoringColor;
  Ref<JXColor> inputInsideShadowColor;
  Ref<JXVector> inputLayerOffset;
  Ref<JXVector> inputInsideShadowOffset;
  Ref<MRNumber> inputInsideColoringOpacity;
  Ref<MRNumber> inputInsideShadowOpacity;
  Ref<MRNumber> inputShowButton;
  Ref<MRNumber> inputLayerOpacity;
  Ref<MRNumber> inputShowFigure;
  Ref<MRNumber> inputFigureOpacity;
  Ref<MRNumber> inputFigureBlendMode;
  Ref<MRNumber> inputMasterOpacity;

  Ref<MRDictionary> customAttributes() const override;
  MRObject* outputImage();

  // The passes; each gives its layer or null (switched off, or an input it
  // draws from unset).
  Ref<JXImage> computeOutline();
  Ref<JXImage> computeHighlight();
  // Tests no show flag and no opacity itself: types 0 to 6 go to the mask drawing whatever those
  // inputs say, so the composition has to honour them.
  Ref<JXImage> computeInsideShadow();
  Ref<JXImage> computeButton();
  Ref<JXImage> computeAlphaMask();
  Ref<JXImage> computeOutsideShadow();
  // Also gives null for the odd button (type 3), for a rounded rectangle with a pointer, and for a
  // band of no width.
  Ref<JXImage> computeInlay();

  // Regions of interest of the passes' kernels.
  DXRect highlightROI(int32_t index, DXRect rect);
  DXRect stretchImageHorizontalROI(int32_t index, DXRect rect, MRObject* userInfo);
  DXRect patternRepeatROI(int32_t index, DXRect rect, MRObject* userInfo);
  DXRect buttonROI(int32_t index, DXRect rect, MRObject* userInfo);
  // computeInlay names this method through the selector inlayROI:forRect:, so its name and its two
  // arguments must stay in step with that text.
  DXRect inlayROI(int32_t index, DXRect rect);
};
