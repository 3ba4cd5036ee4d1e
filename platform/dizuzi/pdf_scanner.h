#ifndef HELVIN_PLATFORM_DIZUZI_PDF_SCANNER_H
#define HELVIN_PLATFORM_DIZUZI_PDF_SCANNER_H

// Scanning the content stream of a PDF page: an operator table names the
// operators a caller wants, and a scanner walks the page's stream in order,
// calling the operator's callback with the scanner and the caller's
// information pointer after the operator's operands have been read. The
// callback pops the numbers it needs (last operand first); whatever it
// leaves is dropped before the next operator. Operators without a callback
// are skipped.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dizuzi/pdf_document.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class DXPDFScanner;
using DXPDFOperatorCallback = void (*)(DXPDFScanner *scanner, void *info);

// What one scan accepts of a page: its decoded contents, and operators.
inline constexpr size_t kDXPDFScannerMaxContentBytes = size_t{64} << 20;
inline constexpr size_t kDXPDFScannerMaxOperators = 1000000;

class DXPDFContentStream : public MRObject {
  MR_DECLARE_CLASS(DXPDFContentStream, MRObject)

 public:
  DXPDFContentStream() = default;

 private:
  friend Ref<DXPDFContentStream> DXPDFContentStreamCreateWithPage(DXPDFPage *);
  friend bool DXPDFScannerScan(DXPDFScanner *);
  std::shared_ptr<dizuzi_pdf::ContentSource> source_;
  size_t index_ = 0;
};

class DXPDFOperatorTable : public MRObject {
  MR_DECLARE_CLASS(DXPDFOperatorTable, MRObject)

 public:
  DXPDFOperatorTable() = default;
  // The callback of an operator, or null.
  DXPDFOperatorCallback callback(const std::string &name) const;

 private:
  friend void DXPDFOperatorTableSetCallback(DXPDFOperatorTable *, const char *, DXPDFOperatorCallback);
  std::unordered_map<std::string, DXPDFOperatorCallback> callbacks_;
};

class DXPDFScanner : public MRObject {
  MR_DECLARE_CLASS(DXPDFScanner, MRObject)

 public:
  DXPDFScanner() = default;

  struct Operand {
    bool number;
    double value;
  };

 private:
  friend Ref<DXPDFScanner> DXPDFScannerCreate(DXPDFContentStream *, DXPDFOperatorTable *, void *);
  friend bool DXPDFScannerScan(DXPDFScanner *);
  friend bool DXPDFScannerPopNumber(DXPDFScanner *, double *);
  friend class DXPDFScannerHandler;
  Ref<DXPDFContentStream> stream_;
  Ref<DXPDFOperatorTable> table_;
  void *info_ = nullptr;
  std::vector<Operand> operands_;
};

// The content stream of a page; null for a null page.
Ref<DXPDFContentStream> DXPDFContentStreamCreateWithPage(DXPDFPage *page);
Ref<DXPDFOperatorTable> DXPDFOperatorTableCreate();
// Names the callback of an operator ("m", "re", "b*"); a null callback
// removes it.
void DXPDFOperatorTableSetCallback(DXPDFOperatorTable *table, const char *name, DXPDFOperatorCallback callback);
// Null without a stream or a table.
Ref<DXPDFScanner> DXPDFScannerCreate(DXPDFContentStream *stream, DXPDFOperatorTable *table, void *info);
// Scans the whole stream; false when the page cannot be read or parsed,
// or holds more than the limits above (the callbacks may have run for
// what came before).
bool DXPDFScannerScan(DXPDFScanner *scanner);
// The last operand not popped yet, when it is a number; false (nothing
// popped) when there is none or it is not a number.
bool DXPDFScannerPopNumber(DXPDFScanner *scanner, double *value);

#endif
