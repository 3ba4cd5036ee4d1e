/*
 * Runs a caller's callbacks over a page's content stream. A scanner ties together a stream, an
 * operator table and an information pointer, and a scan passes them through a handler to
 * scan_page, which reports operands and operators in order. The operands gather on the scanner's
 * stack, where a callback takes them with DXPDFScannerPopNumber while it runs. The stack is
 * emptied after each operator and at the end of the scan, so popping outside a scan finds nothing.
 */
#include "platform/dizuzi/pdf_scanner.h"

#include "platform/dizuzi/pdf_contents.h"

MR_DEFINE_CLASS(DXPDFContentStream, MRObject)
MR_DEFINE_CLASS(DXPDFOperatorTable, MRObject)
MR_DEFINE_CLASS(DXPDFScanner, MRObject)

// Turns what qpdf reads into operand stacks and callback calls.
class DXPDFScannerHandler : public dizuzi_pdf::ContentHandler {
 public:
  explicit DXPDFScannerHandler(DXPDFScanner &scanner) : scanner_(scanner) {}
  void number(double value) override { scanner_.operands_.push_back({true, value}); }
  // Keeps its place on the stack, so that DXPDFScannerPopNumber stops here instead of handing out
  // a number from beneath it.
  void other() override { scanner_.operands_.push_back({false, 0}); }
  void op(const char *name) override {
    if (DXPDFOperatorCallback callback = scanner_.table_->callback(name)) callback(&scanner_, scanner_.info_);
    // Done without a callback too: in "5 w 1 2 m" with only "m" in the table, its callback pops 2,
    // then 1, and never meets the 5.
    scanner_.operands_.clear();
  }

 private:
  DXPDFScanner &scanner_;
};

DXPDFOperatorCallback DXPDFOperatorTable::callback(const std::string &name) const {
  auto found = callbacks_.find(name);
  return found == callbacks_.end() ? nullptr : found->second;
}

Ref<DXPDFContentStream> DXPDFContentStreamCreateWithPage(DXPDFPage *page) {
  if (!page) return nullptr;
  Ref<DXPDFContentStream> stream = MRMake<DXPDFContentStream>();
  stream->source_ = page->contents();
  stream->index_ = page->index();
  return stream;
}

Ref<DXPDFOperatorTable> DXPDFOperatorTableCreate() { return MRMake<DXPDFOperatorTable>(); }

void DXPDFOperatorTableSetCallback(DXPDFOperatorTable *table, const char *name, DXPDFOperatorCallback callback) {
  if (!table || !name) return;
  if (callback)
    table->callbacks_[name] = callback;
  else
    table->callbacks_.erase(name);
}

Ref<DXPDFScanner> DXPDFScannerCreate(DXPDFContentStream *stream, DXPDFOperatorTable *table, void *info) {
  if (!stream || !table) return nullptr;
  Ref<DXPDFScanner> scanner = MRMake<DXPDFScanner>();
  // The scanner holds references to the stream and the table, but info stays the caller's and must
  // outlive the scans that use it.
  scanner->stream_ = stream;
  scanner->table_ = table;
  scanner->info_ = info;
  return scanner;
}

bool DXPDFScannerScan(DXPDFScanner *scanner) {
  if (!scanner || !scanner->stream_->source_) return false;
  DXPDFScannerHandler handler(*scanner);
  const dizuzi_pdf::ContentLimits limits{kDXPDFScannerMaxContentBytes, kDXPDFScannerMaxOperators};
  dizuzi_pdf::ScanResult result =
      dizuzi_pdf::scan_page(*scanner->stream_->source_, scanner->stream_->index_, limits, handler);
  // Operands after the last operator, or read before an error, would otherwise become the first
  // operands of the next scan.
  scanner->operands_.clear();
  return result == dizuzi_pdf::ScanResult::complete;
}

bool DXPDFScannerPopNumber(DXPDFScanner *scanner, double *value) {
  if (!scanner || scanner->operands_.empty() || !scanner->operands_.back().number) return false;
  // A null value pointer just drops the operand.
  if (value) *value = scanner->operands_.back().value;
  scanner->operands_.pop_back();
  return true;
}
