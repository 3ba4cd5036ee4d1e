// The built-in atoms that the render tree's property access and printing
// compare against, as one small enumeration: an atom is turned into its
// key once per component, then code switches on the key.
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"

namespace LV::Render {

enum class Key : uint8_t {
  kNone = 0,
  // Layer properties.
  kAnchorPoint,
  kAnchorPointZ,
  kBackgroundColor,
  kBackgroundFilters,
  kBorderColor,
  kBorderWidth,
  kBounds,
  kCompositingFilter,
  kContents,
  kContentsCenter,
  kContentsGravity,
  kContentsRect,
  kContentsTransform,
  kCornerRadius,
  kDoubleSided,
  kFilters,
  kHidden,
  kInstanceTransform,
  kMinificationFilterBias,
  kOpacity,
  kPosition,
  kShadowColor,
  kShadowOffset,
  kShadowOpacity,
  kShadowRadius,
  kSublayers,
  kSublayerTransform,
  kTransform,
  kZPosition,
  // Components.
  kX,
  kY,
  kZ,
  kXY,
  kWidth,
  kHeight,
  kOrigin,
  kSize,
  kScale,
  kTranslation,
  kRotation,
  // Filters.
  kEnabled,
  // Contents gravities.
  kCenter,
  kTop,
  kBottom,
  kLeft,
  kRight,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kResize,
  kResizeAspect,
  kResizeAspectFill,
  // Image filters.
  kNearest,
  kLinear,
  kTrilinear,
  kLanczos,
};

// The key of a built-in atom; kNone for index atoms and every other atom.
Key key_of_atom(LVAtom atom);
// The built-in atom of a key (0 for kNone).
LVAtom atom_of_key(Key key);

}  // namespace LV::Render
