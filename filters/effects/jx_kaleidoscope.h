// JXKaleidoscope: the wedge of the input between inputAngle and
// inputAngle + π/N about the centre, mirrored into the 2N-fold symmetry of
// a kaleidoscope with N mirrors. Its kernel text is written at run time,
// one kernel per fold count, compiled once and kept.
#pragma once

#include <string>
#include <vector>

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class JXKernel;

HV_FILTER_CLASS_BEGIN(JXKaleidoscope)
  Ref<MRNumber> inputCount;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputAngle;
  Ref<MRDictionary> customAttributes() const override;
  // The destination folded back into the wedge by the kernel's reflections
  // (up to M = 8), else the box of the circular sector; userInfo is
  // (M, centre, angle).
  DXRect kaleidoscopeROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  DXRect commonKaleidoscopeROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The doubled fold count M of an inputCount: 2N, N its integer value, a
// count below 1 taken as 1 and one above 2^20 as 2^20.
int JXKaleidoscopeDoubledCount(const MRNumber* count);

// The kernel text for the doubled count M.
std::string JXKaleidoscopeKernelText(int m);

// The cached (or, past the cache's size, newly built) kernel for M; null
// when the text does not compile.
Ref<JXKernel> JXKaleidoscopeKernel(int m);

// How many doubled counts the cache holds now.
size_t JXKaleidoscopeCachedCount();

// The part of the segment (x0, y0)-(x1, y1) on the positive side of the
// line through (cx, cy) with the normal (nx, ny): 0 when none, else 1 with
// the clipped segment written out.
int ClipSegmentToHalfplane(float* ox0, float* oy0, float* ox1, float* oy1, float x0, float y0, float x1, float y1,
                           float cx, float cy, float nx, float ny);

// A polygon list of the region method, folded in place about the line
// through (cx, cy) at angle theta: the points on the side away from the
// normal (the normal turned a half turn further when up is false) are
// mirrored across the line.
struct JXKaleidoscopePoint {
  float x, y;
};
using JXKaleidoscopePolygons = std::vector<std::vector<JXKaleidoscopePoint>>;
void JXKaleidoscopeFoldPolys(JXKaleidoscopePolygons* polys, float cx, float cy, float theta, bool up);
