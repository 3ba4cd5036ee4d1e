// Support of the outline, shape, mask and recalculation tests: bundle
// folders made in the test's temporary folder, the bundle code's
// diagnostics captured, Bézier masks described as text, and paths read
// back element by element.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "tests/pdf_test_files.h"
#include "uibundle/bundle2.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/gen2/bezier_mask.h"

namespace outline_test {

namespace fs = std::filesystem;

// A bundle folder of its own under the test's temporary folder, emptied
// first; resources go into Contents/Resources.
struct BundleFolder {
  fs::path root;
  explicit BundleFolder(const std::string& name) {
    root = fs::path(testing::TempDir()) / ("outlines_" + name + ".bundle");
    fs::remove_all(root);
    fs::create_directories(resources());
  }
  fs::path resources() const { return root / "Contents" / "Resources"; }
  std::string resource(const std::string& file) const { return (resources() / file).string(); }
  bool addPDF(const std::string& name, const std::vector<std::string>& contents, pdf_test::Box box = {}) const {
    return pdf_test::writePDF(resource(name + ".pdf"), contents, box);
  }
  // A file of tests/data/uibundle/paths/ under another name.
  void addPathFile(const std::string& file, const std::string& as) const {
    fs::copy_file(fs::path(HELVIN_TEST_DATA) / "uibundle" / "paths" / file, resources() / (as + ".bez"),
                  fs::copy_options::overwrite_existing);
  }
  void addPNG(const std::string& name) const {
    fs::copy_file(fs::path(HELVIN_TEST_DATA) / "uibundle" / "sample.bundle" / "Contents" / "Resources" / "dot.png",
                  resources() / (name + ".png"), fs::copy_options::overwrite_existing);
  }
};

// The lines the bundle code writes while the object lives.
struct Reported {
  static std::vector<std::string>& lines() {
    static std::vector<std::string> all;
    return all;
  }
  static void capture(const std::string& text) { lines().push_back(text); }
  bundle_report::Sink previous;
  Reported() : previous(bundle_report::setSink(&capture)) { lines().clear(); }
  ~Reported() { bundle_report::setSink(previous); }
};

// Negated zeros print as 0.
inline std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v == 0 ? 0.0 : v);
  return text;
}

// A mask as text: each enclosed area in [], each outline "closed" or
// "open" followed by its splines, each spline its four points.
inline std::string describe(const MRObject* bezierMask) {
  namespace mask = uibundle::gen2::mask;
  if (!bezierMask) return "null";
  std::string out;
  MRArray* areas = mask::enclosedAreas(bezierMask);
  if (!areas) return "no areas";
  for (MRObject* area : *areas) {
    out += "[";
    if (MRArray* outlines = mask::outlines(area))
      for (MRObject* outline : *outlines) {
        out += mask::closed(outline) ? "closed" : "open";
        if (MRArray* splines = mask::splines(outline))
          for (MRObject* item : *splines) {
            mask::Spline s = mask::spline(item);
            out += " (";
            const DXPoint points[4] = {s.pt, s.cp1, s.cp2, s.pt2};
            for (int n = 0; n < 4; ++n)
              out += (n ? " " : "") + number(points[n].x) + "," + number(points[n].y);
            out += ")";
          }
        out += ";";
      }
    out += "]";
  }
  return out;
}

// A path as text: "M x,y", "L x,y", "C x,y x,y x,y", "Q ...", "Z".
inline std::string describe(DXPath* path) {
  std::string out;
  DXPathApply(path, &out, [](void* info, const DXPathElement* e) {
    auto& text = *static_cast<std::string*>(info);
    static const char* const letters[] = {"M", "L", "Q", "C", "Z"};
    static const int counts[] = {1, 1, 2, 3, 0};
    if (!text.empty()) text += " ";
    text += letters[e->type];
    for (int n = 0; n < counts[e->type]; ++n) text += " " + number(e->points[n].x) + "," + number(e->points[n].y);
  });
  return out;
}

// An image drawn into RGBA bytes over a rectangle of its space, and read
// back by the coordinates of that space (y up).
struct Pixels {
  DXRect bounds;
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Pixels(JXImage* image, DXRect where) : bounds(where) {
    width = static_cast<int>(where.size.width), height = static_cast<int>(where.size.height);
    bytes.assign(static_cast<size_t>(width) * height * 4, 0);
    if (!image) return;
    Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({
        {MRSTR(kJXContextWorkingColorSpace).get(), MRNull::null()},
        {MRSTR(kJXContextUseOpenCLContext).get(), MRNumber::numberWithInt(0).get()},
    });
    Ref<JXBitmapContext> context =
        JXBitmapContext::contextWithBitmap(bytes.data(), width * 4, where, kJXFormatRGBA8, options.get());
    context->render(image);
  }
  // The pixel whose square holds the point; rows are stored top first.
  const uint8_t* at(double x, double y) const {
    const int column = static_cast<int>(std::floor(x - bounds.origin.x));
    const int row = height - 1 - static_cast<int>(std::floor(y - bounds.origin.y));
    return &bytes[(static_cast<size_t>(row) * width + column) * 4];
  }
  std::string rgba(double x, double y) const {
    const uint8_t* p = at(x, y);
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
  }
};

}  // namespace outline_test

namespace outline_test {

// A record of its own, zero-filled as the base makes them, torn down by
// the bundle at the end.
struct TempRecord {
  JXUIBundle2* bundle;
  WidgetResolutionData* r;
  explicit TempRecord(JXUIBundle2* b)
      : bundle(b), r(static_cast<WidgetResolutionData*>(std::calloc(1, sizeof(WidgetResolutionData)))) {}
  ~TempRecord() {
    bundle->termPointersForResolutionData(r);
    std::free(r);
  }
  TempRecord(const TempRecord&) = delete;
  TempRecord& operator=(const TempRecord&) = delete;
};

// A second-generation bundle that notes every recalculation asked of it,
// and runs it only when told to.
class RecordingBundle : public JXUIBundle2 {
 public:
  struct Call {
    void* record;
    uint32_t mask;
    void* first;
  };
  std::vector<Call> calls;
  bool run = false;
  void recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t mask, void* first) override {
    calls.push_back({record, mask, first});
    if (run) JXUIBundle2::recalcPointersForResolutionData_mask_firstRes(record, mask, first);
  }
};

}  // namespace outline_test
