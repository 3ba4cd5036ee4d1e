// JXUIBundle1: the first-generation bundle kind, one button-like widget
// per recipe node described by 148 parameters (bundle1_table.h) kept in a
// ButtonResolutionData per density level. Its five string parameters name
// resource files, kept once per bundle as their paths. A level outside 0-4
// and an id of another type read as the type's zero and write nothing.
//
// Sources: bundle1.cpp (table, records, parameters), bundle1_geometry.cpp
// (measurements, snapping to pixels, rectangles and metrics).
#pragma once

#include <string>

#include "uibundle/bundle1_record.h"
#include "uibundle/bundle_base.h"

class JXUIBundle1 : public JXUIBundleBase {
  MR_DECLARE_CLASS(JXUIBundle1, JXUIBundleBase)

 public:
  JXUIBundle1() = default;
  ~JXUIBundle1() override;

  static MRString* keyForParameter(int32_t param);
  static int32_t typeForParameter(int32_t param);

  void initializeParameterDataStructures() override;
  void initializeFiles() override;
  void installRatio_intoResolutionData(float ratio, void* record) override;
  void initPointersForResolutionData(void* record) override;
  void termPointersForResolutionData(void* record) override;
  // Density records: save and restore copy the button structure only;
  // a copy between levels also takes the materials and renders the
  // destination's own figure (values are copied unscaled).
  void saveResolutionData_into(void* record, void* saved) override;
  void restoreResolutionData_from(void* record, void* saved) override;
  void copyResolutionData_into_withRatio(void* from, void* to, float ratio) override;
  // Empties the resource paths and pictures before the base's quiesce.
  void quiesce() override;

  bool boolParameterValue(int32_t param) override;
  int32_t intParameterValue(int32_t param) override;
  float floatParameterValue_forResolution(int32_t param, int level) override;
  Ref<MRString> stringParameterValue(int32_t param) override;
  void setBoolParameterValue_to_inResolutionData(int32_t param, bool value, void* record) override;
  void setIntParameterValue_to_inResolutionData(int32_t param, int32_t value, void* record) override;
  void setFloatParameterValue_to_inResolutionData(int32_t param, float value, void* record) override;
  int32_t setStringParameterValue_to_inResolutionData(int32_t param, const MRString* name, void* record) override;
  int32_t setStringParameterValue_to(int32_t param, const MRString* name) override;
  float enforceParameter_interpolatedValue(int32_t param, float value) override;
  void initializeButtonStructureAtX_y_forResolution(float x, float y, int level);

  // Geometry (bundle1_geometry.cpp).
  void measurements_fromResolutionData(Measurements* m, void* record) override;
  void scaleMeasurements_byFactor(Measurements* m, float factor) override;
  void constrainMeasurementsToInteger(Measurements* m) override;
  void resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements* m, void* record,
                                                                             float width, float height,
                                                                             bool integerSizes) override;
  void resetMeasurements_forInterpolatedResolutionData(Measurements* m, void* record) override;
  void recenterResolutionData_toX_andY(void* record, float x, float y) override;
  DXRect buttonRectangleForResolutionData(void* record) override;
  void getResolutionData_padMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left, int32_t* bottom,
                                                         int32_t* right) override;
  void getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void* record, int32_t* horiz,
                                                                              int32_t* vert, int32_t* horizRight,
                                                                              int32_t* vertBottom,
                                                                              int32_t* chopType) override;
  void getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void* record, int32_t* top, int32_t* left,
                                                                     int32_t* bottom, int32_t* right,
                                                                     int32_t* baselineY) override;
  void getResolutionData_durnelMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                            int32_t* bottom, int32_t* right) override;
  void getResolutionData_figureMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                            int32_t* bottom, int32_t* right) override;
  static float calculateFigureSize(const ButtonStructure* b);
  static DXPoint calculateFigureCenter(const ButtonStructure* b);
  static DXRect computeFigureRectangle(const ButtonStructure* b);

  // Drawing (bundle1_button.cpp).
  static Ref<JXImage> eMapResult_eMap_type(JXImage* picture, const MaterialParameters* material, int32_t type);
  static Ref<JXImage> buttonResult(const ButtonStructure* s, JXImage* buttonMap, JXImage* inlayMap,
                                   JXImage* highlightMap, JXImage* figure, JXImage* stripeGradient, float phase);
  Ref<JXImage> buttonResultForResolutionData(void* record) override;
  void recalcFigure_path_button(JXImage** place, const MRString* path, const ButtonStructure* s);
  void recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t mask, void* firstRecord) override;
  void recalcFigureForResolution(int level);
  static Ref<JXImage> backgroundResult_forRect_metalTexture(int32_t type, DXRect rect, JXImage* texture);
  // The material maps of one level (nil for a level outside 0-4).
  Ref<JXImage> buttonEMapResultForResolution(int level);
  Ref<JXImage> inlayEMapResultForResolution(int level);
  Ref<JXImage> highlightEMapResultForResolution(int level);
  // The extent sizes of the loaded material pictures (zero when none).
  DXSize buttonEMapSize() const;
  DXSize inlayEMapSize() const;
  DXSize highlightEMapSize() const;

  // Recipes and resources (bundle1_recipe.cpp).
  void addNewPropertiesToRecipe(MRMutableDictionary* node) override;
  void initializeRecipe(DXPoint center) override;
  // Keep the resource file <bundle>/Contents/Resources/<name> (a bare file
  // name: one holding "/" or being ".." is refused, false); all but the
  // figure load their picture.
  bool setFigure(const MRString* name);
  bool setStripeGradient(const MRString* name);
  bool setHighlightEMap(const MRString* name);
  bool setInlayEMap(const MRString* name);
  bool setButtonEMap(const MRString* name);

  ButtonResolutionData* record(int level) const { return static_cast<ButtonResolutionData*>(resolution(level)); }

  Ref<MRString> figurePath_, buttonEMapPath_, inlayEMapPath_, highlightEMapPath_, stripeGradientPath_;
  Ref<JXImage> buttonShadingSource_, inlayShadingSource_, highlightShadingSource_, stripeGradientSource_;

 private:
  static std::string lastComponentOfPath(const std::string& path);
  Ref<JXImage>* sourceSlot(int32_t param);
  bool setResource(int32_t param, const MRString* name);
  void recalcFigures();
  void* field(int32_t param, int level) const;
  Ref<MRString>* pathSlot(int32_t param);
};
