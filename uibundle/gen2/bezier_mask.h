// The Bézier mask: the dictionary tree that holds a custom outline or a
// figure's drawing.
//
//   mask          { "enclosedAreas": [area, ...] }
//   area          { "selected": bool, "outlines": [outline, ...] }
//   outline       { "closed": bool, "endPointSelected": bool, "splines": [spline, ...] }
//   spline        { "ptX", "ptY", "cp1X", "cp1Y", "cp2X", "cp2Y", "pt2X", "pt2Y": float,
//                   "corner": bool, "selected": bool }
//
// A spline is one cubic segment from pt through cp1 and cp2 to pt2; a
// straight one has cp1 = pt and cp2 = pt2. Each spline of an outline starts
// where the one before ended. Only closed outlines are drawn. "selected",
// "corner" and "endPointSelected" are editing state that nothing here reads.
//
// Masks come from files, so the readers below check every entry's kind: an
// entry that is missing or of another kind reads as empty, NO or 0.
#pragma once

#include <cstddef>
#include <string>

#include "helvin/DXGeometry.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace uibundle::gen2::mask {

// The keys, made once.
enum Key {
  kEnclosedAreas,
  kSelected,
  kOutlines,
  kClosed,
  kEndPointSelected,
  kSplines,
  kPtX,
  kPtY,
  kCp1X,
  kCp1Y,
  kCp2X,
  kCp2Y,
  kPt2X,
  kPt2Y,
  kCorner,
  kKeyCount
};
MRString* key(Key k);

// The eight coordinates of a spline, in the order start, first control,
// second control, end.
inline constexpr Key kPointKeys[4][2] = {{kPtX, kPtY}, {kCp1X, kCp1Y}, {kCp2X, kCp2Y}, {kPt2X, kPt2Y}};

struct Spline {
  DXPoint pt, cp1, cp2, pt2;  // float values, widened
  bool straight() const {
    return cp1.x == pt.x && cp1.y == pt.y && cp2.x == pt2.x && cp2.y == pt2.y;
  }
};

inline MRObject* entry(const MRObject* dictionary, Key k) {
  auto* d = dynamic_cast<const MRDictionary*>(dictionary);
  return d ? d->objectForKey(key(k)) : nullptr;
}
inline MRArray* arrayAt(const MRObject* dictionary, Key k) { return dynamic_cast<MRArray*>(entry(dictionary, k)); }
inline float floatAt(const MRObject* dictionary, Key k) {
  auto* n = dynamic_cast<MRNumber*>(entry(dictionary, k));
  return n ? n->floatValue() : 0.0f;
}
inline bool boolAt(const MRObject* dictionary, Key k) {
  auto* n = dynamic_cast<MRNumber*>(entry(dictionary, k));
  return n && n->boolValue();
}

inline MRArray* enclosedAreas(const MRObject* mask) { return arrayAt(mask, kEnclosedAreas); }
inline MRArray* outlines(const MRObject* area) { return arrayAt(area, kOutlines); }
inline MRArray* splines(const MRObject* outline) { return arrayAt(outline, kSplines); }
inline bool closed(const MRObject* outline) { return boolAt(outline, kClosed); }
Spline spline(const MRObject* dictionary);

// The builder negates a page's y as it reads it, so a mask built from a
// PDF runs down where the page and the record run up: this turns every
// area of such a mask upright again, into the page's own coordinates.
void turnUpright(MRObject* mask);

// Whether the last component of a path has the extension "pdf", in that
// case: the one kind of file masks and figures are drawn from.
inline bool isPDFPath(const MRString* path) {
  if (!path) return false;
  const std::string file = path->utf8();
  const size_t slash = file.rfind('/');
  const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot != std::string::npos && last.compare(dot + 1, std::string::npos, "pdf") == 0;
}

}  // namespace uibundle::gen2::mask
