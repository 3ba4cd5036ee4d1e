// The second-generation record setters: a value stored into the field of
// its id (bundle2_table.h), and the per-light setters that store one light
// field in all five level records. They only store.

#include <cstring>

#include "uibundle/bundle2.h"

// Where fieldIn gives no address, nothing is stored. A bool field is one byte, written as exactly
// 0 or 1.
void JXUIBundle2::setBoolParameterValue_to_inResolutionData(int32_t param, bool value, void* record) {
  if (auto* p = static_cast<uint8_t*>(fieldIn(record, param, kJXUIParamBool))) *p = value ? 1 : 0;
}

void JXUIBundle2::setIntParameterValue_to_inResolutionData(int32_t param, int32_t value, void* record) {
  // Ids above 2036 are refused before the lookup; unlike the float setter, this one sets no lower
  // limit of its own.
  if (param > 2036) return;
  if (void* p = fieldIn(record, param, kJXUIParamInt)) std::memcpy(p, &value, sizeof value);
}

void JXUIBundle2::setFloatParameterValue_to_inResolutionData(int32_t param, float value, void* record) {
  // Both ends are accepted: 50 and 2042 still reach the lookup.
  if (param < 50 || param > 2042) return;
  if (void* p = fieldIn(record, param, kJXUIParamFloat)) std::memcpy(p, &value, sizeof value);
}

// T must have the size of the field that type names, since sizeof value decides how many bytes are
// written. Each level is looked up separately, so one without the field does not keep the others
// from being set.
template <typename T>
void JXUIBundle2::setLightMember(int32_t kind, int32_t light, int32_t member, int32_t type, T value) {
  // A light index outside 0-15 or another section names no field: nothing
  // is written.
  for (int level = 0; level < kJXUILevelCount; ++level)
    if (void* p = lightField(kind, light, member, type, level)) std::memcpy(p, &value, sizeof value);
}

void JXUIBundle2::setSection_light_enabledToValue(int32_t kind, int32_t light, bool value) {
  // The explicit uint8_t matters: deduced from 1 : 0, T would be int, and four bytes would be
  // written into a one-byte field.
  setLightMember<uint8_t>(kind, light, 1, kJXUIParamBool, value ? 1 : 0);
}

// Type sets the bytes copied and type the kind looked up, so the two must agree on every line of
// the list. The entry for positionX defines setSection_light_positionXToValue.
#define JX_LIGHT_SETTER(Name, member, Type, type)                                         \
  void JXUIBundle2::setSection_light_##Name##ToValue(int32_t kind, int32_t light, Type value) { \
    setLightMember<Type>(kind, light, member, type, value);                               \
  }

// The second argument is the field's number within a light. Numbers 0 and 16 do not appear: the
// name and the image name, 16 ids apart, hold references and have setters of their own in
// string_parameters.cpp.
JX_LIGHT_SETTER(type, 2, int32_t, kJXUIParamInt)
JX_LIGHT_SETTER(positionX, 3, float, kJXUIParamFloat)
JX_LIGHT_SETTER(positionY, 4, float, kJXUIParamFloat)
JX_LIGHT_SETTER(positionZ, 5, float, kJXUIParamFloat)
JX_LIGHT_SETTER(maskPositionX, 6, float, kJXUIParamFloat)
JX_LIGHT_SETTER(maskPositionY, 7, float, kJXUIParamFloat)
JX_LIGHT_SETTER(maskPositionZ, 8, float, kJXUIParamFloat)
JX_LIGHT_SETTER(colorRed, 9, float, kJXUIParamFloat)
JX_LIGHT_SETTER(colorGreen, 10, float, kJXUIParamFloat)
JX_LIGHT_SETTER(colorBlue, 11, float, kJXUIParamFloat)
JX_LIGHT_SETTER(colorAlpha, 12, float, kJXUIParamFloat)
JX_LIGHT_SETTER(blendMode, 13, int32_t, kJXUIParamInt)
JX_LIGHT_SETTER(brightness, 14, float, kJXUIParamFloat)
JX_LIGHT_SETTER(power, 15, float, kJXUIParamFloat)
JX_LIGHT_SETTER(imageScale, 17, float, kJXUIParamFloat)
JX_LIGHT_SETTER(imageAngle, 18, float, kJXUIParamFloat)
JX_LIGHT_SETTER(imageXOffset, 19, float, kJXUIParamFloat)
JX_LIGHT_SETTER(imageYOffset, 20, float, kJXUIParamFloat)
JX_LIGHT_SETTER(primitiveType, 21, int32_t, kJXUIParamInt)
JX_LIGHT_SETTER(primitiveRadius, 22, float, kJXUIParamFloat)
JX_LIGHT_SETTER(primitiveWidth, 23, float, kJXUIParamFloat)
JX_LIGHT_SETTER(primitiveHeight, 24, float, kJXUIParamFloat)
JX_LIGHT_SETTER(primitiveSpacing, 25, float, kJXUIParamFloat)
JX_LIGHT_SETTER(primitiveThickness, 26, float, kJXUIParamFloat)
JX_LIGHT_SETTER(upperBlurRadius, 27, float, kJXUIParamFloat)
JX_LIGHT_SETTER(lowerBlurRadius, 28, float, kJXUIParamFloat)

#undef JX_LIGHT_SETTER
