// Element data: the block that holds one rendered widget cut into one to
// nine pieces, with its metrics. All fields are 32-bit integers in the
// machine's byte order: a 104-byte header, rows x columns piece headers of
// 48 bytes, then each piece's RGBA pixels (premultiplied, rows packed).
// Header coordinates count from the bitmap's lower left; piece boundaries
// count columns from the left and rows from the first row in memory (the
// widget's top).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/razador/data.h"

namespace uibundle {

inline constexpr int32_t kElementDataVersion = 2;
inline constexpr int32_t kElementHeaderSize = 104;
inline constexpr int32_t kElementPieceSize = 48;
// The largest bitmap side an element is rendered at.
inline constexpr int32_t kElementMaxSide = 16384;

struct ElementHeader {
  char magic[4];  // "POHC"
  int32_t version, reserved, width, height;
  int32_t buttonLeft, buttonBottom, buttonRight, buttonTop;
  int32_t rows, columns, pieceOffset, pieceSize;
  int32_t labelLeft, labelBottom, labelRight, labelTop, labelBaseline;
  int32_t durnelLeft, durnelBottom, durnelRight, durnelTop;
  int32_t figureLeft, figureBottom, figureRight, figureTop;
};
static_assert(sizeof(ElementHeader) == kElementHeaderSize);

struct ElementPiece {
  char magic[4];  // "LEHC"
  int32_t reserved, row, column, width, height, x0, y0, x1, y1, pixelOffset, pixelLength;
};
static_assert(sizeof(ElementPiece) == kElementPieceSize);

// The metrics a bundle kind reports for a record, in whole pixels.
struct ElementMetrics {
  int32_t padTop, padLeft, padBottom, padRight;
  int32_t chopHoriz, chopVert, chopHorizRight, chopVertBottom, chopType;
  int32_t labelTop, labelLeft, labelBottom, labelRight, labelBaseline;
  int32_t durnelTop, durnelLeft, durnelBottom, durnelRight;
  int32_t figureTop, figureLeft, figureBottom, figureRight;
};

// The piece boundaries of a W x H bitmap: columns + 1 x values and rows + 1
// y values, each within 0...W or 0...H and never decreasing.
struct ElementGrid {
  int32_t columns, rows;
  int32_t x[4], y[4];
};
ElementGrid elementGrid(int32_t width, int32_t height, const ElementMetrics& metrics);

// Packs a W x H bitmap (top row first, rowBytes apart) into element data;
// null for a side outside 1...16384 or when memory runs out.
Ref<MRData> makeElementData(const uint8_t* pixels, int32_t width, int32_t height, size_t rowBytes,
                            const ElementMetrics& metrics);

// Whether a block (from another process, say) is element data this code can
// read: magic, version, grid, header sizes, piece offsets and lengths all
// inside the block.
bool elementDataIsValid(const void* bytes, size_t length);

}  // namespace uibundle
