/*
 * Sets up and tears down a coder's heap and buffer: a heap passed in stays the caller's, one made
 * here is freed here.
 */
#include "render/coder.h"

#include <cstdlib>

namespace LV::Render {
namespace {

constexpr size_t kCoderHeapChunk = 4096;

}  // namespace

Coder::Coder(x_heap *heap) : heap_(heap) {
  if (!heap_) {
    heap_ = x_heap_new(kCoderHeapChunk);
    owns_heap_ = heap_ != nullptr;
  }
  if (!heap_) error_ = true;
}

Coder::~Coder() {
  if (owns_buffer_ && !buffer_in_heap_) free(start_);
  if (owns_heap_) x_heap_free(heap_);
}

}  // namespace LV::Render
