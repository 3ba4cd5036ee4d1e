// Outline paths: Bézier masks built from PDF content streams and by the
// builder's own calls, path files, and whole masks moved by a transform.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/outline_test_support.h"

namespace {

using outline_test::BundleFolder;
using outline_test::describe;
using outline_test::Reported;

Ref<MRMutableDictionary> maskOf(JXUIBundle2* b, const BundleFolder& folder, const std::vector<std::string>& pages) {
  EXPECT_TRUE(folder.addPDF("drawing", pages));
  return b->bezierMaskWithPath(MRSTR(folder.resource("drawing.pdf").c_str()).get());
}

TEST(JXUIBundle2OutlinePaths, MasksFromContentStreams) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    const char* mask;
    std::vector<std::string> reported;
  } cases[] = {
      // No spline is added for the closing edge.
      {"closed by h", {"0 0 m 10 0 l 10 10 l h"}, "[closed (0,0 0,0 10,0 10,0) (10,0 10,0 10,-10 10,-10);]", {}},
      {"open after f", {"0 0 m 10 0 l 10 10 l f"}, "[open (0,0 0,0 10,0 10,0) (10,0 10,0 10,-10 10,-10);]", {}},
      {"re adds nothing", {"0 0 10 10 re f"}, "", {}},
      {"v starts at the current point", {"0 0 m 1 1 2 2 v"}, "[open (0,0 0,0 1,-1 2,-2);]", {}},
      {"y ends at its second point", {"0 0 m 1 1 2 2 y"}, "[open (0,0 1,-1 2,-2 2,-2);]", {}},
      {"c", {"1 1 m 2 3 4 5 6 7 c s"}, "[closed (1,-1 2,-3 4,-5 6,-7);]", {}},
      {"each move starts an area", {"0 0 m 5 5 m 1 1 l h"}, "[open;][closed (5,-5 5,-5 1,-1 1,-1);]", {}},
      {"n, b and b* close too", {"0 0 m 1 0 l n 2 0 m 3 0 l b 4 0 m 5 0 l b*"},
       "[closed (0,0 0,0 1,0 1,0);][closed (2,0 2,0 3,0 3,0);][closed (4,0 4,0 5,0 5,0);]", {}},
      {"transforms are not applied", {"q 2 0 0 2 5 5 cm 1 1 m 2 2 l h Q"}, "[closed (1,-1 1,-1 2,-2 2,-2);]", {}},
      {"a line before any move", {"10 10 l"}, "", {"lineto at the wrong time; data lost\n"}},
      {"a curve after a close", {"0 0 m 1 0 l h 1 2 3 4 5 6 c"}, "[closed (0,0 0,0 1,0 1,0);]",
       {"curveto at the wrong time; data lost\n"}},
      // The point stays where the last segment left it.
      {"lost segment keeps the point", {"0 0 m 1 0 l h 7 7 l 3 3 m 4 4 l"},
       "[closed (0,0 0,0 1,0 1,0);][open (3,-3 3,-3 4,-4 4,-4);]", {"lineto at the wrong time; data lost\n"}},
      {"missing and non-numeric operands", {"0 0 m 3 l /N 3 l 1 (x) 2 2 c"}, "[open;]", {}},
      {"every page into one mask", {"0 0 m 1 1 l h", "2 2 m 3 3 l"},
       "[closed (0,0 0,0 1,-1 1,-1);][open (2,-2 2,-2 3,-3 3,-3);]", {}},
      {"no path operators", {"BT /F1 12 Tf (text) Tj ET"}, "", {}},
  };
  BundleFolder folder("streams");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXUIBundle2> b = gen2_test::bundle();
    Reported reported;
    Ref<MRMutableDictionary> mask = maskOf(b.get(), folder, c.pages);
    EXPECT_EQ(describe(mask.get()), c.mask);
    EXPECT_EQ(Reported::lines(), c.reported);
  }
}

TEST(JXUIBundle2OutlinePaths, NoMask) {
  BundleFolder folder("no_mask");
  ASSERT_TRUE(folder.addPDF("good", {"0 0 m 1 1 l h"}));
  std::filesystem::copy_file(folder.resource("good.pdf"), folder.resource("capital.PDF"));
  std::filesystem::copy_file(folder.resource("good.pdf"), folder.resource("good.pdf.txt"));
  {
    FILE* f = std::fopen(folder.resource("garbage.pdf").c_str(), "w");
    std::fputs("this is no PDF", f);
    std::fclose(f);
  }
  // A stream that does not decode: qpdf's error gives no mask.
  ASSERT_TRUE(pdf_test::writePDF(folder.resource("undecodable.pdf"), {"0 0 m 1 1 l h"}, {}, "/FlateDecode"));
  const char* cases[] = {"capital.PDF", "good.pdf.txt", "garbage.pdf", "missing.pdf", "undecodable.pdf"};
  Ref<JXUIBundle2> b = gen2_test::bundle();
  EXPECT_FALSE(b->bezierMaskWithPath(nullptr));
  for (const char* file : cases) EXPECT_FALSE(b->bezierMaskWithPath(MRSTR(folder.resource(file).c_str()).get())) << file;
  EXPECT_TRUE(b->bezierMaskWithPath(MRSTR(folder.resource("good.pdf").c_str()).get()));
}

TEST(JXUIBundle2OutlinePaths, Bounds) {
  BundleFolder folder("bounds");
  Ref<JXUIBundle2> b = gen2_test::bundle();
  // Pages: up to the bound.
  for (size_t pages : {JXUIBundle2::kMaxMaskPages, JXUIBundle2::kMaxMaskPages + 1}) {
    std::vector<std::string> contents(pages, "0 0 m 1 1 l");
    EXPECT_EQ(static_cast<bool>(maskOf(b.get(), folder, contents)), pages <= JXUIBundle2::kMaxMaskPages) << pages;
  }
  // Splines, across pages.
  b->setMaxMaskSplines(3);
  EXPECT_TRUE(maskOf(b.get(), folder, {"0 0 m 1 1 l 2 2 l", "0 0 m 3 3 l"}));
  EXPECT_FALSE(maskOf(b.get(), folder, {"0 0 m 1 1 l 2 2 l", "0 0 m 3 3 l 4 4 l"}));
}

TEST(JXUIBundle2OutlinePaths, BuilderOutsideABuild) {
  BundleFolder folder("outside");
  Ref<JXUIBundle2> b = gen2_test::bundle();
  Ref<MRMutableDictionary> mask = maskOf(b.get(), folder, {"0 0 m 1 1 l"});
  std::string before = describe(mask.get());
  EXPECT_EQ(before, "[open (0,0 0,0 1,-1 1,-1);]");
  // The mask handed out is not built into any more: the outline that was
  // open is not reached, and a move starts nothing.
  Reported reported;
  b->lineToX_andY(5, 5);
  b->curveToX1_andY1_andX2_andY2_andX3_andY3(1, 2, 3, 4, 5, 6);
  b->closePath();
  b->moveToX_andY(7, 7);
  b->lineToX_andY(8, 8);
  EXPECT_EQ(describe(mask.get()), before);
  EXPECT_EQ(Reported::lines(),
            (std::vector<std::string>{"lineto at the wrong time; data lost\n", "curveto at the wrong time; data lost\n",
                                      "lineto at the wrong time; data lost\n"}));
}

TEST(JXUIBundle2OutlinePaths, TransformMask) {
  BundleFolder folder("transform");
  Ref<JXUIBundle2> b = gen2_test::bundle();
  Ref<MRMutableDictionary> mask = maskOf(b.get(), folder, {"1 2 m 3 4 5 6 7 8 c h 0 0 m 1 1 l"});
  DXPoint point = b->createPt();
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(5, 0);
  b->transformMask_by(mask.get(), t.get());
  EXPECT_EQ(describe(mask.get()), "[closed (6,-2 8,-4 10,-6 12,-8);][open (5,0 5,0 6,-1 6,-1);]");
  EXPECT_EQ(b->createPt().x, point.x + 5);
  EXPECT_EQ(b->createPt().y, point.y);
  EXPECT_EQ(b->createCP1().x, 5);

  // One outline or one area alone.
  t = MRAffineTransform::transform();
  t->scaleXBy(2, 3);
  MRObject* area = uibundle::gen2::mask::enclosedAreas(mask.get())->objectAtIndex(0);
  JXUIBundle2::transformEnclosedArea_by(area, t.get());
  MRObject* outline = uibundle::gen2::mask::outlines(area)->objectAtIndex(0);
  JXUIBundle2::transformOutline_by(outline, t.get());
  EXPECT_EQ(describe(mask.get()), "[closed (24,-18 32,-36 40,-54 48,-72);][open (5,0 5,0 6,-1 6,-1);]");
}

TEST(JXUIBundle2OutlinePaths, PathFiles) {
  struct Case {
    const char* file;
    const char* mask;
  } cases[] = {
      {"square.bez", "[closed (0,0 0,0 10,0 10,0) (10,0 10,0 10,10 10,10) (10,10 10,10 0,10 0,10) (0,10 0,10 0,0 0,0);]"},
      {"minimal.bez", "[closed (0,0 0,0 4,0 4,0) (4,0 4,0 4,2 4,2) (4,2 4,2 0,0 0,0);]"},
      {"splines_dictionary.bez", "null"},
      {"text_coordinate.bez", "null"},
      {"no_closed.bez", "null"},
      {"root_array.bez", "null"},
      {"broken.bez", "null"},
      {"missing.bez", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = std::string(HELVIN_TEST_DATA) + "/uibundle/paths/" + c.file;
    testing::internal::CaptureStderr();
    Ref<MRMutableDictionary> mask = JXUIBundle2::bezierMaskWithPathFile(MRSTR(path.c_str()).get());
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(describe(mask.get()), c.mask);
    // A refused file says so in one line.
    EXPECT_EQ(logged.empty(), mask != nullptr) << logged;
  }
}

TEST(JXUIBundle2OutlinePaths, PathFilesInBinaryFormAndTheirBound) {
  std::string source = std::string(HELVIN_TEST_DATA) + "/uibundle/paths/square.bez";
  Ref<MRMutableDictionary> square = JXUIBundle2::bezierMaskWithPathFile(MRSTR(source.c_str()).get());
  ASSERT_TRUE(square);
  Ref<BQError> error;
  Ref<MRData> binary = MRPropertyListSerialization::dataWithPropertyList(square.get(), MRPropertyListBinaryFormat, &error);
  ASSERT_TRUE(binary);
  BundleFolder folder("binary");
  std::string path = folder.resource("square.bez");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(binary->bytes(), 1, binary->length(), f);
  std::fclose(f);
  Ref<MRMutableDictionary> read = JXUIBundle2::bezierMaskWithPathFile(MRSTR(path.c_str()).get());
  EXPECT_EQ(describe(read.get()), describe(square.get()));
  // Read with mutable containers: a transform changes the mask.
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(1, 1);
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->transformMask_by(read.get(), t.get());
  EXPECT_EQ(describe(read.get()).substr(0, 24), "[closed (1,1 1,1 11,1 11");

  testing::internal::CaptureStderr();
  EXPECT_TRUE(JXUIBundle2::bezierMaskWithPathFile(MRSTR(path.c_str()).get(), 4));
  EXPECT_FALSE(JXUIBundle2::bezierMaskWithPathFile(MRSTR(path.c_str()).get(), 3));
  testing::internal::GetCapturedStderr();
}

}  // namespace
