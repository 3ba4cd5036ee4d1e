#include "platform/dizuzi/pdf_boxes.h"

// qpdf 11: no PointerHolder compatibility wanted.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <exception>

namespace dizuzi_pdf {

namespace {

// A box as a rectangle with a positive size; false for one that is not
// four finite numbers.
bool box_of(QPDFObjectHandle box, Box *out) {
  if (!box.isRectangle()) return false;
  QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  const double x0 = std::fmin(r.llx, r.urx), y0 = std::fmin(r.lly, r.ury);
  const double x1 = std::fmax(r.llx, r.urx), y1 = std::fmax(r.lly, r.ury);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  *out = Box{x0, y0, x1 - x0, y1 - y0};
  return true;
}

}  // namespace

bool read_page_boxes(const char *path, std::vector<Box> *media, std::vector<Box> *crop) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path);
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      Box m{}, c{};
      if (!box_of(page.getMediaBox(), &m)) return false;
      if (!box_of(page.getCropBox(), &c)) c = m;
      media->push_back(m);
      crop->push_back(c);
    }
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

}  // namespace dizuzi_pdf
