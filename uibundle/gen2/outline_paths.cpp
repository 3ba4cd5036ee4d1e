// Outline paths: the Bézier mask builder of second-generation bundles, the
// scan of a PDF page's content stream that drives it, and the transforms
// of whole masks.

#include <vector>

#include "platform/dizuzi/pdf_document.h"
#include "platform/dizuzi/pdf_scanner.h"
#include "uibundle/bundle2.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/gen2/bezier_mask.h"
#include "uibundle/pdf_documents.h"

namespace uibundle::gen2::mask {

// The names are indexed by k directly, so they must stand in the order of the Key values, and k
// must lie below kKeyCount.
MRString* key(Key k) {
  static const char* const names[kKeyCount] = {
      "enclosedAreas", "selected", "outlines", "closed", "endPointSelected", "splines", "ptX", "ptY",
      "cp1X",          "cp1Y",     "cp2X",     "cp2Y",   "pt2X",             "pt2Y",    "corner",
  };
  // Made on the first call and deliberately kept for the life of the process, so callers can use
  // the returned pointer without owning a reference.
  static Ref<MRString>* const keys = [] {
    auto* made = new Ref<MRString>[kKeyCount];
    for (int n = 0; n < kKeyCount; ++n) made[n] = MRString::stringWithUTF8String(names[n]);
    return made;
  }();
  return keys[k].get();
}

// Reads the points in the order of kPointKeys, the same order appendSpline writes them in: start,
// first control point, second control point, end.
Spline spline(const MRObject* dictionary) {
  DXPoint p[4];
  for (int n = 0; n < 4; ++n)
    p[n] = DXPoint{floatAt(dictionary, kPointKeys[n][0]), floatAt(dictionary, kPointKeys[n][1])};
  return Spline{p[0], p[1], p[2], p[3]};
}

// Undoes the negated y of the operator callbacks: a page point (3, 5) is built as (3, -5) and
// comes back to (3, 5). It walks the areas itself, since transformMask_by would also move a
// bundle's current point.
void turnUpright(MRObject* mask) {
  MRArray* areas = enclosedAreas(mask);
  if (!areas) return;
  Ref<MRAffineTransform> flip = MRAffineTransform::transform();
  flip->scaleXBy(1, -1);
  for (MRObject* area : *areas) JXUIBundle2::transformEnclosedArea_by(area, flip.get());
}

}  // namespace uibundle::gen2::mask

namespace mask = uibundle::gen2::mask;

namespace {

Ref<MRNumber> number(float v) { return MRNumber::numberWithFloat(v); }
Ref<MRNumber> flag(bool v) { return MRNumber::numberWithBool(v); }

// The operator callbacks: the operands come off the scanner last first, y
// is negated, and a missing or non-numeric operand drops the operator.
bool pop(DXPDFScanner* scanner, int count, double* out) {
  // Filling from the end leaves the operands in written order: for "10 20 m", 20 goes into out[1]
  // first, then 10 into out[0].
  for (int n = count - 1; n >= 0; --n)
    if (!DXPDFScannerPopNumber(scanner, &out[n])) return false;
  return true;
}

// info is the pointer buildMask hands to DXPDFScannerCreate, which is the bundle itself.
JXUIBundle2* builder(void* info) { return static_cast<JXUIBundle2*>(info); }
float fx(double v) { return static_cast<float>(v); }
float fy(double v) { return static_cast<float>(-v); }

void op_m(DXPDFScanner* scanner, void* info) {
  double v[2];
  if (pop(scanner, 2, v)) builder(info)->moveToX_andY(fx(v[0]), fy(v[1]));
}

void op_l(DXPDFScanner* scanner, void* info) {
  double v[2];
  if (pop(scanner, 2, v)) builder(info)->lineToX_andY(fx(v[0]), fy(v[1]));
}

void op_c(DXPDFScanner* scanner, void* info) {
  double v[6];
  if (pop(scanner, 6, v))
    builder(info)->curveToX1_andY1_andX2_andY2_andX3_andY3(fx(v[0]), fy(v[1]), fx(v[2]), fy(v[3]), fx(v[4]), fy(v[5]));
}

// The v operator carries no first control point; the current point takes its place.
void op_v(DXPDFScanner* scanner, void* info) {
  double v[4];
  if (!pop(scanner, 4, v)) return;
  JXUIBundle2* b = builder(info);
  // This point had its y negated when it was stored, so it must not go through fy again, or it
  // would land on the other side of the x axis.
  DXPoint current = b->createPt();
  b->curveToX1_andY1_andX2_andY2_andX3_andY3(static_cast<float>(current.x), static_cast<float>(current.y), fx(v[0]),
                                             fy(v[1]), fx(v[2]), fy(v[3]));
}

// The y operator's end point doubles as its second control point, hence v[2] and v[3] twice.
void op_y(DXPDFScanner* scanner, void* info) {
  double v[4];
  if (pop(scanner, 4, v))
    builder(info)->curveToX1_andY1_andX2_andY2_andX3_andY3(fx(v[0]), fy(v[1]), fx(v[2]), fy(v[3]), fx(v[2]), fy(v[3]));
}

void op_close(DXPDFScanner*, void* info) { builder(info)->closePath(); }

}  // namespace

// Null comes back for a path isPDFPath turns down, for a document that does not open and for a
// build that fails.
Ref<MRMutableDictionary> JXUIBundle2::bezierMaskWithPath(const MRString* path) {
  if (!mask::isPDFPath(path)) return nullptr;
  Ref<MRMutableDictionary> built;
  // The document is opened once per file, and scanned by one user at a
  // time.
  uibundle::withPDFDocument(path->UTF8String(), [&](DXPDFDocument* document) {
    if (document) built = buildMask(document);
  });
  return built;
}

// Scans every page into one mask. The state between operators lives in members, because the
// callbacks receive nothing but the bundle pointer. The result is all or nothing: one failed scan
// discards the earlier pages too.
Ref<MRMutableDictionary> JXUIBundle2::buildMask(DXPDFDocument* document) {
  size_t count = DXPDFDocumentGetNumberOfPages(document);
  if (count > kMaxMaskPages) return nullptr;
  std::vector<DXPDFPage*> pages;
  // Pages are numbered from 1. A page that cannot be fetched is left out without failing the
  // build.
  for (size_t n = 1; n <= count; ++n)
    if (DXPDFPage* page = DXPDFDocumentGetPage(document, n)) pages.push_back(page);

  Ref<DXPDFOperatorTable> table = DXPDFOperatorTableCreate();
  DXPDFOperatorTableSetCallback(table.get(), "b", &op_close);
  DXPDFOperatorTableSetCallback(table.get(), "b*", &op_close);
  DXPDFOperatorTableSetCallback(table.get(), "c", &op_c);
  DXPDFOperatorTableSetCallback(table.get(), "h", &op_close);
  DXPDFOperatorTableSetCallback(table.get(), "l", &op_l);
  DXPDFOperatorTableSetCallback(table.get(), "m", &op_m);
  DXPDFOperatorTableSetCallback(table.get(), "n", &op_close);
  DXPDFOperatorTableSetCallback(table.get(), "s", &op_close);
  DXPDFOperatorTableSetCallback(table.get(), "v", &op_v);
  DXPDFOperatorTableSetCallback(table.get(), "y", &op_y);

  Ref<MRMutableDictionary> built = MRMutableDictionary::dictionary();
  built->setObject(MRMutableArray::array().get(), mask::key(mask::kEnclosedAreas));
  // Reset before scanning, so that a line or curve ahead of the first move finds no open outline.
  // dmask_ is a plain pointer; built owns the mask.
  doutline_ = nullptr;
  denclosedArea_ = nullptr;
  dmask_ = built.get();
  dsplines_ = 0;
  dtooManySplines_ = false;
  // The builder lets go of the mask however the build ends.
  struct EndBuild {
    JXUIBundle2* bundle;
    // Since end is declared after built, it is destroyed first, and the plain pointers are cleared
    // before built lets go of its reference.
    ~EndBuild() { bundle->endBuild(); }
  } end{this};

  for (DXPDFPage* page : pages) {
    Ref<DXPDFContentStream> stream = DXPDFContentStreamCreateWithPage(page);
    Ref<DXPDFScanner> scanner = DXPDFScannerCreate(stream.get(), table.get(), this);
    // The callbacks cannot stop a scan, so the spline limit is checked only after each page. The
    // count runs on across pages and so bounds the whole document.
    if (!DXPDFScannerScan(scanner.get()) || dtooManySplines_) return nullptr;
  }
  return built;
}

// Clears only the pointers; createPt_ keeps its value. Afterwards a move does nothing, and a line
// or curve is reported and dropped.
void JXUIBundle2::endBuild() {
  dmask_ = nullptr;
  doutline_ = nullptr;
  denclosedArea_ = nullptr;
}

// Each move opens a new area with a single outline in it. The previous outline stays as it is, not
// closed if no closing operator came.
void JXUIBundle2::moveToX_andY(float x, float y) {
  if (!dmask_) return;
  auto* areas = dynamic_cast<MRMutableArray*>(mask::enclosedAreas(dmask_));
  if (!areas) return;
  Ref<MRMutableDictionary> area = MRMutableDictionary::dictionary();
  area->setObject(flag(false).get(), mask::key(mask::kSelected));
  area->setObject(MRMutableArray::array().get(), mask::key(mask::kOutlines));
  areas->addObject(area.get());
  // The local references end with this method, so denclosedArea_ and doutline_ rely on the mask's
  // arrays to keep these dictionaries alive.
  denclosedArea_ = area.get();

  Ref<MRMutableDictionary> outline = MRMutableDictionary::dictionary();
  outline->setObject(flag(false).get(), mask::key(mask::kClosed));
  outline->setObject(flag(false).get(), mask::key(mask::kEndPointSelected));
  outline->setObject(MRMutableArray::array().get(), mask::key(mask::kSplines));
  static_cast<MRMutableArray*>(mask::outlines(area.get()))->addObject(outline.get());
  doutline_ = outline.get();
  createPt_ = DXPoint{x, y};
}

// Callers must have checked that an outline is open. The segment starts at createPt_, which then
// moves to its end, so consecutive segments join.
void JXUIBundle2::appendSpline(DXPoint cp1, DXPoint cp2, DXPoint end) {
  // With a limit of 100, the 100th spline is stored and the 101st only sets the flag, on which
  // buildMask discards the mask.
  if (dsplines_ >= maxMaskSplines_) {
    dtooManySplines_ = true;
    return;
  }
  ++dsplines_;
  Ref<MRMutableDictionary> spline = MRMutableDictionary::dictionary();
  const DXPoint points[4] = {createPt_, cp1, cp2, end};
  for (int n = 0; n < 4; ++n) {
    spline->setObject(number(static_cast<float>(points[n].x)).get(), mask::key(mask::kPointKeys[n][0]));
    spline->setObject(number(static_cast<float>(points[n].y)).get(), mask::key(mask::kPointKeys[n][1]));
  }
  spline->setObject(flag(false).get(), mask::key(mask::kCorner));
  spline->setObject(flag(false).get(), mask::key(mask::kSelected));
  static_cast<MRMutableArray*>(mask::splines(doutline_))->addObject(spline.get());
  doutline_->setObject(flag(true).get(), mask::key(mask::kEndPointSelected));
  createPt_ = end;
}

// A line is a spline whose control points sit on its ends: from (0, 0) to (10, 0) it holds (0, 0),
// (0, 0), (10, 0), (10, 0).
void JXUIBundle2::lineToX_andY(float x, float y) {
  if (!doutline_) {
    bundle_report::report("lineto at the wrong time; data lost\n");
    return;
  }
  appendSpline(createPt_, DXPoint{x, y}, DXPoint{x, y});
}

void JXUIBundle2::curveToX1_andY1_andX2_andY2_andX3_andY3(float x1, float y1, float x2, float y2, float x3,
                                                           float y3) {
  if (!doutline_) {
    bundle_report::report("curveto at the wrong time; data lost\n");
    return;
  }
  appendSpline(DXPoint{x1, y1}, DXPoint{x2, y2}, DXPoint{x3, y3});
}

// Only marks the outline; no spline back to the start is added. With doutline_ cleared, a second
// closing operator has no effect.
void JXUIBundle2::closePath() {
  if (!doutline_) return;
  doutline_->setObject(flag(true).get(), mask::key(mask::kClosed));
  doutline_->setObject(flag(false).get(), mask::key(mask::kEndPointSelected));
  doutline_ = nullptr;
}

// Changes the splines in place, so every holder of the mask sees the result. Entries that are not
// mutable dictionaries are skipped.
void JXUIBundle2::transformOutline_by(MRObject* outline, const MRAffineTransform* transform) {
  MRArray* list = mask::splines(outline);
  if (!list || !transform) return;
  for (MRObject* item : *list) {
    auto* spline = dynamic_cast<MRMutableDictionary*>(item);
    if (!spline) continue;
    for (const auto& k : mask::kPointKeys) {
      DXPoint p{mask::floatAt(spline, k[0]), mask::floatAt(spline, k[1])};
      // Both coordinates are read before either is written, because a rotation makes each depend
      // on the other.
      DXPoint q = transform->transformPoint(p);
      spline->setObject(number(static_cast<float>(q.x)).get(), mask::key(k[0]));
      spline->setObject(number(static_cast<float>(q.y)).get(), mask::key(k[1]));
    }
  }
}

void JXUIBundle2::transformEnclosedArea_by(MRObject* area, const MRAffineTransform* transform) {
  if (MRArray* list = mask::outlines(area))
    for (MRObject* outline : *list) transformOutline_by(outline, transform);
}

// Also moves this bundle's createPt_ and createCP1_, whichever mask is passed.
void JXUIBundle2::transformMask_by(MRObject* bezierMask, const MRAffineTransform* transform) {
  if (!transform) return;
  if (MRArray* areas = mask::enclosedAreas(bezierMask))
    for (MRObject* area : *areas) transformEnclosedArea_by(area, transform);
  createPt_ = transform->transformPoint(createPt_);
  createCP1_ = transform->transformPoint(createCP1_);
}
