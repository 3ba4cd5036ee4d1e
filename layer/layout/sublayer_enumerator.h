// LVSublayerEnumerator: walks a layer's mask (when it has one) and then its
// sublayers, over a copy of the sublayer array taken when it is made, so
// that layout may change the tree while it walks.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/razador/array.h"
#include "platform/razador/enumerator.h"

class LVLayer;

class HELVIN_EXPORT LVSublayerEnumerator : public MREnumerator {
  MR_DECLARE_CLASS(LVSublayerEnumerator, MREnumerator)

 public:
  LVSublayerEnumerator() = default;
  // initWithLayer:
  explicit LVSublayerEnumerator(LVLayer* layer);
  ~LVSublayerEnumerator() override;

  // The mask first, then sublayer 0, 1, ...; then null. Every call moves
  // the index on.
  MRObject* nextObject() override;
  // How many objects are still to come.
  uint64_t remaining() const { return (mask_ ? 1 : 0) + (index_ == UINT64_MAX ? count_ : count_ - index_); }
  // The object that the call after the next `ahead` calls would give, or
  // null past the end; moves nothing.
  MRObject* peek(uint64_t ahead) const;

 private:
  LVLayer* mask_ = nullptr;  // retained until handed out
  Ref<MRArray> sublayers_;
  uint64_t index_ = 0;  // the largest value stands for the mask
  uint64_t count_ = 0;
  Ref<MRObject> current_;  // keeps the handed-out mask alive until the next call
};
