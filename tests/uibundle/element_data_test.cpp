// Element data: rendering a record, the header and piece headers byte by
// byte, the cut of the pixels, and the check of blocks read back.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/uibundle/element_kind.h"
#include "tests/uibundle/test_kind.h"
#include "uibundle/element_data.h"

using namespace uibundle;

namespace {

// The tests fill a record by hand, render it through the kind and compare the resulting block with
// known offsets, or hand made-up metrics straight to elementGrid and makeElementData. A block is a
// 104-byte header, one 48-byte header per piece, then the pixels at four bytes each. The test kind
// writes a pixel's column and row into its first two bytes, so a wrong cut shows up as a wrong
// number. elementDataIsValid is tried both on fresh blocks and on deliberately damaged ones.
Ref<ElementTestKind> makeKind() {
  Ref<ElementTestKind> kind = MRMake<ElementTestKind>();
  kind->initialize(kTestPPIs);
  return kind;
}

// Returns the kind's own record, not a copy, so edits made through it are what the next render of
// level 0 sees.
ElementTestRecord* level0(ElementTestKind* kind) { return static_cast<ElementTestRecord*>(kind->resolution(0)); }

// The width and height exclude the pad, which is added on all four sides: 36 x 20 with pad 2
// renders as 40 x 24.
void setRecord(ElementTestKind* kind, float w, float h, float pad, float chopH, float chopV, int32_t type) {
  ElementTestRecord* r = level0(kind);
  r->floats[0] = w, r->floats[1] = h, r->floats[2] = pad, r->floats[3] = chopH, r->floats[4] = chopV;
  r->chopType = type;
}

// Metrics with pads and chops; the other groups 0.
ElementMetrics cut(int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t h, int32_t v, int32_t hr,
                   int32_t vb, int32_t type) {
  ElementMetrics m{};
  m.padTop = top, m.padLeft = left, m.padBottom = bottom, m.padRight = right;
  m.chopHoriz = h, m.chopVert = v, m.chopHorizRight = hr, m.chopVertBottom = vb, m.chopType = type;
  return m;
}

// Copies the integers out in the machine's byte order, which avoids alignment trouble. It does no
// bounds check, so callers keep the range inside the block.
std::vector<int32_t> ints(const MRData* data, size_t from, size_t count) {
  std::vector<int32_t> out(count);
  std::memcpy(out.data(), static_cast<const uint8_t*>(data->bytes()) + from, count * 4);
  return out;
}

TEST(ElementData, OnePieceBlockByteByByte) {
  Ref<ElementTestKind> kind = makeKind();
  setRecord(kind.get(), 30, 20, 0, 0, 0, 0);
  Ref<MRData> data = kind->dataForResolutionData(kind->resolution(0));
  ASSERT_TRUE(data);
  // 104 + 48 + 30 * 20 * 4.
  ASSERT_EQ(data->length(), 2552u);
  const auto* bytes = static_cast<const uint8_t*>(data->bytes());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "POHC");
  // version .. figureTop: pads 0, label (-1, 2, 3, -4, 5), Durnel (-6, 7, 8,
  // -9), figure (-10, 11, 12, -13) as top, left, bottom, right.
  EXPECT_EQ(ints(data.get(), 4, 25), (std::vector<int32_t>{2, 0, 30, 20, 0, 0, 30, 20, 1, 1, 104, 48, 2, 3, 26, 19, 5,
                                                          7, 8, 21, 14, 11, 12, 17, 10}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 104), 4), "LEHC");
  // The last two are the pixel offset, 104 + 48 = 152, and the pixel size in bytes, 30 * 20 * 4 =
  // 2400.
  EXPECT_EQ(ints(data.get(), 108, 11), (std::vector<int32_t>{0, 0, 0, 30, 20, 0, 0, 30, 20, 152, 2400}));
  // The pixels are the bitmap's, top row first.
  for (int y : {0, 19})
    for (int x : {0, 29}) {
      const uint8_t* p = bytes + 152 + (y * 30 + x) * 4;
      EXPECT_EQ(p[0], x);
      EXPECT_EQ(p[1], y);
      EXPECT_EQ(p[2], 7);
      EXPECT_EQ(p[3], 255);
    }
  EXPECT_TRUE(elementDataIsValid(data->bytes(), data->length()));
}

TEST(ElementData, NinePiecesHoldTheirPixels) {
  Ref<ElementTestKind> kind = makeKind();
  setRecord(kind.get(), 36, 20, 2, 5, 4, 3);  // a 40 x 24 bitmap
  Ref<MRData> data = kind->dataForResolutionData(kind->resolution(0));
  ASSERT_TRUE(data);
  ASSERT_TRUE(elementDataIsValid(data->bytes(), data->length()));
  const auto* bytes = static_cast<const uint8_t*>(data->bytes());
  // Pad plus chop from both ends: 2 + 5 = 7 and 40 - 7 = 33 across, 2 + 4 = 6 and 24 - 6 = 18
  // down.
  const int32_t xs[] = {0, 7, 33, 40}, ys[] = {0, 6, 18, 24};
  for (int i = 0; i < 9; ++i) {
    ElementPiece p;
    // Piece headers follow the block header directly, in row-major order.
    std::memcpy(&p, bytes + 104 + 48 * i, sizeof p);
    int r = i / 3, c = i % 3;
    SCOPED_TRACE(i);
    EXPECT_EQ(p.row, r);
    EXPECT_EQ(p.column, c);
    EXPECT_EQ(p.x0, xs[c]);
    EXPECT_EQ(p.x1, xs[c + 1]);
    EXPECT_EQ(p.y0, ys[r]);
    EXPECT_EQ(p.y1, ys[r + 1]);
    for (int s = 0; s < p.height; ++s)
      for (int x = 0; x < p.width; ++x) {
        // Rows are packed to the piece's own width, not the bitmap's, while the stored values are
        // whole-bitmap coordinates: the middle piece starts with 7, 6.
        const uint8_t* px = bytes + p.pixelOffset + (s * p.width + x) * 4;
        ASSERT_EQ(px[0], p.x0 + x);
        ASSERT_EQ(px[1], p.y0 + s);
      }
  }
}

TEST(ElementData, GridBoundaries) {
  struct Case {
    const char* name;
    int32_t w, h;
    ElementMetrics m;
    // Expected boundaries, one more than there are columns or rows. Equal neighbours mean an empty
    // piece, as in 0, 10, 10, 10. In the crossing case the left cut falls at 8 and the right at 10
    // - 8 = 2, so they are stored as 2, 8.
    std::vector<int32_t> xs, ys;
  } cases[] = {
      {"type 3", 40, 24, cut(2, 2, 2, 2, 5, 4, 5, 4, 3), {0, 7, 33, 40}, {0, 6, 18, 24}},
      {"type 4", 40, 24, cut(2, 2, 2, 2, 5, 4, 5, 4, 4), {0, 7, 40}, {0, 24}},
      {"type 5", 40, 24, cut(2, 2, 2, 2, 5, 4, 5, 4, 5), {0, 40}, {0, 18, 24}},
      {"unknown type", 40, 24, cut(2, 2, 2, 2, 5, 4, 5, 4, 9), {0, 40}, {0, 24}},
      // A chop wider than the bitmap is held at its far side.
      {"horizontal clamped", 10, 10, cut(0, 2, 0, 0, 50, 0, 0, 0, 1), {0, 10, 10, 10}, {0, 10}},
      // Crossing inner boundaries are swapped; the middle stays >= 0 wide.
      {"crossing swapped", 10, 10, cut(0, 0, 0, 0, 8, 0, 8, 0, 1), {0, 2, 8, 10}, {0, 10}},
      // Negative pads and chops would reach outside the bitmap.
      {"negative pads", 10, 10, cut(-5, -5, -5, -5, 1, 1, 1, 1, 3), {0, 10, 10, 10}, {0, 10, 10, 10}},
      {"negative chops", 10, 10, cut(0, 0, 0, 0, -20, -20, -20, -20, 3), {0, 10, 10, 10}, {0, 10, 10, 10}},
      {"huge pads", 10, 10, cut(2000000000, 2000000000, 2000000000, 2000000000, 1, 1, 1, 1, 3), {0, 0, 10, 10},
       {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementGrid g = elementGrid(c.w, c.h, c.m);
    EXPECT_EQ(std::vector<int32_t>(g.x, g.x + g.columns + 1), c.xs);
    EXPECT_EQ(std::vector<int32_t>(g.y, g.y + g.rows + 1), c.ys);
    // Whatever the metrics, the block is written inside its bounds.
    std::vector<uint8_t> pixels(static_cast<size_t>(c.w) * c.h * 4, 1);
    // Empty pieces must still give a block that passes the check.
    Ref<MRData> data = makeElementData(pixels.data(), c.w, c.h, static_cast<size_t>(c.w) * 4, c.m);
    ASSERT_TRUE(data);
    EXPECT_TRUE(elementDataIsValid(data->bytes(), data->length()));
  }
}

TEST(ElementData, EmptyWidgetRendersOnePixel) {
  Ref<ElementTestKind> kind = makeKind();
  setRecord(kind.get(), 0, 0, 0, 0, 0, 0);
  testing::internal::CaptureStderr();
  Ref<MRData> data = kind->dataForResolutionData(kind->resolution(0));
  std::string log = testing::internal::GetCapturedStderr();
  // Both sides are raised to 1 with a message, height first.
  EXPECT_EQ(log, "renderResolutionData bitmap height <= 0\nrenderResolutionData bitmap width <= 0\n");
  ASSERT_TRUE(data);
  // Width and height sit at bytes 12 and 16.
  EXPECT_EQ(ints(data.get(), 12, 2), (std::vector<int32_t>{1, 1}));
}

TEST(ElementData, OversizedBitmapGivesNoData) {
  Ref<ElementTestKind> kind = makeKind();
  kind->drawNothing = true;
  // 16385 is just above 2 to the 14th, 1.0e30 does not fit an int32_t, and 65536 * 65536 would
  // become 0 if cut to 32 bits, so the size has to be judged before any such conversion.
  for (float w : {16385.0f, 1.0e30f, 65536.0f * 65536.0f}) {
    setRecord(kind.get(), w, 1, 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(kind->dataForResolutionData(kind->resolution(0))) << w;
    // Ends the capture, since gtest allows only one at a time and the next pass starts another.
    testing::internal::GetCapturedStderr();
  }
}

TEST(ElementData, ReusedBitmapStartsClear) {
  Ref<ElementTestKind> kind = makeKind();
  setRecord(kind.get(), 4, 4, 0, 0, 0, 0);
  // Leaves opaque pixels behind; without clearing, they would show through in the second render,
  // which draws nothing.
  ASSERT_TRUE(kind->dataForResolutionData(kind->resolution(0)));
  kind->drawNothing = true;
  Ref<MRData> data = kind->dataForResolutionData(kind->resolution(0));
  ASSERT_TRUE(data);
  const auto* px = static_cast<const uint8_t*>(data->bytes()) + 152;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(px[i], 0) << i;
}

TEST(ElementData, BlocksFromElsewhereAreChecked) {
  ElementMetrics m = cut(0, 0, 0, 0, 1, 1, 1, 1, 3);
  std::vector<uint8_t> pixels(4 * 4 * 4, 9);
  Ref<MRData> data = makeElementData(pixels.data(), 4, 4, 16, m);
  ASSERT_TRUE(data);
  const std::vector<uint8_t> good(static_cast<const uint8_t*>(data->bytes()),
                                  static_cast<const uint8_t*>(data->bytes()) + data->length());
  // Shows that the untouched block passes, so a rejection below comes from the damage alone.
  ASSERT_TRUE(elementDataIsValid(good.data(), good.size()));
  // Makes a function that overwrites the four bytes at an offset. Offsets 36, 40 and 44 are the
  // header's rows, columns and piece-header offset; past 104, +16 is the first piece's width and
  // +40 its pixel offset.
  auto poke = [](size_t at, int32_t v) {
    return [at, v](std::vector<uint8_t>& b) { std::memcpy(&b[at], &v, 4); };
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"version", poke(4, 3)},
      {"rows", poke(36, 4)},
      {"columns", poke(40, 0)},
      {"piece offset", poke(44, 100)},
      {"piece magic", [](std::vector<uint8_t>& b) { b[104] = 'X'; }},
      {"pixel offset past the end", poke(104 + 40, 1 << 30)},
      {"negative pixel offset", poke(104 + 40, -8)},
      {"piece wider than the bitmap", poke(104 + 16, 100)},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(104); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so damage does not add up.
    std::vector<uint8_t> block = good;
    c.spoil(block);
    EXPECT_FALSE(elementDataIsValid(block.data(), block.size())) << c.name;
  }
}

}  // namespace
