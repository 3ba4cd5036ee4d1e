// The record behind a pixel buffer, shared by the files of the library.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/zandor/zandor.h"

struct ZVPixelBufferRec {
  std::atomic<int32_t> count{1};
  size_t width = 0, height = 0, row_bytes = 0;
  uint32_t format = 0;
  void *base = nullptr;
  ZVPixelBufferReleaseBytesCallback release = nullptr;
  void *info = nullptr;
  std::mutex lock;
  BQMutableDictionaryRef attachments[2] = {nullptr, nullptr};
  bool flipped = true;          // the first row in memory is the top row
  void *gl_context = nullptr;   // of an offscreen GL drawable, not retained
};

// Bits per pixel of the formats the library knows; 0 for others (their
// row bytes are not checked).
uint32_t zv_bits_per_pixel(uint32_t type);
