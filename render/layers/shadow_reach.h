// How far a layer's shadow reaches beyond what casts it: kShadowReach × the
// shadow radius (the radius scaled per axis into device pixels), moved by
// the shadow offset. Past it the tail of an opaque edge's Gaussian lies
// under one 8-bit step. The frame update grows display bounds by it and the
// compositor's blurs pad their surfaces by it, so that a moving shadow
// leaves nothing behind.
#pragma once

namespace LV::Render {

inline constexpr double kShadowReach = 2.8;

}  // namespace LV::Render
