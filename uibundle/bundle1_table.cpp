// The first-generation parameter table in id order.

#include "uibundle/bundle1_table.h"

#include <cstddef>

#include "uibundle/bundle1_record.h"
#include "uibundle/bundle_base.h"

namespace uibundle {
namespace {

// Compile-time rows are turned into the runtime parameter table that maps an id to its key, type
// and place in ButtonResolutionData. The macros derive key and offset from one field name, so the
// two cannot drift apart; the storage kind is written by hand and must agree with the field's C++
// type. A row's position in kRows is its id. On first use buttonParameters() has build() walk the
// rows in order, with typeOfRow() supplying the type code, and then keeps the result for the life
// of the process.
struct Row {
  const char* key;
  ButtonStorage storage;
  size_t offset;
};

// One-letter names keep the rows short. Flag goes with uint8_t fields, Integer with int32_t and
// Float with float; a mismatch still compiles, because a row keeps only a byte offset.
constexpr ButtonStorage B = ButtonStorage::Flag, I = ButtonStorage::Integer, F = ButtonStorage::Float,
                        P = ButtonStorage::Path;

// For fields directly in ButtonStructure. The offset counts from the start of
// ButtonResolutionData, hence the sum of the structure's own offset and the field's offset within
// it.
#define S(field, storage) Row{#field, storage, offsetof(ButtonResolutionData, structure) + offsetof(ButtonStructure, field)}
// For fields one level deeper, in the nested shape, which adds a third term. For buttonMinX that
// is 96 (three 32-byte materials) + 8 (the show flags) + 28 = 132.
#define SH(field, storage)                                                                                          \
  Row{#field, storage,                                                                                              \
      offsetof(ButtonResolutionData, structure) + offsetof(ButtonStructure, shape) + offsetof(ButtonShape, field)}
// The storage is fixed to Float here and in IN, as both nested structs hold nothing but floats.
#define OS(field)                                                                            \
  Row{#field, F, offsetof(ButtonResolutionData, structure) + offsetof(ButtonStructure, outsideShadow) + \
                     offsetof(ButtonOutsideShadow, field)}
#define IN(field)                                                                            \
  Row{#field, F, offsetof(ButtonResolutionData, structure) + offsetof(ButtonStructure, inside) + \
                     offsetof(ButtonInside, field)}
// The two stringized names are adjacent literals, which the compiler joins: MAT(buttonMaterial,
// Pull) gives the key "buttonMaterialPull".
#define MAT(record, word) \
  Row{#record #word, F, offsetof(ButtonResolutionData, record) + offsetof(MaterialParameters, word)}
// Expands to eight rows, so the three uses below fill 24 consecutive ids. Reordering the words
// here would renumber the parameters of all three materials.
#define MATERIAL(record)                                                                                        \
  MAT(record, Pull), MAT(record, Angle), MAT(record, Blur), MAT(record, Edge), MAT(record, Choke),            \
      MAT(record, Flat), MAT(record, Bright), MAT(record, Contr)
// The path itself is not in the record. Offset 0 is also the real offset of buttonMaterial.Pull,
// so the storage kind has to be tested before an offset is used.
#define PATH(name) Row{name, P, 0}

// Inserting, removing or swapping a row shifts the ids after it, including the 86 tested in
// typeOfRow(); the trailing numbers give the id of the last row on their line. Too many rows fail
// to compile, but too few compile and leave zeroed rows with a null key at the end.
const Row kRows[kButtonParameterCount] = {
    S(showButton, B), SH(buttonType, I), SH(buttonCenterX, F), SH(buttonCenterY, F),
    SH(buttonPoint1X, F), SH(buttonPoint1Y, F), SH(buttonPoint2X, F), SH(buttonPoint2Y, F),
    SH(buttonMinX, F), SH(buttonMinY, F), SH(buttonMaxX, F), SH(buttonMaxY, F),
    S(buttonRadius, F), S(buttonHorizRadius, F), S(buttonVertRadius, F), S(buttonRoundness, F),
    IN(buttonOpacity), IN(buttonOffsetX), IN(buttonOffsetY),
    SH(roundRectHorizontal, B), SH(roundRectPointerShape, B), SH(roundRectPointerDirection, I),
    SH(roundRectPointiness, F),
    S(undulationPeriod, F), S(undulationAmount, F), S(undulationRed, F), S(undulationGreen, F),
    S(undulationBlue, F), SH(buttonCurvature, F), SH(oddDirection, I), SH(roundHorizontal, B),
    S(poleAngle, F), S(poleStripeWidth, F), S(poleSoftness, F), SH(poleHorizontal, B),
    S(poleStripeRed, F), S(poleStripeGreen, F), S(poleStripeBlue, F), S(poleBackgroundRed, F),
    S(poleBackgroundGreen, F), S(poleBackgroundBlue, F), S(poleUseStripeGradient, B),
    S(showInlay, B), S(inlayMaxRadius, F), S(inlayThickness, F), S(inlayOpacity, F),  // 42-45
    S(showOutsideShadow, B), OS(outsideShadowBlurRadius), OS(outsideShadowRed), OS(outsideShadowGreen),
    OS(outsideShadowBlue), OS(outsideShadowOffsetX), OS(outsideShadowOffsetY), OS(outsideShadowOpacity),
    OS(outsideShadowScale),  // 54
    S(showInsideShadow, B), IN(insideShadowBlurRadius), IN(insideShadowRed), IN(insideShadowGreen),
    IN(insideShadowBlue), IN(insideShadowOffsetX), IN(insideShadowOffsetY), IN(insideShadowOpacity),  // 62
    S(showInsideColoring, B), IN(insideColoringRed), IN(insideColoringGreen), IN(insideColoringBlue),
    IN(insideColoringOpacity),  // 67
    S(showOutline, B), S(outlineMaxRadius, F), S(outlineThickness, F), S(outlineOpacity, F), S(outlineRed, F),
    S(outlineGreen, F), S(outlineBlue, F), S(outlineFade, B), S(outlineFadeAngle, F), S(outlineFadeWidth, F),  // 77
    S(showHighlight, B), S(highlightOpacity, F), S(showFigure, B), S(figureOpacity, F), S(figureSize, F),
    S(figureXPosition, F), S(figureYPosition, F), S(figureBlendMode, I), S(figureFillWithColor, B),
    S(figureRed, F), S(figureGreen, F), S(figureBlue, F), S(masterOpacity, F),  // 90
    MATERIAL(buttonMaterial), MATERIAL(inlayMaterial), MATERIAL(highlightMaterial),  // 91-114
    PATH("figureName"), S(buttonMaterialType, I), PATH("buttonMaterialName"), PATH("inlayMaterialName"),
    PATH("highlightMaterialName"), PATH("stripeGradientName"),  // 120
    S(templateMatchTop, F), S(templateMatchBottom, F), S(templateMatchLeft, F), S(templateMatchRight, F),
    S(templateMatchHoriz, F), S(templateMatchVert, F), S(templateMatchHorizRight, F),
    S(templateMatchVertBottom, F), S(templateMatchChop, I),
    S(templateMatchLabelRectangleTop, F), S(templateMatchLabelRectangleBottom, F),
    S(templateMatchLabelRectangleLeft, F), S(templateMatchLabelRectangleRight, F),
    S(templateMatchLabelBaselineY, F),
    S(templateMatchDurnelRectangleTop, F), S(templateMatchDurnelRectangleBottom, F),
    S(templateMatchDurnelRectangleLeft, F), S(templateMatchDurnelRectangleRight, F),
    S(templateMatchFigureRectangleTop, F), S(templateMatchFigureRectangleBottom, F),
    S(templateMatchFigureRectangleLeft, F), S(templateMatchFigureRectangleRight, F),  // 142
    S(buttonPatternCenterX, F), S(buttonPatternCenterY, F), S(buttonPatternScale, F), S(buttonStretchPoint, F),
    S(buttonStretchAmount, F),
};

#undef S
#undef SH
#undef OS
#undef IN
#undef MAT
#undef MATERIAL
#undef PATH

int32_t typeOfRow(int32_t id, ButtonStorage storage) {
  // Tested before the storage, since this row's Flag storage would otherwise report the bool type.
  if (id == 86) return kJXUIParamFloat;  // "figureFillWithColor": a float kept as a flag
  switch (storage) {
    case ButtonStorage::Flag:
      return kJXUIParamBool;
    case ButtonStorage::Integer:
      return kJXUIParamInt;
    case ButtonStorage::Path:
      return kJXUIParamString;
    // Leaves the switch for the shared return below. Without a default case, compilers can warn
    // when a new storage kind is not handled.
    case ButtonStorage::Float:
      break;
  }
  return kJXUIParamFloat;
}

std::vector<ButtonParameter> build() {
  std::vector<ButtonParameter> table;
  for (int32_t id = 0; id < kButtonParameterCount; ++id) {
    const Row& row = kRows[id];
    // Rows are appended without skipping any, so the index in the vector equals the id. The
    // entry's Ref holds the key string for as long as the table lives.
    table.push_back({MRString::stringWithUTF8String(row.key), typeOfRow(id, row.storage), row.storage, row.offset});
  }
  return table;
}

}  // namespace

const std::vector<ButtonParameter>& buttonParameters() {
  // Built by the first caller and not at load time; the language guarantees a single
  // initialization even with concurrent first calls. Later calls return the same vector, so
  // references into it stay valid.
  static const std::vector<ButtonParameter> table = build();
  return table;
}

}  // namespace uibundle
