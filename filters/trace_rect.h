// The traced-edge bound of the swirl distortions: a destination rectangle's
// edge, walked one whole pixel at a time, mapped back through a
// distortion's inverse, and the bounding box of the mapped points.
#pragma once

#include "platform/dizuzi/geometry.h"

// Maps (x, y) back through a distortion about (cx, cy) with the reciprocal
// radius and the angle, and grows *bound to take in the mapped point.
using JXTraceFunction = void (*)(double x, double y, double cx, double cy, float inverseRadius, float angle,
                                 DXRect* bound);

// The destination rectangle is rounded outward first; every whole-pixel
// position on its four sides is traced, both ends included. Starts from the
// null rectangle.
DXRect traceRect(DXRect destRect, JXTraceFunction trace, double cx, double cy, float radius, float angle);

// The trace functions' common step: *bound grown to the zero-sized rectangle
// at (x, y) unless it already holds the point.
void JXTraceGrow(DXRect* bound, double x, double y);
