#include "platform/dizuzi/pdf_document.h"

// qpdf 11: no PointerHolder compatibility wanted.
#define POINTERHOLDER_TRANSITION 4
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/dizuzi/context_internal.h"

MR_DEFINE_CLASS(DXPDFDocument, MRObject)
MR_DEFINE_CLASS(DXPDFPage, MRObject)

namespace {

// A box as a rectangle with a positive size; null for one that is not
// four finite numbers.
bool boxRect(QPDFObjectHandle box, DXRect *rect) {
  if (!box.isRectangle()) return false;
  QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  double x0 = std::fmin(r.llx, r.urx), y0 = std::fmin(r.lly, r.ury);
  double x1 = std::fmax(r.llx, r.urx), y1 = std::fmax(r.lly, r.ury);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  *rect = DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
  return true;
}

}  // namespace

DXPDFDocument::~DXPDFDocument() {
  pages_.clear();
  if (poppler_) g_object_unref(static_cast<PopplerDocument *>(poppler_));
}

DXPDFPage::~DXPDFPage() {
  if (poppler_) g_object_unref(static_cast<PopplerPage *>(poppler_));
}

DXPDFPage *DXPDFDocument::page(size_t n) const { return n >= 1 && n <= pages_.size() ? pages_[n - 1].get() : nullptr; }

Ref<DXPDFDocument> DXPDFDocumentCreateWithPath(const char *path) {
  if (!path) return nullptr;
  std::vector<DXRect> media, crop;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path);
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      DXRect m{}, c{};
      if (!boxRect(page.getMediaBox(), &m)) return nullptr;
      if (!boxRect(page.getCropBox(), &c)) c = m;
      media.push_back(m);
      crop.push_back(c);
    }
  } catch (const std::exception &) {
    return nullptr;
  }
  // Poppler opens URIs, which need an absolute path.
  char *absolute = realpath(path, nullptr);
  if (!absolute) return nullptr;
  GError *error = nullptr;
  gchar *uri = g_filename_to_uri(absolute, nullptr, &error);
  std::free(absolute);
  if (!uri) {
    g_clear_error(&error);
    return nullptr;
  }
  PopplerDocument *doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (!doc) {
    g_clear_error(&error);
    return nullptr;
  }
  Ref<DXPDFDocument> document = MRMake<DXPDFDocument>();
  document->poppler_ = doc;
  int count = poppler_document_get_n_pages(doc);
  if (count < 0 || static_cast<size_t>(count) != media.size()) return nullptr;
  for (int i = 0; i < count; ++i) {
    Ref<DXPDFPage> page = MRMake<DXPDFPage>();
    page->poppler_ = poppler_document_get_page(doc, i);
    if (!page->poppler_) return nullptr;
    page->media_ = media[static_cast<size_t>(i)];
    page->crop_ = crop[static_cast<size_t>(i)];
    document->pages_.push_back(page);
  }
  return document;
}

size_t DXPDFDocumentGetNumberOfPages(DXPDFDocument *document) { return document ? document->pageCount() : 0; }
DXPDFPage *DXPDFDocumentGetPage(DXPDFDocument *document, size_t n) { return document ? document->page(n) : nullptr; }
DXRect DXPDFPageGetBoxRect(DXPDFPage *page, DXPDFBox box) { return page ? page->box(box) : DXRect{}; }

void DXContextDrawPDFPage(DXContextRef context, DXPDFPage *page) {
  if (!context || !context->cr || !page || !page->poppler_) return;
  // Poppler draws the crop box from its top left with y going down.
  cairo_t *cr = context->cr;
  cairo_save(cr);
  DXRect crop = page->crop_;
  cairo_translate(cr, crop.origin.x - page->media_.origin.x, crop.origin.y - page->media_.origin.y + crop.size.height);
  cairo_scale(cr, 1, -1);
  poppler_page_render(static_cast<PopplerPage *>(page->poppler_), cr);
  cairo_restore(cr);
}
