// The second-generation parameter table, generated from its families in id
// order: plain fields, then each layer's members, a family with instances
// repeating all its members per instance.

#include "uibundle/bundle2_table.h"

#include <cstddef>

#include "uibundle/bundle2_record.h"
#include "uibundle/bundle_base.h"

namespace uibundle {
namespace {

// Builds the flat list that ties each parameter key to a value type and a byte offset inside
// WidgetResolutionData. Small member lists describe one layer or sub-record each, with offsets
// relative to that record; the builder joins them with a key prefix and a base offset, and build()
// runs the families in id order. An entry's position in the finished vector is its id, so the
// order of the lists and of the calls is part of the contract. The vector is built on first
// request and shared afterwards. The one-letter type codes here are visible throughout the
// namespace, so a loop counter named i would hide the integer code.
constexpr int32_t b = kJXUIParamBool, i = kJXUIParamInt, f = kJXUIParamFloat, s = kJXUIParamString;

// One row of a family, still without its place in the whole record: the suffix completes a key
// once a prefix is put before it, and the offset counts from the start of the family's own struct,
// so one list serves every instance.
struct Member {
  const char* suffix;
  int32_t type;
  size_t offset;
};

// The suffix is given apart from the field because the two can differ: the key part "3DScale"
// cannot be a C++ identifier, so its field is ThreeDScale. Nothing checks the type code against
// the field's declared type, so both must be changed together.
#define M(Struct, field, suffix, type) Member{suffix, type, offsetof(Struct, field)}

// These 29 rows are repeated for each light of the inlay, the button and the highlight. Their
// order sets the ids, while offsetof finds the storage, so UpperBlurRadius can precede
// LowerBlurRadius here although the struct has them the other way round. The computed image has no
// row, since it is not a parameter.
const Member kLight[] = {
    M(WidgetLight, Name, "Name", s),
    M(WidgetLight, Enabled, "Enabled", b),
    M(WidgetLight, Type, "Type", i),
    M(WidgetLight, PositionX, "PositionX", f),
    M(WidgetLight, PositionY, "PositionY", f),
    M(WidgetLight, PositionZ, "PositionZ", f),
    M(WidgetLight, MaskPositionX, "MaskPositionX", f),
    M(WidgetLight, MaskPositionY, "MaskPositionY", f),
    M(WidgetLight, MaskPositionZ, "MaskPositionZ", f),
    M(WidgetLight, ColorRed, "ColorRed", f),
    M(WidgetLight, ColorGreen, "ColorGreen", f),
    M(WidgetLight, ColorBlue, "ColorBlue", f),
    M(WidgetLight, ColorAlpha, "ColorAlpha", f),
    M(WidgetLight, BlendMode, "BlendMode", i),
    M(WidgetLight, Brightness, "Brightness", f),
    M(WidgetLight, Power, "Power", f),
    M(WidgetLight, ImageName, "ImageName", s),
    M(WidgetLight, ImageScale, "ImageScale", f),
    M(WidgetLight, ImageAngle, "ImageAngle", f),
    M(WidgetLight, ImageXOffset, "ImageXOffset", f),
    M(WidgetLight, ImageYOffset, "ImageYOffset", f),
    M(WidgetLight, PrimitiveType, "PrimitiveType", i),
    M(WidgetLight, PrimitiveRadius, "PrimitiveRadius", f),
    M(WidgetLight, PrimitiveWidth, "PrimitiveWidth", f),
    M(WidgetLight, PrimitiveHeight, "PrimitiveHeight", f),
    M(WidgetLight, PrimitiveSpacing, "PrimitiveSpacing", f),
    M(WidgetLight, PrimitiveThickness, "PrimitiveThickness", f),
    M(WidgetLight, UpperBlurRadius, "UpperBlurRadius", f),
    M(WidgetLight, LowerBlurRadius, "LowerBlurRadius", f),
};

// Fifteen rows, ids 122 to 136. The lights and eMap are absent: the lights get their own rows
// right after LightCount, and eMap is not a parameter.
const Member kInlay[] = {
    M(WidgetInlay, Enabled, "Enabled", b),       M(WidgetInlay, Opacity, "Opacity", f),
    M(WidgetInlay, Blur, "Blur", f),             M(WidgetInlay, Angle, "Angle", f),
    M(WidgetInlay, Pull, "Pull", f),             M(WidgetInlay, Choke, "Choke", f),
    M(WidgetInlay, Edge, "Edge", f),             M(WidgetInlay, Flat, "Flat", f),
    M(WidgetInlay, Brightness, "Brightness", f), M(WidgetInlay, Contrast, "Contrast", f),
    M(WidgetInlay, Alpha, "Alpha", b),           M(WidgetInlay, Thickness, "Thickness", f),
    M(WidgetInlay, ThreeDScale, "3DScale", f),   M(WidgetInlay, MaterialName, "MaterialName", s),
    M(WidgetInlay, LightCount, "LightCount", i),
};

// Nineteen rows per instance, so the four shadows take 76 ids, 601 to 676. A row added here would
// move the id of everything behind it.
const Member kOutsideShadow[] = {
    M(WidgetOutsideShadow, Enabled, "Enabled", b),         M(WidgetOutsideShadow, Opacity, "Opacity", f),
    M(WidgetOutsideShadow, GradientColor, "GradientColor", b),
    M(WidgetOutsideShadow, Color1Red, "Color1Red", f),     M(WidgetOutsideShadow, Color1Green, "Color1Green", f),
    M(WidgetOutsideShadow, Color1Blue, "Color1Blue", f),   M(WidgetOutsideShadow, Color1Alpha, "Color1Alpha", f),
    M(WidgetOutsideShadow, Color2Red, "Color2Red", f),     M(WidgetOutsideShadow, Color2Green, "Color2Green", f),
    M(WidgetOutsideShadow, Color2Blue, "Color2Blue", f),   M(WidgetOutsideShadow, Color2Alpha, "Color2Alpha", f),
    M(WidgetOutsideShadow, Outset, "Outset", f),           M(WidgetOutsideShadow, Blur, "Blur", f),
    M(WidgetOutsideShadow, Offset, "Offset", f),           M(WidgetOutsideShadow, Angle, "Angle", f),
    M(WidgetOutsideShadow, XScale, "XScale", f),           M(WidgetOutsideShadow, YScale, "YScale", f),
    M(WidgetOutsideShadow, RScale, "RScale", f),           M(WidgetOutsideShadow, Knockout, "Knockout", b),
};

// Ids 677 to 701. materialImage lies between MaterialName and MaterialType in the struct but takes
// no id, so those two rows have consecutive ids without adjacent storage.
const Member kButton[] = {
    M(WidgetButton, Enabled, "Enabled", b),
    M(WidgetButton, Opacity, "Opacity", f),
    M(WidgetButton, Blur, "Blur", f),
    M(WidgetButton, Angle, "Angle", f),
    M(WidgetButton, Pull, "Pull", f),
    M(WidgetButton, Choke, "Choke", f),
    M(WidgetButton, Edge, "Edge", f),
    M(WidgetButton, Flat, "Flat", f),
    M(WidgetButton, Brightness, "Brightness", f),
    M(WidgetButton, Contrast, "Contrast", f),
    M(WidgetButton, Alpha, "Alpha", b),
    M(WidgetButton, FilletWidth, "FilletWidth", f),
    M(WidgetButton, ThreeDScale, "3DScale", f),
    M(WidgetButton, Roundness, "Roundness", f),
    M(WidgetButton, Concave, "Concave", b),
    M(WidgetButton, ConcaveK1, "ConcaveK1", f),
    M(WidgetButton, ConcaveK2, "ConcaveK2", f),
    M(WidgetButton, MaterialName, "MaterialName", s),
    M(WidgetButton, MaterialType, "MaterialType", i),
    M(WidgetButton, PatternOffsetX, "PatternOffsetX", f),
    M(WidgetButton, PatternOffsetY, "PatternOffsetY", f),
    M(WidgetButton, PatternScale, "PatternScale", f),
    M(WidgetButton, StretchPoint, "StretchPoint", f),
    M(WidgetButton, StretchAmount, "StretchAmount", f),
    M(WidgetButton, LightCount, "LightCount", i),
};

const Member kInsideColoring[] = {
    M(WidgetInsideColoring, Enabled, "Enabled", b),     M(WidgetInsideColoring, Opacity, "Opacity", f),
    M(WidgetInsideColoring, ColorRed, "ColorRed", f),   M(WidgetInsideColoring, ColorGreen, "ColorGreen", f),
    M(WidgetInsideColoring, ColorBlue, "ColorBlue", f), M(WidgetInsideColoring, BlendMode, "BlendMode", i),
};

// Holds only the seven values that occur once per gradient. The points are listed separately
// because they repeat inside each gradient, which makes 7 + 5 * 6 = 37 ids per gradient.
const Member kGradient[] = {
    M(WidgetGradient, Enabled, "Enabled", b),     M(WidgetGradient, Opacity, "Opacity", f),
    M(WidgetGradient, BlendMode, "BlendMode", i), M(WidgetGradient, Size, "Size", f),
    M(WidgetGradient, Angle, "Angle", f),         M(WidgetGradient, Smoothing, "Smoothing", f),
    M(WidgetGradient, NPoints, "NPoints", i),
};

// Offsets count from the start of one point, so the caller has to add both the gradient's position
// and the point's position within it.
const Member kGradientPoint[] = {
    M(WidgetGradientPoint, Red, "Red", f),           M(WidgetGradientPoint, Green, "Green", f),
    M(WidgetGradientPoint, Blue, "Blue", f),         M(WidgetGradientPoint, Alpha, "Alpha", f),
    M(WidgetGradientPoint, Location, "Location", f), M(WidgetGradientPoint, Spread, "Spread", f),
};

// Sixteen rows per instance. Linear is a single byte at the end of the struct; the padding after
// it is covered because instances are stepped by sizeof rather than by the sum of the fields.
const Member kStripes[] = {
    M(WidgetStripes, Enabled, "Enabled", b),         M(WidgetStripes, Opacity, "Opacity", f),
    M(WidgetStripes, BlendMode, "BlendMode", i),     M(WidgetStripes, Color1Red, "Color1Red", f),
    M(WidgetStripes, Color1Green, "Color1Green", f), M(WidgetStripes, Color1Blue, "Color1Blue", f),
    M(WidgetStripes, Color1Alpha, "Color1Alpha", f), M(WidgetStripes, Color2Red, "Color2Red", f),
    M(WidgetStripes, Color2Green, "Color2Green", f), M(WidgetStripes, Color2Blue, "Color2Blue", f),
    M(WidgetStripes, Color2Alpha, "Color2Alpha", f), M(WidgetStripes, Width, "Width", f),
    M(WidgetStripes, Angle, "Angle", f),             M(WidgetStripes, Softness, "Softness", f),
    M(WidgetStripes, Phase, "Phase", f),             M(WidgetStripes, Linear, "Linear", b),
};

const Member kInsideShadow[] = {
    M(WidgetInsideShadow, Enabled, "Enabled", b),     M(WidgetInsideShadow, Opacity, "Opacity", f),
    M(WidgetInsideShadow, ColorRed, "ColorRed", f),   M(WidgetInsideShadow, ColorGreen, "ColorGreen", f),
    M(WidgetInsideShadow, ColorBlue, "ColorBlue", f), M(WidgetInsideShadow, BlendMode, "BlendMode", i),
    M(WidgetInsideShadow, Blur, "Blur", f),           M(WidgetInsideShadow, Offset, "Offset", f),
    M(WidgetInsideShadow, Angle, "Angle", f),         M(WidgetInsideShadow, XScale, "XScale", f),
    M(WidgetInsideShadow, YScale, "YScale", f),
};

// Unlike the inlay and button lists, BlendMode comes third here, so the same suffix does not have
// the same distance from the first id in all three material layers.
const Member kHighlight[] = {
    M(WidgetHighlight, Enabled, "Enabled", b),       M(WidgetHighlight, Opacity, "Opacity", f),
    M(WidgetHighlight, BlendMode, "BlendMode", i),   M(WidgetHighlight, Blur, "Blur", f),
    M(WidgetHighlight, Angle, "Angle", f),           M(WidgetHighlight, Pull, "Pull", f),
    M(WidgetHighlight, Choke, "Choke", f),           M(WidgetHighlight, Edge, "Edge", f),
    M(WidgetHighlight, Flat, "Flat", f),             M(WidgetHighlight, Brightness, "Brightness", f),
    M(WidgetHighlight, Contrast, "Contrast", f),     M(WidgetHighlight, Alpha, "Alpha", b),
    M(WidgetHighlight, MaterialName, "MaterialName", s), M(WidgetHighlight, LightCount, "LightCount", i),
};

// Twelve rows per instance, ids 1924 to 1971 for the four outlines; the computed image is left
// out.
const Member kOutline[] = {
    M(WidgetOutline, Enabled, "Enabled", b),       M(WidgetOutline, Opacity, "Opacity", f),
    M(WidgetOutline, ColorRed, "ColorRed", f),     M(WidgetOutline, ColorGreen, "ColorGreen", f),
    M(WidgetOutline, ColorBlue, "ColorBlue", f),   M(WidgetOutline, BlendMode, "BlendMode", i),
    M(WidgetOutline, MaximumRadius, "MaximumRadius", f), M(WidgetOutline, Thickness, "Thickness", f),
    M(WidgetOutline, Fade, "Fade", b),             M(WidgetOutline, FadeAngle, "FadeAngle", f),
    M(WidgetOutline, FadeWidth, "FadeWidth", f),   M(WidgetOutline, FadeOffset, "FadeOffset", f),
};

// Eighteen rows per instance, and the last family of the table. Name comes last, so Figure3's Name
// has the highest id, 2043.
const Member kFigure[] = {
    M(WidgetFigure, Enabled, "Enabled", b),         M(WidgetFigure, Opacity, "Opacity", f),
    M(WidgetFigure, Angle, "Angle", f),             M(WidgetFigure, Scale, "Scale", f),
    M(WidgetFigure, OffsetX, "OffsetX", f),         M(WidgetFigure, OffsetY, "OffsetY", f),
    M(WidgetFigure, OutlineLocation, "OutlineLocation", i),
    M(WidgetFigure, LineWidth, "LineWidth", f),     M(WidgetFigure, LineOpacity, "LineOpacity", f),
    M(WidgetFigure, BlendMode, "BlendMode", i),     M(WidgetFigure, Render, "Render", i),
    M(WidgetFigure, ColorRedB, "ColorRedB", f),     M(WidgetFigure, ColorGreenB, "ColorGreenB", f),
    M(WidgetFigure, ColorBlueB, "ColorBlueB", f),   M(WidgetFigure, ColorRedW, "ColorRedW", f),
    M(WidgetFigure, ColorGreenW, "ColorGreenW", f), M(WidgetFigure, ColorBlueW, "ColorBlueW", f),
    M(WidgetFigure, Name, "Name", s),
};

// For fields directly in the resolution record: the key is the field's own spelling, so renaming
// such a field also changes the parameter key. The offset is already absolute, which is why this
// list is later added with base 0.
#define R(field, type) Member{#field, type, offsetof(WidgetResolutionData, field)}

// Ids 50 to 121 (the plain fields after the sections).
const Member kPlain[] = {
    R(MasterOpacity, f), R(UnderOpacity, f), R(BezierApproximationConstant, f), R(ChopType, i),
    R(ChopTop, f), R(ChopBottom, f), R(ChopLeft, f), R(ChopRight, f), R(ChopHoriz, f), R(ChopVert, f),
    R(ChopHorizRight, f), R(ChopVertBottom, f),
    R(LabelRectangleTop, f), R(LabelRectangleBottom, f), R(LabelRectangleLeft, f), R(LabelRectangleRight, f),
    R(LabelBaselineY, f),
    R(DurnelRectangleTop, f), R(DurnelRectangleBottom, f), R(DurnelRectangleLeft, f), R(DurnelRectangleRight, f),
    R(FigureRectangleTop, f), R(FigureRectangleBottom, f), R(FigureRectangleLeft, f), R(FigureRectangleRight, f),
    R(RoundCenterX, f), R(RoundCenterY, f), R(RoundRadius, f),
    R(LozengePoint1X, f), R(LozengePoint1Y, f), R(LozengePoint2X, f), R(LozengePoint2Y, f), R(LozengeRadius, f),
    R(RoundRectangleMinX, f), R(RoundRectangleMinY, f), R(RoundRectangleMaxX, f), R(RoundRectangleMaxY, f),
    R(RoundRectangleRadius, f), R(RoundRectangleHorizontal, b),
    R(RectangleMinX, f), R(RectangleMinY, f), R(RectangleMaxX, f), R(RectangleMaxY, f),
    R(RectangleHorizontalRadius, f), R(RectangleVerticalRadius, f), R(RectangleHorizontal, b),
    R(ScrollCapMinX, f), R(ScrollCapMinY, f), R(ScrollCapMaxX, f), R(ScrollCapMaxY, f), R(ScrollCapRadius, f),
    R(ScrollCapDirection, i),
    R(PointerMinX, f), R(PointerMinY, f), R(PointerMaxX, f), R(PointerMaxY, f), R(PointerRadius, f),
    R(PointerHorizontal, b), R(PointerDirection, i), R(PointerPointiness, f),
    R(PaneMinX, f), R(PaneMinY, f), R(PaneMaxX, f), R(PaneMaxY, f), R(PaneRadius, f), R(PaneHorizontalRadius, f),
    R(PoleMinX, f), R(PoleMinY, f), R(PoleMaxX, f), R(PoleMaxY, f), R(PoleHorizontal, b),
    R(CustomOutlineName, s),
};

#undef R
#undef M

// Collects rows in call order. It neither sorts nor looks for duplicates, so unique keys and
// correct ids depend on the sequence of calls in build().
class Builder {
 public:
  // Append only: the index a row gets here is its final id, and inserting or removing a row shifts
  // all later ones.
  std::vector<WidgetParameter> table;

  // Expects the offset from the start of WidgetResolutionData and the key without "attr", which is
  // put in front here and nowhere else; a prefix that already had it would get it twice.
  void add(const std::string& key, int32_t type, size_t offset) {
    table.push_back({MRString::stringWithUTF8String(("attr" + key).c_str()), type, offset});
  }
  // Taking the list as an array reference lets N be deduced, so a list can grow without a separate
  // count to maintain.
  template <size_t N>
  void members(const std::string& prefix, const Member (&list)[N], size_t base) {
    // Both halves are shifted together: prefix "OutsideShadow2" with suffix "Blur" gives
    // "attrOutsideShadow2Blur", at the base of the third shadow plus the offset of Blur.
    for (const Member& m : list) add(prefix + m.suffix, m.type, base + m.offset);
  }
  // Base is the address offset of lights[0], not of the layer. All 29 rows of one light are added
  // before the next light starts, so InlayLight3PositionX has id 137 + 3 * 29 + 3 = 227. All
  // sixteen lights are listed whatever LightCount holds in a record.
  void lights(const std::string& prefix, size_t base) {
    for (int n = 0; n < kWidgetLightCount; ++n)
      members(prefix + "Light" + std::to_string(n), kLight, base + static_cast<size_t>(n) * sizeof(WidgetLight));
  }
};

// The calls below must stay in this order, since each family's first id is the number of rows
// added before it.
std::vector<WidgetParameter> build() {
  Builder t;
  using W = WidgetResolutionData;
  // Id 0, though not offset 0: the record begins with ratio, which has no parameter.
  t.add("WidgetType", i, offsetof(W, WidgetType));
  t.add("SectionCount", i, offsetof(W, SectionCount));
  // Steps by 4, the size of the int32_t elements. Section0 to Section23 take ids 2 to 25, and all
  // of them precede SectionIndex0, id 26, so the two arrays are not interleaved.
  for (int n = 0; n < 24; ++n) t.add("Section" + std::to_string(n), i, offsetof(W, Section) + 4 * static_cast<size_t>(n));
  for (int n = 0; n < 24; ++n)
    t.add("SectionIndex" + std::to_string(n), i, offsetof(W, SectionIndex) + 4 * static_cast<size_t>(n));
  // Empty prefix and base 0, because these keys and offsets are already complete. The 72 rows
  // bring the table to 122 entries.
  t.members("", kPlain, 0);
  t.members("Inlay", kInlay, offsetof(W, inlay));
  // The two offsets add up because lights is a member of the inlay, which is a member of the
  // record. Gives ids 137 to 600.
  t.lights("Inlay", offsetof(W, inlay) + offsetof(WidgetInlay, lights));
  for (size_t n = 0; n < 4; ++n)
    t.members("OutsideShadow" + std::to_string(n), kOutsideShadow,
              offsetof(W, outsideShadow) + n * sizeof(WidgetOutsideShadow));
  t.members("Button", kButton, offsetof(W, button));
  t.lights("Button", offsetof(W, button) + offsetof(WidgetButton, lights));
  for (size_t n = 0; n < 4; ++n)
    t.members("InsideColoring" + std::to_string(n), kInsideColoring,
              offsetof(W, insideColoring) + n * sizeof(WidgetInsideColoring));
  // Each gradient is finished, points included, before the next begins. For Gradient2Point3Blue
  // the id is 1190 + 2 * 37 + 7 + 3 * 6 + 2 = 1291.
  for (size_t n = 0; n < 4; ++n) {
    size_t base = offsetof(W, gradient) + n * sizeof(WidgetGradient);
    std::string prefix = "Gradient" + std::to_string(n);
    t.members(prefix, kGradient, base);
    // All five points get rows regardless of NPoints, so the ids do not depend on a widget's
    // values.
    for (size_t p = 0; p < 5; ++p)
      t.members(prefix + "Point" + std::to_string(p), kGradientPoint,
                base + offsetof(WidgetGradient, points) + p * sizeof(WidgetGradientPoint));
  }
  for (size_t n = 0; n < 4; ++n)
    t.members("Stripes" + std::to_string(n), kStripes, offsetof(W, stripes) + n * sizeof(WidgetStripes));
  for (size_t n = 0; n < 4; ++n)
    t.members("InsideShadow" + std::to_string(n), kInsideShadow,
              offsetof(W, insideShadow) + n * sizeof(WidgetInsideShadow));
  // Ids 1446 to 1459, followed by 464 light rows up to 1923.
  t.members("Highlight", kHighlight, offsetof(W, highlight));
  t.lights("Highlight", offsetof(W, highlight) + offsetof(WidgetHighlight, lights));
  for (size_t n = 0; n < 4; ++n)
    t.members("Outline" + std::to_string(n), kOutline, offsetof(W, outline) + n * sizeof(WidgetOutline));
  for (size_t n = 0; n < 4; ++n)
    t.members("Figure" + std::to_string(n), kFigure, offsetof(W, figure) + n * sizeof(WidgetFigure));
  // The table is a member of a local object, so a plain return would copy it; the explicit move
  // hands over the storage instead.
  return std::move(t.table);
}

}  // namespace

// Index the result by parameter id, 0 to 2043. The local static is initialized once, even when
// several threads make the first call together, and the returned reference stays valid between
// calls, so callers need no copy.
const std::vector<WidgetParameter>& widgetParameters() {
  static const std::vector<WidgetParameter> table = build();
  return table;
}

}  // namespace uibundle
