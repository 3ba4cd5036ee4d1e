// The second-generation bundle: its table, record set-up and readers.

#include "uibundle/bundle2.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "image/api/jx_image.h"
#include "uibundle/bundle2_table.h"
#include "uibundle/gen2/object_fields.h"

// Parameter ids are translated into typed fields of a raw level record, and the base class gets
// the hooks it needs to manage such records. Every read by id ends in fieldIn(), which checks
// record, id and type and yields either an address or null; the readers turn null into a zero
// value. Light readers first compute an id with lightParameter() and then take the same path. The
// pointer hooks work as a pair: a byte-copied record must pass through
// initPointersForResolutionData() before termPointersForResolutionData() releases what it holds.
MR_DEFINE_CLASS(JXUIBundle2, JXUIBundleBase)

using uibundle::kWidgetParameterCount;
using uibundle::widgetParameters;
using uibundle::gen2::forEachObjectField;
using uibundle::gen2::forgetField;
using uibundle::gen2::releaseField;

namespace {

// The first ids of the lights of the three lit sections, and the members
// of one light.
constexpr int32_t kInlayLightBase = 137, kButtonLightBase = 702, kHighlightLightBase = 1460;
// The ids of one light are consecutive, and so are the lights of a section, which makes this the
// stride between lights. Sixteen lights take 464 ids, so the inlay's run from 137 to 600.
constexpr int32_t kLightMembers = 29;

// The four outline thicknesses, which are never thinner than 0.01.
bool isOutlineThickness(int32_t param) { return param == 1931 || param == 1943 || param == 1955 || param == 1967; }

// Neither helper checks its index; callers must have tested the range. The key is borrowed from
// the table, not retained for the caller.
MRString* keyAt(int32_t id) { return widgetParameters()[static_cast<size_t>(id)].key.get(); }
int32_t typeAt(int32_t id) { return widgetParameters()[static_cast<size_t>(id)].type; }

}  // namespace

JXUIBundle2::~JXUIBundle2() {
  // The base's destructor cannot reach this kind's operations any more.
  terminateResolutionData();
}

MRString* JXUIBundle2::keyForParameter(int32_t param) {
  // Static so that the raw pointer returned for an id out of range stays valid after the call.
  static const Ref<MRString> empty = MRString::string();
  return param >= 0 && param < kWidgetParameterCount ? keyAt(param) : empty.get();
}

int32_t JXUIBundle2::typeForParameter(int32_t param) {
  return param >= 0 && param < kWidgetParameterCount ? typeAt(param) : kJXUIParamFloat;
}

void JXUIBundle2::initializeParameterDataStructures() {
  // The two static lookups are passed as plain function pointers, so they work without a bundle
  // instance.
  registerParameters(kWidgetParameterCount, &keyForParameter, &typeForParameter,
                     static_cast<int32_t>(sizeof(WidgetResolutionData)));
}

void JXUIBundle2::installRatio_intoResolutionData(float ratio, void* record) {
  if (record) static_cast<WidgetResolutionData*>(record)->ratio = ratio;
}

void JXUIBundle2::initPointersForResolutionData(void* record) {
  // The references a byte copy brought belong to the record copied from.
  // The derived images and outlines are forgotten (they are made again for
  // the copy's own scale); the names the copy needs to make them again (the
  // custom outline's, the figures', the lights' and materials') are kept,
  // with a reference of the copy's own: without them a copied level could
  // find none of its resources.
  if (!record) return;
  forEachObjectField(*static_cast<WidgetResolutionData*>(record), [](auto*& slot) {
    using Field = std::remove_reference_t<decltype(*slot)>;
    // The branch is chosen at compile time from the pointer's type. A string stays in its slot and
    // gains a reference, because two records now point to it; any other object is dropped from the
    // slot without a release, which would take away the source record's reference.
    if constexpr (std::is_same_v<Field, MRString>) {
      if (slot) slot->retain();
    } else {
      forgetField(slot);
    }
  });
}

void JXUIBundle2::termPointersForResolutionData(void* record) {
  // Balances the retain above. Running this on a byte copy that skipped the set-up would release
  // references the source record still counts on.
  if (record) forEachObjectField(*static_cast<WidgetResolutionData*>(record), [](auto*& slot) { releaseField(slot); });
}

float JXUIBundle2::enforceParameter_interpolatedValue(int32_t param, float value) {
  // Compared in double precision: a NaN fails the test and is kept.
  return isOutlineThickness(param) && static_cast<double>(value) < 0.01 ? 0.01f : value;
}

void* JXUIBundle2::fieldIn(void* record, int32_t param, int32_t type) {
  // The range tests must come before typeAt(), which indexes the table unchecked. The exact type
  // match is what makes the callers' casts valid: asking for a float id as an int gives null, not
  // reinterpreted bits.
  if (!record || param < 0 || param >= kWidgetParameterCount || typeAt(param) != type) return nullptr;
  // Table offsets are in bytes, so the addition is done on a byte pointer.
  return static_cast<unsigned char*>(record) + widgetParameters()[static_cast<size_t>(param)].offset;
}

void* JXUIBundle2::field(int32_t param, int32_t type, int level) const { return fieldIn(record(level), param, type); }

bool JXUIBundle2::boolParameterValue(int32_t param) {
  auto* p = static_cast<uint8_t*>(field(param, kJXUIParamBool, 0));
  return p && *p;
}

int32_t JXUIBundle2::intParameterValue(int32_t param) {
  auto* p = static_cast<int32_t*>(field(param, kJXUIParamInt, 0));
  return p ? *p : 0;
}

float JXUIBundle2::floatParameterValue_forResolution(int32_t param, int level) {
  auto* p = static_cast<float*>(field(param, kJXUIParamFloat, level));
  return p ? *p : 0.0f;
}

Ref<MRString> JXUIBundle2::stringParameterValue(int32_t param) {
  auto* p = static_cast<MRString**>(field(param, kJXUIParamString, 0));
  // An unset slot and an empty string are treated alike, so a caller cannot tell them apart from
  // an id of another type.
  if (!p || !*p || (*p)->length() == 0) return nullptr;
  return MRString::stringWithString(*p);
}

int32_t JXUIBundle2::lightParameter(int32_t kind, int32_t light, int32_t member) {
  // The member limit matters as much as the light limit: member 29 of light 0 would be the id of
  // member 0 of light 1.
  if (light < 0 || light >= kWidgetLightCount || member < 0 || member >= kLightMembers) return -1;
  int32_t base = kind == 0 ? kInlayLightBase : kind == 2 ? kButtonLightBase : kind == 7 ? kHighlightLightBase : -1;
  // Button light 3, member 14 gives 702 + 3 x 29 + 14 = 803. An unknown section has base -1 and
  // stays -1 whatever the light.
  return base < 0 ? -1 : base + light * kLightMembers + member;
}

void* JXUIBundle2::lightField(int32_t kind, int32_t light, int32_t member, int32_t type, int level) const {
  int32_t param = lightParameter(kind, light, member);
  return param < 0 ? nullptr : field(param, type, level);
}

// Defines one reader; member is the position within the light's 29 ids and type must match the
// table's type for it, or the reader returns zero for every light. No level is passed, so the
// default of 0 applies.
#define JX_LIGHT_READER(Name, member, Type, type, zero)                        \
  Type JXUIBundle2::section_light##Name(int32_t kind, int32_t light) {         \
    auto* p = static_cast<Type*>(lightField(kind, light, member, type));       \
    return p ? *p : zero;                                                      \
  }

// Written out because its field is a byte while the result is bool. It covers member 1, which the
// list below leaves out.
bool JXUIBundle2::section_lightEnabled(int32_t kind, int32_t light) {
  auto* p = static_cast<uint8_t*>(lightField(kind, light, 1, kJXUIParamBool));
  return p && *p;
}
// The two string readers hand out the stored pointer itself, without a copy or an extra reference,
// unlike stringParameterValue(). An empty string is returned as it is.
JX_LIGHT_READER(Name, 0, MRString*, kJXUIParamString, nullptr)
JX_LIGHT_READER(Type, 2, int32_t, kJXUIParamInt, 0)
JX_LIGHT_READER(PositionX, 3, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PositionY, 4, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PositionZ, 5, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(MaskPositionX, 6, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(MaskPositionY, 7, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(MaskPositionZ, 8, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ColorRed, 9, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ColorGreen, 10, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ColorBlue, 11, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ColorAlpha, 12, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(BlendMode, 13, int32_t, kJXUIParamInt, 0)
JX_LIGHT_READER(Brightness, 14, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(Power, 15, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ImageName, 16, MRString*, kJXUIParamString, nullptr)
JX_LIGHT_READER(ImageScale, 17, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ImageAngle, 18, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ImageXOffset, 19, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(ImageYOffset, 20, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PrimitiveType, 21, int32_t, kJXUIParamInt, 0)
JX_LIGHT_READER(PrimitiveRadius, 22, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PrimitiveWidth, 23, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PrimitiveHeight, 24, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PrimitiveSpacing, 25, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(PrimitiveThickness, 26, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(UpperBlurRadius, 27, float, kJXUIParamFloat, 0.0f)
JX_LIGHT_READER(LowerBlurRadius, 28, float, kJXUIParamFloat, 0.0f)

#undef JX_LIGHT_READER

float JXUIBundle2::calculateFigure_size(int32_t figure, const WidgetResolutionData* r) {
  if (!r || figure < 0 || figure > 3) return 0.0f;
  float scale = r->figure[figure].Scale;
  // The longer side of a box, so the figure is scaled to the shape's larger extent whichever way
  // it lies.
  auto larger = [](float minX, float minY, float maxX, float maxY) { return std::max(maxX - minX, maxY - minY); };
  switch (r->WidgetType) {
    case 0:
      return 2 * r->RoundRadius * scale;
    case 1: {
      float radius = r->LozengeRadius;
      // The ends are round, so each extent is the distance between the points plus a radius on
      // either side. Points (10, 20) and (50, 20) with radius 8 give 56 by 16, and a Scale of 0.5
      // makes that 28. The differences are signed: point 2 is taken to have the larger
      // coordinates.
      return std::max(r->LozengePoint2X - r->LozengePoint1X + 2 * radius,
                      r->LozengePoint2Y - r->LozengePoint1Y + 2 * radius) *
             scale;
    }
    case 2:
      return larger(r->RoundRectangleMinX, r->RoundRectangleMinY, r->RoundRectangleMaxX, r->RoundRectangleMaxY) * scale;
    case 3:
      return larger(r->RectangleMinX, r->RectangleMinY, r->RectangleMaxX, r->RectangleMaxY) * scale;
    case 4:
      return larger(r->ScrollCapMinX, r->ScrollCapMinY, r->ScrollCapMaxX, r->ScrollCapMaxY) * scale;
    case 5:
      return larger(r->PointerMinX, r->PointerMinY, r->PointerMaxX, r->PointerMaxY) * scale;
    case 6:
      return larger(r->PaneMinX, r->PaneMinY, r->PaneMaxX, r->PaneMaxY) * scale;
    case 7:
      return larger(r->PoleMinX, r->PoleMinY, r->PoleMaxX, r->PoleMaxY) * scale;
    default:
      // With no dimensions to measure for any other type, Scale is used directly as the size and
      // not as a factor.
      return scale;
  }
}
