// Path files: a Bézier mask stored as a property list (XML or binary),
// read with mutable containers so that the mask can be transformed later.
// The files come from bundles, so the tree is checked before it is used.

#include <cmath>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/property_list.h"
#include "uibundle/bundle2.h"
#include "uibundle/gen2/bezier_mask.h"

namespace mask = uibundle::gen2::mask;

namespace {

// The entry, which must be there and be of kind T.
template <typename T>
T* required(MRObject* dictionary, mask::Key k) {
  return dynamic_cast<T*>(mask::entry(dictionary, k));
}

// An editing flag may be absent; when present it is a number.
bool flagFits(MRObject* dictionary, mask::Key k) {
  MRObject* value = mask::entry(dictionary, k);
  return !value || dynamic_cast<MRNumber*>(value);
}

bool splineFits(MRObject* spline) {
  if (!dynamic_cast<MRMutableDictionary*>(spline)) return false;
  for (const auto& k : mask::kPointKeys)
    for (mask::Key axis : k) {
      auto* n = required<MRNumber>(spline, axis);
      if (!n || !std::isfinite(n->floatValue())) return false;
    }
  return flagFits(spline, mask::kCorner) && flagFits(spline, mask::kSelected);
}

bool outlineFits(MRObject* outline, size_t& splines, size_t maxSplines) {
  if (!dynamic_cast<MRMutableDictionary*>(outline) || !required<MRNumber>(outline, mask::kClosed) ||
      !flagFits(outline, mask::kEndPointSelected))
    return false;
  auto* list = required<MRMutableArray>(outline, mask::kSplines);
  if (!list) return false;
  for (MRObject* spline : *list) {
    if (++splines > maxSplines || !splineFits(spline)) return false;
  }
  return true;
}

bool maskFits(MRObject* root, size_t maxSplines) {
  auto* areas = dynamic_cast<MRMutableDictionary*>(root) ? required<MRMutableArray>(root, mask::kEnclosedAreas)
                                                          : nullptr;
  if (!areas) return false;
  size_t splines = 0;
  for (MRObject* area : *areas) {
    if (!dynamic_cast<MRMutableDictionary*>(area) || !flagFits(area, mask::kSelected)) return false;
    auto* outlines = required<MRMutableArray>(area, mask::kOutlines);
    if (!outlines) return false;
    for (MRObject* outline : *outlines)
      if (!outlineFits(outline, splines, maxSplines)) return false;
  }
  return true;
}

}  // namespace

Ref<MRMutableDictionary> JXUIBundle2::bezierMaskWithPathFile(const MRString* path, size_t maxSplines) {
  if (!path) return nullptr;
  Ref<MRData> data = MRData::dataWithContentsOfFile(path->UTF8String());
  if (!data) {
    MRLog("path file %@ could not be read", path);
    return nullptr;
  }
  Ref<BQError> error;
  Ref<MRObject> tree =
      MRPropertyListSerialization::propertyListWithData(data.get(), MRPropertyListMutableContainers, nullptr, &error);
  if (!tree) {
    if (error)
      MRLog("%@", error->localizedDescription().get());
    else
      MRLog("path file %@ could not be parsed", path);
    return nullptr;
  }
  if (!maskFits(tree.get(), maxSplines)) {
    MRLog("path file %@ does not hold an outline", path);
    return nullptr;
  }
  return Ref<MRMutableDictionary>(static_cast<MRMutableDictionary*>(tree.get()));
}
