// The content streams of PDF pages, read with qpdf. Like the page boxes
// (pdf_boxes.h), this file's interface uses only plain types: qpdf's
// headers build only as C++17 with some compilers.
#pragma once

#include <cstddef>
#include <memory>

namespace dizuzi_pdf {

// One PDF file whose pages' contents are read on demand; the file is
// opened with qpdf on the first scan and kept open while the source lives.
class ContentSource;

// A source over the file at the path (not opened yet).
std::shared_ptr<ContentSource> content_source(const char *path);

// What a scan hands out, in the order of the page's content stream: the
// operands of each operator, then the operator.
class ContentHandler {
 public:
  virtual ~ContentHandler() = default;
  virtual void number(double value) = 0;   // an integer or real operand
  virtual void other() = 0;                // an operand of any other kind
  virtual void op(const char *name) = 0;   // an operator
};

// A page's decoded contents longer than max_bytes, or holding more than
// max_operators operators, end the scan before anything past the limit is
// handed out.
struct ContentLimits {
  size_t max_bytes;
  size_t max_operators;
};

enum class ScanResult { complete, failed, over_limit };

// Scans the contents of page page_index (counted from 0) of the source.
// failed: the file or the page cannot be read, or its contents cannot be
// parsed (what was handed out before the error stays handed out).
ScanResult scan_page(ContentSource &source, size_t page_index, const ContentLimits &limits, ContentHandler &handler);

}  // namespace dizuzi_pdf
