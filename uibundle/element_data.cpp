// Cutting a rendered widget into pieces and packing them into element
// data, and checking a block before it is read.

#include "uibundle/element_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace uibundle {

namespace {

// The bounds are applied in 64 bits before narrowing, so a boundary outside the int32_t range
// becomes 0 or high instead of wrapping. high must not be negative, since std::clamp needs its
// limits in order.
int32_t clampTo(int64_t value, int32_t high) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, high)); }

// A three-way cut 0, a, b, size: the inner boundaries are swapped when they
// cross (compared as unsigned numbers, so a negative one counts as large),
// then kept inside 0...size and in order.
void threeWay(int32_t* out, int64_t a, int64_t b, int32_t size) {
  // With size 20, a = 14 and b = 6 are swapped and give 0, 6, 14, 20. With a = -3 and b = 6 the
  // swap puts -3 second, which gives 0, 6, 6, 20 and an empty middle piece.
  if (static_cast<uint32_t>(a) > static_cast<uint32_t>(b)) std::swap(a, b);
  out[0] = 0;
  out[1] = clampTo(a, size);
  out[2] = std::max(out[1], clampTo(b, size));
  out[3] = size;
}

void twoWay(int32_t* out, int64_t a, int32_t size) {
  out[0] = 0;
  out[1] = clampTo(a, size);
  out[2] = size;
}

void oneWay(int32_t* out, int32_t size) {
  out[0] = 0;
  out[1] = size;
}

}  // namespace

// Each chop is measured inward from its padded edge, in 64 bits so that the sums of int32_t
// metrics cannot overflow. For width 20, a left pad of 2 and chop of 5 put the left boundary at 7,
// and a right pad of 2 and chop of 4 put the right one at 14.
ElementGrid elementGrid(int32_t width, int32_t height, const ElementMetrics& m) {
  // Chop sizes never reach past the far side of the bitmap.
  int64_t horiz = std::min<int64_t>(m.chopHoriz, int64_t{width} - m.padLeft);
  int64_t horizRight = std::min<int64_t>(m.chopHorizRight, int64_t{width} - m.padRight);
  int64_t vert = std::min<int64_t>(m.chopVert, int64_t{height} - m.padTop);
  int64_t vertBottom = std::min<int64_t>(m.chopVertBottom, int64_t{height} - m.padBottom);
  int64_t left = int64_t{m.padLeft} + horiz, right = int64_t{width} - m.padRight - horizRight;
  int64_t top = int64_t{m.padTop} + vert, bottom = int64_t{height} - m.padBottom - vertBottom;

  ElementGrid grid{};
  // Starting from one uncut piece lets each case overwrite just the axis it cuts, and a chop type
  // outside 1 to 5 leaves the bitmap whole.
  grid.columns = grid.rows = 1;
  oneWay(grid.x, width);
  oneWay(grid.y, height);
  switch (m.chopType) {
    case 1: grid.columns = 3; threeWay(grid.x, left, right, width); break;
    case 2: grid.rows = 3; threeWay(grid.y, top, bottom, height); break;
    case 3:
      grid.columns = grid.rows = 3;
      threeWay(grid.x, left, right, width);
      threeWay(grid.y, top, bottom, height);
      break;
    case 4: grid.columns = 2; twoWay(grid.x, left, width); break;
    case 5: grid.rows = 2; twoWay(grid.y, bottom, height); break;
    default: break;
  }
  return grid;
}

Ref<MRData> makeElementData(const uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                            const ElementMetrics& m) {
  if (!pixels || width < 1 || height < 1 || width > kElementMaxSide || height > kElementMaxSide) return nullptr;
  // Rows may carry padding, so rowBytes can exceed 4 x width. A smaller value would make the
  // copies below read into the next row and past the last one.
  if (rowBytes < size_t{4} * static_cast<size_t>(width)) return nullptr;
  ElementGrid grid = elementGrid(width, height, m);
  size_t pieces = static_cast<size_t>(grid.rows) * static_cast<size_t>(grid.columns);
  // For a 20 x 10 bitmap in three columns the pixels start at 104 + 3 x 48 = 248 and the block is
  // 1048 bytes long. At the largest sides the pixels take 2^30 bytes, so offsets and lengths still
  // fit their int32_t fields.
  size_t pixelStart = kElementHeaderSize + kElementPieceSize * pieces;
  size_t length = pixelStart + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* block = static_cast<uint8_t*>(std::calloc(1, length));
  if (!block) return nullptr;

  ElementHeader h{};
  std::memcpy(h.magic, "POHC", 4);
  h.version = kElementDataVersion;
  h.width = width;
  h.height = height;
  // Header coordinates grow upward, so top edges are taken from the height: height 30 with padTop
  // 4 gives buttonTop 26. The label, durnel and figure metrics are signed offsets from the
  // button's edges, so a labelTop of -3 then gives 23.
  h.buttonLeft = m.padLeft;
  h.buttonBottom = m.padBottom;
  h.buttonRight = width - m.padRight;
  h.buttonTop = height - m.padTop;
  h.rows = grid.rows;
  h.columns = grid.columns;
  h.pieceOffset = kElementHeaderSize;
  h.pieceSize = kElementPieceSize;
  h.labelLeft = m.padLeft + m.labelLeft;
  h.labelBottom = m.padBottom + m.labelBottom;
  h.labelRight = width - m.padRight + m.labelRight;
  h.labelTop = height - m.padTop + m.labelTop;
  h.labelBaseline = m.padBottom + m.labelBaseline;
  h.durnelLeft = m.padLeft + m.durnelLeft;
  h.durnelBottom = m.padBottom + m.durnelBottom;
  h.durnelRight = width - m.padRight + m.durnelRight;
  h.durnelTop = height - m.padTop + m.durnelTop;
  h.figureLeft = m.padLeft + m.figureLeft;
  h.figureBottom = m.padBottom + m.figureBottom;
  h.figureRight = width - m.padRight + m.figureRight;
  h.figureTop = height - m.padTop + m.figureTop;
  std::memcpy(block, &h, sizeof h);

  // Boundaries lie inside the bitmap and never decrease, so the pieces
  // tile it exactly and every write stays inside the block.
  size_t offset = pixelStart;
  uint8_t* header = block + kElementHeaderSize;
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.columns; ++c) {
      ElementPiece p{};
      std::memcpy(p.magic, "LEHC", 4);
      p.row = r;
      p.column = c;
      p.x0 = grid.x[c];
      p.x1 = grid.x[c + 1];
      p.y0 = grid.y[r];
      p.y1 = grid.y[r + 1];
      p.width = p.x1 - p.x0;
      p.height = p.y1 - p.y0;
      size_t rowLength = size_t{4} * static_cast<size_t>(p.width);
      // Boundaries 0, 6, 14, 20 over 10 rows make pieces of 240, 320 and 240 bytes, starting at
      // 248, 488 and 808.
      p.pixelOffset = static_cast<int32_t>(offset);
      p.pixelLength = static_cast<int32_t>(rowLength * static_cast<size_t>(p.height));
      std::memcpy(header, &p, sizeof p);
      header += kElementPieceSize;
      for (int32_t s = 0; s < p.height; ++s) {
        // An empty piece keeps its header, because the piece count must stay rows x columns; just
        // the copy is skipped.
        if (rowLength != 0)
          std::memcpy(block + offset, pixels + static_cast<size_t>(p.y0 + s) * rowBytes + size_t{4} * p.x0, rowLength);
        offset += rowLength;
      }
    }
  }
  if (offset != length) std::printf("data pointer is off by %d bytes\n", static_cast<int>(length - offset));
  return MRData::dataWithBytesNoCopy(block, length, true);
}

bool elementDataIsValid(const void* bytes, size_t length) {
  // The checks build on each other: the length must cover the header before it is read, and the
  // piece headers before the loop reads them.
  if (!bytes || length < kElementHeaderSize) return false;
  ElementHeader h;
  std::memcpy(&h, bytes, sizeof h);
  if (std::memcmp(h.magic, "POHC", 4) != 0 || h.version != kElementDataVersion) return false;
  if (h.rows < 1 || h.rows > 3 || h.columns < 1 || h.columns > 3) return false;
  if (h.width < 1 || h.height < 1 || h.width > kElementMaxSide || h.height > kElementMaxSide) return false;
  if (h.pieceOffset != kElementHeaderSize || h.pieceSize != kElementPieceSize) return false;
  size_t pieces = static_cast<size_t>(h.rows) * static_cast<size_t>(h.columns);
  if (length < kElementHeaderSize + kElementPieceSize * pieces) return false;
  const auto* base = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < pieces; ++i) {
    ElementPiece p;
    std::memcpy(&p, base + kElementHeaderSize + kElementPieceSize * i, sizeof p);
    if (std::memcmp(p.magic, "LEHC", 4) != 0) return false;
    // The division needs the earlier check that columns is at least 1. Pieces must be stored row
    // by row, so in a 3 x 3 grid piece 5 is row 1, column 2.
    if (p.row != static_cast<int32_t>(i) / h.columns || p.column != static_cast<int32_t>(i) % h.columns) return false;
    if (p.width < 0 || p.height < 0 || p.width > h.width || p.height > h.height) return false;
    if (p.x0 < 0 || p.y0 < 0 || p.x1 != p.x0 + p.width || p.y1 != p.y0 + p.height || p.x1 > h.width ||
        p.y1 > h.height)
      return false;
    size_t pixelLength = size_t{4} * static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    // The offset is compared with the length first, because the unsigned subtraction after it
    // would wrap for a larger offset. A negative pixelLength converts to a huge size_t and fails
    // the equality.
    if (p.pixelOffset < 0 || static_cast<size_t>(p.pixelLength) != pixelLength ||
        static_cast<size_t>(p.pixelOffset) > length || pixelLength > length - static_cast<size_t>(p.pixelOffset))
      return false;
  }
  return true;
}

}  // namespace uibundle
