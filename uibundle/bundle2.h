// JXUIBundle2: the second-generation bundle kind. Its 2044 parameters
// (bundle2_table.h) live in one WidgetResolutionData per density level;
// booleans, integers and strings are read from level 0, floats from the
// level asked for. A level outside 0-4, a light index outside 0-15 and an
// id of another type read as the type's zero.
#pragma once

#include "uibundle/bundle2_record.h"
#include "uibundle/bundle_base.h"

class JXUIBundle2 : public JXUIBundleBase {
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

  // The size of figure 0-3 of a record's widget, by its shape and the
  // figure's Scale.
  static float calculateFigure_size(int32_t figure, const WidgetResolutionData* record);

  WidgetResolutionData* record(int level) const { return static_cast<WidgetResolutionData*>(resolution(level)); }

 private:
  // The field of an id of the given type in a level's record, or null.
  void* field(int32_t param, int32_t type, int level) const;
  // The field of light member `member` (0-28) of a lit section, or null.
  void* lightField(int32_t kind, int32_t light, int32_t member, int32_t type) const;
};
