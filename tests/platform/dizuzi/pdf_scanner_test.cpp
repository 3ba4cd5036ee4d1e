// Scanning PDF content streams: callbacks by operator name with their
// operands popped last first, what a scan refuses, and the limits on a
// page's contents.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dizuzi/pdf_contents.h"
#include "platform/dizuzi/pdf_scanner.h"
#include "tests/pdf_test_files.h"

namespace {

// Tests that pass the same name share one file, and each write replaces the last.
std::string tempPath(const char* name) { return testing::TempDir() + "pdf_scanner_" + name + ".pdf"; }

// What the callbacks saw: each operator with the numbers it popped, "?"
// for a pop that failed.
struct Seen {
  // One line per callback in the order they ran, with "end of page" after each page scanned.
  std::vector<std::string> lines;
};

// Operands come off a stack, so "1 2 m" is recorded as "m 2 1". A failed pop leaves v alone and is
// recorded as "?", which keeps two entries on each line.
void popAll(DXPDFScanner* scanner, void* info, const char* name) {
  std::string line = name;
  double v = 0;
  // Two pops at most, so that what is left shows as dropped.
  for (int n = 0; n < 2; ++n) {
    if (DXPDFScannerPopNumber(scanner, &v)) {
      char text[32];
      std::snprintf(text, sizeof text, " %g", v);
      line += text;
    } else {
      line += " ?";
    }
  }
  // info is the pointer given to DXPDFScannerCreate, here the Seen object of scanAll.
  static_cast<Seen*>(info)->lines.push_back(line);
}

// A callback is not told which operator ran, so each operator gets a function of its own that
// supplies the name.
void onM(DXPDFScanner* s, void* info) { popAll(s, info, "m"); }
void onL(DXPDFScanner* s, void* info) { popAll(s, info, "l"); }
void onBStar(DXPDFScanner* s, void* info) { popAll(s, info, "b*"); }

// Scans each page in turn with a fresh scanner but one shared table and one shared Seen. *complete
// ends up true only if the scan of every page succeeded.
std::vector<std::string> scanAll(const std::string& path, bool* complete) {
  Seen seen;
  Ref<DXPDFDocument> document = DXPDFDocumentCreateWithPath(path.c_str());
  EXPECT_TRUE(document);
  // *complete is not written here. Both callers preset it to the value that fails their own check,
  // so a document that does not open cannot pass by accident.
  if (!document) return {};
  Ref<DXPDFOperatorTable> table = DXPDFOperatorTableCreate();
  DXPDFOperatorTableSetCallback(table.get(), "m", &onM);
  DXPDFOperatorTableSetCallback(table.get(), "l", &onL);
  DXPDFOperatorTableSetCallback(table.get(), "b*", &onBStar);
  *complete = true;
  // Pages count from 1 in this interface. The scan stands to the left of && below, so later pages
  // are still scanned after one has failed.
  for (size_t n = 1; n <= DXPDFDocumentGetNumberOfPages(document.get()); ++n) {
    Ref<DXPDFContentStream> stream = DXPDFContentStreamCreateWithPage(DXPDFDocumentGetPage(document.get(), n));
    Ref<DXPDFScanner> scanner = DXPDFScannerCreate(stream.get(), table.get(), &seen);
    *complete = DXPDFScannerScan(scanner.get()) && *complete;
    seen.lines.push_back("end of page");
  }
  return seen.lines;
}

TEST(DXPDFScanner, CallbacksByOperator) {
  // In "skipped and dropped", m pops 7 and 8 and leaves 9. If the 9 were kept, l would show "5 9"
  // instead of "5 ?". In "a name is no number", the failed pop leaves the name on top, so the
  // second pop fails as well and never reaches the 1.
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::vector<std::string> seen;
  } cases[] = {
      {"operands last first", {"1 2 m 3.5 -4 l"}, {"m 2 1", "l -4 3.5", "end of page"}},
      // Operators without a callback are skipped; operands a callback
      // leaves are dropped before the next operator.
      {"skipped and dropped", {"9 8 7 m 0 0 10 10 re f 5 l"}, {"m 7 8", "l 5 ?", "end of page"}},
      {"a name is no number", {"1 /Name m"}, {"m ? ?", "end of page"}},
      {"two-character operator", {"b* 1 2 b*"}, {"b* ? ?", "b* 2 1", "end of page"}},
      {"pages in order", {"1 1 m", "2 2 l"}, {"m 1 1", "end of page", "l 2 2", "end of page"}},
      {"strings, arrays and dictionaries are operands", {"(x) [1 2] << /A 1 >> m"}, {"m ? ?", "end of page"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = tempPath("callbacks");
    ASSERT_TRUE(pdf_test::writePDF(path, c.pages));
    bool complete = false;
    EXPECT_EQ(scanAll(path, &complete), c.seen);
    EXPECT_TRUE(complete);
  }
}

TEST(DXPDFScanner, RefusedStreams) {
  // A stream that does not decode.
  std::string path = tempPath("undecodable");
  ASSERT_TRUE(pdf_test::writePDF(path, {"not deflated at all 1 2 m"}, {}, "/FlateDecode"));
  bool complete = true;
  // The lines seen are ignored; what counts is that complete, preset to true, is turned to false.
  scanAll(path, &complete);
  EXPECT_FALSE(complete);

  EXPECT_FALSE(DXPDFContentStreamCreateWithPage(nullptr));
  Ref<DXPDFOperatorTable> table = DXPDFOperatorTableCreate();
  // The table is valid, so the missing stream alone causes the refusal.
  EXPECT_FALSE(DXPDFScannerCreate(nullptr, table.get(), nullptr));
  EXPECT_FALSE(DXPDFScannerScan(nullptr));
  double v = 0;
  EXPECT_FALSE(DXPDFScannerPopNumber(nullptr, &v));
}

// Counts what a scan hands out.
struct Counter : dizuzi_pdf::ContentHandler {
  size_t numbers = 0, others = 0, operators = 0;
  void number(double) override { ++numbers; }
  void other() override { ++others; }
  void op(const char*) override { ++operators; }
};

TEST(DXPDFScanner, Limits) {
  std::string text;
  // Six bytes and one operator per round, so the page decodes to 6000 bytes with 1000 operators.
  for (int n = 0; n < 1000; ++n) text += "1 2 m ";
  std::string path = tempPath("limits");
  // Compressed: the limit is on the decoded bytes.
  ASSERT_TRUE(pdf_test::writePDF(path, {text}));
  // The limits are the decoded bytes, then the operators. At 999 operators the scan hands out 999
  // and stops at the next one. At 5999 bytes the page is refused before any operator is handed
  // out.
  struct Case {
    const char* name;
    dizuzi_pdf::ContentLimits limits;
    dizuzi_pdf::ScanResult result;
    size_t operators;
  } cases[] = {
      {"within both", {text.size(), 1000}, dizuzi_pdf::ScanResult::complete, 1000},
      {"one operator too many", {text.size(), 999}, dizuzi_pdf::ScanResult::over_limit, 999},
      {"one byte too many", {text.size() - 1, 1000}, dizuzi_pdf::ScanResult::over_limit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<dizuzi_pdf::ContentSource> source = dizuzi_pdf::content_source(path.c_str());
    // A new counter for each case, so that counts do not add up across cases.
    Counter counter;
    EXPECT_EQ(dizuzi_pdf::scan_page(*source, 0, c.limits, counter), c.result);
    EXPECT_EQ(counter.operators, c.operators);
  }
  std::shared_ptr<dizuzi_pdf::ContentSource> source = dizuzi_pdf::content_source(path.c_str());
  Counter counter;
  // Pages count from 0 here, unlike in DXPDFDocumentGetPage. The file has one page, so index 1
  // does not exist, and that is reported as failed rather than over_limit.
  EXPECT_EQ(dizuzi_pdf::scan_page(*source, 1, {text.size(), 1000}, counter), dizuzi_pdf::ScanResult::failed);
  // A path that cannot be opened must still give a source object, as it is dereferenced below; the
  // failure shows only in the scan's result.
  std::shared_ptr<dizuzi_pdf::ContentSource> missing = dizuzi_pdf::content_source("/nonexistent/file.pdf");
  EXPECT_EQ(dizuzi_pdf::scan_page(*missing, 0, {text.size(), 1000}, counter), dizuzi_pdf::ScanResult::failed);
}

}  // namespace
