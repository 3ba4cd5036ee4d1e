// Drawing PDF pages: the page's own coordinates are user space, also for a
// media box that does not start at the origin.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/pdf_document.h"
#include "tests/pdf_test_files.h"

namespace {

TEST(DXPDFPage, DrawnInItsOwnCoordinates) {
  struct Case {
    const char* name;
    pdf_test::Box box;
  } cases[] = {{"box at the origin", {0, 0, 100, 100}}, {"box moved", {-50, 20, 100, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = testing::TempDir() + "pdf_document_square.pdf";
    // A square from (10, 30) to (30, 60) of the page.
    ASSERT_TRUE(pdf_test::writePDF(path, {"10 30 m 30 30 l 30 60 l 10 60 l h f"}, c.box));
    Ref<DXPDFDocument> document = DXPDFDocumentCreateWithPath(path.c_str());
    ASSERT_TRUE(document);
    std::vector<uint8_t> pixels(100 * 100 * 4, 0);
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    DXContextRef context = DXBitmapContextCreate(pixels.data(), 100, 100, 8, 400, rgb.get(), kDXImageAlphaPremultipliedLast);
    ASSERT_TRUE(context);
    DXContextDrawPDFPage(context, DXPDFDocumentGetPage(document.get(), 1));
    DXContextRelease(context);
    int x0 = 100, x1 = -1, y0 = 100, y1 = -1;
    for (int row = 0; row < 100; ++row)
      for (int x = 0; x < 100; ++x)
        if (pixels[(static_cast<size_t>(row) * 100 + x) * 4 + 3] > 128) {
          const int y = 99 - row;  // rows count from the top
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Where the square lies inside the page's crop box, which poppler
    // clips to.
    EXPECT_EQ(x0, std::max(10, static_cast<int>(c.box.x)));
    EXPECT_EQ(x1, 29);
    EXPECT_EQ(y0, std::max(30, static_cast<int>(c.box.y)));
    EXPECT_EQ(y1, 59);
  }
}

}  // namespace
