#ifndef HELVIN_PLATFORM_DIZUZI_CONTEXT_H
#define HELVIN_PLATFORM_DIZUZI_CONTEXT_H

// Drawing contexts of the 2D-graphics layer, over cairo.
//
// User space has its origin at the bottom-left corner of the bitmap with y
// growing upwards; the current transform maps user space onto that base
// space. The graphics state (transform, clip, colours, alpha, line
// settings, blend mode, shadow, interpolation, antialiasing) is saved and
// restored as a stack. Colours are matched into the context's colour space
// when they are set. Fills of rectangles on whole pixels and images drawn
// at their own size on whole pixels are exact; everything else is
// antialiased as cairo draws it.

#include <cstddef>
#include <cstdint>

#include "include/helvin/DXGeometry.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/path.h"

class DXContext;
using DXContextRef = DXContext *;

enum DXBlendMode : int32_t {
  kDXBlendModeNormal = 0,
  kDXBlendModeMultiply,
  kDXBlendModeScreen,
  kDXBlendModeOverlay,
  kDXBlendModeDarken,
  kDXBlendModeLighten,
  kDXBlendModeColorDodge,
  kDXBlendModeColorBurn,
  kDXBlendModeSoftLight,
  kDXBlendModeHardLight,
  kDXBlendModeDifference,
  kDXBlendModeExclusion,
  kDXBlendModeHue,
  kDXBlendModeSaturation,
  kDXBlendModeColor,
  kDXBlendModeLuminosity,
  kDXBlendModeClear,
  kDXBlendModeCopy,
  kDXBlendModeSourceIn,
  kDXBlendModeSourceOut,
  kDXBlendModeSourceAtop,
  kDXBlendModeDestinationOver,
  kDXBlendModeDestinationIn,
  kDXBlendModeDestinationOut,
  kDXBlendModeDestinationAtop,
  kDXBlendModeXOR,
  kDXBlendModePlusDarker,
  kDXBlendModePlusLighter,
};

enum DXInterpolationQuality : int32_t {
  kDXInterpolationDefault = 0,
  kDXInterpolationNone = 1,
  kDXInterpolationLow = 2,
  kDXInterpolationHigh = 3,
  kDXInterpolationMedium = 4,
};

enum DXLineCap : int32_t { kDXLineCapButt = 0, kDXLineCapRound = 1, kDXLineCapSquare = 2 };
enum DXLineJoin : int32_t { kDXLineJoinMiter = 0, kDXLineJoinRound = 1, kDXLineJoinBevel = 2 };

enum DXPathDrawingMode : int32_t {
  kDXPathFill = 0,
  kDXPathEOFill = 1,
  kDXPathStroke = 2,
  kDXPathFillStroke = 3,
  kDXPathEOFillStroke = 4,
};

// --- Life and memory -------------------------------------------------------

DXContextRef DXContextRetain(DXContextRef context);
// The last release flushes the drawing into the bitmap and frees the context.
void DXContextRelease(DXContextRef context);
// Makes sure that everything drawn has reached the bitmap's memory.
void DXContextFlush(DXContextRef context);
void DXContextSynchronize(DXContextRef context);

// --- Graphics state --------------------------------------------------------

void DXContextSaveGState(DXContextRef context);
// Nothing when no state is saved.
void DXContextRestoreGState(DXContextRef context);
// Back to the state of a new context: no saved states or open layers, the
// base transform, no clip, an empty path and the default settings.
void DXContextResetState(DXContextRef context);

DXAffineTransform DXContextGetCTM(DXContextRef context);
void DXContextConcatCTM(DXContextRef context, DXAffineTransform transform);
void DXContextTranslateCTM(DXContextRef context, double tx, double ty);
void DXContextScaleCTM(DXContextRef context, double sx, double sy);
void DXContextRotateCTM(DXContextRef context, double angle);
// Maps between user space and the base space (pixels, bottom-left origin).
DXPoint DXContextConvertPointToDeviceSpace(DXContextRef context, DXPoint point);
DXPoint DXContextConvertPointToUserSpace(DXContextRef context, DXPoint point);

void DXContextSetFillColorWithColor(DXContextRef context, DXColorRef color);
void DXContextSetStrokeColorWithColor(DXContextRef context, DXColorRef color);
// Components in the context's colour space (device RGB for an alpha-only
// context) and alpha.
void DXContextSetRGBFillColor(DXContextRef context, double red, double green, double blue, double alpha);
void DXContextSetRGBStrokeColor(DXContextRef context, double red, double green, double blue, double alpha);
void DXContextSetGrayFillColor(DXContextRef context, double gray, double alpha);
void DXContextSetGrayStrokeColor(DXContextRef context, double gray, double alpha);
// The matched fill or stroke colour: red, green, blue and alpha in the
// context's space (for tests and diagnostics).
void DXContextGetFillColorComponents(DXContextRef context, double out[4]);
void DXContextGetStrokeColorComponents(DXContextRef context, double out[4]);
// The alpha every drawing is multiplied by, clamped to [0, 1].
void DXContextSetAlpha(DXContextRef context, double alpha);
double DXContextGetAlpha(DXContextRef context);

void DXContextSetLineWidth(DXContextRef context, double width);
double DXContextGetLineWidth(DXContextRef context);
void DXContextSetLineCap(DXContextRef context, DXLineCap cap);
void DXContextSetLineJoin(DXContextRef context, DXLineJoin join);
void DXContextSetMiterLimit(DXContextRef context, double limit);
// A null or empty pattern (or one of zeros) draws solid lines.
void DXContextSetLineDash(DXContextRef context, double phase, const double *lengths, size_t count);
void DXContextSetBlendMode(DXContextRef context, DXBlendMode mode);
DXBlendMode DXContextGetBlendMode(DXContextRef context);
void DXContextSetInterpolationQuality(DXContextRef context, DXInterpolationQuality quality);
DXInterpolationQuality DXContextGetInterpolationQuality(DXContextRef context);
void DXContextSetShouldAntialias(DXContextRef context, bool should);
void DXContextSetAllowsAntialiasing(DXContextRef context, bool allows);

// Every later drawing casts a shadow: offset in base space (y up), blur in
// pixels, the colour (null: no shadow). The one-colour form uses black at
// one third alpha.
void DXContextSetShadowWithColor(DXContextRef context, DXSize offset, double blur, DXColorRef color);
void DXContextSetShadow(DXContextRef context, DXSize offset, double blur);

// Drawing between the two calls is gathered and composited as one with
// the alpha, blend mode and shadow that were set when the layer began; in
// the layer those start from their defaults. Layers nest; an end without a
// begin does nothing.
void DXContextBeginTransparencyLayer(DXContextRef context, const void *aux_info);
void DXContextBeginTransparencyLayerWithRect(DXContextRef context, DXRect rect, const void *aux_info);
void DXContextEndTransparencyLayer(DXContextRef context);

// --- The current path (points go through the current transform) -----------

void DXContextBeginPath(DXContextRef context);
void DXContextMoveToPoint(DXContextRef context, double x, double y);
void DXContextAddLineToPoint(DXContextRef context, double x, double y);
void DXContextAddQuadCurveToPoint(DXContextRef context, double cpx, double cpy, double x, double y);
void DXContextAddCurveToPoint(DXContextRef context, double cp1x, double cp1y, double cp2x, double cp2y, double x,
                              double y);
void DXContextClosePath(DXContextRef context);
void DXContextAddRect(DXContextRef context, DXRect rect);
void DXContextAddRects(DXContextRef context, const DXRect *rects, size_t count);
void DXContextAddEllipseInRect(DXContextRef context, DXRect rect);
// An arc of the circle from start to end angle, counter-clockwise in a
// y-up space unless clockwise is set, joined by a line to the current
// point.
void DXContextAddArc(DXContextRef context, double x, double y, double radius, double start, double end,
                     bool clockwise);
void DXContextAddPath(DXContextRef context, DXPathRef path);
bool DXContextIsPathEmpty(DXContextRef context);
DXPoint DXContextGetPathCurrentPoint(DXContextRef context);
// In user space; the null rectangle for an empty path.
DXRect DXContextGetPathBoundingBox(DXContextRef context);
// The current path in user space, as a new immutable path.
Ref<DXPath> DXContextCopyPath(DXContextRef context);

// --- Clipping (the current path is consumed) ---------------------------

void DXContextClip(DXContextRef context);
void DXContextEOClip(DXContextRef context);
void DXContextClipToRect(DXContextRef context, DXRect rect);
void DXContextClipToRects(DXContextRef context, const DXRect *rects, size_t count);
// The clip's bounding box in user space.
DXRect DXContextGetClipBoundingBox(DXContextRef context);

// --- Drawing ---------------------------------------------------------------

void DXContextFillPath(DXContextRef context);
void DXContextEOFillPath(DXContextRef context);
void DXContextStrokePath(DXContextRef context);
void DXContextDrawPath(DXContextRef context, DXPathDrawingMode mode);
void DXContextFillRect(DXContextRef context, DXRect rect);
void DXContextFillRects(DXContextRef context, const DXRect *rects, size_t count);
void DXContextStrokeRect(DXContextRef context, DXRect rect);
void DXContextStrokeRectWithWidth(DXContextRef context, DXRect rect, double width);
// Makes the rectangle transparent (inside the clip).
void DXContextClearRect(DXContextRef context, DXRect rect);
void DXContextFillEllipseInRect(DXContextRef context, DXRect rect);
void DXContextStrokeEllipseInRect(DXContextRef context, DXRect rect);
// Draws the image scaled into the rectangle, its top row at the top. A
// mask paints the fill colour through its coverage.
void DXContextDrawImage(DXContextRef context, DXRect rect, DXImageRef image);

#endif
