// Second-generation string parameters: labels, the light pictures, and the
// names of the custom outline, the button material and the figures, whose
// change loads the resource or recalculates what depends on it.

#include "platform/razador/log.h"
#include "uibundle/bundle2.h"
#include "uibundle/gen2/object_fields.h"

using uibundle::gen2::holdField;

namespace {

constexpr int32_t kCustomOutlineName = 121, kInlayMaterialName = 135, kButtonMaterialName = 694;
// The four figure names thus have the ids 1989, 2007, 2025 and 2043.
constexpr int32_t kHighlightMaterialName = 1458, kFigure0Name = 1989, kFigureStride = 18;
// The first light's name in each lit section; its image name is 16 ids on.
constexpr int32_t kLightNames[3] = {137, 702, 1460};
// In the inlay section, for example, the second light's name is 137 + 29 = 166, and the first
// light's image name 137 + 16 = 153.
constexpr int32_t kLightStride = 29, kImageNameOffset = 16;

// Which light's id (name or image name) an id is: its section's lights and
// the light's index; false for another id.
bool lightOf(WidgetResolutionData* r, int32_t param, int32_t offset, WidgetLight** light) {
  // Must keep the section order of kLightNames, as s indexes both.
  WidgetLight* const lists[3] = {r->inlay.lights, r->button.lights, r->highlight.lights};
  for (int s = 0; s < 3; ++s) {
    const int32_t from = kLightNames[s] + offset;
    // The remainder test turns away a light's other fields. With offset 16, id 182 is 29 past 153
    // and gives inlay light 1, while 183 leaves a remainder of 1 and is no match.
    if (param < from || param >= from + kWidgetLightCount * kLightStride || (param - from) % kLightStride) continue;
    *light = &lists[s][(param - from) / kLightStride];
    return true;
  }
  return false;
}

// Only the arithmetic on the id counts; the empty record is there to give lightOf lists to point
// into.
bool isLightName(int32_t param, int32_t offset) {
  WidgetResolutionData probe{};
  WidgetLight* light = nullptr;
  return lightOf(&probe, param, offset, &light);
}

// Null for a kind other than 0, 2 or 7, which callers must check.
WidgetLight* lightsOf(WidgetResolutionData* r, int32_t kind) {
  return kind == 0 ? r->inlay.lights : kind == 2 ? r->button.lights : kind == 7 ? r->highlight.lights : nullptr;
}

// Two nulls are the same text; null and an empty string are not.
bool sameText(const MRString* a, const MRString* b) {
  if (!a || !b) return a == b;
  return a->isEqual(b);
}

}  // namespace

// Null empties the field. The result is 0 even when the id names no string field.
int32_t JXUIBundle2::setStringParameterValue_to_inResolutionData(int32_t param, const MRString* value, void* record) {
  if (auto* field = static_cast<MRString**>(fieldIn(record, param, kJXUIParamString))) {
    Ref<MRString> copy = value ? MRString::stringWithString(value) : nullptr;
    holdField(*field, copy.get());
  }
  return 0;
}

// What happens depends on the id: some names go to level 0 only, image names bring their picture
// along, and the rest are stored in all levels before recalculation. An id in none of these groups
// is not stored. Only a missing light picture returns 1.
int32_t JXUIBundle2::setStringParameterValue_to(int32_t param, const MRString* value) {
  Ref<MRString> copy = value ? MRString::stringWithString(value) : nullptr;
  auto storeAt = [&](int level) {
    if (auto* slot = static_cast<MRString**>(field(param, kJXUIParamString, level))) holdField(*slot, copy.get());
  };
  auto storeEverywhere = [&] {
    for (int level = 0; level < kJXUILevelCount; ++level) storeAt(level);
  };

  if (param == kInlayMaterialName || param == kHighlightMaterialName || isLightName(param, 0)) {
    storeAt(0);
    return 0;
  }
  if (isLightName(param, kImageNameOffset)) {
    for (int level = 0; level < kJXUILevelCount; ++level) {
      WidgetResolutionData* r = record(level);
      WidgetLight* light = nullptr;
      // A level already holding this name is passed over, and its picture is not fetched again.
      if (!r || !lightOf(r, param, kImageNameOffset, &light) || sameText(light->ImageName, copy.get())) continue;
      // Looked up before either field changes, so a missing file leaves this level's name and
      // picture matching.
      Ref<MRString> path = resourcePath(copy.get(), "png");
      if (!path) {
        MRLog("file %@.png can not be opened\n", copy.get());
        return 1;
      }
      holdField(light->ImageName, copy.get());
      holdField(light->image, imageWithPath(path.get()));
    }
    return 0;
  }
  if (param == kCustomOutlineName) {
    storeEverywhere();
    // The name is already stored here; an empty one, or a read-only bundle, just leaves the
    // outline mask as it was.
    if (!copy || copy->length() == 0 || readOnly()) return 0;
    // 0x2000 is bit 13, the custom outline. Level 0 must come first, because bit 0 in 0x2001 makes
    // the other levels share its mask.
    recalcPointersForResolutionData_mask_firstRes(record(0), 0x2000u, nullptr);
    for (int level = 1; level < kJXUILevelCount; ++level)
      recalcPointersForResolutionData_mask_firstRes(record(level), 0x2001u, record(0));
    return 0;
  }
  if (param == kButtonMaterialName) {
    storeEverywhere();
    if (!readOnly())
      for (int level = 0; level < kJXUILevelCount; ++level)
        recalcPointersForResolutionData_mask_firstRes(record(level), 0x200u, nullptr);
    return 0;
  }
  for (int32_t n = 0; n < 4; ++n) {
    // For n = 2 the id is 1989 + 36 = 2025, and 0x4000000 << 2 is bit 28, the image of figure 2.
    if (param != kFigure0Name + n * kFigureStride) continue;
    storeEverywhere();
    if (!readOnly())
      for (int level = 0; level < kJXUILevelCount; ++level)
        recalcPointersForResolutionData_mask_firstRes(record(level), 0x4000000u << n, nullptr);
    return 0;
  }
  return 0;
}

// All levels hold the very string passed in, not a copy; null empties the names.
void JXUIBundle2::setSection_light_nameToValue(int32_t kind, int32_t light, MRString* value) {
  if (light < 0 || light >= kWidgetLightCount) return;
  for (int level = 0; level < kJXUILevelCount; ++level)
    if (WidgetResolutionData* r = record(level))
      if (WidgetLight* lights = lightsOf(r, kind)) holdField(lights[light].Name, value);
}

void JXUIBundle2::setSection_light_imageNameToValue(int32_t kind, int32_t light, MRString* value) {
  if (light < 0 || light >= kWidgetLightCount) return;
  // Found before anything is stored, so a failure changes no level.
  Ref<MRString> path = resourcePath(value, "png");
  if (!path) {
    MRLog("file %@.png can not be opened\n", value);
    return;
  }
  // One image serves all levels, each taking its own reference through holdField.
  JXImage* image = imageWithPath(path.get());
  for (int level = 0; level < kJXUILevelCount; ++level) {
    WidgetResolutionData* r = record(level);
    WidgetLight* lights = r ? lightsOf(r, kind) : nullptr;
    if (!lights) continue;
    holdField(lights[light].ImageName, value);
    holdField(lights[light].image, image);
  }
}

MRObject* JXUIBundle2::customOutlineMask() const { return record(0) ? record(0)->customOutlineMask : nullptr; }

// Replaces the mask of level 0 alone. Nothing is recalculated, so the other levels and the images
// derived from the old mask stay as they are.
void JXUIBundle2::setCustomOutlineMask(MRObject* mask) {
  if (WidgetResolutionData* r = record(0)) holdField(r->customOutlineMask, mask);
}
