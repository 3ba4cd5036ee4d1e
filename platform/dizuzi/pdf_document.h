#ifndef HELVIN_PLATFORM_DIZUZI_PDF_DOCUMENT_H
#define HELVIN_PLATFORM_DIZUZI_PDF_DOCUMENT_H

// PDF documents and their pages: the page boxes and contents are read with
// qpdf (the contents through pdf_scanner.h), the drawing is poppler's, onto
// the drawing context's cairo context.

#include <cstddef>
#include <memory>
#include <vector>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/pdf_contents.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

enum DXPDFBox { kDXPDFMediaBox = 0, kDXPDFCropBox = 1 };

class DXPDFPage;

class HELVIN_EXPORT DXPDFDocument : public MRObject {
  MR_DECLARE_CLASS(DXPDFDocument, MRObject)

 public:
  DXPDFDocument() = default;
  ~DXPDFDocument() override;

  size_t pageCount() const { return pages_.size(); }
  // Page n, counted from 1; null outside the document.
  DXPDFPage *page(size_t n) const;

 private:
  friend Ref<DXPDFDocument> DXPDFDocumentCreateWithPath(const char *);
  std::vector<Ref<DXPDFPage>> pages_;
  void *poppler_ = nullptr;  // the poppler document
};

class HELVIN_EXPORT DXPDFPage : public MRObject {
  MR_DECLARE_CLASS(DXPDFPage, MRObject)

 public:
  DXPDFPage() = default;
  ~DXPDFPage() override;
  DXRect box(DXPDFBox which) const { return which == kDXPDFCropBox ? crop_ : media_; }
  // The file's contents, shared by its pages, and the page's place in it
  // (from 0).
  const std::shared_ptr<dizuzi_pdf::ContentSource> &contents() const { return contents_; }
  size_t index() const { return index_; }

 private:
  friend Ref<DXPDFDocument> DXPDFDocumentCreateWithPath(const char *);
  friend void DXContextDrawPDFPage(DXContextRef, DXPDFPage *);
  DXRect media_{}, crop_{};
  std::shared_ptr<dizuzi_pdf::ContentSource> contents_;
  size_t index_ = 0;
  void *poppler_ = nullptr;  // the poppler page
};

// The document of a file, or null when it cannot be read.
HELVIN_EXPORT Ref<DXPDFDocument> DXPDFDocumentCreateWithPath(const char *path);
HELVIN_EXPORT size_t DXPDFDocumentGetNumberOfPages(DXPDFDocument *document);
HELVIN_EXPORT DXPDFPage *DXPDFDocumentGetPage(DXPDFDocument *document, size_t n);
HELVIN_EXPORT DXRect DXPDFPageGetBoxRect(DXPDFPage *page, DXPDFBox box);
// Draws the page in the current user space in the page's own coordinates
// (a point of the page lands on the same point of user space, so the media
// box's lower left is at the box's origin), one unit per point.
HELVIN_EXPORT void DXContextDrawPDFPage(DXContextRef context, DXPDFPage *page);

#endif
