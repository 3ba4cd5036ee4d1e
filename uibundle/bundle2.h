// JXUIBundle2: the second-generation bundle kind. Its 2044 parameters
// (bundle2_table.h) live in one WidgetResolutionData per density level;
// booleans, integers and strings are read from level 0, floats from the
// level asked for. A level outside 0-4, a light index outside 0-15 and an
// id of another type read as the type's zero.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/dizuzi/context.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/affine_transform.h"
#include "uibundle/bundle2_record.h"
#include "uibundle/bundle_base.h"

class DXPDFDocument;
class JXColor;

class HELVIN_EXPORT JXUIBundle2 : public JXUIBundleBase {
  MR_DECLARE_CLASS(JXUIBundle2, JXUIBundleBase)

 public:
  JXUIBundle2() = default;
  ~JXUIBundle2() override;

  // The key of an id; "" outside 0-2043.
  static MRString* keyForParameter(int32_t param);
  // The type code of an id; 2 (float) outside 0-2043.
  static int32_t typeForParameter(int32_t param);

  void initializeParameterDataStructures() override;
  void installRatio_intoResolutionData(float ratio, void* record) override;
  void initPointersForResolutionData(void* record) override;
  void termPointersForResolutionData(void* record) override;
  float enforceParameter_interpolatedValue(int32_t param, float value) override;

  bool boolParameterValue(int32_t param) override;
  int32_t intParameterValue(int32_t param) override;
  float floatParameterValue_forResolution(int32_t param, int level) override;
  // A new copy of the string, or null for an empty field or another id.
  Ref<MRString> stringParameterValue(int32_t param) override;

  // Per-light readers: section kind 0 (inlay), 2 (button body) or 7
  // (highlight), light 0-15, always from level 0.
  bool section_lightEnabled(int32_t kind, int32_t light);
  int32_t section_lightType(int32_t kind, int32_t light);
  int32_t section_lightBlendMode(int32_t kind, int32_t light);
  int32_t section_lightPrimitiveType(int32_t kind, int32_t light);
  MRString* section_lightName(int32_t kind, int32_t light);
  MRString* section_lightImageName(int32_t kind, int32_t light);
  float section_lightPositionX(int32_t kind, int32_t light);
  float section_lightPositionY(int32_t kind, int32_t light);
  float section_lightPositionZ(int32_t kind, int32_t light);
  float section_lightMaskPositionX(int32_t kind, int32_t light);
  float section_lightMaskPositionY(int32_t kind, int32_t light);
  float section_lightMaskPositionZ(int32_t kind, int32_t light);
  float section_lightColorRed(int32_t kind, int32_t light);
  float section_lightColorGreen(int32_t kind, int32_t light);
  float section_lightColorBlue(int32_t kind, int32_t light);
  float section_lightColorAlpha(int32_t kind, int32_t light);
  float section_lightBrightness(int32_t kind, int32_t light);
  float section_lightPower(int32_t kind, int32_t light);
  float section_lightImageScale(int32_t kind, int32_t light);
  float section_lightImageAngle(int32_t kind, int32_t light);
  float section_lightImageXOffset(int32_t kind, int32_t light);
  float section_lightImageYOffset(int32_t kind, int32_t light);
  float section_lightPrimitiveRadius(int32_t kind, int32_t light);
  float section_lightPrimitiveWidth(int32_t kind, int32_t light);
  float section_lightPrimitiveHeight(int32_t kind, int32_t light);
  float section_lightPrimitiveSpacing(int32_t kind, int32_t light);
  float section_lightPrimitiveThickness(int32_t kind, int32_t light);
  float section_lightUpperBlurRadius(int32_t kind, int32_t light);
  float section_lightLowerBlurRadius(int32_t kind, int32_t light);

  // --- Record setters (gen2/parameter_setters.cpp) ---
  // Each stores into the id's field when the id is of the setter's type
  // (ints 0-2036, floats 50-2042); any other id or a null record: nothing.
  void setBoolParameterValue_to_inResolutionData(int32_t param, bool value, void* record) override;
  void setIntParameterValue_to_inResolutionData(int32_t param, int32_t value, void* record) override;
  void setFloatParameterValue_to_inResolutionData(int32_t param, float value, void* record) override;

  // Per-light setters: one field of light 0-15 of section kind 0, 2 or 7,
  // in all five level records. Another section or light index: nothing.
  void setSection_light_enabledToValue(int32_t kind, int32_t light, bool value);
  void setSection_light_typeToValue(int32_t kind, int32_t light, int32_t value);
  void setSection_light_blendModeToValue(int32_t kind, int32_t light, int32_t value);
  void setSection_light_primitiveTypeToValue(int32_t kind, int32_t light, int32_t value);
  void setSection_light_positionXToValue(int32_t kind, int32_t light, float value);
  void setSection_light_positionYToValue(int32_t kind, int32_t light, float value);
  void setSection_light_positionZToValue(int32_t kind, int32_t light, float value);
  void setSection_light_maskPositionXToValue(int32_t kind, int32_t light, float value);
  void setSection_light_maskPositionYToValue(int32_t kind, int32_t light, float value);
  void setSection_light_maskPositionZToValue(int32_t kind, int32_t light, float value);
  void setSection_light_colorRedToValue(int32_t kind, int32_t light, float value);
  void setSection_light_colorGreenToValue(int32_t kind, int32_t light, float value);
  void setSection_light_colorBlueToValue(int32_t kind, int32_t light, float value);
  void setSection_light_colorAlphaToValue(int32_t kind, int32_t light, float value);
  void setSection_light_brightnessToValue(int32_t kind, int32_t light, float value);
  void setSection_light_powerToValue(int32_t kind, int32_t light, float value);
  void setSection_light_imageScaleToValue(int32_t kind, int32_t light, float value);
  void setSection_light_imageAngleToValue(int32_t kind, int32_t light, float value);
  void setSection_light_imageXOffsetToValue(int32_t kind, int32_t light, float value);
  void setSection_light_imageYOffsetToValue(int32_t kind, int32_t light, float value);
  void setSection_light_primitiveRadiusToValue(int32_t kind, int32_t light, float value);
  void setSection_light_primitiveWidthToValue(int32_t kind, int32_t light, float value);
  void setSection_light_primitiveHeightToValue(int32_t kind, int32_t light, float value);
  void setSection_light_primitiveSpacingToValue(int32_t kind, int32_t light, float value);
  void setSection_light_primitiveThicknessToValue(int32_t kind, int32_t light, float value);
  void setSection_light_upperBlurRadiusToValue(int32_t kind, int32_t light, float value);
  void setSection_light_lowerBlurRadiusToValue(int32_t kind, int32_t light, float value);

  // --- New recipes, copies (gen2/new_recipe.cpp) ---
  // A new widget centred at the point in level 0, byte-copied to levels
  // 1-4 with their ratios; each level is recalculated unless read-only.
  void initializeRecipe(DXPoint center) override;
  // Writes a new widget's values into a record, releasing the objects it
  // held first.
  void initializeWidgetStructureAtX_y_forResolutionData(float x, float y, void* record);
  static void initializeMaterialStructure(WidgetMaterial material);
  // Adds the keys newer than a recipe to its node's "properties".
  void addNewPropertiesToRecipe(MRMutableDictionary* node) override;
  // A byte copy with references of its own (rebuilt by recalculation).
  void copyResolutionData_into_withRatio(void* from, void* to, float ratio) override;
  // This kind keeps no spare records: both leave the records untouched.
  void saveResolutionData_into(void* record, void* saved) override;
  void restoreResolutionData_from(void* record, void* saved) override;

  // --- Measurements and metrics (gen2/measurements.cpp, gen2/metrics.cpp) ---
  // Measurements fields: size is the thickness, horizontalSize the corner
  // width, verticalSize the corner height.
  void measurements_fromResolutionData(Measurements* m, void* record) override;
  void constrainMeasurementsToInteger(Measurements* m) override;
  void scaleMeasurements_byFactor(Measurements* m, float factor) override;
  void resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements* m, void* record,
                                                                             float width, float height,
                                                                             bool integerSizes) override;
  void resetMeasurements_forInterpolatedResolutionData(Measurements* m, void* record) override;
  // Measures level record `level` and resets it to the box.
  void initialResetMeasurementsForResolution_withWidth_height_onlyIntegerSizes(int level, float width, float height,
                                                                               bool integerSizes);
  void getResolutionData_figureMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                            int32_t* bottom, int32_t* right) override;
  void getResolutionData_durnelMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                            int32_t* bottom, int32_t* right) override;
  void getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void* record, int32_t* top, int32_t* left,
                                                                     int32_t* bottom, int32_t* right,
                                                                     int32_t* baselineY) override;
  void getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void* record, int32_t* horiz,
                                                                              int32_t* vert, int32_t* horizRight,
                                                                              int32_t* vertBottom,
                                                                              int32_t* chopType) override;
  void getResolutionData_padMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left, int32_t* bottom,
                                                         int32_t* right) override;

  // --- Image operations (gen2/image_operations.cpp) ---
  // Each makes one filter by name, sets the inputs from its arguments and
  // returns the filter's lazy output; nil where the filter is not
  // registered or makes no image. Angles are in radians.
  static Ref<JXImage> repeatPattern_atScale_withOffset(JXImage* image, float scale, DXPoint offset);
  static Ref<JXImage> materialWarp_pull_choke_edge_flat_angle(JXImage* map, float pull, float choke, float edge,
                                                              float flat, float angle);
  static Ref<JXImage> adjust_brightness_andContrast(JXImage* image, float brightness, float contrast);
  static Ref<JXImage> metalBackgroundUsingTexture_andWidth(JXImage* texture, float width);
  static Ref<JXImage> lightPaperBackgroundUsingTexture(JXImage* texture);
  static Ref<JXImage> darkPaperBackgroundUsingTexture(JXImage* texture);
  static Ref<JXImage> sarvikGrayBackgroundUsingTexture(JXImage* texture);
  static Ref<JXImage> darkMetalBackgroundUsingTexture(JXImage* texture);
  static Ref<JXImage> lightMetalBackgroundUsingTexture(JXImage* texture);
  static Ref<JXImage> gel_over_opacity(JXImage* image, JXImage* background, float opacity);
  static Ref<JXImage> darkerOf_and_opacity(JXImage* image, JXImage* background, float opacity);
  static Ref<JXImage> burn_into_opacity(JXImage* image, JXImage* background, float opacity);
  static Ref<JXImage> pixelZoomed_scale_source_destination(JXImage* image, int32_t scale, DXPoint source,
                                                           DXPoint destination);
  static Ref<JXImage> pixelZoomed_scale_about(JXImage* image, int32_t scale, DXPoint about);
  static Ref<JXImage> layerFrom_inRed_green_blue(JXImage* mask, float red, float green, float blue);
  static Ref<JXImage> shadedImage_heightField_shading_scale_opacity_hasAlpha_transparency(
      JXImage* layer, JXImage* heightField, JXImage* shading, float scale, float opacity, bool hasAlpha,
      bool transparency);
  static Ref<JXImage> sphereGradientCenter_size_fromLevel_toLevel(DXPoint center, float size, float fromLevel,
                                                                  float toLevel);
  static Ref<JXImage> linearBumpCenter_size_fromLevel_toLevel_angle(DXPoint center, float size, float fromLevel,
                                                                    float toLevel, float angle);
  static Ref<JXImage> stripesAt_width_angle_softness_phase_linear_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2(
      DXPoint center, float width, float angle, float softness, float phase, bool linear, float red1, float green1,
      float blue1, float alpha1, float red2, float green2, float blue2, float alpha2);
  static Ref<JXImage> shadowFrom_red_green_blue_opacity(JXImage* mask, float red, float green, float blue,
                                                        float opacity);
  static Ref<JXImage> heightFieldFrom_radius_initial_constraint(JXImage* image, float radius, JXImage* initial,
                                                                JXImage* constraint);
  static Ref<JXImage> heightFieldFrom_radius(JXImage* mask, float radius);
  // The kind is not used: every kind is the Gaussian blur.
  static Ref<JXImage> blur_radius_kind(JXImage* image, float radius, int32_t kind);
  static Ref<JXImage> blur_radius(JXImage* image, float radius);
  static Ref<JXImage> invert(JXImage* image);
  static Ref<JXImage> crop_to(JXImage* image, DXRect rect);
  static Ref<JXImage> transfer_X_Y(JXImage* image, float x, float y);
  // Blend kinds 0-28 (0 and 1 both source-over); nil for any other kind.
  static Ref<JXImage> blend_over_blendKind(JXImage* image, JXImage* background, int32_t kind);
  static Ref<JXImage> multiply_with(JXImage* image, JXImage* background);
  static Ref<JXImage> composite_atop(JXImage* image, JXImage* background);
  static Ref<JXImage> composite_outOf(JXImage* image, JXImage* background);
  static Ref<JXImage> composite_into(JXImage* image, JXImage* background);
  static Ref<JXImage> composite_over(JXImage* image, JXImage* background);
  static Ref<JXImage> colorWithColor(JXColor* color);
  static Ref<JXImage> colorWithRed_green_blue_alpha(float red, float green, float blue, float alpha);
  static Ref<JXImage> rotate_by_about(JXImage* image, float angle, DXPoint about);
  static Ref<JXImage> scale_by_about(JXImage* image, float factor, DXPoint about);
  static Ref<JXImage> offset_by(JXImage* image, double dx, double dy);
  static Ref<JXImage> image_withOpacity(JXImage* image, float opacity);

  // --- Gradients, height fields, backgrounds (gen2/gradients.cpp) ---
  // A gradient of the group's 2 to 5 stops (any other NPoints: 2) across
  // the rectangle: its axis of Size half-widths (angles within a quarter
  // turn of 0 or pi) or half-heights (of +-pi/2) through the centre, at
  // Angle; stops premultiplied. Nil for a null group, or an angle, size or
  // rectangle that is not finite.
  static Ref<JXImage> gradientWithParameters_inRect(const WidgetGradient* group, DXRect rect);
  // Black whose alpha runs from fromAlpha to toAlpha over size units along
  // the angle, the ramp's middle moved by offset lengths from the centre.
  static Ref<JXImage> linearGradientCenter_size_fromAlpha_toAlpha_angle_offset(DXPoint center, float size,
                                                                             float fromAlpha, float toAlpha,
                                                                             float angle, float offset);
  // An opaque grey ramp from fromLevel to toLevel, centred.
  static Ref<JXImage> linearGradientCenter_size_fromLevel_toLevel_angle(DXPoint center, float size, float fromLevel,
                                                                      float toLevel, float angle);
  // How the button's relief is shaped: concave (kind 2) with its two
  // coefficients, a bump across the widget's shorter axis (kind 1) when it
  // is round, else flat (kind 0). A null record: flat.
  static InitialConditions initialConditionsFromResolutionData(const WidgetResolutionData* record);
  // The height field of a mask: plain without blur or with flat
  // conditions, else relaxed from the mask and shaped by the conditions.
  static Ref<JXImage> heightFieldImage_withBlur_usingDistortion_andInitialConditions(JXImage* mask, bool blur,
                                                                                    float distortion,
                                                                                    InitialConditions conditions);
  // The mask's shadow coloured by a vertical gradient across its extent
  // from colour 1 (bottom) to colour 2 (top). Nil for a nil mask.
  static Ref<JXImage> shadowFrom_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2_opacity(
      JXImage* mask, float red1, float green1, float blue1, float alpha1, float red2, float green2, float blue2,
      float alpha2, float opacity);
  // The widget background of a kind: 1 the colour, 2-7 the texture's metal,
  // paper and grey kinds, any other the grey gradient across the rectangle.
  static Ref<JXImage> backgroundResult_forRect_metalTexture_color(int32_t kind, DXRect rect, JXImage* texture,
                                                                  JXColor* color);

  // --- Lights and material maps (gen2/lights.cpp) ---
  // The light blended over onto (onto itself when the light draws
  // nothing): a ball of size across about center, its colour adjusted
  // unless hue 0, saturation 1 and luminance 1.
  static Ref<JXImage> overlayLight_onto_center_size_adjustHue_saturation_luminance(const WidgetLight* light,
                                                                                 JXImage* onto, DXPoint center,
                                                                                 float size, float hue,
                                                                                 float saturation, float luminance);
  // The light's primitive (or picture) in white, blurred from its lower
  // to its upper radius and cropped to its blurred bounds. Nil for a null
  // light, a missing picture, or sizes or radii that are not finite.
  static Ref<JXImage> lightImageResult(const WidgetLight* light);
  // lightImageResult of a light of level 0's section 0, 2 or 7; nil for
  // another section or a light outside 0-15.
  Ref<JXImage> lightImageResult_lightIndex(int32_t section, int32_t light);
  // A material's map: its first light count lights (at most 16) over a
  // clear 16-bit background, on a ball of 100 units about (50, 50).
  static Ref<JXImage> eMapResultForMaterial(WidgetMaterial material);
  // Level 0's section 0, 2 or 7 ball on the checkerboard or a clear
  // background, cut to the ball unless splash. Nil for another section.
  Ref<JXImage> eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
      int32_t section, DXPoint center, float size, bool checkerboard, bool splash, float hue, float saturation,
      float luminance);
  // Level 0's section 0, 2 or 7 shading map; nil for another section.
  Ref<JXImage> eMapPreviewForSection(int32_t section);
  // The shading map of a material map: blurred above 0.1, adjusted when
  // brightness or contrast is set, cropped to the ball's square and warped.
  static Ref<JXImage> shadingMap(JXImage* eMap, float blur, float brightness, float contrast, float pull,
                                 float choke, float edge, float flat, float angle);
  static void adjustRed_green_blue_alpha_usingAdjustmentsOfHue_saturation_luminance_producingRed_green_blue_alpha(
      float red, float green, float blue, float alpha, float hue, float saturation, float luminance, float* outRed,
      float* outGreen, float* outBlue, float* outAlpha);

  // --- Composition (gen2/composition.cpp) ---
  // The record's widget image: its sections in their four phases (under,
  // button, inside, figure), each phase taking the consecutive sections of
  // its class. Nil when nothing was drawn or a group's subindex is outside
  // 0-3 (said on the bundle code's diagnostics). At most 24 sections are
  // read; a section type outside 0-9 ends the walk. A layer whose derived
  // image is missing, or that cannot be made or blended, is skipped.
  Ref<JXImage> buttonResultForResolutionData(void* record) override;

  // The size of figure 0-3 of a record's widget, by its shape and the
  // figure's Scale.
  static float calculateFigure_size(int32_t figure, const WidgetResolutionData* record);

  // --- Outline paths (gen2/outline_paths.cpp, gen2/path_files.cpp) ---
  // Bézier masks (gen2/bezier_mask.h) come from the bundle's files: these
  // bound what one mask may hold.
  static constexpr size_t kMaxMaskPages = 1000;
  static constexpr size_t kMaxMaskSplines = 1000000;
  // The mask of the path operators (m, l, c, v, y, and h, n, s, b, b* as
  // closes) of every page of a PDF file, y negated; every other operator is
  // skipped, so coordinates are taken as written. Null for a name whose
  // extension is not "pdf", an unreadable document, more pages or splines
  // than the bounds above, or a page whose contents cannot be read or hold
  // more operators than the scanner takes. The mask is the caller's: when
  // the build ends the builder lets go of it.
  Ref<MRMutableDictionary> bezierMaskWithPath(const MRString* path);
  // The builder, during a build. A move starts an enclosed area holding one
  // open outline and sets the current point; a line or curve adds a spline
  // from the current point to the open outline; a close closes the outline
  // and ends it. A move outside a build does nothing; a line or curve
  // without an open outline writes "lineto/curveto at the wrong time; data
  // lost" and is dropped.
  void moveToX_andY(float x, float y);
  void lineToX_andY(float x, float y);
  void curveToX1_andY1_andX2_andY2_andX3_andY3(float x1, float y1, float x2, float y2, float x3, float y3);
  void closePath();
  DXPoint createPt() const { return createPt_; }
  DXPoint createCP1() const { return createCP1_; }
  // Every point of the mask through the transform, in place (splines of
  // immutable dictionaries are left alone), and the builder's two points.
  void transformMask_by(MRObject* mask, const MRAffineTransform* transform);
  static void transformEnclosedArea_by(MRObject* area, const MRAffineTransform* transform);
  static void transformOutline_by(MRObject* outline, const MRAffineTransform* transform);
  // The mask a path file holds (a property list of the mask's tree, with
  // mutable containers), or null: the parser's error text, or a line saying
  // what is wrong with the tree, is logged. A tree whose containers or
  // numbers are of the wrong kind, that lacks a container, "closed" or a
  // coordinate, holds a coordinate that is not finite, or holds more
  // splines than the bound above, is refused.
  static Ref<MRMutableDictionary> bezierMaskWithPathFile(const MRString* path, size_t maxSplines = kMaxMaskSplines);
  // A lower bound on the splines of the masks this bundle builds (tests).
  void setMaxMaskSplines(size_t count) { maxMaskSplines_ = count; }

  // --- Widget shapes (gen2/widget_shapes.cpp) ---
  // The paths that outline a record's widget in record coordinates, each
  // drawn by itself: one for types 0-7 (empty for a pointer direction
  // outside 0-3), one per enclosed area of the custom outline for type 8
  // (its closed outlines as subpaths), none above 8. f scales the radii of
  // circles, lozenges, rounded rectangles, pointers and panes. A scroll cap
  // whose radius is not half its span says so on the bundle code's
  // diagnostics and is drawn all the same.
  static std::vector<Ref<DXPath>> widgetOutlinePaths(const WidgetResolutionData* record, float f);
  // Draws those paths with the drawing mode, under the context's transform,
  // colours and line width.
  static void drawResolutionData_outlineToContext_withFill_andRadiusScaleFactor(const WidgetResolutionData* record,
                                                                                DXContextRef context, int32_t mode,
                                                                                float f);
  // The widget's rectangle (radii unscaled; a type above 8 gets the
  // circle's), and its centre ((0, 0) above 8).
  static DXRect widgetRectangleForResolutionData(const WidgetResolutionData* record);
  DXRect buttonRectangleForResolutionData(void* record) override;
  static DXPoint widgetCenterForResolutionData(const WidgetResolutionData* record);
  // Moves the shape's centre to (x, y); a custom outline stays.
  void recenterResolutionData_toX_andY(void* record, float x, float y) override;
  // The bounds of every spline of the area, open outlines included;
  // (0, 0, 0, 0) without splines.
  static DXRect enclosedAreaBounds(const MRObject* area);
  // The closed outlines of an enclosed area as the subpaths of one path.
  static Ref<DXPath> enclosedAreaPath(const MRObject* area);

  // --- Masks, outline layers, figure images (gen2/widget_masks.cpp, gen2/figure_images.cpp) ---
  // Each draws into a bitmap of its own (8 bits a component, linear RGB)
  // and is placed at its canvas in record coordinates. A canvas that is not
  // finite, is empty, or exceeds 16384 pixels a side gives nil.
  //
  // The mask of the widget's shape: opaque black inside, opaque white
  // elsewhere. The canvas is the widget rectangle through the transform
  // (null: none), made whole; tripled around its centre when lofting;
  // grown by 2 x outset when the outset is positive (the shape then also
  // stroked 2 x outset wide); grown by the radius's growth when f is above
  // 1 (circles, lozenges, rounded rectangles).
  static Ref<JXImage> calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(
      const WidgetResolutionData* record, const MRAffineTransform* transform, float outset, bool lofting, float f);
  // The stroke of the shape's edge in outline group n's colour and
  // opacity, reaching its thickness beyond the edge on both sides, on a
  // transparent canvas of the widget rectangle grown by the thickness.
  static Ref<JXImage> calculateOutlineLayer_forResolutionData(int32_t group, const WidgetResolutionData* record);
  // Where figure n (0-3) is centred: the widget's centre moved by the
  // figure's offsets times a radius of the widget's type.
  static DXPoint calculateFigure_center(int32_t figure, const WidgetResolutionData* record);
  // The rectangle figure images are drawn into: three times the widget
  // rectangle around it, origin rounded down, size rounded up.
  static DXRect computeFigure_rectangle(int32_t figure, const WidgetResolutionData* record);
  // The drawing of the PDF file (every page's closed outlines, y negated),
  // page 1's media box centred on center, scaled to size across the box's
  // width and turned by angle, in the B colour, stroked in the W colour
  // with the outline opacity: astride the edge, or with outline location 1
  // wholly outside it. Nil for a path that is not a readable ".pdf", a
  // size that is not a finite number above 0, or a rectangle as above.
  Ref<JXImage> imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
      const MRString* path, float size, float angle, DXPoint center, DXRect rect, float redB, float greenB,
      float blueB, float redW, float greenW, float blueW, int32_t outlineLocation, float outlineWidth,
      float outlineOpacity);

  // --- Recalculation (gen2/recalculation.cpp) ---
  // Brings a record's derived objects up to date: every one that is
  // missing and needed, and every one a bit of the mask names (bit 0:
  // share the custom outline and the material maps of the first record
  // instead of computing them; without a first record they are computed).
  // A resource that is missing is logged and ends the recalculation.
  void recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t mask, void* firstRecord) override;
  void recalcMaskForResolutionData(WidgetResolutionData* record);
  void recalcOutsideShadow_forResolutionData(int32_t shadow, WidgetResolutionData* record);
  void recalcInsideShadow_forResolutionData(int32_t shadow, WidgetResolutionData* record);
  void recalcOutline_forResolutionData(int32_t group, WidgetResolutionData* record);
  // The recalculation of one level's record (0-4) for one kind of object,
  // group 0-3; another level or group: nothing.
  void recalcMaskForResolution(int level);
  void recalcOutsideShadow_forResolution(int32_t shadow, int level);
  void recalcInsideShadow_forResolution(int32_t shadow, int level);
  void recalcOutline_forResolution(int32_t group, int level);
  void recalcFigure_forResolution(int32_t figure, int level);
  // A lit section's lights and material map (0 inlay, 2 button, 7
  // highlight); levels above 0 share level 0's map.
  void recalcSection_eMapForResolution(int32_t section, int level);
  // The path of a bundle resource of the type. A name the base's cache
  // remembers under another type is looked up anew.
  Ref<MRString> resourcePath(const MRString* name, const char* type);

  // --- String parameters (gen2/string_parameters.cpp) ---
  // Stores a copy of the string into a string id's field of the record;
  // any other id: nothing. Returns 0.
  int32_t setStringParameterValue_to_inResolutionData(int32_t param, const MRString* value, void* record) override;
  // Sets a string parameter by what it names: a label (the inlay's and
  // highlight's material names, the light names) into level 0 only; a
  // light's image name into each level whose name differs, with its png
  // picture (a missing picture is logged and returns 1, later levels keep
  // theirs); the custom outline, button material and figure names into all
  // five levels, followed (unless read-only, and for a non-empty outline
  // name) by their recalculation. Another id: nothing. Returns 0 otherwise.
  int32_t setStringParameterValue_to(int32_t param, const MRString* value) override;
  // A light's name, or its image name with the picture loaded once, stored
  // (the string itself) in all five levels for sections 0, 2 and 7 and
  // lights 0-15. A missing picture is logged and changes nothing; a light
  // index outside 0-15 does nothing at all.
  void setSection_light_nameToValue(int32_t kind, int32_t light, MRString* value);
  void setSection_light_imageNameToValue(int32_t kind, int32_t light, MRString* value);
  // Level 0's custom outline (not copied), and its replacement; the other
  // levels keep theirs.
  MRObject* customOutlineMask() const;
  void setCustomOutlineMask(MRObject* mask);

  WidgetResolutionData* record(int level) const { return static_cast<WidgetResolutionData*>(resolution(level)); }

 private:
  // The mask being built and its open parts; all null outside a build.
  MRMutableDictionary* dmask_ = nullptr;
  MRMutableDictionary* doutline_ = nullptr;
  MRMutableDictionary* denclosedArea_ = nullptr;
  DXPoint createPt_{0, 0}, createCP1_{0, 0};
  size_t dsplines_ = 0, maxMaskSplines_ = kMaxMaskSplines;
  bool dtooManySplines_ = false;
  void appendSpline(DXPoint cp1, DXPoint cp2, DXPoint end);
  void endBuild();
  // The mask of every page of an open document.
  Ref<MRMutableDictionary> buildMask(DXPDFDocument* document);

  // The field of an id of the given type in a record (or a level's
  // record), or null.
  static void* fieldIn(void* record, int32_t param, int32_t type);
  void* field(int32_t param, int32_t type, int level) const;
  // The id of light member `member` (0-28) of a lit section, or -1.
  static int32_t lightParameter(int32_t kind, int32_t light, int32_t member);
  // The field of light member `member` of a lit section in a level, or null.
  void* lightField(int32_t kind, int32_t light, int32_t member, int32_t type, int level = 0) const;
  // Stores a light member's value in all five level records.
  template <typename T>
  void setLightMember(int32_t kind, int32_t light, int32_t member, int32_t type, T value);
};

// A light's colour adjusted in hue (a turn added, red at 1/3, green at 2/3,
// blue at 0), saturation (a factor) and luminance (an exponent of the
// lightness); alpha passes through.
void adjustHSL(float* outRed, float* outGreen, float* outBlue, float* outAlpha, float red, float green, float blue,
               float alpha, float hue, float saturation, float luminance);

// The range of one coordinate of a cubic Bézier segment whose start, control
// and end values are p0, p1, p2 and p3.
void cubicBounds(float* min, float* max, float p0, float p1, float p2, float p3);
