// Files named by `src`: only files inside the base URL's folder are read,
// each once per document; anything else fails with the element's message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/markup/markup_test_support.h"

namespace {

using namespace markup_test;
namespace fs = std::filesystem;

const std::string kResources = std::string(HELVIN_TEST_DATA) + "/uibundle/sample.bundle/Contents/Resources/";
const std::string kPDF = std::string(HELVIN_TEST_DATA) + "/uibundle/element.bundle/Contents/Resources/halves.pdf";

// Makes a fresh folder tree for each test. The destructor removes it even when a failed assertion
// leaves the test early.
struct Folders {
  fs::path root;
  fs::path base;
  Folders() {
    // mkdtemp fills in the X characters in place, so the name is a writable array.
    char name[] = "/tmp/markup-src-XXXXXX";
    root = mkdtemp(name);
    base = root / "doc";
    fs::create_directories(base / "pictures");
    fs::copy_file(kResources + "dot.png", base / "dot.png");
    fs::copy_file(kResources + "dot.png", base / "pictures" / "dot.png");
    fs::copy_file(kPDF, base / "halves.pdf");
    fs::copy_file(kResources + "dot.png", root / "outside.png");
    // The link lies inside the base folder but leads to a file outside it, so a check on the
    // path's text alone would let it through.
    fs::create_symlink(root / "outside.png", base / "link.png");
  }
  ~Folders() { fs::remove_all(root); }
};

TEST(MarkupResources, OnlyFilesInsideTheBaseFolderAreRead) {
  Folders folders;
  Owned base(folder_url(folders.base.string()));
  const std::string outside = (folders.root / "outside.png").string();
  const struct {
    std::string src;
    bool loads;
  } cases[] = {
      {"dot.png", true},
      {"pictures/dot.png", true},
      {"./pictures/../dot.png", true},
      {"file://" + (folders.base / "dot.png").string(), true},
      {"../outside.png", false},
      {"file://" + outside, false},
      {"link.png", false},
      {"pictures", false},
      {"missing.png", false},
      {"http://127.0.0.1:9/dot.png", false},
      {"data:image/png;base64,AAAA", false},
  };
  // Each src goes through two elements, which must agree on what may be read but report a failure
  // in their own words. "./pictures/../dot.png" loads because it resolves to doc/dot.png, while
  // "../outside.png" resolves to a file beside doc.
  for (const auto& c : cases) {
    const Reading image = read("<lvml><DXImage src=\"" + c.src + "\"/></lvml>", 0, base.as<BQURLRef>());
    EXPECT_EQ(image.result, c.loads ? "image" : "(none)") << c.src;
    EXPECT_EQ(image.log, c.loads ? "" : "LVML error:1: Failed to load image\n") << c.src;
    const Reading color = read("<lvml><DXColor src=\"" + c.src + "\"/></lvml>", 0, base.as<BQURLRef>());
    EXPECT_EQ(color.result, c.loads ? "pattern" : "(none)") << c.src;
    EXPECT_EQ(color.log, c.loads ? "" : "LVML error:1: Failed to open image\n") << c.src;
  }
  // Without a base URL nothing is read.
  EXPECT_EQ(read("<lvml><DXImage src=\"file://" + outside + "\"/></lvml>").log, "LVML error:1: Failed to load image\n");

  const Reading pdf = read("<lvml><DXPDFDocument src=\"halves.pdf\"/></lvml>", 0, base.as<BQURLRef>());
  EXPECT_EQ(pdf.result, "object");
  EXPECT_EQ(pdf.log, "");
  EXPECT_EQ(read("<lvml><DXPDFDocument src=\"../outside.png\"/></lvml>", 0, base.as<BQURLRef>()).log,
            "LVML error:1: Unable to open pdf document\n");
}

TEST(MarkupResources, OneImagePerURLAndDocument) {
  Folders folders;
  Owned base(folder_url(folders.base.string()));
  const Reading r = read(
      "<lvml><MRArray><DXImage src=\"dot.png\"/><DXImage src=\"./dot.png\"/><DXImage src=\"pictures/dot.png\"/>"
      "</MRArray></lvml>",
      0, base.as<BQURLRef>());
  EXPECT_EQ(r.result, "[image, image, image]");
  // The parser is used directly here because the text form prints "image" for each picture and
  // cannot show whether two of them are the same object.
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  LVBQLVMLParserSetBaseURL(parser, base.as<BQURLRef>());
  const std::string doc = "<lvml><MRArray><DXImage src=\"dot.png\"/><DXImage src=\"dot.png\"/></MRArray></lvml>";
  LVBQLVMLParserParseBytes(parser, reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  // The array is borrowed from the parser, so it is used only before the release below.
  auto* images = static_cast<BQArrayRef>(LVBQLVMLParserGetResult(parser));
  ASSERT_EQ(BQArrayGetCount(images), 2);
  // Compares addresses, not contents: the second element must get the very object that the first
  // one loaded.
  EXPECT_EQ(BQArrayGetValueAtIndex(images, 0), BQArrayGetValueAtIndex(images, 1));
  BQRelease(parser);
}

}  // namespace
