// The kernel textureExpand, which filters of more than one family apply: a
// texture repeated over the whole plane, read at coordinates that two
// vectors turn a point into. One process-wide slot.
#pragma once

class JXKernel;

// textureExpand(sampler texture, vec2 period, vec2 offset, vec2 t1, vec2 t2):
// a destination point p reads the texture's texel at
// (dot(p, t1), dot(p, t2)) + offset, wrapped into [0, period) and counted
// from the texture's origin: the texel's own value (no blending across the
// period's seam). Null when the kernel does not compile.
JXKernel* JXTextureExpandKernel();

