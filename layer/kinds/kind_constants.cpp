// The names of the gradient and shape layer kinds.

#include "helvin/LVLayerKinds.h"

extern "C" {
// The default type of LVGradientLayer. Its attribute table spells "axial" and "radial" out again
// as literals, so both places have to agree.
const char kLVGradientLayerAxial[] = "axial";
const char kLVGradientLayerRadial[] = "radial";
const char kLVFillRuleNonZero[] = "non-zero";
const char kLVFillRuleEvenOdd[] = "even-odd";
const char kLVLineJoinMiter[] = "miter";
const char kLVLineJoinRound[] = "round";
const char kLVLineJoinBevel[] = "bevel";
const char kLVLineCapButt[] = "butt";
const char kLVLineCapRound[] = "round";
const char kLVLineCapSquare[] = "square";
}
