/*
 * Hands out a layer's mask and sublayers using one index as the walk's position. With a mask the
 * index starts at UINT64_MAX, so the first increment wraps it to 0 and the sublayers follow.
 */
#include "layer/layout/sublayer_enumerator.h"

#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"

MR_DEFINE_CLASS(LVSublayerEnumerator, MREnumerator)

LVSublayerEnumerator::LVSublayerEnumerator(LVLayer* layer) {
  if (!layer) return;
  if (LVLayer* mask = layer->ivars.mask) {
    mask_ = static_cast<LVLayer*>(static_cast<MRObject*>(mask)->retain());
    index_ = UINT64_MAX;
  }
  if (LVLayerArray* sublayers = layer->ivars.sublayers) {
    sublayers_ = MRArray::arrayWithArray(sublayers);
    count_ = sublayers_->count();
  }
}

LVSublayerEnumerator::~LVSublayerEnumerator() {
  if (mask_) static_cast<MRObject*>(mask_)->release();
}

MRObject* LVSublayerEnumerator::nextObject() {
  const uint64_t at = index_++;
  if (at == UINT64_MAX) {
    // The enumerator's own reference to the mask goes; current_ keeps it
    // alive for the caller until the next call.
    current_ = static_cast<MRObject*>(mask_);
    if (mask_) static_cast<MRObject*>(mask_)->release();
    mask_ = nullptr;
    return current_.get();
  }
  current_ = nullptr;
  if (at < count_) return sublayers_->objectAtIndex(size_t(at));
  // Without this the index would pass count_ and the subtraction in remaining() would wrap.
  index_ = count_;  // stays past the end
  return nullptr;
}

MRObject* LVSublayerEnumerator::peek(uint64_t ahead) const {
  uint64_t at = index_;
  if (at == UINT64_MAX) {
    if (ahead == 0) return static_cast<MRObject*>(mask_);
    at = 0;
    --ahead;
  }
  // Subtracting after checking ahead < count_ avoids an overflow in at + ahead. With count_ 3 and
  // at 1, ahead 1 gives sublayer 2 and ahead 2 gives null.
  return ahead < count_ && at < count_ - ahead ? sublayers_->objectAtIndex(size_t(at + ahead)) : nullptr;
}
