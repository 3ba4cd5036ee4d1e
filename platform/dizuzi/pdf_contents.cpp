#include "platform/dizuzi/pdf_contents.h"

// qpdf 11: no PointerHolder compatibility wanted.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace dizuzi_pdf {

class ContentSource {
 public:
  explicit ContentSource(std::string file) : path(std::move(file)) {}

  std::string path;
  std::mutex mutex;  // one scan at a time: qpdf objects are not shared across threads
  bool opened = false;
  std::unique_ptr<QPDF> pdf;  // null when the file could not be read
  std::vector<QPDFPageObjectHelper> pages;
};

std::shared_ptr<ContentSource> content_source(const char *path) {
  return std::make_shared<ContentSource>(path ? path : "");
}

namespace {

struct OverLimit {};

// Collects the decoded contents, refusing more than a limit before it is
// stored (a small compressed stream can expand without bound).
class CappedBuffer : public Pipeline {
 public:
  explicit CappedBuffer(size_t cap) : Pipeline("page contents", nullptr), cap_(cap) {}
  void write(unsigned char const *data, size_t len) override {
    if (over || len > cap_ - bytes.size()) {
      // Thrown past qpdf's own handlers, which would take a standard
      // exception for a decoding error; the flag stays in case one
      // catches it all the same.
      over = true;
      throw OverLimit{};
    }
    bytes.append(reinterpret_cast<const char *>(data), len);
  }
  void finish() override {}

  std::string bytes;
  bool over = false;

 private:
  size_t cap_;
};

class Callbacks : public QPDFObjectHandle::ParserCallbacks {
 public:
  Callbacks(ContentHandler &handler, size_t max_operators) : handler_(handler), max_operators_(max_operators) {}

  void handleObject(QPDFObjectHandle object) override {
    if (object.isOperator()) {
      if (operators_ == max_operators_) {
        over_limit = true;
        terminateParsing();
      }
      ++operators_;
      handler_.op(object.getOperatorValue().c_str());
    } else if (object.isNumber()) {
      handler_.number(object.getNumericValue());
    } else {
      handler_.other();
    }
  }
  void handleEOF() override {}

  bool over_limit = false;

 private:
  ContentHandler &handler_;
  size_t max_operators_;
  size_t operators_ = 0;
};

bool open(ContentSource &source) {
  if (source.opened) return source.pdf != nullptr;
  source.opened = true;
  try {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(source.path.c_str());
    source.pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    source.pdf = std::move(pdf);
  } catch (const std::exception &) {
    source.pages.clear();
    return false;
  }
  return true;
}

}  // namespace

ScanResult scan_page(ContentSource &source, size_t page_index, const ContentLimits &limits, ContentHandler &handler) {
  std::lock_guard<std::mutex> guard(source.mutex);
  if (!open(source) || page_index >= source.pages.size()) return ScanResult::failed;
  try {
    CappedBuffer contents(limits.max_bytes);
    try {
      source.pages[page_index].pipeContents(&contents);
    } catch (const OverLimit &) {
    }
    if (contents.over) return ScanResult::over_limit;
    // The decoded bytes are parsed as a stream of their own, so that
    // nothing but the capped copy is ever held.
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(source.pdf.get(), contents.bytes);
    Callbacks callbacks(handler, limits.max_operators);
    QPDFObjectHandle::parseContentStream(stream, &callbacks);
    return callbacks.over_limit ? ScanResult::over_limit : ScanResult::complete;
  } catch (const std::exception &) {
    return ScanResult::failed;
  }
}

}  // namespace dizuzi_pdf
