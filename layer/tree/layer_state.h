// The state record of a layer: the stored property values, reference
// counted and copied on write at most once per layer and transaction, so
// that the record from before a transaction's first change stays available
// (presentation copies show it) and copies of a layer share it. A record
// that a copy shares is copied again before the layer writes to it; plain
// values of a layer never committed, whose record no copy shares, are
// written in place (LVLayerGetStateForPlainStore).
#pragma once

#include <atomic>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "layer/model/attr_list.h"

class MRObject;

struct _LVLayerState {
  std::atomic<uint32_t> refcount;
  uint32_t change_mask;
  DXPoint position;
  DXRect bounds;
  MRObject* delegate;  // not retained
  MRObject* contents;  // retained
  _LVAttrList* attributes;
  uint8_t bytes[8];
};

// Change-mask groups.
enum : uint32_t {
  kLVChangeContents = 0x1,
  kLVChangeSublayers = 0x2,
  kLVChangeMask = 0x4,
  kLVChangePosition = 0x8,
  kLVChangeBounds = 0x10,
  kLVChangeTransform = 0x20,
  kLVChangeSublayerTransform = 0x40,
  kLVChangeContentsTransform = 0x80,
  kLVChangeContentsRect = 0x100,
  kLVChangeFilters = 0x200,
  kLVChangeBackgroundFilters = 0x400,
  kLVChangeCompositingFilter = 0x800,
  kLVChangeTiming = 0x1000,
  kLVChangeShadow = 0x2000,
  kLVChangeAppearance = 0x8000,
  kLVChangeKind = 0x10000,
  kLVChangeContentsCenter = 0x20000,
  kLVChangeAll = 0x3FFFF,
};

// A bit of the packed bytes: byte index (0-based) and mask.
struct LVStateBit {
  uint8_t byte;
  uint8_t mask;
};

namespace lv_state {

// Byte 0: gravity code (bits 0-3), edge antialiasing mask (bits 4-7).
// Byte 1: autoresizing mask (bits 0-5), hidden, opaque.
inline constexpr LVStateBit kHidden{1, 0x40};
inline constexpr LVStateBit kOpaque{1, 0x80};
// Byte 2.
inline constexpr LVStateBit kNeedsDisplayOnBoundsChange{2, 0x01};
inline constexpr LVStateBit kNeedsLayoutOnGeometryChange{2, 0x02};
inline constexpr LVStateBit kMasksToBounds{2, 0x04};
inline constexpr LVStateBit kClearsContext{2, 0x08};
inline constexpr LVStateBit kGeometryFlipped{2, 0x10};
inline constexpr LVStateBit kSortsSublayers{2, 0x20};
inline constexpr LVStateBit kCanDrawConcurrently{2, 0x40};
inline constexpr LVStateBit kBoundsOriginNotZero{2, 0x80};
// Byte 3: values of the attribute list that may differ from the built-in default.
inline constexpr LVStateBit kNotDefaultOpacity{3, 0x01};
inline constexpr LVStateBit kNotDefaultTransform{3, 0x02};
inline constexpr LVStateBit kNotDefaultSublayerTransform{3, 0x04};
inline constexpr LVStateBit kNotDefaultContentsTransform{3, 0x08};
inline constexpr LVStateBit kNotDefaultContentsRect{3, 0x10};
inline constexpr LVStateBit kNotDefaultContentsCenter{3, 0x20};
inline constexpr LVStateBit kNotDefaultAnchorPoint{3, 0x40};
inline constexpr LVStateBit kNotDefaultAnchorPointZ{3, 0x80};
// Byte 4.
inline constexpr LVStateBit kNotDefaultZPosition{4, 0x01};
inline constexpr LVStateBit kTimingMayDiffer{4, 0x02};
inline constexpr LVStateBit kHasStyle{4, 0x04};
inline constexpr uint8_t kDelegateMethodsShift = 3;  // bits 3-7 of byte 4
// Byte 5.
inline constexpr LVStateBit kVisible{5, 0x01};
inline constexpr LVStateBit kMipmapped{5, 0x02};
inline constexpr LVStateBit kAnimationStep{5, 0x04};
// Bytes 6 and 7: caller-set bits.
inline constexpr LVStateBit kSetPosition{6, 0x01};
inline constexpr LVStateBit kSetBounds{6, 0x02};
inline constexpr LVStateBit kSetDelegate{6, 0x04};
inline constexpr LVStateBit kSetContents{6, 0x08};
inline constexpr LVStateBit kSetContentsGravity{6, 0x10};
inline constexpr LVStateBit kSetEdgeAntialiasingMask{6, 0x20};
inline constexpr LVStateBit kSetAutoresizingMask{6, 0x40};
inline constexpr LVStateBit kSetHidden{6, 0x80};
inline constexpr LVStateBit kSetOpaque{7, 0x01};
inline constexpr LVStateBit kSetNeedsDisplayOnBoundsChange{7, 0x02};
inline constexpr LVStateBit kSetNeedsLayoutOnGeometryChange{7, 0x04};
inline constexpr LVStateBit kSetMasksToBounds{7, 0x08};
inline constexpr LVStateBit kSetClearsContext{7, 0x10};
inline constexpr LVStateBit kSetGeometryFlipped{7, 0x20};
inline constexpr LVStateBit kSetSortsSublayers{7, 0x40};
inline constexpr LVStateBit kSetCanDrawConcurrently{7, 0x80};

inline bool get(const _LVLayerState* s, LVStateBit bit) { return (s->bytes[bit.byte] & bit.mask) != 0; }
inline void set(_LVLayerState* s, LVStateBit bit, bool on) {
  if (on) {
    s->bytes[bit.byte] |= bit.mask;
  } else {
    s->bytes[bit.byte] &= static_cast<uint8_t>(~bit.mask);
  }
}

inline uint32_t gravity(const _LVLayerState* s) { return s->bytes[0] & 0x0F; }
inline uint32_t edgeAntialiasingMask(const _LVLayerState* s) { return s->bytes[0] >> 4; }
inline uint32_t autoresizingMask(const _LVLayerState* s) { return s->bytes[1] & 0x3F; }
inline uint32_t delegateMethods(const _LVLayerState* s) { return s->bytes[4] >> kDelegateMethodsShift; }

}  // namespace lv_state

// The process-wide default state with one more reference.
_LVLayerState* LVLayerStateDefault();
// A new record with the fields of the given one, its contents retained and
// its attribute list shared copy-on-write; reference count 1.
_LVLayerState* LVLayerStateCopy(const _LVLayerState* state);
// Drops one reference; the last frees the record (null is ignored).
void LVLayerStateRelease(_LVLayerState* state);
// Whether the record is the process-wide default (for tests).
bool LVLayerStateIsDefault(const _LVLayerState* state);
