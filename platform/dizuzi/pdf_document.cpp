/*
 * Builds a document from a path by reading the file two ways: the page boxes come from
 * read_page_boxes, the drawable pages from poppler, and the two are joined by page position.
 * Creation is all or nothing, so a document that is handed out has boxes and a poppler page for
 * each of its pages. The pages share one content source, which the scanner reaches through
 * contents() and index(). Drawing combines a page's poppler object with the crop box stored at
 * creation.
 */
#include "platform/dizuzi/pdf_document.h"

#include <poppler.h>

#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/dizuzi/context_internal.h"
#include "platform/dizuzi/pdf_boxes.h"

MR_DEFINE_CLASS(DXPDFDocument, MRObject)
MR_DEFINE_CLASS(DXPDFPage, MRObject)

DXPDFDocument::~DXPDFDocument() {
  pages_.clear();
  if (poppler_) g_object_unref(static_cast<PopplerDocument *>(poppler_));
}

DXPDFPage::~DXPDFPage() {
  if (poppler_) g_object_unref(static_cast<PopplerPage *>(poppler_));
}

// Numbers start at 1 and pages_ at 0, so n = 1 gives pages_[0]; testing n >= 1 first keeps n - 1
// from wrapping at 0. The pointer is borrowed from the document's own reference.
DXPDFPage *DXPDFDocument::page(size_t n) const { return n >= 1 && n <= pages_.size() ? pages_[n - 1].get() : nullptr; }

Ref<DXPDFDocument> DXPDFDocumentCreateWithPath(const char *path) {
  if (!path) return nullptr;
  std::vector<dizuzi_pdf::Box> boxes_media, boxes_crop;
  if (!dizuzi_pdf::read_page_boxes(path, &boxes_media, &boxes_crop)) return nullptr;
  std::vector<DXRect> media, crop;
  for (const dizuzi_pdf::Box &b : boxes_media) media.push_back(DXRect{{b.x, b.y}, {b.width, b.height}});
  for (const dizuzi_pdf::Box &b : boxes_crop) crop.push_back(DXRect{{b.x, b.y}, {b.width, b.height}});
  // Poppler opens URIs, which need an absolute path.
  char *absolute = realpath(path, nullptr);
  if (!absolute) return nullptr;
  // The file is opened only at the first scan, so the source gets the absolute path, which still
  // holds if the working directory has changed by then.
  std::shared_ptr<dizuzi_pdf::ContentSource> contents = dizuzi_pdf::content_source(absolute);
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
  // Stored at once, so that the destructor releases the poppler document on the early returns
  // below.
  document->poppler_ = doc;
  int count = poppler_document_get_n_pages(doc);
  // The loop indexes the boxes by poppler's page number, so a count that differs from the number
  // of media boxes refuses the document.
  if (count < 0 || static_cast<size_t>(count) != media.size()) return nullptr;
  for (int i = 0; i < count; ++i) {
    Ref<DXPDFPage> page = MRMake<DXPDFPage>();
    page->poppler_ = poppler_document_get_page(doc, i);
    if (!page->poppler_) return nullptr;
    page->media_ = media[static_cast<size_t>(i)];
    page->crop_ = crop[static_cast<size_t>(i)];
    page->contents_ = contents;
    page->index_ = static_cast<size_t>(i);
    document->pages_.push_back(page);
  }
  return document;
}

size_t DXPDFDocumentGetNumberOfPages(DXPDFDocument *document) { return document ? document->pageCount() : 0; }
DXPDFPage *DXPDFDocumentGetPage(DXPDFDocument *document, size_t n) { return document ? document->page(n) : nullptr; }
DXRect DXPDFPageGetBoxRect(DXPDFPage *page, DXPDFBox box) { return page ? page->box(box) : DXRect{}; }

void DXContextDrawPDFPage(DXContextRef context, DXPDFPage *page) {
  if (!context || !context->cr || !page || !page->poppler_) return;
  // Poppler draws the crop box from its top left with y going down; the
  // page's own coordinates become user space.
  cairo_t *cr = context->cr;
  cairo_save(cr);
  DXRect crop = page->crop_;
  // With a crop box at (10, 20) and height 100 the origin moves to (10, 120); after the flip
  // poppler's (0, 0) lands there and its (0, 100) on (10, 20).
  cairo_translate(cr, crop.origin.x, crop.origin.y + crop.size.height);
  cairo_scale(cr, 1, -1);
  poppler_page_render(static_cast<PopplerPage *>(page->poppler_), cr);
  cairo_restore(cr);
}
